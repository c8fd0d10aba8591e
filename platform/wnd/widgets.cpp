// The widgets behind the layer's windows, images from the resource set and
// the menu mirror.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMenuBar>
#include <QMouseEvent>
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

namespace {

// Shows the prompt of the item under the pointer, greyed items included
// (Qt does not make a greyed item current in every style).
class MenuPromptFilter : public QObject {
 public:
  MenuPromptFilter(FrameWidget* owner, CFrameWnd* frame) : QObject(owner), m_frame(frame) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseMove) return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || !m_frame->GetWidget()) return false;
    QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (action && action != m_last) m_frame->OnMenuSelect(AfxActionCommand(action));
    m_last = action;
    return false;
  }

 private:
  CFrameWnd* m_frame;
  QAction* m_last = nullptr;
};

}  // namespace

void FrameWidget::buildMenuBar(CMenu* menu) {
  QMenuBar* bar = menuBar();
  bar->clear();
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    CMenu* popup = menu->GetSubMenu(i);
    const CMenu::Item& item = menu->Items()[static_cast<std::size_t>(i)];
    if (!popup) continue;
    auto* qmenu = new QMenu(AfxQString(item.text), bar);
    bar->addMenu(qmenu);
    qmenu->installEventFilter(new MenuPromptFilter(this, m_frame));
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

namespace {

// Whether qmenu already holds menu's items (same kinds, ids and texts), so
// that only their states need refreshing.
bool sameStructure(QMenu* qmenu, CMenu* menu) {
  const QList<QAction*> actions = qmenu->actions();
  if (actions.size() != menu->GetMenuItemCount()) return false;
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    const CMenu::Item& item = menu->Items()[static_cast<std::size_t>(i)];
    QAction* a = actions[i];
    if (a->isSeparator() != ((item.flags & MF_SEPARATOR) != 0)) return false;
    if ((a->menu() != nullptr) != (item.popup != nullptr)) return false;
    if (a->isSeparator()) continue;
    if (a->text() != AfxQString(item.text)) return false;
    if (!a->menu() && AfxActionCommand(a) != item.id) return false;
  }
  return true;
}

void applyState(QAction* action, UINT flags) {
  const bool enabled = !(flags & (MF_GRAYED | MF_DISABLED));
  const bool checked = (flags & MF_CHECKED) != 0;
  if (action->isEnabled() != enabled) action->setEnabled(enabled);
  if (checked && !action->isCheckable()) action->setCheckable(true);
  if (action->isChecked() != checked) action->setChecked(checked);
  if (!checked && action->isCheckable()) action->setCheckable(false);
}

}  // namespace

void AfxMirrorMenu(QMenu* qmenu, CMenu* menu, CFrameWnd* frame) {
  if (sameStructure(qmenu, menu)) {
    const QList<QAction*> actions = qmenu->actions();
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
      const CMenu::Item& item = menu->Items()[static_cast<std::size_t>(i)];
      if (item.popup) {
        AfxMirrorMenu(actions[i]->menu(), item.popup.get(), frame);
      } else if (!(item.flags & MF_SEPARATOR)) {
        applyState(actions[i], item.flags);
      }
    }
    return;
  }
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
    applyState(action, item.flags);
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
