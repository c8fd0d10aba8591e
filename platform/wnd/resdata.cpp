/*
 * Keeps the program's one resource set and finds its entries by id. Each AfxFind function reads a
 * table pointer and its count from the set and scans that table in order. It returns the first
 * entry with that id, or nullptr. Nothing is cached, so tables the program sets later are seen by
 * the next lookup.
 */
#include "platform/wnd/resdata.h"

namespace {
template <class T>
const T* FindById(const T* table, std::size_t count, UINT id) {
  // With duplicate ids the earliest entry wins; an unset table (nullptr, count 0) skips the loop.
  for (std::size_t i = 0; i < count; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;
}
}  // namespace

AfxResourceSet& AfxProgramResources() {
  static AfxResourceSet resources;
  return resources;
}

const AfxMenuResource* AfxFindMenuResource(UINT id) {
  return FindById(AfxProgramResources().menus, AfxProgramResources().menuCount, id);
}
const AfxAccelResource* AfxFindAccelResource(UINT id) {
  return FindById(AfxProgramResources().accels, AfxProgramResources().accelCount, id);
}
const AfxToolBarResource* AfxFindToolBarResource(UINT id) {
  return FindById(AfxProgramResources().toolBars, AfxProgramResources().toolBarCount, id);
}
const AfxBitmapResource* AfxFindBitmapResource(UINT id) {
  return FindById(AfxProgramResources().bitmaps, AfxProgramResources().bitmapCount, id);
}
const AfxIconResource* AfxFindIconResource(UINT id) {
  return FindById(AfxProgramResources().icons, AfxProgramResources().iconCount, id);
}
const AfxDialogResource* AfxFindDialogResource(UINT id) {
  return FindById(AfxProgramResources().dialogs, AfxProgramResources().dialogCount, id);
}

const DWORD g_afxStandardPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
