/*
 * Messages reach a window through AfxDeliverMessage, which records the message in a file-wide slot
 * so that Default() can replay it, calls the virtual WindowProc, and turns memory and resource
 * exceptions into a result. WindowProc tries OnWndMsg, which sends WM_COMMAND to OnCommand and
 * other messages to the message map, and falls back to DefWindowProc. Creation fills a
 * CREATESTRUCT, lets PreCreateWindow edit it, has WndPort make the native window, then sends
 * WM_CREATE. Destruction sends WM_DESTROY, destroys the children, drops the native window, then
 * sends WM_NCDESTROY. A single file-wide pointer records which window holds the mouse capture.
 */
#include "platform/wnd/window.h"

// The window code every port shares: creation and destruction, message
// delivery and default processing, command routing, capture.

#include <cstdint>
#include <new>

#include "platform/core/command_runner.h"
#include "platform/core/exceptions.h"
#include "platform/core/message_box.h"
#include "platform/wnd/frame.h"
#include "platform/wnd/window_port.h"

namespace {

// Delivery saves and restores this record, so a nested SendMessage leaves the outer handler's
// Default() pointing at its own message; it holds zeros outside any delivery.
struct LastMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
LastMessage g_lastMessage;

// Cleared through ReleaseCapture, which the destructor and DestroyWindow call when this window is
// the holder.
CWnd* g_capture = nullptr;

}  // namespace

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_NCDESTROY()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Releasing capture first keeps g_capture from pointing at a deleted object; Release lets the port
// drop a native window whose object is deleted without DestroyWindow.
CWnd::~CWnd() {
  if (g_capture == this) ReleaseCapture();
  if (m_bCreated) WndPort::Release(*this);
}

// An uncreated window reports no children, so the port is never asked about a window it has not
// made.
std::vector<CWnd*> CWnd::GetChildWindows() const { return m_bCreated ? WndPort::Children(*this) : std::vector<CWnd*>{}; }


BOOL CWnd::PreCreateWindow(CREATESTRUCT& /*cs*/) { return TRUE; }

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  // Converts the rectangle to a size: {10, 20, 110, 70} gives x 10, y 20, width 100, height 50;
  // nID travels as the menu value.
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, CWnd* pParentWnd, UINT nIDorMenu, void* lpParam) {
  // A second create on a live window fails and leaves it as it is.
  if (m_bCreated) return FALSE;
  CREATESTRUCT cs;
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = pParentWnd;
  cs.hMenu = reinterpret_cast<void*>(static_cast<std::uintptr_t>(nIDorMenu));
  cs.lpCreateParams = lpParam;
  // Refusal still calls PostNcDestroy, so classes that delete themselves there are cleaned up
  // although no window was made.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  // Read back from cs after PreCreateWindow, so its edits take effect.
  m_dwStyle = static_cast<DWORD>(cs.style);
  m_dwExStyle = cs.dwExStyle;
  m_pParentWnd = cs.hwndParent;
  // Only a child keeps the id stored in hMenu; a top-level window gets 0.
  m_nID = (m_dwStyle & WS_CHILD) ? static_cast<UINT>(reinterpret_cast<std::uintptr_t>(cs.hMenu)) : 0;
  WndPort::Create(*this, cs);
  // Set before WM_CREATE, so OnCreate sees a created window and can create children under it.
  m_bCreated = true;
  // -1 comes from a handler or from a failure caught in AfxDeliverMessage.
  if (AfxDeliverMessage(this, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow();
    return FALSE;
  }
  // Checked again because the WM_CREATE handler may itself have destroyed the window.
  if (m_bCreated) WndPort::Created(*this);
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  // m_bDestroying stops a re-entrant call from a WM_DESTROY handler or a child from running the
  // sequence twice.
  if (!m_bCreated || m_bDestroying) return FALSE;
  m_bDestroying = true;
  AfxDeliverMessage(this, WM_DESTROY, 0, 0);
  // Each child is destroyed after this window's WM_DESTROY and before its native window goes.
  for (CWnd* child : GetChildWindows()) child->DestroyWindow();
  if (g_capture == this) ReleaseCapture();
  WndPort::Destroy(*this);
  // The flags are reset before WM_NCDESTROY because the object may not exist after it.
  m_bCreated = false;
  m_bDestroying = false;
  // The last message: its handler may delete this object.
  AfxDeliverMessage(this, WM_NCDESTROY, 0, 0);
  return TRUE;
}

void CWnd::PostNcDestroy() {}

// For WM_CREATE the default processing returns 0, which counts as success.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { PostNcDestroy(); }
void CWnd::OnClose() { Default(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return AfxDeliverMessage(this, message, wParam, lParam);
}

LRESULT AfxDeliverMessage(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LastMessage saved = g_lastMessage;
  g_lastMessage = {message, wParam, lParam};
  LRESULT result = 0;
  enum class Failure { None, Memory, Resource } failure = Failure::None;
  try {
    result = wnd->WindowProc(message, wParam, lParam);
  } catch (const std::bad_alloc&) {
    failure = Failure::Memory;
  } catch (const CMemoryException&) {
    failure = Failure::Memory;
  } catch (const CResourceException&) {
    failure = Failure::Resource;
  }
  if (failure != Failure::None) {
    // Creation fails; a paint leaves the window as painted so far; any
    // other message says what ran out.
    result = message == WM_CREATE ? -1 : 0;
    if (message != WM_PAINT && message != WM_CREATE) {
      if (failure == Failure::Memory) AfxReportOutOfMemory();
      else AfxMessageBox(L"A required resource was unavailable.", MB_OK | MB_ICONEXCLAMATION);
    }
  }
  g_lastMessage = saved;
  return result;
}

void AfxGetCurrentMessage(UINT& message, WPARAM& wParam, LPARAM& lParam) {
  message = g_lastMessage.message;
  wParam = g_lastMessage.wParam;
  lParam = g_lastMessage.lParam;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // A message the map does not handle goes to DefWindowProc.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *pResult = 1;
      return TRUE;
    }
    return FALSE;
  }
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message);
  if (!entry) return FALSE;
  *pResult = entry->pfn(this, wParam, lParam);
  return TRUE;
}

LRESULT CWnd::Default() {
  return DefWindowProc(g_lastMessage.message, g_lastMessage.wParam, g_lastMessage.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RBUTTONUP: {
      // The right-button release raises the context menu at its point.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(&pt);
      return SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(this), MAKELPARAM(pt.x, pt.y));
    }
    case WM_KEYUP:
      if (wParam == VK_APPS) return SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(this), MAKELPARAM(-1, -1));
      return 0;
    case WM_SYSKEYDOWN:
      // A negative key state means down: Shift held with Control up.
      if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) >= 0)
        return SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(this), MAKELPARAM(-1, -1));
      return 0;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // A child passes these on to its parent.
      if ((m_dwStyle & WS_CHILD) && m_pParentWnd) return m_pParentWnd->SendMessage(message, wParam, lParam);
      return 0;
    case WM_CLOSE:
      // OnClose reaches this through Default().
      DestroyWindow();
      return 0;
    default:
      return 0;
  }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM /*lParam*/) {
  UINT nID = LOWORD(wParam);
  // Id 0 is left unhandled.
  if (nID == 0) return FALSE;
  // A command whose update handler disables it does not run.
  CCmdUI state;
  state.m_nID = nID;
  OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
  // A disabled command returns TRUE, so WM_COMMAND counts as handled and does not reach the
  // default processing.
  if (!state.m_bEnabled) return TRUE;
  return OnCmdMsg(nID, CN_COMMAND, nullptr, nullptr);
}

// Each child gets the message before its own descendants; with bDeep FALSE only direct children
// get it.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
  for (CWnd* child : GetChildWindows()) {
    child->SendMessage(message, wParam, lParam);
    if (bDeep) child->SendMessageToDescendants(message, wParam, lParam, TRUE);
  }
}

void CWnd::InvalidateRect(LPCRECT /*lpRect*/, BOOL /*bErase*/) {
  // The rectangle and erase flag are ignored; the count rises even before creation, but only a
  // created window marks a pending update and asks the port.
  ++m_invalidateCount;
  if (m_bCreated) {
    m_bUpdatePending = true;
    WndPort::ScheduleRepaint(*this);
  }
}

CWnd* CWnd::SetCapture() {
  CWnd* previous = g_capture;
  // Only a different holder that is still created loses its grab; a window not yet created becomes
  // the holder without a grab.
  if (previous && previous != this && previous->m_bCreated) WndPort::ReleaseMouse(*previous);
  g_capture = this;
  if (m_bCreated) WndPort::GrabMouse(*this);
  return previous;
}

CWnd* CWnd::GetCapture() { return g_capture; }

BOOL ReleaseCapture() {
  CWnd* holder = g_capture;
  // The pointer is cleared before the port call, so GetCapture already reports nullptr by then.
  g_capture = nullptr;
  if (holder && holder->IsWindowCreated()) WndPort::ReleaseMouse(*holder);
  return TRUE;
}

CFrameWnd* CWnd::GetParentFrame() const {
  // The search starts at the parent, so a frame never finds itself.
  for (CWnd* p = m_pParentWnd; p; p = p->m_pParentWnd)
    if (p->IsFrameWnd()) return static_cast<CFrameWnd*>(p);
  return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
  const CWnd* w = this;
  while (w->m_pParentWnd && (w->m_dwStyle & WS_CHILD)) w = w->m_pParentWnd;
  return const_cast<CWnd*>(w);
}

CWnd* CWnd::GetDlgItem(UINT nID) const {
  // Only direct children are searched; the first match in creation order wins.
  for (CWnd* child : GetChildWindows())
    if (child->m_nID == nID) return child;
  return nullptr;
}
