#pragma once
// Dialogs built from dialog templates (res/), run modally through the
// dialog seam. Plain C++: the Qt dialog is built by the seam (qt_seam.cpp).
//
// The platform's dialog behaviour: the OK button (IDOK) ends the dialog
// with IDOK; Escape and the close box end it with IDCANCEL; Enter presses
// the default button. While it runs, the other windows of the program take
// no input.

#include "platform/wnd/window.h"

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;
// Control styles.
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_NOPREFIX = 0x0080;
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_TYPEMASK = 0x000F;

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  // The dialog of template nIDTemplate. It always sits over the active
  // window of the program (the main window when none is active), whatever
  // pParentWnd names.
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Runs the dialog until it ends: the id that ended it (IDOK, IDCANCEL),
  // or -1 when the resource set has no such template.
  virtual INT_PTR DoModal();
  UINT GetTemplateID() const { return m_nIDTemplate; }

 protected:
  DECLARE_MESSAGE_MAP()
  UINT m_nIDTemplate;
};

class CDialogEx : public CDialog {
  DECLARE_DYNAMIC(CDialogEx)
 public:
  explicit CDialogEx(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialogEx() override;

 protected:
  DECLARE_MESSAGE_MAP()
};
