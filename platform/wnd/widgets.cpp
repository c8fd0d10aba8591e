// The widgets behind the layer's windows, images from the resource set and
// the menu mirror.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMenuBar>
#include <QPainter>
#include <QPaintEvent>
#include <QToolButton>

#include "platform/core/ids.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/resdata.h"

namespace {

const CWnd* g_paintingWnd = nullptr;
QPainter* g_painter = nullptr;

const char* const kCommandProperty = "tessivalCommand";
const char* const kRevisionProperty = "tessivalRevision";

}  // namespace

QString AfxQString(const CString& s) { return QString::fromStdWString(s.str()); }
CString AfxFromQString(const QString& s) { return CString(s.toStdWString()); }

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
  if (m_frame && event->type() != QEvent::Close && AfxTranslateQtEvent(m_frame, event)) return true;
  return QMainWindow::event(event);
}

void FrameWidget::closeEvent(QCloseEvent* event) {
  // The frame decides: WM_CLOSE destroys it (and the widget later).
  event->ignore();
  if (m_frame) m_frame->SendMessage(WM_CLOSE);
}

void FrameWidget::buildMenuBar(CMenu* menu) {
  QMenuBar* bar = menuBar();
  bar->clear();
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    CMenu* popup = menu->GetSubMenu(i);
    const CMenu::Item& item = menu->Items()[static_cast<std::size_t>(i)];
    if (!popup) continue;
    auto* qmenu = new QMenu(AfxQString(item.text), bar);
    bar->addMenu(qmenu);
    CFrameWnd* frame = m_frame;
    QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [this, qmenu, popup] {
      if (!m_frame) return;
      m_frame->OnInitMenuPopup(popup);
      AfxMirrorMenu(qmenu, popup, m_frame);
    });
    QObject::connect(qmenu, &QMenu::hovered, qmenu, [this](QAction* action) {
      if (m_frame) m_frame->OnMenuSelect(AfxActionCommand(action));
    });
    QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, [this] {
      if (m_frame) m_frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    });
    AfxMirrorMenu(qmenu, popup, frame);
  }
}

UINT AfxActionCommand(const QAction* action) {
  if (!action) return 0;
  QVariant v = action->property(kCommandProperty);
  return v.isValid() ? v.toUInt() : 0;
}

void AfxMirrorMenu(QMenu* qmenu, CMenu* menu, CFrameWnd* frame) {
  QVariant rev = qmenu->property(kRevisionProperty);
  if (rev.isValid() && rev.toUInt() == menu->Revision()) return;
  qmenu->setProperty(kRevisionProperty, menu->Revision());
  qmenu->clear();
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    const CMenu::Item& item = menu->Items()[static_cast<std::size_t>(i)];
    if (item.flags & MF_SEPARATOR) {
      qmenu->addSeparator();
      continue;
    }
    if (CMenu* popup = menu->GetSubMenu(i)) {
      auto* sub = new QMenu(AfxQString(item.text), qmenu);
      qmenu->addMenu(sub);
      AfxMirrorMenu(sub, popup, frame);
      continue;
    }
    QAction* action = qmenu->addAction(AfxQString(item.text));
    action->setProperty(kCommandProperty, item.id);
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
    action->setCheckable((item.flags & MF_CHECKED) != 0);
    action->setChecked((item.flags & MF_CHECKED) != 0);
    // Menus show no tool tips and no status tips of Qt's own.
    action->setStatusTip(QString());
    const UINT id = item.id;
    QObject::connect(action, &QAction::triggered, qmenu, [frame, id] {
      if (frame && frame->GetWidget()) frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
    });
  }
}

// ToolBarWidget

ToolBarWidget::ToolBarWidget(CToolBar* bar, QWidget* parent) : QToolBar(parent), m_bar(bar) {}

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
      if (frame && (m_bar->GetBarStyle() & CBRS_FLYBY) && id) frame->SetMessageText(id);
      break;
    case QEvent::Leave:
      if (frame && (m_bar->GetBarStyle() & CBRS_FLYBY)) frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
      break;
    case QEvent::ToolTip:
      if (!(m_bar->GetBarStyle() & CBRS_TOOLTIPS)) return true;
      break;
    default:
      break;
  }
  return false;
}

// StatusBarWidget

StatusBarWidget::StatusBarWidget(CStatusBar* bar, QWidget* parent) : QStatusBar(parent), m_bar(bar) {}

bool StatusBarWidget::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) return true;
  return QStatusBar::event(event);
}

// Images

QIcon AfxLoadIcon(UINT nID) {
  const AfxIconResource* res = AfxFindIconResource(nID);
  if (!res) return QIcon();
  return QIcon(QStringLiteral(":/res/") + QString::fromLatin1(res->file));
}

QImage AfxLoadToolBarImage(UINT nID, int index) {
  const AfxBitmapResource* res = AfxFindBitmapResource(nID);
  if (!res || index < 0 || index >= res->imageCount) return QImage();
  const int w = res->width / res->imageCount;
  QImage image(w, res->height, QImage::Format_ARGB32);
  for (int y = 0; y < res->height; ++y) {
    const char* row = res->rows[index * res->height + y];
    for (int x = 0; x < w; ++x) {
      char c = row[x];
      int i = c == '.' ? 7 : (c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : 7));
      DWORD rgb = g_afxStandardPalette[i];
      // The light grey background is the button face.
      image.setPixel(x, y, i == 7 ? 0x00000000u : (0xFF000000u | rgb));
    }
  }
  return image;
}
