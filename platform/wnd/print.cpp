// Print jobs, the preview and the application's printer.

#include "platform/wnd/print.h"
#include "platform/wnd/view.h"

#include <algorithm>
#include <functional>

#include "platform/core/ids.h"
#include "platform/core/message_box.h"
#include "platform/core/seam.h"
#include "platform/wnd/document.h"
#include "platform/wnd/frame.h"
#include "platform/wnd/print_port.h"
#include "platform/wnd/view.h"
#include "platform/wnd/winapp.h"

namespace {

// Set to Cancelled here when OnPreparePrinting refuses; other outcomes come through
// AfxSetPrintOutcome, and only AfxResetPrintOutcome returns it to None.
AfxPrintOutcome g_outcome = AfxPrintOutcome::None;

// The platform's own texts.
constexpr const wchar_t* kNoPrinter = L"No printer is installed. Install a printer or print to a file.";
constexpr const wchar_t* kPreviewTitle = L"Print Preview";

}  // namespace

// Calls the view's hooks in order: OnBeginPrinting once, then for each page OnPrepareDC, which may
// stop the loop, and OnPrint, then OnEndPrinting even when no page printed.
void AfxRunPrintPages(CView* view, CPrintInfo& info, CDC* dc, CSize pageSize, const std::function<void()>& newPage) {
  info.m_rectDraw = CRect(0, 0, pageSize.cx, pageSize.cy);
  view->OnBeginPrinting(dc, &info);
  for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= info.GetToPage(); ++info.m_nCurPage) {
    view->OnPrepareDC(dc, &info);
    if (!info.m_bContinuePrinting) break;
    // newPage goes between pages, never before the first.
    if (info.m_nCurPage != info.GetFromPage()) newPage();
    // Reset for each page, since the previous page's OnPrint may have changed it.
    info.m_rectDraw = CRect(0, 0, pageSize.cx, pageSize.cy);
    view->OnPrint(dc, &info);
  }
  view->OnEndPrinting(dc, &info);
}

double AfxPrintScale(CSize picture, CSize page) {
  // Finds the scale that fits the picture in the page without shrinking it: a 400x300 picture on a
  // 1200x1500 page gives min(3, 5) = 3; a picture larger than the page gives 1.0, as does any
  // empty size.
  if (picture.cx <= 0 || picture.cy <= 0 || page.cx <= 0 || page.cy <= 0) return 1.0;
  const double r = std::min(static_cast<double>(page.cx) / picture.cx, static_cast<double>(page.cy) / picture.cy);
  return r < 1.0 ? 1.0 : r;
}

CSize AfxPrintPicture(const CView* view) {
  CRect client;
  view->GetClientRect(&client);
  return CSize(client.Width(), client.Height());
}

CString AfxPrintDocumentTitle(const CView* view) {
  CDocument* doc = view->GetDocument();
  return doc ? doc->GetTitle() : CString();
}

void AfxSetPrintOutcome(AfxPrintOutcome outcome) { g_outcome = outcome; }

AfxPrintOutcome AfxGetLastPrintOutcome() { return g_outcome; }
void AfxResetPrintOutcome() { g_outcome = AfxPrintOutcome::None; }

// The view's printing

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
  // A preview draws on the current printer's pages and needs no device.
  if (pInfo->m_bPreview) return TRUE;
  if (pInfo->m_bDirect) {
    if (AfxPrinterAvailable()) return TRUE;
    AfxMessageBox(kNoPrinter, MB_OK);
    return FALSE;
  }
  // Otherwise the job runs only when the print dialog answers IDOK.
  return AfxGetSeam().PrintDialog(false) == IDOK ? TRUE : FALSE;
}

BOOL CView::OnPreparePrinting(CPrintInfo* /*pInfo*/) { return TRUE; }

void CView::OnBeginPrinting(CDC* /*pDC*/, CPrintInfo* /*pInfo*/) {}

void CView::OnEndPrinting(CDC* /*pDC*/, CPrintInfo* /*pInfo*/) {}

void CView::OnPrepareDC(CDC* /*pDC*/, CPrintInfo* pInfo) {
  // A job whose length nobody set is one page long.
  if (pInfo && pInfo->GetMaxPage() == CPrintInfo::kUnknownPage) pInfo->m_bContinuePrinting = pInfo->m_nCurPage == 1;
}

void CView::OnPrint(CDC* pDC, CPrintInfo* /*pInfo*/) { OnDraw(pDC); }

void CView::OnFilePrint() {
  CPrintInfo info;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  AfxGetCurrentMessage(message, wParam, lParam);
  // Print and print-direct share this handler; the command's id in the low word of wParam tells
  // them apart.
  if (message == WM_COMMAND && LOWORD(wParam) == ID_FILE_PRINT_DIRECT) info.m_bDirect = TRUE;

  if (!OnPreparePrinting(&info)) {
    g_outcome = AfxPrintOutcome::Cancelled;
    return;
  }
  AfxRunPrintJob(this, info);
}

BOOL AFXPrintPreview(CView* pView) {
  CPrintInfo info;
  info.m_bPreview = TRUE;
  if (!pView->OnPreparePrinting(&info)) return FALSE;

  CWinApp* app = AfxGetApp();
  PrintPreviewRequest request;
  request.title = kPreviewTitle;
  // Any setting other than 2 shows one page.
  request.numPages = app && app->m_nNumPreviewPages == 2 ? 2 : 1;
  request.picture = AfxPrintPicture(pView);
  const UINT minPage = info.GetMinPage();
  const UINT maxPage = info.GetMaxPage();
  // Captures the range by value and builds a fresh record on each call, since CPrintInfo cannot be
  // copied and a run leaves m_nCurPage past the range.
  request.drawPages = [pView, minPage, maxPage](CDC* pDC, CSize pageSize, const std::function<void()>& newPage) {
    CPrintInfo pageInfo;
    pageInfo.m_bPreview = TRUE;
    pageInfo.SetMinPage(minPage);
    pageInfo.SetMaxPage(maxPage);
    AfxRunPrintPages(pView, pageInfo, pDC, pageSize, newPage);
  };
  int shownPages = request.numPages;
  // shownPages goes in as the initial layout and comes back as the one the user left it in.
  const UINT code = AfxGetSeam().PrintPreview(request, shownPages);
  // The window's one-page/two-page choice is the setting from now on.
  if (app && shownPages != request.numPages && (shownPages == 1 || shownPages == 2))
    app->m_nNumPreviewPages = shownPages;
  // The Print button's code starts a normal print through the frame's command routing after the
  // preview has closed.
  if (code == ID_FILE_PRINT) {
    if (CFrameWnd* frame = pView->GetParentFrame()) frame->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
  }
  return TRUE;
}
