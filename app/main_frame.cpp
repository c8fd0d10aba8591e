/*
 * Builds the main window's bars as the frame is created: a flat toolbar loaded from IDR_MAINFRAME,
 * then a status bar with a message pane and three lock indicators, then docks the toolbar; any
 * failure returns -1, which fails the frame's creation.
 */
#include "app/main_frame.h"

#include "res/resource.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

namespace {
// Status bar panes: the message pane, then the lock indicators.
const UINT indicators[] = {
    ID_SEPARATOR,
    ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM,
    ID_INDICATOR_SCRL,
};
}  // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;

  if (!m_toolBar.CreateEx(this, TBSTYLE_FLAT,
                          WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                              CBRS_SIZE_DYNAMIC,
                          CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR))
    return -1;
  if (!m_toolBar.LoadToolBar(IDR_MAINFRAME)) return -1;

  if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return -1;
  // The pane count is taken from the array's size, so adding an indicator to the array needs no
  // other change.
  m_statusBar.SetIndicators(indicators, sizeof(indicators) / sizeof(UINT));

  m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  // Both the bar and the frame must allow docking before DockControlBar can place the bar.
  DockControlBar(&m_toolBar, 0, nullptr);
  return 0;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  return TRUE;
}
