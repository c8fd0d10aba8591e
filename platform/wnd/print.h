#pragma once
// Print jobs and the print preview: the record a job carries from the view's
// hooks to the page loop, the preview entry, and the outcome of the last
// job. The printer itself (Qt's) is in print_internal.h.

#include "platform/core/types.h"
#include "platform/wnd/window.h"

// The record of one print job or preview, handed to every hook of the view.
struct CPrintInfo {
  CPrintInfo() = default;
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;

  // Page range. A view that sets no maximum leaves it at kUnknownPage: the
  // job then ends after page 1 (CView::OnPrepareDC).
  static constexpr UINT kUnknownPage = 0xFFFF;
  void SetMinPage(UINT nMinPage) { m_nMinPage = nMinPage; }
  void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
  UINT GetMinPage() const { return m_nMinPage; }
  UINT GetMaxPage() const { return m_nMaxPage; }
  UINT GetFromPage() const { return m_nMinPage; }
  UINT GetToPage() const { return m_nMaxPage; }

  BOOL m_bDirect = FALSE;    // print without the dialog (ID_FILE_PRINT_DIRECT)
  BOOL m_bPreview = FALSE;   // the job draws the preview window's pages
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 0;  // pages side by side in the preview (0: the application's setting)
  // The page's printable area in device units, origin at its top left.
  CRect m_rectDraw;

 private:
  UINT m_nMinPage = 1;
  UINT m_nMaxPage = kUnknownPage;
};

// Shows the preview window for pView and waits until it is closed. The
// window shows the pages the view prints (one here), one or two side by
// side as the application's preview-pages setting says; switching between
// one and two pages changes that setting. Its Print button closes it and
// sends ID_FILE_PRINT to the view's frame. FALSE when the view's
// OnPreparePrinting refused.
BOOL AFXPrintPreview(CView* pView);

// What became of the last print job (not of previews).
enum class AfxPrintOutcome {
  None,       // no job since the last reset
  Printed,    // the pages went to the printer
  Cancelled,  // the dialog was cancelled or there was no printer
  Failed,     // the printer could not be opened (reported)
};
AfxPrintOutcome AfxGetLastPrintOutcome();
void AfxResetPrintOutcome();
