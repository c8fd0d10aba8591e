/*
 * Registers the view for dynamic creation, sends print, preview, open, mouse, key, size and timer
 * messages to their handlers, and starts the view at zoom 1 with no offset, drag or selection.
 */
#include "view/tessival_view.h"

#include <cstring>

#include "res/resource.h"
#include "view/load_job.h"

IMPLEMENT_DYNCREATE(CTessivalView, CView)

BEGIN_MESSAGE_MAP(CTessivalView, CView)
  ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CTessivalView::OnFilePrintPreview)
  ON_WM_CONTEXTMENU()
  ON_WM_RBUTTONUP()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
  ON_WM_SIZE()
  ON_WM_RBUTTONDOWN()
  ON_WM_TIMER()
  ON_COMMAND(ID_FILE_OPEN, &CTessivalView::OnFileOpen)
END_MESSAGE_MAP()

CTessivalView::CTessivalView()
    : m_zoomFactor(1.0),
      m_offsetX(0),
      m_offsetY(0),
      m_clientRect(0, 0, 0, 0),
      m_bChannelToggle(TRUE),
      m_bDragging(FALSE),
      m_lastMousePos(0, 0),
      m_bSelecting(FALSE),
      m_selStart(0, 0),
      m_selEnd(0, 0) {
  // With numChannels 0, SetChannels gives no channels and BeginSummaries starts both summaries at
  // zero length.
  std::memset(&m_wavHeader, 0, sizeof m_wavHeader);
}

CTessivalView::~CTessivalView() = default;
