// The menu mirror: the program's CMenu shown as Qt menus on the frame's
// menu bar and in popups, each action carrying its command id.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>

#include "platform/core/ids.h"
#include "platform/wnd/qt_internal.h"

namespace {

const char* const kCommandProperty = "tessivalCommand";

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
