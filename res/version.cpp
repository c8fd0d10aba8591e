// Version record 1, the icon groups and the desktop entry.
//
// The manifest's intent, as this platform expresses it: the program is
// DPI-aware (Qt 6 scales per monitor by default and the layer leaves that
// on), and it asks for no elevation (it runs as the invoking user and never
// requests more).

#include "platform/wnd/resdata.h"
#include "res/resource.h"

namespace {

const AfxVersionResource kVersion = {
    {1, 0, 0, 1},
    {1, 0, 0, 1},
    0x3F,
    0,
    0x40004,  // 32-bit Windows on NT, kept as recorded
    1,        // an application
    0x0409,
    0x04B0,
    L"Tessival developers",
    L"Tessival",
    L"1.0.0.1",
    L"Tessival.exe",
    L"Copyright (C) Tessival developers. All rights reserved.",
    L"Tessival.exe",
    L"Tessival",
    L"1.0.0.1",
};

const AfxIconResource kIcons[] = {
    {IDR_MAINFRAME, "images/tessival.ico"},
    {IDR_TessivalTYPE, "images/tessival_doc.ico"},
};

// The desktop entry that is installed with the program and that /register
// writes for the user, there with the executable's own path in Exec.
const char* const kDesktopEntryFile = "tessival.desktop";
// Its installed name (res/CMakeLists.txt) and the AppStream component id.
const char* const kDesktopId = "org.example.Tessival";

[[maybe_unused]] const bool kInstalled = [] {
  AfxResourceSet& resources = AfxProgramResources();
  resources.version = &kVersion;
  resources.icons = kIcons;
  resources.iconCount = sizeof kIcons / sizeof kIcons[0];
  resources.desktopEntryFile = kDesktopEntryFile;
  resources.desktopId = kDesktopId;
  return true;
}();

}  // namespace
