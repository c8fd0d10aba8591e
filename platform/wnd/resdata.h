#pragma once
// The resource set as data: the program fills in AfxProgramResources()
// with its tables at start-up and the layer reads them by id. Plain C++.

#include <cstddef>

#include "platform/core/types.h"
#include "platform/wnd/frame.h"

// One item of a menu template, in order; level 0 items are the menu bar's.
// A popup (MF_POPUP) owns the items of the next level that follow it.
struct AfxMenuTemplateItem {
  int level;
  UINT flags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED
  UINT id;
  const wchar_t* text;
};
struct AfxMenuResource {
  UINT id;
  const AfxMenuTemplateItem* items;
  std::size_t count;
};

struct AfxAccelResource {
  UINT id;
  const ACCEL* entries;
  std::size_t count;
};

// Toolbar resource: version 1, image width and height, then the item ids
// in order (0 stands for a separator).
struct AfxToolBarResource {
  UINT id;
  WORD version;
  WORD width;
  WORD height;
  WORD count;
  const WORD* items;
};

// A bitmap drawn in the standard 16-colour palette: each row is a string
// of hex digits, one palette index per pixel. The images of a toolbar
// bitmap are given one after the other and stand side by side.
struct AfxBitmapResource {
  UINT id;
  int width;
  int height;
  int imageCount;               // images side by side, each (width / imageCount) wide
  const char* const* rows;      // imageCount * height strings, image by image
};

// An icon group: a file among the embedded images (":/res/<file>").
struct AfxIconResource {
  UINT id;
  const char* file;
};

// A dialog template (the extended form, version 1): the dialog's own
// record, then its controls in order. Positions and sizes are dialog
// units: a quarter of the dialog font's average character width across,
// an eighth of its height down.
struct AfxDialogItemTemplate {
  const wchar_t* windowClass;  // L"STATIC" or L"BUTTON"
  int id;                      // -1 for controls nothing refers to
  const wchar_t* text;         // nullptr for an icon
  UINT iconId;                 // the icon of an SS_ICON static
  short x, y, cx, cy;
  DWORD style;
  DWORD exStyle;
  DWORD helpId;
};
struct AfxDialogResource {
  UINT id;
  WORD dlgVer;     // 1
  WORD signature;  // 0xFFFF: extended
  DWORD helpId;
  DWORD exStyle;
  DWORD style;
  short x, y, cx, cy;
  const wchar_t* caption;
  WORD pointSize;
  WORD weight;
  BYTE italic;
  BYTE charset;
  const wchar_t* typeface;
  const AfxDialogItemTemplate* items;
  std::size_t count;
};

struct AfxVersionResource {
  WORD fileVersion[4];
  WORD productVersion[4];
  DWORD fileFlagsMask;
  DWORD fileFlags;
  DWORD fileOS;
  DWORD fileType;
  WORD language;
  WORD codePage;
  const wchar_t* companyName;
  const wchar_t* fileDescription;
  const wchar_t* fileVersionText;
  const wchar_t* internalName;
  const wchar_t* legalCopyright;
  const wchar_t* originalFilename;
  const wchar_t* productName;
  const wchar_t* productVersionText;
};

// The program's resources. Every table starts empty; the program sets the
// ones it has before the layer first needs them (from static initializers
// is fine). The tables are not copied: they must outlive every lookup.
struct AfxResourceSet {
  const AfxMenuResource* menus = nullptr;
  std::size_t menuCount = 0;
  const AfxAccelResource* accels = nullptr;
  std::size_t accelCount = 0;
  const AfxToolBarResource* toolBars = nullptr;
  std::size_t toolBarCount = 0;
  const AfxBitmapResource* bitmaps = nullptr;
  std::size_t bitmapCount = 0;
  const AfxIconResource* icons = nullptr;
  std::size_t iconCount = 0;
  const AfxDialogResource* dialogs = nullptr;
  std::size_t dialogCount = 0;
  const AfxVersionResource* version = nullptr;
  // The program's desktop entry among the embedded files (":/res/<file>").
  const char* desktopEntryFile = nullptr;
  // The name the desktop knows the program by: its desktop entry's name
  // without ".desktop" (a reverse-DNS id, as software centres ask), also
  // the name /register writes. nullptr: the application identifier.
  const char* desktopId = nullptr;
};
AfxResourceSet& AfxProgramResources();

// Lookups by id; nullptr when the resource set has none.
const AfxMenuResource* AfxFindMenuResource(UINT id);
const AfxAccelResource* AfxFindAccelResource(UINT id);
const AfxToolBarResource* AfxFindToolBarResource(UINT id);
const AfxBitmapResource* AfxFindBitmapResource(UINT id);
const AfxIconResource* AfxFindIconResource(UINT id);
const AfxDialogResource* AfxFindDialogResource(UINT id);

// The standard 16-colour palette, index 0 to 15, as 0x00RRGGBB.
extern const DWORD g_afxStandardPalette[16];
