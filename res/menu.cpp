// Menu 128, accelerator table 128 and toolbar 128.

#include "platform/wnd/resdata.h"
#include "res/resource.h"

namespace {

// A flat menu bar: each level 0 entry opens a top-level popup, and each level 1 entry belongs to
// the nearest level 0 entry above it. Text after the tab is only displayed; the shortcut works
// because of the matching entry in kMainAccelerators.
const AfxMenuTemplateItem kMainMenu[] = {
    {0, MF_POPUP, 0, L"&File"},
    {1, MF_STRING, ID_FILE_NEW, L"&New\tCtrl+N"},
    {1, MF_STRING, ID_FILE_OPEN, L"&Open...\tCtrl+O"},
    {1, MF_STRING, ID_FILE_SAVE, L"&Save\tCtrl+S"},
    {1, MF_STRING, ID_FILE_SAVE_AS, L"Save &As..."},
    {1, MF_SEPARATOR, 0, nullptr},
    {1, MF_STRING, ID_FILE_PRINT, L"&Print...\tCtrl+P"},
    {1, MF_STRING, ID_FILE_PRINT_PREVIEW, L"Print Pre&view"},
    {1, MF_STRING, ID_FILE_PRINT_SETUP, L"P&rint Setup..."},
    {1, MF_SEPARATOR, 0, nullptr},
    {1, MF_STRING | MF_GRAYED, ID_FILE_MRU_FILE1, L"Recent File"},
    {1, MF_SEPARATOR, 0, nullptr},
    {1, MF_STRING, ID_APP_EXIT, L"E&xit"},
    {0, MF_POPUP, 0, L"&Edit"},
    {1, MF_STRING, ID_EDIT_UNDO, L"&Undo\tCtrl+Z"},
    {1, MF_SEPARATOR, 0, nullptr},
    {1, MF_STRING, ID_EDIT_CUT, L"Cu&t\tCtrl+X"},
    {1, MF_STRING, ID_EDIT_COPY, L"&Copy\tCtrl+C"},
    {1, MF_STRING, ID_EDIT_PASTE, L"&Paste\tCtrl+V"},
    {0, MF_POPUP, 0, L"&View"},
    {1, MF_STRING, ID_VIEW_TOOLBAR, L"&Toolbar"},
    {1, MF_STRING, ID_VIEW_STATUS_BAR, L"&Status Bar"},
    {0, MF_POPUP, 0, L"&Help"},
    {1, MF_STRING, ID_APP_ABOUT, L"&About Tessival..."},
};

// Every shortcut shown in the menu has an entry here, plus some alternates: Alt+Backspace,
// Shift+Delete, Ctrl+Insert and Shift+Insert also undo, cut, copy and paste. F6 and Shift+F6 move
// between panes. FVIRTKEY makes 'N' the N key's virtual-key code, not a typed character.
const ACCEL kMainAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
    {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
    {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
    {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},
    {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
    {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
    {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
    {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
    {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
    {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
    {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
    {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
    {FVIRTKEY, VK_F6, ID_NEXT_PANE},
    {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
};

// Toolbar buttons in display order. The two ID_SEPARATOR entries make gaps, not buttons, so these
// ten entries give eight buttons.
const WORD kMainToolBarItems[] = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_EDIT_CUT,
    ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR, ID_FILE_PRINT, ID_APP_ABOUT,
};

// All three tables use IDR_MAINFRAME, the id the app fixture builds its document template with, so
// the menu, accelerators and toolbar are all found under one id.
const AfxMenuResource kMenus[] = {
    {IDR_MAINFRAME, kMainMenu, sizeof kMainMenu / sizeof kMainMenu[0]},
};

const AfxAccelResource kAccels[] = {
    {IDR_MAINFRAME, kMainAccelerators, sizeof kMainAccelerators / sizeof kMainAccelerators[0]},
};

// The button count is taken from kMainToolBarItems, so the two cannot drift apart.
const AfxToolBarResource kToolBars[] = {
    {IDR_MAINFRAME, 1, 16, 15, sizeof kMainToolBarItems / sizeof kMainToolBarItems[0], kMainToolBarItems},
};

// Runs during static initialisation, before main. Each count is taken from its array with sizeof,
// so adding an entry needs no other change here.
[[maybe_unused]] const bool kInstalled = [] {
  AfxResourceSet& resources = AfxProgramResources();
  resources.menus = kMenus;
  resources.menuCount = sizeof kMenus / sizeof kMenus[0];
  resources.accels = kAccels;
  resources.accelCount = sizeof kAccels / sizeof kAccels[0];
  resources.toolBars = kToolBars;
  resources.toolBarCount = sizeof kToolBars / sizeof kToolBars[0];
  return true;
}();

}  // namespace
