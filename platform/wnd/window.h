#pragma once
// Windows: CWnd and CView. In the viewer's port (Qt) each CWnd that has
// been created owns one Qt widget, and the layer turns the widget's events
// into window messages with Win32-style arguments and hands them to the
// class's message map; the headless port's windows have no widget and get
// their messages only from the program (SendMessage, PostMessage):
//
//   mouse   key-state flags (MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL,
//           MK_MBUTTON) as they are after the event, and the client point;
//           a double click arrives as a second button-down (every press
//           starts what a press starts); the pointer moves are delivered
//           with or without a button held;
//   wheel   flags, the signed vertical delta (120 per notch) and the screen
//           point; a purely horizontal wheel is WM_MOUSEHWHEEL instead;
//   keys    the virtual-key code (keypad plus VK_ADD 107, the main plus/
//           equals key VK_OEM_PLUS 187 with or without Shift, keypad minus
//           VK_SUBTRACT 109, main minus VK_OEM_MINUS 189), a repeat count of
//           1 per event (auto-repeat arrives as repeated key-downs, with the
//           previous-state flag set); Alt combinations and F10 arrive as
//           WM_SYSKEYDOWN;
//   size    SIZE_RESTORED and the new client width and height.
//
// A message with no map entry gets the default processing (DefWindowProc),
// which a handler can also reach with Default(). The default processing
// does what the program relies on: a right-button release raises
// WM_CONTEXTMENU at its screen point, Shift+F10 and the release of the menu
// key raise it with the point (-1, -1), a child passes WM_CONTEXTMENU and
// WM_MOUSEWHEEL on to its parent, and WM_CLOSE destroys the window.
//
// The members that need the system a window runs on are defined once per
// port (window_qt.cpp for the viewer, window_headless.cpp for tools and
// tests; window_port.h lists what the shared code asks of a port). A
// window without a widget (every headless one, and in the Qt port one not
// created yet or destroyed) counts repaint requests and reports the client
// size it was created with or given to SetHeadlessClientSize.

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "platform/wnd/msgmap.h"
#include "platform/wnd/window_constants.h"

#include <vector>

class QWidget;
class CDC;
class CDocument;
class CFrameWnd;
class CView;
struct CCreateContext;
struct CPrintInfo;

using LPPOINT = POINT*;


struct CREATESTRUCT {
  void* lpCreateParams = nullptr;  // the CCreateContext for frames and views
  void* hInstance = nullptr;
  void* hMenu = nullptr;           // child windows: the control id
  CWnd* hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  LPCTSTR lpszName = nullptr;
  LPCTSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// What the document template hands to the frame and the view it creates.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  class CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

// The state of a key or button: negative (high bit set) while down, low bit
// set while a lock key (VK_CAPITAL, VK_NUMLOCK, VK_SCROLL) is on. For
// VK_SHIFT, VK_CONTROL, VK_MENU and the mouse buttons the answer is the
// state as of the message being handled (the last input event outside of
// one). Lock states come from the display server (see lockstate.cpp).
SHORT GetKeyState(int nVirtKey);
// Ends the mouse capture, wherever it is. TRUE.
BOOL ReleaseCapture();

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Creation. PreCreateWindow may adjust the record; FALSE cancels. The
  // window exists (with its widget) before WM_CREATE; OnCreate returning -1
  // destroys it and Create returns FALSE.
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                int nWidth, int nHeight, CWnd* pParentWnd, UINT nIDorMenu, void* lpParam = nullptr);
  // Sends WM_DESTROY to the window's children and to the window, deletes the
  // widget, then WM_NCDESTROY, whose handler calls PostNcDestroy last.
  virtual BOOL DestroyWindow();
  // Called after the window is gone; views and frames delete themselves here.
  virtual void PostNcDestroy();
  bool IsWindowCreated() const { return m_bCreated; }

  // Messages. SendMessage runs the window procedure now; PostMessage queues
  // the message for the event loop.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // The default processing of the message being handled.
  LRESULT Default();
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // WM_COMMAND: routes LOWORD(wParam) through OnCmdMsg unless an update
  // handler has disabled it. TRUE when handled (or disabled).
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);

  // Geometry, in pixels. The client rectangle always has left = top = 0.
  void GetClientRect(LPRECT lpRect) const;
  void GetWindowRect(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const;
  void ClientToScreen(LPPOINT lpPoint) const;
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);

  // Painting. InvalidateRect marks the client area for repainting (the whole
  // of it: the rectangle is not used) and never paints at once; the paint
  // runs when the event loop delivers it. UpdateWindow paints a pending
  // request now.
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
  void Invalidate(BOOL bErase = TRUE) { InvalidateRect(nullptr, bErase); }
  void UpdateWindow();
  // Repaint requests made so far.
  int InvalidateCount() const { return m_invalidateCount; }
  // Client size reported while the window has no widget.
  void SetHeadlessClientSize(int width, int height) {
    m_widgetlessClientWidth = width;
    m_widgetlessClientHeight = height;
  }

  // Timers. SetTimer delivers WM_TIMER with wParam nIDEvent to this window
  // about every nElapse milliseconds from the event loop, until KillTimer
  // or the window goes; setting an id again restarts it with the new
  // period. Returns nIDEvent, or 0 when the window has no event loop to
  // run it (the Qt port: not created yet). The headless port has no loop:
  // a created window's timers fire when AfxFireTimers (window_headless.h)
  // says. KillTimer: TRUE when the timer existed.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
  BOOL KillTimer(UINT_PTR nIDEvent);

  // State.
  BOOL ShowWindow(int nCmdShow);  // previous visibility
  BOOL IsWindowVisible() const;
  void SetWindowText(LPCTSTR lpszString);
  void GetWindowText(CString& rString) const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  // Takes the mouse: every pointer message goes to this window, also outside
  // it, until ReleaseCapture. Returns the previous holder.
  CWnd* SetCapture();
  static CWnd* GetCapture();
  CWnd* GetParent() const { return m_pParentWnd; }
  // The nearest frame among the parents, or nullptr.
  CFrameWnd* GetParentFrame() const;
  // The top-level window this one belongs to.
  CWnd* GetTopLevelParent() const;
  CWnd* GetDlgItem(UINT nID) const;
  UINT GetDlgCtrlID() const { return m_nID; }
  DWORD GetStyle() const { return m_dwStyle; }
  DWORD GetExStyle() const { return m_dwExStyle; }
  void* GetSafeHwnd() const { return m_pWidget; }
  virtual BOOL IsFrameWnd() const { return FALSE; }

  // Layer side. The widget behind the window in the Qt port; nullptr in
  // the headless one.
  QWidget* GetWidget() const { return m_pWidget; }
  static CWnd* FromWidget(const QWidget* widget);
  // Direct children that are CWnds, in creation order.
  std::vector<CWnd*> GetChildWindows() const;

 protected:
  // Builds the widget for this window (the layer's classes override it).
  // Only the Qt port calls it; the headless port has no widgets.
  virtual QWidget* CreateNativeWidget(const CREATESTRUCT& cs, QWidget* parentWidget);
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  void OnDestroy();
  void OnNcDestroy();
  void OnClose();

  DECLARE_MESSAGE_MAP()

  friend class WndWidget;
  friend struct WndPort;

  QWidget* m_pWidget = nullptr;
  CWnd* m_pParentWnd = nullptr;
  UINT m_nID = 0;
  DWORD m_dwStyle = 0;
  DWORD m_dwExStyle = 0;
  bool m_bUpdatePending = false;
  bool m_bDestroying = false;
  bool m_bCreated = false;

 private:
  int m_invalidateCount = 0;
  // The client size of a window without a widget, in either port.
  int m_widgetlessClientWidth = 0;
  int m_widgetlessClientHeight = 0;
};

// Delivers a message to wnd through its window procedure, as the layer does
// for every event: Default() inside a handler reaches this message. An
// allocation failure that leaves a handler is reported ("Out of memory.")
// except while painting or creating (creation then fails).
LRESULT AfxDeliverMessage(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
// The message being delivered now (WM_NULL outside of one): a handler bound
// to several commands tells them apart by its wParam.
void AfxGetCurrentMessage(UINT& message, WPARAM& wParam, LPARAM& lParam);

// Every window's message map binds its handlers through these.
#include "platform/wnd/message_thunks.h"

#include "platform/wnd/document.h"
