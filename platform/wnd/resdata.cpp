#include "platform/wnd/resdata.h"

namespace {
template <class T>
const T* findById(const T* table, std::size_t count, UINT id) {
  for (std::size_t i = 0; i < count; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;
}
}  // namespace

const AfxMenuResource* AfxFindMenuResource(UINT id) {
  return findById(g_afxMenuResources, g_afxMenuResourceCount, id);
}
const AfxAccelResource* AfxFindAccelResource(UINT id) {
  return findById(g_afxAccelResources, g_afxAccelResourceCount, id);
}
const AfxToolBarResource* AfxFindToolBarResource(UINT id) {
  return findById(g_afxToolBarResources, g_afxToolBarResourceCount, id);
}
const AfxBitmapResource* AfxFindBitmapResource(UINT id) {
  return findById(g_afxBitmapResources, g_afxBitmapResourceCount, id);
}
const AfxIconResource* AfxFindIconResource(UINT id) {
  return findById(g_afxIconResources, g_afxIconResourceCount, id);
}
const AfxDialogResource* AfxFindDialogResource(UINT id) {
  return findById(g_afxDialogResources, g_afxDialogResourceCount, id);
}

const DWORD g_afxStandardPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
