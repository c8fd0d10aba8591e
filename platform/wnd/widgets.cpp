// The widgets behind the layer's windows, images from the resource set and
// the menu mirror.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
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

// A drop-down of the menu bar that keeps the status pane on the item it
// highlights, however it came to be highlighted: the pointer, the arrow
// keys, a mnemonic, or the menu opening from the keyboard with its first
// item current (Qt signals nothing for the last). The pointer resting on a
// greyed item counts as well, as styles that never make a greyed item
// current leave it unhighlighted. While the menu is open with nothing
// highlighted the pane is blank; when it closes, "Ready" comes back.
class PromptMenu : public QMenu {
 public:
  PromptMenu(const QString& title, QWidget* parent, FrameWidget* owner) : QMenu(title, parent), m_owner(owner) {
    QObject::connect(this, &QMenu::aboutToHide, this, [this] {
      m_shown = nullptr;
      m_underPointer = nullptr;
      m_shownOnce = false;
      if (CFrameWnd* frame = this->frame()) frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    });
  }

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseMove:
        m_underPointer = actionAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        break;
      case QEvent::Leave:
      case QEvent::KeyPress:
        m_underPointer = nullptr;
        break;
      default:
        break;
    }
    const bool result = QMenu::event(e);
    if (isVisible() && e->type() != QEvent::Hide) follow();
    // A menu opened from the keyboard gets its first item made current
    // after it is shown, by the menu bar: look again once that is done.
    if (e->type() == QEvent::Show) {
      QMetaObject::invokeMethod(
          this, [this] { if (isVisible()) follow(); }, Qt::QueuedConnection);
    }
    return result;
  }

 private:
  CFrameWnd* frame() const { return m_owner ? m_owner->frame() : nullptr; }
  void follow() {
    QAction* highlighted = activeAction() ? activeAction() : m_underPointer.data();
    if (highlighted == m_shown && m_shownOnce) return;
    m_shown = highlighted;
    m_shownOnce = true;
    // Popups, separators and nothing at all show no prompt.
    if (CFrameWnd* frame = this->frame()) frame->OnMenuSelect(AfxActionCommand(highlighted));
  }

  QPointer<FrameWidget> m_owner;
  QPointer<QAction> m_shown;
  QPointer<QAction> m_underPointer;
  bool m_shownOnce = false;
};

}  // namespace

void FrameWidget::buildMenuBar(CMenu* menu) {
  QMenuBar* bar = menuBar();
  bar->clear();
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    CMenu* popup = menu->GetSubMenu(i);
    const CMenu::Item& item = menu->Items()[static_cast<std::size_t>(i)];
    if (!popup) continue;
    auto* qmenu = new PromptMenu(AfxQString(item.text), bar, this);
    bar->addMenu(qmenu);
    CFrameWnd* frame = m_frame;
    QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [this, qmenu, popup] {
      if (!m_frame) return;
      m_frame->OnInitMenuPopup(popup);
      AfxMirrorMenu(qmenu, popup, m_frame);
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
bool SameStructure(QMenu* qmenu, CMenu* menu) {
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

void ApplyState(QAction* action, UINT flags) {
  const bool enabled = !(flags & (MF_GRAYED | MF_DISABLED));
  const bool checked = (flags & MF_CHECKED) != 0;
  if (action->isEnabled() != enabled) action->setEnabled(enabled);
  if (checked && !action->isCheckable()) action->setCheckable(true);
  if (action->isChecked() != checked) action->setChecked(checked);
  if (!checked && action->isCheckable()) action->setCheckable(false);
}

}  // namespace

void AfxMirrorMenu(QMenu* qmenu, CMenu* menu, CFrameWnd* frame) {
  if (SameStructure(qmenu, menu)) {
    const QList<QAction*> actions = qmenu->actions();
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
      const CMenu::Item& item = menu->Items()[static_cast<std::size_t>(i)];
      if (item.popup) {
        AfxMirrorMenu(actions[i]->menu(), item.popup.get(), frame);
      } else if (!(item.flags & MF_SEPARATOR)) {
        ApplyState(actions[i], item.flags);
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
    ApplyState(action, item.flags);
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
