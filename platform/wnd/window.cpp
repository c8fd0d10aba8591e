#include "platform/wnd/window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QMainWindow>
#include <QPointer>
#include <QVBoxLayout>
#include <QtMath>
#include <new>

#include "platform/core/command_runner.h"
#include "platform/core/exceptions.h"
#include "platform/core/message_box.h"
#include "platform/wnd/frame.h"
#include "platform/wnd/qt_internal.h"

namespace {

struct LastMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
LastMessage g_lastMessage;

CWnd* g_capture = nullptr;

const char* const kWndProperty = "tessivalWnd";

}  // namespace

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_NCDESTROY()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (g_capture == this) ReleaseCapture();
  if (m_pWidget) {
    QWidget* w = m_pWidget;
    m_pWidget = nullptr;
    AfxDetachWidget(w);
    w->setProperty(kWndProperty, QVariant());
    w->hide();
    w->deleteLater();
  }
}

CWnd* CWnd::FromWidget(const QWidget* widget) {
  if (!widget) return nullptr;
  QVariant v = widget->property(kWndProperty);
  if (!v.isValid()) return nullptr;
  return reinterpret_cast<CWnd*>(v.value<quintptr>());
}

std::vector<CWnd*> CWnd::GetChildWindows() const {
  std::vector<CWnd*> out;
  if (!m_pWidget) return out;
  for (QWidget* w : m_pWidget->findChildren<QWidget*>()) {
    CWnd* child = FromWidget(w);
    if (!child || child == this) continue;
    // Only the direct children: the nearest CWnd above it is this one.
    QWidget* p = w->parentWidget();
    while (p && !FromWidget(p)) p = p->parentWidget();
    if (p == m_pWidget) out.push_back(child);
  }
  return out;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& /*cs*/) { return TRUE; }

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, CWnd* pParentWnd, UINT nIDorMenu, void* lpParam) {
  if (m_pWidget) return FALSE;
  if (!QApplication::instance()) {
    qFatal("CWnd::CreateEx: windows need the Qt application (AfxWinInit) to exist first");
  }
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
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  m_dwStyle = static_cast<DWORD>(cs.style);
  m_dwExStyle = cs.dwExStyle;
  m_pParentWnd = cs.hwndParent;
  m_nID = (m_dwStyle & WS_CHILD) ? static_cast<UINT>(reinterpret_cast<std::uintptr_t>(cs.hMenu)) : 0;
  QWidget* parentWidget = m_pParentWnd ? m_pParentWnd->m_pWidget : nullptr;
  m_pWidget = CreateNativeWidget(cs, parentWidget);
  m_pWidget->setProperty(kWndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
  if (cs.lpszName) m_pWidget->setWindowTitle(AfxQString(CString(cs.lpszName)));
  if (m_dwStyle & WS_CHILD) {
    if (!(m_dwStyle & WS_VISIBLE)) m_pWidget->hide();
  } else if (cs.cx != CW_USEDEFAULT && cs.cx > 0 && cs.cy > 0) {
    m_pWidget->resize(cs.cx, cs.cy);
  }
  if (AfxDeliverMessage(this, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow();
    return FALSE;
  }
  if (!(m_dwStyle & WS_CHILD) && (m_dwStyle & WS_VISIBLE) && m_pWidget) m_pWidget->show();
  return TRUE;
}

QWidget* CWnd::CreateNativeWidget(const CREATESTRUCT& /*cs*/, QWidget* parentWidget) {
  auto* mw = qobject_cast<QMainWindow*>(parentWidget);
  if (!mw) return new WndWidget(this, parentWidget);
  // The frame's client window. A frame that asks for a client edge gets a
  // sunken edge, 2 pixels wide, drawn around it: the window's own client
  // area is what lies inside.
  const CWnd* frame = CWnd::FromWidget(mw);
  if (!frame || !(frame->GetExStyle() & WS_EX_CLIENTEDGE)) {
    auto* w = new WndWidget(this, mw);
    mw->setCentralWidget(w);
    return w;
  }
  auto* edge = new QFrame(mw);
  edge->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  auto* layout = new QVBoxLayout(edge);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* w = new WndWidget(this, edge);
  layout->addWidget(w);
  mw->setCentralWidget(edge);
  return w;
}

BOOL CWnd::DestroyWindow() {
  if (!m_pWidget || m_bDestroying) return FALSE;
  m_bDestroying = true;
  AfxDeliverMessage(this, WM_DESTROY, 0, 0);
  for (CWnd* child : GetChildWindows()) child->DestroyWindow();
  if (g_capture == this) ReleaseCapture();
  QWidget* w = m_pWidget;
  m_pWidget = nullptr;
  AfxDetachWidget(w);
  w->setProperty(kWndProperty, QVariant());
  w->hide();
  w->deleteLater();
  m_bDestroying = false;
  // The last message: its handler may delete this object.
  AfxDeliverMessage(this, WM_NCDESTROY, 0, 0);
  return TRUE;
}

void CWnd::PostNcDestroy() {}

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { PostNcDestroy(); }
void CWnd::OnClose() { Default(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return AfxDeliverMessage(this, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return FALSE;
  // The message goes to whatever this window is when the loop gets to it;
  // a window destroyed in between drops it.
  QPointer<QWidget> target = m_pWidget;
  if (!target) return FALSE;
  QMetaObject::invokeMethod(
      target,
      [target, message, wParam, lParam] {
        if (CWnd* wnd = CWnd::FromWidget(target)) AfxDeliverMessage(wnd, message, wParam, lParam);
      },
      Qt::QueuedConnection);
  return TRUE;
}

LRESULT AfxDeliverMessage(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LastMessage saved = g_lastMessage;
  g_lastMessage = {message, wParam, lParam};
  LRESULT result = 0;
  try {
    result = wnd->WindowProc(message, wParam, lParam);
  } catch (const std::bad_alloc&) {
    result = message == WM_CREATE ? -1 : 0;
    if (message != WM_PAINT && message != WM_CREATE) AfxReportOutOfMemory();
  } catch (const CMemoryException&) {
    result = message == WM_CREATE ? -1 : 0;
    if (message != WM_PAINT && message != WM_CREATE) AfxReportOutOfMemory();
  } catch (const CResourceException&) {
    // A paint that ran out of drawing objects leaves the window as painted.
    result = message == WM_CREATE ? -1 : 0;
    if (message != WM_PAINT && message != WM_CREATE)
      AfxMessageBox(L"A required resource was unavailable.", MB_OK | MB_ICONEXCLAMATION);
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
      DestroyWindow();
      return 0;
    default:
      return 0;
  }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM /*lParam*/) {
  UINT nID = LOWORD(wParam);
  if (nID == 0) return FALSE;
  // A command whose update handler disables it does not run.
  CCmdUI state;
  state.m_nID = nID;
  OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
  if (!state.m_bEnabled) return TRUE;
  return OnCmdMsg(nID, CN_COMMAND, nullptr, nullptr);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
  for (CWnd* child : GetChildWindows()) {
    child->SendMessage(message, wParam, lParam);
    if (bDeep) child->SendMessageToDescendants(message, wParam, lParam, TRUE);
  }
}

double AfxDeviceScale(const CWnd* wnd) {
  if (!wnd || !wnd->WorksInDevicePixels() || !wnd->GetWidget()) return 1.0;
  return wnd->GetWidget()->devicePixelRatioF();
}

QSize AfxClientSize(const CWnd* wnd, const QSize& widgetSize) {
  const double scale = AfxDeviceScale(wnd);
  if (scale == 1.0) return widgetSize;
  // As a grab of the widget sizes its picture.
  return QSize(qRound(widgetSize.width() * scale), qRound(widgetSize.height() * scale));
}

namespace {
// The widget's origin on the screen, in the window's screen coordinates:
// device pixels count from the screen's origin at the same scale.
QPoint ScreenOrigin(const CWnd* wnd) {
  const QPoint origin = wnd->GetWidget()->mapToGlobal(QPoint(0, 0));
  const double scale = AfxDeviceScale(wnd);
  if (scale == 1.0) return origin;
  return QPoint(qRound(origin.x() * scale), qRound(origin.y() * scale));
}
}  // namespace

QPoint AfxClientPoint(const CWnd* wnd, const QPointF& widgetPos) {
  const double scale = AfxDeviceScale(wnd);
  if (scale == 1.0) return widgetPos.toPoint();
  return QPoint(qFloor(widgetPos.x() * scale), qFloor(widgetPos.y() * scale));
}

QPoint AfxScreenPoint(const CWnd* wnd, const QPointF& widgetPos) {
  return AfxClientPoint(wnd, widgetPos) + ScreenOrigin(wnd);
}

void CWnd::GetClientRect(LPRECT lpRect) const {
  lpRect->left = 0;
  lpRect->top = 0;
  if (m_pWidget) {
    const QSize size = AfxClientSize(this, m_pWidget->size());
    lpRect->right = size.width();
    lpRect->bottom = size.height();
  } else {
    lpRect->right = m_headlessWidth;
    lpRect->bottom = m_headlessHeight;
  }
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
  if (!m_pWidget) qFatal("CWnd::GetWindowRect: the window has no widget");
  QRect g = m_pWidget->frameGeometry();
  QPoint topLeft = m_pWidget->isWindow() ? g.topLeft() : m_pWidget->mapToGlobal(QPoint(0, 0));
  lpRect->left = topLeft.x();
  lpRect->top = topLeft.y();
  lpRect->right = topLeft.x() + g.width();
  lpRect->bottom = topLeft.y() + g.height();
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
  if (!m_pWidget) qFatal("CWnd::ScreenToClient: the window has no widget");
  const QPoint p = QPoint(lpPoint->x, lpPoint->y) - ScreenOrigin(this);
  lpPoint->x = p.x();
  lpPoint->y = p.y();
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const {
  if (!m_pWidget) qFatal("CWnd::ClientToScreen: the window has no widget");
  const QPoint p = QPoint(lpPoint->x, lpPoint->y) + ScreenOrigin(this);
  lpPoint->x = p.x();
  lpPoint->y = p.y();
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL /*bRepaint*/) {
  if (!m_pWidget) qFatal("CWnd::MoveWindow: the window has no widget");
  m_pWidget->setGeometry(x, y, nWidth, nHeight);
}

void CWnd::InvalidateRect(LPCRECT /*lpRect*/, BOOL /*bErase*/) {
  ++m_invalidateCount;
  if (m_pWidget) {
    m_bUpdatePending = true;
    m_pWidget->update();
  }
}

void CWnd::UpdateWindow() {
  if (m_pWidget && m_bUpdatePending && m_pWidget->isVisible()) m_pWidget->repaint();
  for (CWnd* child : GetChildWindows()) child->UpdateWindow();
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) qFatal("CWnd::ShowWindow: the window has no widget");
  BOOL wasVisible = m_pWidget->isVisible() ? TRUE : FALSE;
  switch (nCmdShow) {
    case SW_HIDE:
      m_pWidget->hide();
      m_dwStyle &= ~WS_VISIBLE;
      return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      m_pWidget->showMinimized();
      break;
    case SW_SHOWMAXIMIZED:
      m_pWidget->showMaximized();
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      if (m_pWidget->isMinimized() || m_pWidget->isMaximized()) {
        m_pWidget->showNormal();
        break;
      }
      m_pWidget->show();
      break;
    default:
      m_pWidget->show();
      break;
  }
  m_dwStyle |= WS_VISIBLE;
  if (m_pWidget->isWindow() && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWNA &&
      nCmdShow != SW_SHOWMINNOACTIVE) {
    m_pWidget->raise();
    m_pWidget->activateWindow();
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_pWidget && m_pWidget->isVisible() ? TRUE : FALSE; }

void CWnd::SetWindowText(LPCTSTR lpszString) {
  if (!m_pWidget) qFatal("CWnd::SetWindowText: the window has no widget");
  m_pWidget->setWindowTitle(AfxQString(CString(lpszString)));
}

void CWnd::GetWindowText(CString& rString) const {
  rString = m_pWidget ? AfxFromQString(m_pWidget->windowTitle()) : CString();
}

CWnd* CWnd::SetFocus() {
  CWnd* previous = GetFocus();
  if (m_pWidget) m_pWidget->setFocus(Qt::OtherFocusReason);
  return previous;
}

CWnd* CWnd::GetFocus() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (CWnd* wnd = FromWidget(w)) return wnd;
  return nullptr;
}

CWnd* CWnd::SetCapture() {
  CWnd* previous = g_capture;
  if (previous && previous != this && previous->m_pWidget) previous->m_pWidget->releaseMouse();
  g_capture = this;
  if (m_pWidget) m_pWidget->grabMouse();
  return previous;
}

CWnd* CWnd::GetCapture() { return g_capture; }

BOOL ReleaseCapture() {
  CWnd* holder = g_capture;
  g_capture = nullptr;
  if (holder && holder->GetWidget()) holder->GetWidget()->releaseMouse();
  return TRUE;
}

CFrameWnd* CWnd::GetParentFrame() const {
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
  for (CWnd* child : GetChildWindows())
    if (child->m_nID == nID) return child;
  return nullptr;
}
