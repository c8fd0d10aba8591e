// Print jobs, the preview and the application's printer.

#include "platform/wnd/print.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>

#include "platform/core/ids.h"
#include "platform/core/message_box.h"
#include "platform/core/seam.h"
#include "platform/wnd/document.h"
#include "platform/wnd/frame.h"
#include "platform/wnd/painter_dc.h"
#include "platform/wnd/print_internal.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/winapp.h"

namespace {

std::unique_ptr<QPrinter> g_printer;
AfxPrintOutcome g_outcome = AfxPrintOutcome::None;

// The platform's own texts.
constexpr const wchar_t* kNoPrinter = L"No printer is installed. Install a printer or print to a file.";
constexpr const wchar_t* kFailedToStart = L"The print job could not be started.";
constexpr const wchar_t* kPreviewTitle = L"Print Preview";

// The page loop of a job or a preview render: OnBeginPrinting, then per
// page OnPrepareDC and OnPrint, then OnEndPrinting. newPage runs before
// every page after the first.
void RunPages(CView* view, CPrintInfo& info, CDC* dc, CSize pageSize, const std::function<void()>& newPage) {
  info.m_rectDraw = CRect(0, 0, pageSize.cx, pageSize.cy);
  view->OnBeginPrinting(dc, &info);
  for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= info.GetToPage(); ++info.m_nCurPage) {
    view->OnPrepareDC(dc, &info);
    if (!info.m_bContinuePrinting) break;
    if (info.m_nCurPage != info.GetFromPage()) newPage();
    info.m_rectDraw = CRect(0, 0, pageSize.cx, pageSize.cy);
    view->OnPrint(dc, &info);
  }
  view->OnEndPrinting(dc, &info);
}

CString DocumentTitle(const CView* view) {
  CDocument* doc = view->GetDocument();
  return doc ? doc->GetTitle() : CString();
}

}  // namespace

// The printer

QPrinter& AfxGetPrinter() {
  if (!g_printer) {
    g_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QString pdf = qEnvironmentVariable("TESSIVAL_PRINT_PDF");
    if (!pdf.isEmpty()) {
      g_printer->setOutputFormat(QPrinter::PdfFormat);
      g_printer->setOutputFileName(pdf);
    }
  }
  return *g_printer;
}

bool AfxPrinterAvailable() {
  QPrinter& printer = AfxGetPrinter();
  if (printer.outputFormat() == QPrinter::PdfFormat) return !printer.outputFileName().isEmpty();
  return printer.isValid() && !printer.printerName().isEmpty();
}

void AfxResetPrinter() { g_printer.reset(); }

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
  if (message == WM_COMMAND && LOWORD(wParam) == ID_FILE_PRINT_DIRECT) info.m_bDirect = TRUE;

  if (!OnPreparePrinting(&info)) {
    g_outcome = AfxPrintOutcome::Cancelled;
    return;
  }
  QPrinter& printer = AfxGetPrinter();
  printer.setDocName(AfxQString(DocumentTitle(this)));
  QPainter painter;
  if (!painter.begin(&printer)) {
    g_outcome = AfxPrintOutcome::Failed;
    AfxMessageBox(kFailedToStart, MB_OK);
    return;
  }
  // The picture goes to the page as it is: no lossy image compression
  // (a PDF would otherwise store it as JPEG).
  painter.setRenderHint(QPainter::LosslessImageRendering);
  try {
    std::unique_ptr<CDC> dc = MakePainterDC(painter, printer.logicalDpiY());
    RunPages(this, info, dc.get(), CSize(printer.width(), printer.height()), [&printer] { printer.newPage(); });
  } catch (...) {
    // Nothing half-drawn goes to the printer.
    printer.abort();
    painter.end();
    g_outcome = AfxPrintOutcome::Failed;
    throw;
  }
  painter.end();
  g_outcome = AfxPrintOutcome::Printed;
}

BOOL AFXPrintPreview(CView* pView) {
  CPrintInfo info;
  info.m_bPreview = TRUE;
  if (!pView->OnPreparePrinting(&info)) return FALSE;

  CWinApp* app = AfxGetApp();
  PrintPreviewRequest request;
  request.title = kPreviewTitle;
  request.numPages = app && app->m_nNumPreviewPages == 2 ? 2 : 1;
  const UINT minPage = info.GetMinPage();
  const UINT maxPage = info.GetMaxPage();
  request.drawPages = [pView, minPage, maxPage](CDC* pDC, CSize pageSize, const std::function<void()>& newPage) {
    CPrintInfo pageInfo;
    pageInfo.m_bPreview = TRUE;
    pageInfo.SetMinPage(minPage);
    pageInfo.SetMaxPage(maxPage);
    RunPages(pView, pageInfo, pDC, pageSize, newPage);
  };
  int shownPages = request.numPages;
  const UINT code = AfxGetSeam().PrintPreview(request, shownPages);
  // The window's one-page/two-page choice is the setting from now on.
  if (app && shownPages != request.numPages && (shownPages == 1 || shownPages == 2))
    app->m_nNumPreviewPages = shownPages;
  if (code == ID_FILE_PRINT) {
    if (CFrameWnd* frame = pView->GetParentFrame()) frame->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
  }
  return TRUE;
}
