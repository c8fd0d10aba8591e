/*
 * Keeps a menu as a tree of Items, each popup item owning its submenu through a unique_ptr. A menu
 * must be created, by CreateMenu or LoadMenu, before items can be inserted. Lookups by position
 * see only this menu's own items, while lookups by command id search depth-first through the
 * submenus and report which menu holds the item, so inserts and deletes act inside that submenu.
 * TrackPopupMenu hands the top-level items to the dialog seam as records and either returns the
 * choice or posts it as WM_COMMAND.
 */
#include "platform/wnd/menu.h"

#include "platform/core/seam.h"
#include "platform/wnd/resdata.h"
#include "platform/wnd/window.h"

// A second call fails and leaves the items as they are.
BOOL CMenu::CreateMenu() {
  if (m_created) return FALSE;
  m_created = true;
  return TRUE;
}

BOOL CMenu::CreatePopupMenu() { return CreateMenu(); }

// Clearing the items also destroys every submenu through its unique_ptr.
BOOL CMenu::DestroyMenu() {
  if (!m_created) return FALSE;
  m_items.clear();
  m_created = false;
  return TRUE;
}

// Template items come in order, each with a nesting level, and stack[k] is the menu that receives
// level-k items. Resizing to level+1 closes deeper popups. For example, given File (popup, level
// 0), New (level 1) and Edit (popup, level 0): File pushes its submenu, New goes into File, and
// Edit cuts the stack back to {this}.
BOOL CMenu::LoadMenu(UINT nIDResource) {
  const AfxMenuResource* res = AfxFindMenuResource(nIDResource);
  if (!res || m_created) return FALSE;
  CreateMenu();
  // Walks the template keeping the open popup at each level.
  std::vector<CMenu*> stack{this};
  for (std::size_t i = 0; i < res->count; ++i) {
    const AfxMenuTemplateItem& t = res->items[i];
    stack.resize(static_cast<std::size_t>(t.level) + 1);
    CMenu* owner = stack.back();
    Item item;
    item.flags = t.flags;
    item.id = t.id;
    item.text = CString(t.text);
    if (t.flags & MF_POPUP) {
      item.popup = std::make_unique<CMenu>();
      item.popup->m_created = true;
    }
    owner->m_items.push_back(std::move(item));
    if (t.flags & MF_POPUP) stack.push_back(owner->m_items.back().popup.get());
  }
  return TRUE;
}

// Position (UINT)-1 never matches a position, so InsertMenu falls back to appending at the end.
BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  return InsertMenu(static_cast<UINT>(-1), nFlags | MF_BYPOSITION, nIDNewItem, lpszNewItem);
}

// By position, only this menu's items match. By id, the search is depth-first, with each submenu
// searched before the items after it, and the first match wins. Separators never match by id, and
// popup items never match themselves.
CMenu::Item* CMenu::find(UINT nPosition, UINT nFlags, CMenu** owner, int* index) {
  if (nFlags & MF_BYPOSITION) {
    if (nPosition >= m_items.size()) return nullptr;
    if (owner) *owner = this;
    if (index) *index = static_cast<int>(nPosition);
    return &m_items[nPosition];
  }
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    Item& it = m_items[i];
    if (it.popup) {
      if (Item* sub = it.popup->find(nPosition, nFlags, owner, index)) return sub;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == nPosition) {
      if (owner) *owner = this;
      if (index) *index = static_cast<int>(i);
      return &it;
    }
  }
  return nullptr;
}

const CMenu::Item* CMenu::find(UINT nPosition, UINT nFlags) const {
  return const_cast<CMenu*>(this)->find(nPosition, nFlags);
}

// Only the separator, grayed, disabled and checked bits are kept. The new item goes before the one
// found, inside the menu holding it. For example, an id that lives in a submenu inserts into that
// submenu.
BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  if (!m_created || (nFlags & MF_POPUP)) return FALSE;
  Item item;
  item.flags = nFlags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED);
  item.id = (nFlags & MF_SEPARATOR) ? 0 : static_cast<UINT>(nIDNewItem);
  item.text = CString(lpszNewItem);
  CMenu* owner = this;
  int index = static_cast<int>(m_items.size());
  if (!find(nPosition, nFlags, &owner, &index)) {
    owner = this;
    index = static_cast<int>(m_items.size());
  }
  owner->m_items.insert(owner->m_items.begin() + index, std::move(item));
  return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  CMenu* owner = nullptr;
  Item* it = find(nPosition, nFlags, &owner);
  if (!it || (nFlags & MF_POPUP)) return FALSE;
  it->flags = nFlags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED);
  it->id = (nFlags & MF_SEPARATOR) ? 0 : static_cast<UINT>(nIDNewItem);
  it->text = CString(lpszNewItem);
  // Any submenu the item had is destroyed.
  it->popup.reset();
  return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
  CMenu* owner = nullptr;
  int index = 0;
  if (!find(nPosition, nFlags, &owner, &index)) return FALSE;
  owner->m_items.erase(owner->m_items.begin() + index);
  return TRUE;
}

// nEnable carries both the lookup mode (MF_BYPOSITION) and the new state. For example, a grayed
// item given MF_ENABLED becomes enabled, and the call returns MF_GRAYED.
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
  CMenu* owner = nullptr;
  Item* it = find(nIDEnableItem, nEnable, &owner);
  if (!it) return static_cast<UINT>(-1);
  UINT previous = it->flags & (MF_GRAYED | MF_DISABLED);
  UINT next = nEnable & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | next;
  return previous;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
  CMenu* owner = nullptr;
  Item* it = find(nIDCheckItem, nCheck, &owner);
  if (!it) return static_cast<UINT>(-1);
  UINT previous = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
  return previous;
}

// Returns -1 for a menu that has not been created.
int CMenu::GetMenuItemCount() const { return m_created ? static_cast<int>(m_items.size()) : -1; }

UINT CMenu::GetMenuItemID(int nPos) const {
  if (nPos < 0 || static_cast<std::size_t>(nPos) >= m_items.size()) return static_cast<UINT>(-1);
  const Item& it = m_items[static_cast<std::size_t>(nPos)];
  return it.popup ? static_cast<UINT>(-1) : it.id;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
  const Item* it = find(nID, nFlags);
  return it ? it->flags : static_cast<UINT>(-1);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  const Item* it = find(nIDItem, nFlags);
  rString = it ? it->text : CString();
  // Returns 0 with an empty string when the item is not found.
  return rString.GetLength();
}

CMenu* CMenu::GetSubMenu(int nPos) const {
  if (nPos < 0 || static_cast<std::size_t>(nPos) >= m_items.size()) return nullptr;
  return m_items[static_cast<std::size_t>(nPos)].popup.get();
}

// Only this menu's top-level items go to the seam. Submenu contents are not passed, and disabled
// items are shown grayed. Without TPM_RETURNCMD the choice is posted, so it is handled after this
// returns, with the bare id as wParam.
BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT /*lpRect*/) {
  if (!m_created) return FALSE;
  std::vector<MenuItemRecord> records;
  for (const Item& it : m_items) {
    MenuItemRecord r;
    r.id = it.id;
    r.text = it.text;
    r.separator = (it.flags & MF_SEPARATOR) != 0;
    r.grayed = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    records.push_back(r);
  }
  UINT chosen = AfxGetSeam().TrackPopupMenu(records, CPoint(x, y), nFlags);
  if (nFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen != 0 && pWnd) pWnd->PostMessage(WM_COMMAND, chosen, 0);
  return chosen != 0 ? TRUE : FALSE;
}
