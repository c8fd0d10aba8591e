// The widgets behind the layer's windows: every window, the frame, the
// toolbar and the status bar. The menus they show are mirrored by
// menu_mirror.cpp; their images come from resource_images.cpp.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPaintEvent>
#include <QToolButton>
#include <QWindow>

#include "platform/core/ids.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/view.h"

namespace {

const CWnd* g_paintingWnd = nullptr;
QPainter* g_painter = nullptr;

}  // namespace

QPainter* AfxCurrentPainter(const CWnd* wnd) { return wnd == g_paintingWnd ? g_painter : nullptr; }

void AfxDetachWidget(QWidget* widget) {
  if (auto* w = dynamic_cast<WndWidget*>(widget)) w->detach();
  if (auto* w = dynamic_cast<FrameWidget*>(widget)) w->detach();
  if (auto* w = dynamic_cast<ToolBarWidget*>(widget)) w->detach();
  if (auto* w = dynamic_cast<StatusBarWidget*>(widget)) w->detach();
}

// WndWidget

WndWidget::WndWidget(CWnd* wnd, QWidget* parent) : QWidget(parent), m_wnd(wnd) {}

bool WndWidget::event(QEvent* event) {
  // Every key reaches the window as a message, Tab included.
  if (m_wnd && AfxTranslateQtEvent(m_wnd, event)) return true;
  return QWidget::event(event);
}

void WndWidget::paintEvent(QPaintEvent* /*event*/) {
  if (!m_wnd) return;
  QPainter painter(this);
  const CWnd* previousWnd = g_paintingWnd;
  QPainter* previousPainter = g_painter;
  g_paintingWnd = m_wnd;
  g_painter = &painter;
  m_wnd->m_bUpdatePending = false;
  // The background is erased before the window draws, as every repaint
  // request asks; a view then covers it in one block.
  painter.fillRect(rect(), palette().color(QPalette::Base));
  AfxDeliverMessage(m_wnd, WM_PAINT, 0, 0);
  g_paintingWnd = previousWnd;
  g_painter = previousPainter;
}

// FrameWidget

FrameWidget::FrameWidget(CFrameWnd* frame, QWidget* parent) : QMainWindow(parent), m_frame(frame) {
  setContextMenuPolicy(Qt::NoContextMenu);
  setAnimated(false);
}

bool FrameWidget::event(QEvent* event) {
  // The status pane shows the layer's prompts, not Qt's status tips.
  if (event->type() == QEvent::StatusTip) return true;
  // The frame hears of its size; its own pointer handling (dock separators,
  // bar docking) stays Qt's.
  if (m_frame && event->type() == QEvent::Resize) AfxTranslateQtEvent(m_frame, event);
  return QMainWindow::event(event);
}

void FrameWidget::closeEvent(QCloseEvent* event) {
  // The frame decides: WM_CLOSE destroys it (and the widget later).
  event->ignore();
  if (m_frame) m_frame->SendMessage(WM_CLOSE);
}

// ToolBarWidget

ToolBarWidget::ToolBarWidget(CToolBar* bar, QWidget* parent) : QToolBar(parent), m_bar(bar) {
  // A bar let go as a window of its own leaves the keyboard where it was:
  // with the frame's active view.
  connect(this, &QToolBar::topLevelChanged, this, [this](bool floating) {
    if (floating) returnKeyboard();
  });
}

bool ToolBarWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      // A floating bar's window takes no keyboard focus: a window manager
      // that focuses each new window (the bar is made anew each time it is
      // let go) or a clicked one leaves the keys with the view. The bar
      // sets its window's flags afresh whenever it floats or docks, so the
      // flag goes on here, before the window is mapped.
      if (isWindow())
        if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
      break;
    case QEvent::WindowActivate:
      // Activated all the same (a desktop that ignores the flag): the
      // frame's window takes the keyboard back.
      if (isFloating()) returnKeyboard();
      break;
    default:
      break;
  }
  return QToolBar::event(event);
}

void ToolBarWidget::returnKeyboard() {
  CFrameWnd* frame = m_bar ? m_bar->GetDockingFrame() : nullptr;
  QWidget* window = frame ? frame->GetWidget() : nullptr;
  if (!window || !window->isVisible()) return;
  window->activateWindow();
  if (CView* view = frame->GetActiveView(); view && view->GetWidget()) view->GetWidget()->setFocus(Qt::OtherFocusReason);
}

bool ToolBarWidget::eventFilter(QObject* watched, QEvent* event) {
  // Watches the buttons: the prompt while the pointer rests on one, no Qt
  // tool tip unless the bar shows tool tips.
  auto* button = qobject_cast<QToolButton*>(watched);
  if (!m_bar || !button) return false;
  QAction* action = button->defaultAction();
  UINT id = AfxActionCommand(action);
  CFrameWnd* frame = m_bar->GetDockingFrame();
  switch (event->type()) {
    case QEvent::Enter:
      if (frame && (m_bar->GetBarStyle() & CBRS_FLYBY) && id) {
        frame->SetMessageText(id);
        m_promptButton = button;
      }
      break;
    case QEvent::Leave:
    case QEvent::Hide:
      if (button == m_promptButton) endPrompt();
      break;
    case QEvent::ToolTip:
      if (!(m_bar->GetBarStyle() & CBRS_TOOLTIPS)) return true;
      break;
    default:
      break;
  }
  return false;
}

void ToolBarWidget::checkPrompt() {
  // A button whose bar was docked elsewhere, or floated, under the pointer
  // may never hear that the pointer left it; the idle pass looks.
  if (!m_promptButton) return;
  const QToolButton* button = m_promptButton;
  if (button->isVisible() && button->rect().contains(button->mapFromGlobal(QCursor::pos()))) return;
  endPrompt();
}

void ToolBarWidget::endPrompt() {
  m_promptButton = nullptr;
  CFrameWnd* frame = m_bar ? m_bar->GetDockingFrame() : nullptr;
  if (frame && (m_bar->GetBarStyle() & CBRS_FLYBY)) frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
}

// StatusBarWidget

StatusBarWidget::StatusBarWidget(CStatusBar* bar, QWidget* parent) : QStatusBar(parent), m_bar(bar) {}

bool StatusBarWidget::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) return true;
  return QStatusBar::event(event);
}
