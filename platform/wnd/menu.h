#pragma once
// CMenu: a menu as plain data. Popup menus built by the program are tracked
// through the dialog seam; the frame's menu bar shows a CMenu (the layer
// copies the items' texts and states into the on-screen menu each time it
// opens, after the update handlers have run).

#include <memory>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/types.h"

class CWnd;

// Item flags.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
// TrackPopupMenu flags.
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

class CMenu {
 public:
  struct Item {
    UINT flags = 0;  // MF_ bits: separator, popup, grayed, disabled, checked
    UINT id = 0;     // command id; 0 for separators and popups
    CString text;    // "&File", "&New\tCtrl+N"
    std::unique_ptr<CMenu> popup;
  };

  CMenu() = default;
  ~CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  // Builds the menu from the resource menu nIDResource; FALSE when the
  // resource set has none.
  BOOL LoadMenu(UINT nIDResource);
  BOOL DestroyMenu();
  bool IsCreated() const { return m_created; }

  // nIDNewItem is the command id; MF_POPUP is not accepted here.
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL AppendMenuW(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr) {
    return AppendMenu(nFlags, nIDNewItem, lpszNewItem);
  }
  // nPosition is a position with MF_BYPOSITION, else a command id; an id or
  // position not found appends (InsertMenu) or fails (the others).
  BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL DeleteMenu(UINT nPosition, UINT nFlags);
  BOOL RemoveMenu(UINT nPosition, UINT nFlags) { return DeleteMenu(nPosition, nFlags); }
  // Previous state (MF_GRAYED/MF_DISABLED bits), or (UINT)-1 when not found.
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
  // Previous check state, or (UINT)-1 when not found.
  UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);

  int GetMenuItemCount() const;
  // 0 for separators, (UINT)-1 for popups and positions out of range.
  UINT GetMenuItemID(int nPos) const;
  UINT GetMenuState(UINT nID, UINT nFlags) const;
  int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
  CMenu* GetSubMenu(int nPos) const;
  const std::vector<Item>& Items() const { return m_items; }

  // Shows the popup at the screen point (x, y) and lets the user choose.
  // With TPM_RETURNCMD the chosen id is returned (0 when dismissed) and no
  // command is sent; otherwise the chosen id is sent to pWnd as WM_COMMAND
  // and the result is nonzero when something was chosen.
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);

 private:
  Item* find(UINT nPosition, UINT nFlags, CMenu** owner = nullptr, int* index = nullptr);
  const Item* find(UINT nPosition, UINT nFlags) const;

  std::vector<Item> m_items;
  bool m_created = false;
};
