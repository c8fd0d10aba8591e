#include "platform/wnd/window.h"

#include <QPainter>
#include <QWidget>

#include "platform/core/ids.h"
#include "platform/wnd/frame.h"
#include "platform/wnd/painter_dc.h"
#include "platform/wnd/qt_internal.h"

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

// Views draw on the screen's own pixels.
CView::CView() { m_bDevicePixels = true; }

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}



void CView::OnPaint() {
  // Only inside the widget's paint event is there a surface to draw on.
  QPainter* painter = AfxCurrentPainter(this);
  if (!painter || !m_pWidget) return;
  // The painter's device tells the scale: the window's backing store, or a
  // pixmap that grabs the window. LOGPIXELSY scales with it, 192 at 2.
  const double scale = painter->device()->devicePixelRatioF();
  std::unique_ptr<CDC> dc = MakePainterDC(*painter, qRound(m_pWidget->logicalDpiY() * scale), scale);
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

int CView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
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

void CView::PostNcDestroy() { delete this; }

void CView::OnUpdateNextPaneMenu(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

BOOL CView::OnNextPaneCmd(UINT /*nID*/) { return FALSE; }
