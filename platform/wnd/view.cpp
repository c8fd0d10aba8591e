/*
 * Gives every view its shared behaviour: on creation it joins the document named in the creation
 * context, and on destruction it leaves it again. The initial-update message runs OnInitialUpdate,
 * then OnUpdate, which invalidates the whole window so that the paint handler redraws it. Commands
 * try the view's own map before the document's.
 */
#include "platform/wnd/view.h"

// The view's part that every port shares: creation, updates, command
// routing. Its paint is the port's (window_qt.cpp, window_headless.cpp).

#include "platform/core/ids.h"
#include "platform/wnd/document.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
  ON_UPDATE_COMMAND_UI(ID_NEXT_PANE, &CView::OnUpdateNextPaneMenu)
  ON_COMMAND_EX(ID_NEXT_PANE, &CView::OnNextPaneCmd)
  ON_UPDATE_COMMAND_UI(ID_PREV_PANE, &CView::OnUpdateNextPaneMenu)
  ON_COMMAND_EX(ID_PREV_PANE, &CView::OnNextPaneCmd)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

int CView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // A null creation context, or one without a current document, leaves the view with no document.
  auto* context = static_cast<CCreateContext*>(lpcs->lpCreateParams);
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView* /*pSender*/, LPARAM /*lHint*/, CObject* /*pHint*/) { Invalidate(TRUE); }

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return FALSE;
}

// The view deletes itself once its window is gone, so it must be allocated with new and not
// deleted by its owner.
void CView::PostNcDestroy() { delete this; }

void CView::OnUpdateNextPaneMenu(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

BOOL CView::OnNextPaneCmd(UINT /*nID*/) { return FALSE; }
