#pragma once
// Message maps and command routing, plain C++.
//
// Every class that receives commands or window messages derives from
// CCmdTarget and may declare a static message map. A map is an array of
// entries ending in a zero entry, plus a link to the base class's map, so a
// lookup walks the class's own entries first and then its bases'. Each
// entry holds a small thunk, instantiated per handler, that unpacks the
// message's WPARAM/LPARAM into the handler's own arguments, so a handler
// with the wrong signature fails to compile.
//
//   class CMyView : public CView {
//     ...
//     DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyView, CView)
//     ON_COMMAND(ID_FILE_OPEN, &CMyView::OnFileOpen)
//     ON_WM_KEYDOWN()
//   END_MESSAGE_MAP()
//
// Window-message entries (ON_WM_...) are in window.h.

#include "platform/core/types.h"
#include "platform/core/object.h"

class CCmdTarget;
class CCmdUI;
class CMenu;
class CWnd;

using SHORT = std::int16_t;

// Window messages the layer delivers or sends.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;  // wParam: the timer's id
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
// The framework's private messages.
inline constexpr UINT WM_SETMESSAGESTRING = 0x0362;  // wParam: string id, or 0 with lParam the text
inline constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
inline constexpr UINT WM_INITIALUPDATE = 0x0364;

// Command notification codes for OnCmdMsg.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Points travel in an LPARAM as two signed 16-bit halves.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(lo)) |
                             (static_cast<DWORD>(static_cast<WORD>(hi)) << 16));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(lo, hi))); }
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp))); }

// Unpacks one message for its handler; returns the message's result.
using AfxMsgThunk = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_COMMAND for command entries, else the window message; 0 ends the map
  int nCode;      // CN_COMMAND or CN_UPDATE_COMMAND_UI for command entries
  UINT nID;       // first command id
  UINT nLastID;   // last command id (== nID for single entries)
  AfxMsgThunk pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // nullptr at CCmdTarget
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled in by OnCmdMsg when asked only whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget = nullptr;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;

  // Looks nID up in this object's map chain. nCode CN_COMMAND runs the
  // command handler, CN_UPDATE_COMMAND_UI runs the update handler with
  // pExtra as the CCmdUI. With pHandlerInfo set nothing runs: the answer
  // only says whether a handler exists. TRUE when handled. Routing classes
  // (view, frame) override this to pass the command on.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  // The first entry for a window message in the map chain, or nullptr.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message) const;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The state of one user-interface element (menu item, toolbar button,
// status pane) as its update handler sets it. The base records what was
// asked and applies it to a menu item when m_pMenu is set; the toolbar and
// the status bar derive their own.
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;

  UINT m_nID = 0;
  UINT m_nIndex = 0;      // position in m_pMenu or in the bar
  UINT m_nIndexMax = 0;   // number of items in m_pMenu or the bar
  CMenu* m_pMenu = nullptr;
  CWnd* m_pOther = nullptr;  // the bar for toolbar buttons and status panes

  virtual void Enable(BOOL bOn = TRUE);
  virtual void SetCheck(int nCheck = 1);  // 0 unchecked, 1 checked
  virtual void SetText(LPCTSTR lpszText);
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  // Asks pTarget's routing for an update handler. When none called Enable
  // and bDisableIfNoHndler is set, enables the element exactly when some
  // target has a command handler for m_nID. TRUE when an update handler ran.
  BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

  // What the handlers asked for, for callers and tests.
  BOOL m_bEnabled = TRUE;
  int m_nCheck = 0;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
};

// Thunks. C is the class that declares the handler: the target is that
// class (or derived from it), so the cast is exact.
template <class T>
struct AfxMemberOf;
template <class C, class R, class... A>
struct AfxMemberOf<R (C::*)(A...)> {
  using type = C;
};
template <auto F>
using AfxHandlerClass = typename AfxMemberOf<decltype(F)>::type;

template <auto F>
LRESULT AfxThunkCommand(CCmdTarget* t, WPARAM, LPARAM) {
  (static_cast<AfxHandlerClass<F>*>(t)->*F)();
  return TRUE;
}
template <auto F>
LRESULT AfxThunkCommandEx(CCmdTarget* t, WPARAM id, LPARAM) {
  return (static_cast<AfxHandlerClass<F>*>(t)->*F)(static_cast<UINT>(id)) ? TRUE : FALSE;
}
template <auto F>
LRESULT AfxThunkCommandRange(CCmdTarget* t, WPARAM id, LPARAM) {
  (static_cast<AfxHandlerClass<F>*>(t)->*F)(static_cast<UINT>(id));
  return TRUE;
}
template <auto F>
LRESULT AfxThunkUpdateUI(CCmdTarget* t, WPARAM, LPARAM ui) {
  (static_cast<AfxHandlerClass<F>*>(t)->*F)(reinterpret_cast<CCmdUI*>(ui));
  return TRUE;
}

#define DECLARE_MESSAGE_MAP()                      \
 protected:                                        \
  static const AFX_MSGMAP* GetThisMessageMap();    \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                             \
    using ThisClass [[maybe_unused]] = theClass;                                \
    using TheBaseClass = baseClass;                                             \
    static const AFX_MSGMAP_ENTRY messageEntries_[] = {

#define END_MESSAGE_MAP()                                                                    \
  {0, 0, 0, 0, nullptr}                                                                      \
  }                                                                                          \
  ;                                                                                          \
  static const AFX_MSGMAP messageMap_ = {&TheBaseClass::GetThisMessageMap, &messageEntries_[0]}; \
  return &messageMap_;                                                                       \
  }

// Command entries. memberFxn is written &Class::Handler.
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, CN_COMMAND, (id), (id), &AfxThunkCommand<memberFxn>},
// BOOL handler(UINT id): FALSE lets routing go on to the next target.
#define ON_COMMAND_EX(id, memberFxn) {WM_COMMAND, CN_COMMAND, (id), (id), &AfxThunkCommandEx<memberFxn>},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  {WM_COMMAND, CN_COMMAND, (id), (idLast), &AfxThunkCommandRange<memberFxn>},
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (id), (id), &AfxThunkUpdateUI<memberFxn>},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (id), (idLast), &AfxThunkUpdateUI<memberFxn>},
