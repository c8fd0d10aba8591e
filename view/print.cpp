// The view's printing hooks: the platform's print job and preview do the
// work; every job is the one page that OnDraw paints.

#include "platform/wnd/print.h"
#include "view/tessival_view.h"

// A load under way is waited for first: the page shows the whole file.
BOOL CTessivalView::OnPreparePrinting(CPrintInfo* pInfo) {
  FinishLoad(nullptr);
  return DoPreparePrinting(pInfo);
}

void CTessivalView::OnBeginPrinting(CDC* /*pDC*/, CPrintInfo* /*pInfo*/) {}

void CTessivalView::OnEndPrinting(CDC* /*pDC*/, CPrintInfo* /*pInfo*/) {}

void CTessivalView::OnFilePrintPreview() { AFXPrintPreview(this); }
