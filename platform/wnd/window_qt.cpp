// The Qt port of the window layer: each created CWnd owns one widget; the
// members here map the window's geometry, visibility, text, focus and
// posted messages onto it.

#include "platform/wnd/window_port.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QPainter>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <cstdint>

#include "platform/wnd/painter_dc.h"
#include "platform/wnd/frame.h"
#include "platform/wnd/view.h"
#include "platform/wnd/qt_internal.h"

namespace {

const char* const kWndProperty = "tessivalWnd";

// The widget goes with the event loop's next turn; nothing reaches the
// window through it from now on.
void DropWidget(QWidget*& widget) {
  QWidget* w = widget;
  widget = nullptr;
  AfxDetachWidget(w);
  w->setProperty(kWndProperty, QVariant());
  w->hide();
  w->deleteLater();
}

}  // namespace

void WndPort::Create(CWnd& wnd, const CREATESTRUCT& cs) {
  if (!QApplication::instance()) {
    qFatal("CWnd::CreateEx: windows need the Qt application (AfxWinInit) to exist first");
  }
  QWidget* parentWidget = wnd.m_pParentWnd ? wnd.m_pParentWnd->m_pWidget : nullptr;
  wnd.m_pWidget = wnd.CreateNativeWidget(cs, parentWidget);
  wnd.m_pWidget->setProperty(kWndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&wnd)));
  if (cs.lpszName) wnd.m_pWidget->setWindowTitle(AfxQString(CString(cs.lpszName)));
  if (wnd.m_dwStyle & WS_CHILD) {
    if (!(wnd.m_dwStyle & WS_VISIBLE)) wnd.m_pWidget->hide();
  } else if (cs.cx != CW_USEDEFAULT && cs.cx > 0 && cs.cy > 0) {
    wnd.m_pWidget->resize(cs.cx, cs.cy);
  }
}

void WndPort::Created(CWnd& wnd) {
  if (!(wnd.m_dwStyle & WS_CHILD) && (wnd.m_dwStyle & WS_VISIBLE) && wnd.m_pWidget) wnd.m_pWidget->show();
}

void WndPort::Destroy(CWnd& wnd) {
  if (wnd.m_pWidget) DropWidget(wnd.m_pWidget);
}

void WndPort::Release(CWnd& wnd) { Destroy(wnd); }

std::vector<CWnd*> WndPort::Children(const CWnd& wnd) {
  std::vector<CWnd*> out;
  if (!wnd.m_pWidget) return out;
  for (QWidget* w : wnd.m_pWidget->findChildren<QWidget*>()) {
    CWnd* child = CWnd::FromWidget(w);
    if (!child || child == &wnd) continue;
    // Only the direct children: the nearest CWnd above it is this one.
    QWidget* p = w->parentWidget();
    while (p && !CWnd::FromWidget(p)) p = p->parentWidget();
    if (p == wnd.m_pWidget) out.push_back(child);
  }
  return out;
}

void WndPort::ScheduleRepaint(CWnd& wnd) {
  if (wnd.m_pWidget) wnd.m_pWidget->update();
}

void WndPort::GrabMouse(CWnd& wnd) {
  if (wnd.m_pWidget) wnd.m_pWidget->grabMouse();
}

void WndPort::ReleaseMouse(CWnd& wnd) {
  if (wnd.m_pWidget) wnd.m_pWidget->releaseMouse();
}

CWnd* CWnd::FromWidget(const QWidget* widget) {
  if (!widget) return nullptr;
  QVariant v = widget->property(kWndProperty);
  if (!v.isValid()) return nullptr;
  return reinterpret_cast<CWnd*>(v.value<quintptr>());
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


namespace {
// A window's timers are QTimers owned by its widget, named after their id,
// so they go with the widget.
QString TimerName(UINT_PTR id) { return QStringLiteral("tsv-timer-%1").arg(static_cast<qulonglong>(id)); }
}  // namespace

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
  if (!m_pWidget || nIDEvent == 0) return 0;
  KillTimer(nIDEvent);
  auto* timer = new QTimer(m_pWidget);
  timer->setObjectName(TimerName(nIDEvent));
  QPointer<QWidget> target = m_pWidget;
  QObject::connect(timer, &QTimer::timeout, timer, [target, nIDEvent] {
    if (CWnd* wnd = CWnd::FromWidget(target)) AfxDeliverMessage(wnd, WM_TIMER, nIDEvent, 0);
  });
  timer->start(static_cast<int>(nElapse));
  return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  if (!m_pWidget) return FALSE;
  auto* timer = m_pWidget->findChild<QTimer*>(TimerName(nIDEvent), Qt::FindDirectChildrenOnly);
  if (!timer) return FALSE;
  timer->stop();
  timer->deleteLater();
  // Renamed, so that a timer set again at once is not taken for this one.
  timer->setObjectName(QString());
  return TRUE;
}

namespace {
// The widget's origin on the screen, in Qt's logical pixels.
QPoint ScreenOrigin(const CWnd* wnd) { return wnd->GetWidget()->mapToGlobal(QPoint(0, 0)); }
}  // namespace

QPoint AfxClientPoint(const CWnd* /*wnd*/, const QPointF& widgetPos) { return widgetPos.toPoint(); }

QPoint AfxScreenPoint(const CWnd* wnd, const QPointF& widgetPos) {
  return AfxClientPoint(wnd, widgetPos) + ScreenOrigin(wnd);
}

void CWnd::GetClientRect(LPRECT lpRect) const {
  lpRect->left = 0;
  lpRect->top = 0;
  if (m_pWidget) {
    const QSize size = m_pWidget->size();
    lpRect->right = size.width();
    lpRect->bottom = size.height();
  } else {
    lpRect->right = m_widgetlessClientWidth;
    lpRect->bottom = m_widgetlessClientHeight;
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

void CView::OnPaint() {
  // Only inside the widget's paint event is there a surface to draw on.
  QPainter* painter = AfxCurrentPainter(this);
  if (!painter || !m_pWidget) return;
  // The painter's device tells the scale: the window's backing store, or a
  // pixmap that grabs the window. The view draws in logical pixels and the
  // surface maps them to the device's, so the picture is the ratio-1 one
  // enlarged and drawn sharp; LOGPIXELSY stays the logical resolution.
  const double scale = painter->device()->devicePixelRatioF();
  std::unique_ptr<CDC> dc = MakePainterDC(*painter, m_pWidget->logicalDpiY(), scale);
  OnDraw(dc.get());
}

QWidget* CView::CreateNativeWidget(const CREATESTRUCT& cs, QWidget* parentWidget) {
  QWidget* w = CWnd::CreateNativeWidget(cs, parentWidget);
  // The view paints every pixel of its client area on each paint.
  w->setAttribute(Qt::WA_OpaquePaintEvent);
  w->setFocusPolicy(Qt::StrongFocus);
  w->setMouseTracking(true);
  return w;
}
