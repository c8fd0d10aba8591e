#pragma once
// The resource set as data: the program's res/ files define these tables
// and the layer reads them by id. Plain C++.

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

// Defined in res/.
extern const AfxMenuResource g_afxMenuResources[];
extern const std::size_t g_afxMenuResourceCount;
extern const AfxAccelResource g_afxAccelResources[];
extern const std::size_t g_afxAccelResourceCount;
extern const AfxToolBarResource g_afxToolBarResources[];
extern const std::size_t g_afxToolBarResourceCount;
extern const AfxBitmapResource g_afxBitmapResources[];
extern const std::size_t g_afxBitmapResourceCount;
extern const AfxIconResource g_afxIconResources[];
extern const std::size_t g_afxIconResourceCount;
extern const AfxVersionResource g_afxVersion;

// Lookups by id; nullptr when the resource set has none.
const AfxMenuResource* AfxFindMenuResource(UINT id);
const AfxAccelResource* AfxFindAccelResource(UINT id);
const AfxToolBarResource* AfxFindToolBarResource(UINT id);
const AfxBitmapResource* AfxFindBitmapResource(UINT id);
const AfxIconResource* AfxFindIconResource(UINT id);

// The standard 16-colour palette, index 0 to 15, as 0x00RRGGBB.
extern const DWORD g_afxStandardPalette[16];
