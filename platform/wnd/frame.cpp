/*
 * Implements the frame's window side on top of Qt: LoadFrame creates the main-window widget, whose
 * creation builds the menu bar and the view from the create context, and then loads the icon,
 * accelerators and the first caption. Commands are offered first to the active view, then to the
 * frame's own map, then to the application. Control bars register with the frame, which places
 * toolbars in Qt dock areas and refreshes the visible bars when idle. Status text arrives as
 * WM_SETMESSAGESTRING and is written into pane 0 of the status bar. The frame deletes itself in
 * PostNcDestroy, and it posts the quit message when it was the main window.
 */
#include "platform/wnd/frame.h"
#include "platform/wnd/view.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

#include "platform/core/ids.h"
#include "platform/core/resources.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/resdata.h"
#include "platform/wnd/winapp.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
  ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, &CFrameWnd::OnUpdateControlBarMenu)
  ON_COMMAND_EX(ID_VIEW_TOOLBAR, &CFrameWnd::OnBarCheck)
  ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, &CFrameWnd::OnUpdateControlBarMenu)
  ON_COMMAND_EX(ID_VIEW_STATUS_BAR, &CFrameWnd::OnBarCheck)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, &CFrameWnd::OnUpdateKeyIndicator)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, &CFrameWnd::OnUpdateKeyIndicator)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, &CFrameWnd::OnUpdateKeyIndicator)
END_MESSAGE_MAP()

// The platform's default: three quarters of the screen.
const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
  // Clears the application's main-window pointer, so the application never keeps a pointer to a
  // deleted frame.
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

QWidget* CFrameWnd::CreateNativeWidget(const CREATESTRUCT& cs, QWidget* parentWidget) {
  auto* w = new FrameWidget(this, parentWidget);
  // Only a missing or unusable width picks the size, e.g. 1920x1040 available gives 1440x780, or
  // 800x600 with no screen.
  if (cs.cx == CW_USEDEFAULT || cs.cx <= 0) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QSize size = screen ? screen->availableGeometry().size() * 3 / 4 : QSize(800, 600);
    w->resize(size);
  }
  return w;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = L"AfxFrameOrView";
  // With FWS_ADDTOTITLE the caption always puts the document first, e.g. "song.wav - Editor".
  if (cs.style & FWS_ADDTOTITLE) cs.style |= static_cast<LONG>(FWS_PREFIXTITLE);
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  CString strings;
  strings.LoadString(nIDResource);
  // Only the text before the first newline is the title: "Editor\nSong" gives "Editor".
  int nl = strings.Find(L'\n');
  m_strTitle = nl < 0 ? strings : strings.Left(nl);

  // The menu must exist before CreateEx, because OnCreate builds the menu bar from it.
  if (!m_menu.IsCreated()) m_menu.LoadMenu(nIDResource);
  AfxInstallAcceleratorFilter();
  if (!CreateEx(0, nullptr, m_strTitle, dwDefaultStyle, rectDefault.left, rectDefault.top, 0, 0, pParentWnd,
                0, pContext)) {
    // CreateEx has destroyed the window and with it this object.
    return FALSE;
  }
  QIcon icon = AfxLoadIcon(nIDResource);
  if (!icon.isNull()) {
    m_pWidget->setWindowIcon(icon);
    // The application icon is set only once, by the first frame that has an icon.
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(icon);
  }
  LoadAccelTable(nIDResource);
  SetMessageText(AFX_IDS_IDLEMESSAGE);
  OnUpdateFrameTitle(TRUE);
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // The menu bar is built before the view, and a -1 return makes the creation fail.
  if (m_menu.IsCreated()) static_cast<FrameWidget*>(m_pWidget)->buildMenuBar(&m_menu);
  // The context is the one LoadFrame passed to CreateEx.
  auto* context = static_cast<CCreateContext*>(lpcs->lpCreateParams);
  if (!OnCreateClient(lpcs, context)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT /*lpcs*/, CCreateContext* pContext) {
  if (pContext && pContext->m_pNewViewClass) {
    if (!CreateView(pContext, AFX_IDW_PANE_FIRST)) return FALSE;
  }
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  CObject* object = pContext->m_pNewViewClass->CreateObject();
  // An object that is not a window is deleted here, so nothing leaks when the class is wrong.
  auto* view = dynamic_cast<CWnd*>(object);
  if (!view) {
    delete object;
    return nullptr;
  }
  // A view that fails to create has deleted itself.
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, nID, pContext)) return nullptr;
  return view;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL /*bNotify*/) {
  m_pViewActive = pViewNew;
  // bNotify is ignored, and focus moves only when the view's widget already exists.
  if (pViewNew && pViewNew->GetWidget()) pViewNew->SetFocus();
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::InitialUpdateFrame(CDocument* /*pDoc*/, BOOL bMakeVisible) {
  CView* view = m_pViewActive;
  // Without an active view, it falls back to the pane that OnCreateClient created under
  // AFX_IDW_PANE_FIRST.
  if (!view) view = dynamic_cast<CView*>(GetDlgItem(AFX_IDW_PANE_FIRST));
  if (view) SetActiveView(view, FALSE);
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
  if (bMakeVisible) ActivateFrame();
  OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
  if (m_pViewActive) m_pViewActive->SetFocus();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if (!m_pWidget) return;
  CDocument* doc = GetActiveDocument();
  // The caption shows the document only when the caller asks for it, the style allows it, and a
  // view with a document is active.
  if (bAddToTitle && (m_dwStyle & FWS_ADDTOTITLE) && doc) {
    UpdateFrameTitleForDocument(doc->GetTitle());
  } else {
    UpdateFrameTitleForDocument(nullptr);
  }
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR lpszDocName) {
  CString caption;
  if (!(m_dwStyle & FWS_ADDTOTITLE) || !lpszDocName) {
    caption = m_strTitle;
  } else if (m_dwStyle & FWS_PREFIXTITLE) {
    caption = CString(lpszDocName) + L" - " + m_strTitle;
  } else {
    caption = m_strTitle + L" - " + lpszDocName;
  }
  SetWindowText(caption);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The view gets the first chance, so its handlers override those of the frame and the
  // application for the same ID.
  if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWinApp* app = AfxGetApp())
    if (app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return FALSE;
}

void CFrameWnd::OnClose() {
  if (CDocument* doc = GetActiveDocument()) {
    // FALSE means the user cancelled or saving failed, so the frame stays open.
    if (!doc->SaveModified()) return;
    // Closing the document destroys this frame and the view with it.
    doc->OnCloseDocument();
    // This object no longer exists here, so no member may be touched.
    return;
  }
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  // The view is destroyed along with the frame, so this pointer is cleared before anything can
  // route through it.
  m_pViewActive = nullptr;
  Default();
}

void CFrameWnd::PostNcDestroy() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    // The quit message is posted only for the main window, so closing another frame leaves the
    // program running.
    AfxPostQuitMessage(0);
  }
  // The object must not be used after this line.
  delete this;
}

void CFrameWnd::RegisterControlBar(CControlBar* pBar) { m_listControlBars.push_back(pBar); }

// Removes every occurrence of the bar, not only the first.
void CFrameWnd::UnregisterControlBar(CControlBar* pBar) { std::erase(m_listControlBars, pBar); }

CControlBar* CFrameWnd::GetControlBar(UINT nID) const {
  // The first bar whose control ID matches wins.
  for (CControlBar* bar : m_listControlBars)
    if (bar->GetDlgCtrlID() == nID) return bar;
  return nullptr;
}

namespace {
// Zero bits give no areas, so the toolbar cannot be moved to any edge.
Qt::ToolBarAreas ToolBarAreasFor(DWORD style) {
  Qt::ToolBarAreas areas;
  if (style & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
  if (style & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
  if (style & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
  if (style & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
  return areas;
}
}  // namespace

void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
  // Bars that are already registered are adjusted at once. Only the alignment bits are kept, so
  // frame CBRS_ALIGN_TOP|CBRS_ALIGN_BOTTOM with a bar's CBRS_ALIGN_ANY allows the top and bottom
  // edges.
  m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
  for (CControlBar* bar : m_listControlBars)
    if (auto* tb = dynamic_cast<QToolBar*>(bar->GetWidget())) {
      tb->setAllowedAreas(ToolBarAreasFor(bar->m_dwDockStyle & m_dwDockStyle));
      // Floating depends on the bar's own style, not on the intersection with the frame.
      tb->setFloatable(bar->m_dwDockStyle != 0);
    }
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT /*lpRect*/) {
  auto* tb = dynamic_cast<QToolBar*>(pBar->GetWidget());
  auto* mw = static_cast<QMainWindow*>(m_pWidget);
  if (!tb || !mw) return;
  DWORD allowed = pBar->m_dwDockStyle & m_dwDockStyle;
  Qt::ToolBarArea area = Qt::TopToolBarArea;
  // Any nonzero id, and an empty intersection, leave the toolbar at the top.
  if (nDockBarID == 0) {
    if (allowed & CBRS_ALIGN_TOP) area = Qt::TopToolBarArea;
    else if (allowed & CBRS_ALIGN_BOTTOM) area = Qt::BottomToolBarArea;
    else if (allowed & CBRS_ALIGN_LEFT) area = Qt::LeftToolBarArea;
    else if (allowed & CBRS_ALIGN_RIGHT) area = Qt::RightToolBarArea;
  }
  tb->setAllowedAreas(ToolBarAreasFor(allowed));
  tb->setFloatable(allowed != 0);
  mw->addToolBar(area, tb);
  RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL /*bDelay*/) {
  if (!pBar->GetWidget()) return;
  pBar->GetWidget()->setVisible(bShow != FALSE);
  RecalcLayout();
}

void CFrameWnd::RecalcLayout(BOOL /*bNotify*/) {
  // Activating the layout now gives the bars and the view their geometry at once, instead of at
  // the next event pass.
  if (m_pWidget && m_pWidget->layout()) m_pWidget->layout()->activate();
  // The client edge around the view lays the view out inside it, also while
  // the frame is hidden (a print run draws the hidden window's view).
  auto* mw = qobject_cast<QMainWindow*>(m_pWidget);
  if (mw && mw->centralWidget() && mw->centralWidget()->layout()) mw->centralWidget()->layout()->activate();
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI) {
  CControlBar* bar = GetControlBar(pCmdUI->m_nID);
  if (!bar || !bar->GetWidget()) {
    // Without such a bar, another handler may still update the item.
    pCmdUI->ContinueRouting();
    return;
  }
  pCmdUI->SetCheck(bar->GetWidget()->isHidden() ? 0 : 1);
}

BOOL CFrameWnd::OnBarCheck(UINT nID) {
  CControlBar* bar = GetControlBar(nID);
  if (!bar || !bar->GetWidget()) return FALSE;
  // Toggles the bar. A FALSE return, for an unknown bar, lets the command keep routing.
  ShowControlBar(bar, bar->GetWidget()->isHidden() ? TRUE : FALSE, FALSE);
  return TRUE;
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI) {
  // Any ID other than caps or num is treated as scroll lock.
  int vk = pCmdUI->m_nID == ID_INDICATOR_CAPS  ? VK_CAPITAL
           : pCmdUI->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK
                                               : VK_SCROLL;
  // The low bit of the key state is the lock's toggle, so the pane is enabled while the lock is
  // on.
  pCmdUI->Enable((GetKeyState(vk) & 1) != 0);
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const {
  rMessage.Empty();
  const wchar_t* text = AfxFindString(nID);
  if (!text) return;
  CString s(text);
  int nl = s.Find(L'\n');
  // The prompt is the text before the newline, and a missing string leaves it empty.
  rMessage = nl < 0 ? s : s.Left(nl);
}

CWnd* CFrameWnd::GetMessageBar() const { return GetControlBar(AFX_IDW_STATUS_BAR); }

// The text travels in lParam with wParam 0, while an ID travels in wParam.
void CFrameWnd::SetMessageText(LPCTSTR lpszText) { SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(lpszText)); }

void CFrameWnd::SetMessageText(UINT nID) { SendMessage(WM_SETMESSAGESTRING, nID, 0); }

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  auto* bar = dynamic_cast<CStatusBar*>(GetMessageBar());
  if (!bar) return 0;
  CString text;
  // The checks go in this order: idle prompt, command prompt, literal text. Both values zero clear
  // the pane.
  if (wParam == AFX_IDS_IDLEMESSAGE) {
    text.LoadString(AFX_IDS_IDLEMESSAGE);
  } else if (wParam != 0) {
    GetMessageString(static_cast<UINT>(wParam), text);
  } else if (lParam) {
    text = reinterpret_cast<LPCTSTR>(lParam);
  }
  bar->SetPaneText(0, text);
  return 0;
}

void CFrameWnd::OnMenuSelect(UINT nItemID) {
  // Popups, separators and items without a string show no prompt.
  if (nItemID == 0) {
    SetMessageText(L"");
    return;
  }
  SetMessageText(nItemID);
}

BOOL CFrameWnd::LoadAccelTable(UINT nIDResource) {
  const AfxAccelResource* res = AfxFindAccelResource(nIDResource);
  if (!res) return FALSE;
  // Replaces any previous table. A missing resource returns FALSE and keeps the old table.
  m_accelTable.assign(res->entries, res->entries + res->count);
  return TRUE;
}

UINT CFrameWnd::TranslateAccelerator(UINT vk, bool ctrl, bool shift, bool alt) const {
  for (const ACCEL& a : m_accelTable) {
    // Entries without FVIRTKEY never match, and the first matching entry wins. FVIRTKEY|FCONTROL
    // with 'S' matches Ctrl+S but not Ctrl+Shift+S.
    if (!(a.fVirt & FVIRTKEY) || a.key != vk) continue;
    if (((a.fVirt & FCONTROL) != 0) != ctrl) continue;
    if (((a.fVirt & FSHIFT) != 0) != shift) continue;
    if (((a.fVirt & FALT) != 0) != alt) continue;
    return a.cmd;
  }
  // 0 means no entry matched.
  return 0;
}

void CFrameWnd::OnIdleUpdateCmdUI() {
  if (!m_pWidget) return;
  for (CControlBar* bar : m_listControlBars)
    if (bar->GetWidget() && !bar->GetWidget()->isHidden()) bar->OnUpdateCmdUI(this, TRUE);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pMenu) {
  CCmdUI state;
  state.m_pMenu = pMenu;
  state.m_nIndexMax = static_cast<UINT>(pMenu->GetMenuItemCount());
  // The bound is compared on each pass, so the loop follows items added or removed during the
  // walk.
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    UINT id = pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
    if (id == 0 || id == static_cast<UINT>(-1)) continue;  // separators and popups
    state.m_nID = id;
    state.DoUpdate(this, TRUE);
    // An update handler may have inserted or removed items.
    state.m_nIndexMax = static_cast<UINT>(pMenu->GetMenuItemCount());
  }
}
