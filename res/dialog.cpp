// Dialog 100: the About box.

#include "platform/gdi/dc.h"
#include "platform/wnd/dialog.h"
#include "platform/wnd/resdata.h"
#include "res/resource.h"

namespace {

// The About box's four controls, in dialog units of the dialog's font: an SS_ICON label naming
// IDR_MAINFRAME, two text labels, and OK. OK is the default push button, so Enter ends the dialog
// with IDOK.
const AfxDialogItemTemplate kAboutItems[] = {
    {L"STATIC", -1, nullptr, IDR_MAINFRAME, 14, 14, 21, 20, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0},
    {L"STATIC", -1, L"Tessival, Version 1.0", 0, 42, 14, 114, 8,
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX | SS_LEFT, 0, 0},
    {L"STATIC", -1, L"Copyright (C) Tessival developers", 0, 42, 26, 114, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT,
     0, 0},
    {L"BUTTON", IDOK, L"OK", 0, 113, 41, 50, 14, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0,
     0},
};


// The item count comes from kAboutItems, so adding a control needs no other change.
const AfxDialogResource kDialogs[] = {
    {IDD_ABOUTBOX, 1, 0xFFFF, 0, 0, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT, 0, 0, 170, 62,
     L"About Tessival", 8, 0, 0, DEFAULT_CHARSET, L"MS Shell Dlg", kAboutItems,
     sizeof kAboutItems / sizeof kAboutItems[0]},
};

// Runs during static initialisation, before main, so AfxFindDialogResource can find template 100.
// It replaces the dialog list held by the resource set.
[[maybe_unused]] const bool kInstalled = [] {
  AfxProgramResources().dialogs = kDialogs;
  AfxProgramResources().dialogCount = sizeof kDialogs / sizeof kDialogs[0];
  return true;
}();

}  // namespace
