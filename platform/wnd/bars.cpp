/*
 * Toolbar and status bar of a frame window, each backed by a Qt widget that it creates and, when
 * the parent widget is a QMainWindow, places in it. Each bar registers with its docking frame once
 * its window exists and unregisters when destroyed. The toolbar builds one action per button from
 * a toolbar resource and its bitmap strip, sends WM_COMMAND to the frame when an action fires, and
 * refreshes enabled and checked states by running a CCmdUI over its actions. The status bar keeps
 * one Pane per indicator id next to a label named "pane<i>", which SetPaneText finds by that name.
 * LoadToolBar and SetIndicators need the widget created first and return FALSE otherwise.
 */
#include "platform/wnd/frame.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "platform/core/ids.h"
#include "platform/core/resources.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/resdata.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

// A bar deleted without passing through OnDestroy is still taken off its frame's list.
CControlBar::~CControlBar() {
  if (CFrameWnd* frame = GetDockingFrame()) frame->UnregisterControlBar(this);
}

// The parent itself when it is a frame, else the frame GetParentFrame finds; may be null, so every
// caller checks.
CFrameWnd* CControlBar::GetDockingFrame() const {
  return m_pParentWnd && m_pParentWnd->IsFrameWnd() ? static_cast<CFrameWnd*>(m_pParentWnd) : GetParentFrame();
}

void CControlBar::OnDestroy() {
  if (CFrameWnd* frame = GetDockingFrame()) frame->UnregisterControlBar(this);
  Default();
}

// Only the alignment bits are kept; the toolbar floats only when some side is allowed, and stays
// movable if one is or the style has a gripper.
void CControlBar::EnableDocking(DWORD dwDockStyle) {
  m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
  if (auto* tb = dynamic_cast<QToolBar*>(m_pWidget)) {
    tb->setFloatable(m_dwDockStyle != 0);
    tb->setMovable(m_dwDockStyle != 0 || (m_dwStyle & CBRS_GRIPPER));
  }
}

// CToolBar

namespace {

// The toolbar's buttons report hover and tool tips to their bar; each is
// the image size plus 7 in both directions.
class ToolButtonCommandUI : public CCmdUI {
 public:
  // The action of the button being updated; set before each DoUpdate and must not be null.
  QAction* action = nullptr;
  void Enable(BOOL bOn) override {
    CCmdUI::Enable(bOn);
    if (action->isEnabled() != (bOn != FALSE)) action->setEnabled(bOn != FALSE);
  }
  void SetCheck(int nCheck) override {
    CCmdUI::SetCheck(nCheck);
    // A button becomes checkable the first time a handler checks it; SetCheck(0) on a plain button
    // changes nothing.
    if (!action->isCheckable() && nCheck) action->setCheckable(true);
    if (action->isChecked() != (nCheck != 0)) action->setChecked(nCheck != 0);
  }
  // Toolbar buttons show icons only, so text updates are dropped.
  void SetText(LPCTSTR) override {}
};

// Disabling a pane blanks it and enabling shows the indicator string SetIndicators loaded; the
// text is written only when it differs.
class StatusPaneCommandUI : public CCmdUI {
 public:
  CStatusBar* bar = nullptr;
  CString indicator;
  void Enable(BOOL bOn) override {
    CCmdUI::Enable(bOn);
    CString shown = bOn ? indicator : CString();
    if (bar->GetPaneText(static_cast<int>(m_nIndex)) != shown) bar->SetPaneText(static_cast<int>(m_nIndex), shown);
  }
  void SetCheck(int nCheck) override { CCmdUI::SetCheck(nCheck); }
  void SetText(LPCTSTR lpszText) override { bar->SetPaneText(static_cast<int>(m_nIndex), lpszText); }
};

// The stretching pane of the status bar (the prompts): it shows as much of
// its text as fits, cut with an ellipsis, and asks for no width of its
// own, so a long prompt never widens the window. text() keeps it whole.
class ElidingPaneLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Zero minimum width is what keeps a long prompt from widening the window.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
  }
};

// A string holds "prompt\nshort name": "Open a file\nOpen" gives "Open" with shortName and "Open a
// file" without. With no newline, shortName gives "" and otherwise the whole string; an unknown id
// gives "".
CString PromptPart(UINT id, bool shortName) {
  const wchar_t* text = AfxFindString(id);
  if (!text) return CString();
  CString s(text);
  int nl = s.Find(L'\n');
  if (shortName) return nl < 0 ? CString() : s.Mid(nl + 1);
  return nl < 0 ? s : s.Left(nl);
}

}  // namespace

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() = default;

QWidget* CToolBar::CreateNativeWidget(const CREATESTRUCT& cs, QWidget* parentWidget) {
  auto* tb = new ToolBarWidget(this, parentWidget);
  // The object name carries the control id, passed through hMenu.
  tb->setObjectName(QStringLiteral("toolbar%1").arg(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(cs.hMenu))));
  tb->setWindowTitle(QStringLiteral("Standard"));
  tb->setMovable((static_cast<DWORD>(cs.style) & CBRS_GRIPPER) != 0);
  tb->setFloatable(false);
  tb->setAllowedAreas(Qt::TopToolBarArea);
  tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tb->setIconSize(QSize(m_sizeImage.cx, m_sizeImage.cy));
  if (auto* mw = qobject_cast<QMainWindow*>(parentWidget)) {
    DWORD style = static_cast<DWORD>(cs.style);
    // Bottom wins over left, left over right, and top is taken when no side bit is set; the bar is
    // then allowed only in that area.
    Qt::ToolBarArea area = (style & CBRS_ALIGN_BOTTOM)  ? Qt::BottomToolBarArea
                           : (style & CBRS_ALIGN_LEFT)  ? Qt::LeftToolBarArea
                           : (style & CBRS_ALIGN_RIGHT) ? Qt::RightToolBarArea
                                                        : Qt::TopToolBarArea;
    tb->setAllowedAreas(area);
    mw->addToolBar(area, tb);
  }
  return tb;
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD /*dwCtrlStyle*/, DWORD dwStyle, CRect /*rcBorders*/, UINT nID) {
  // Qt's tool buttons are flat (raised under the pointer) already.
  if (!CWnd::CreateEx(0, nullptr, nullptr, dwStyle | WS_CHILD, 0, 0, 0, 0, pParentWnd, nID, nullptr)) return FALSE;
  if (CFrameWnd* frame = GetDockingFrame()) frame->RegisterControlBar(this);
  return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT nIDResource) {
  auto* tb = dynamic_cast<ToolBarWidget*>(m_pWidget);
  const AfxToolBarResource* res = AfxFindToolBarResource(nIDResource);
  const AfxBitmapResource* bitmap = AfxFindBitmapResource(nIDResource);
  // Returns FALSE without touching the bar when the widget, resource or bitmap is missing or the
  // version is not 1.
  if (!tb || !res || !bitmap || res->version != 1) return FALSE;
  m_sizeImage = CSize(res->width, res->height);
  m_sizeButton = CSize(res->width + 7, res->height + 7);
  tb->clear();
  // m_buttons mirrors the resource items, separators included, so GetItemID indexes count
  // separators too.
  m_buttons.clear();
  tb->setIconSize(QSize(m_sizeImage.cx, m_sizeImage.cy));
  // Counts only real buttons, so the nth button takes the nth image of the strip.
  int image = 0;
  CFrameWnd* frame = GetDockingFrame();
  for (WORD i = 0; i < res->count; ++i) {
    UINT id = res->items[i];
    m_buttons.push_back(id);
    if (id == ID_SEPARATOR) {
      tb->addSeparator();
      continue;
    }
    QAction* action = tb->addAction(QIcon(QPixmap::fromImage(AfxLoadToolBarImage(nIDResource, image++))),
                                    AfxQString(PromptPart(id, true)));
    action->setProperty("tessivalCommand", id);
    action->setToolTip(AfxQString(PromptPart(id, true)));
    action->setStatusTip(QString());
    // The frame is captured at load time; the command is sent only while that frame still has a
    // widget.
    QObject::connect(action, &QAction::triggered, tb, [frame, id] {
      if (frame && frame->GetWidget()) frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
    });
    if (QWidget* button = tb->widgetForAction(action)) {
      button->setFixedSize(m_sizeButton.cx, m_sizeButton.cy);
      // The filter lets the bar see hover and tool-tip events from each button.
      button->installEventFilter(tb);
    }
  }
  return TRUE;
}

UINT CToolBar::GetItemID(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return ID_SEPARATOR;
  return m_buttons[static_cast<std::size_t>(nIndex)];
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  auto* tb = dynamic_cast<ToolBarWidget*>(m_pWidget);
  if (!tb) return;
  tb->checkPrompt();
  ToolButtonCommandUI state;
  state.m_pOther = this;
  const QList<QAction*> actions = tb->actions();
  state.m_nIndexMax = static_cast<UINT>(actions.size());
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    QAction* action = actions[static_cast<qsizetype>(state.m_nIndex)];
    UINT id = AfxActionCommand(action);
    // Actions without a command (separators) are skipped, but m_nIndex still advances, so it
    // matches the position in actions().
    if (id == 0) continue;
    state.m_nID = id;
    state.action = action;
    state.DoUpdate(pTarget, bDisableIfNoHndler);
  }
}

// CStatusBar

CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;

QWidget* CStatusBar::CreateNativeWidget(const CREATESTRUCT& /*cs*/, QWidget* parentWidget) {
  auto* sb = new StatusBarWidget(this, parentWidget);
  if (auto* mw = qobject_cast<QMainWindow*>(parentWidget)) mw->setStatusBar(sb);
  return sb;
}

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  if (!CWnd::CreateEx(0, nullptr, nullptr, dwStyle | WS_CHILD, 0, 0, 0, 0, pParentWnd, nID, nullptr)) return FALSE;
  if (CFrameWnd* frame = GetDockingFrame()) frame->RegisterControlBar(this);
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
  auto* sb = dynamic_cast<StatusBarWidget*>(m_pWidget);
  if (!sb) return FALSE;
  // Only the bar's direct child labels, the panes of an earlier call, are removed.
  for (QLabel* label : sb->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    sb->removeWidget(label);
    delete label;
  }
  m_panes.clear();
  BOOL ok = TRUE;
  for (int i = 0; i < nIDCount; ++i) {
    Pane pane{lpIDArray[i], CString(), CString()};
    // A separator id becomes the stretching prompt pane; any other id becomes a fixed-width sunken
    // indicator.
    auto* label = pane.id == ID_SEPARATOR ? new ElidingPaneLabel(sb) : new QLabel(sb);
    label->setObjectName(QStringLiteral("pane%1").arg(i));
    if (pane.id != ID_SEPARATOR) {
      // A string that fails to load makes the result FALSE, but the pane is still added, with
      // empty text.
      if (!pane.indicator.LoadString(pane.id)) ok = FALSE;
      // Sized to the pane's string, sunken.
      int width = label->fontMetrics().horizontalAdvance(AfxQString(pane.indicator)) + 12;
      label->setFixedWidth(width);
      label->setAlignment(Qt::AlignCenter);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      sb->addPermanentWidget(label);
    } else {
      label->setFrameStyle(QFrame::NoFrame);
      // Stretch factor 1 gives the prompt pane the width the fixed panes leave.
      sb->addWidget(label, 1);
    }
    // m_panes[i] and the label named "pane<i>" stay paired by index.
    m_panes.push_back(pane);
  }
  return ok;
}

UINT CStatusBar::GetItemID(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return ID_SEPARATOR;
  return m_panes[static_cast<std::size_t>(nIndex)].id;
}

// The first pane with that id, or -1 when there is none.
int CStatusBar::CommandToIndex(UINT nIDFind) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_panes[static_cast<std::size_t>(i)].id == nIDFind) return i;
  return -1;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL /*bUpdate*/) {
  // FALSE for an index out of range or before the widget exists; bUpdate is ignored and the label
  // repaints at once.
  if (nIndex < 0 || nIndex >= GetCount() || !m_pWidget) return FALSE;
  Pane& pane = m_panes[static_cast<std::size_t>(nIndex)];
  pane.text = CString(lpszNewText);
  if (auto* label = m_pWidget->findChild<QLabel*>(QStringLiteral("pane%1").arg(nIndex))) {
    QString text = AfxQString(pane.text);
    if (label->text() != text) label->setText(text);
  }
  return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return CString();
  return m_panes[static_cast<std::size_t>(nIndex)].text;
}

// Separator panes are skipped; the flag is ignored and DoUpdate is always given FALSE.
void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL /*bDisableIfNoHndler*/) {
  StatusPaneCommandUI state;
  state.m_pOther = this;
  state.bar = this;
  state.m_nIndexMax = static_cast<UINT>(m_panes.size());
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    const Pane& pane = m_panes[state.m_nIndex];
    if (pane.id == ID_SEPARATOR) continue;
    state.m_nID = pane.id;
    state.indicator = pane.indicator;
    // A pane without an update handler stays as it is.
    state.DoUpdate(pTarget, FALSE);
  }
}
