#pragma once
// What the shared print code (print.cpp) and each port's print job share.

#include <functional>

#include "platform/core/cstring.h"
#include "platform/wnd/print.h"

class CDC;
class CView;

// The page loop of a job or a preview render: OnBeginPrinting, then per
// page OnPrepareDC and OnPrint, then OnEndPrinting. newPage runs before
// every page after the first.
void AfxRunPrintPages(CView* view, CPrintInfo& info, CDC* dc, CSize pageSize, const std::function<void()>& newPage);
// The title a job goes to the printer under: the document's.
CString AfxPrintDocumentTitle(const CView* view);
void AfxSetPrintOutcome(AfxPrintOutcome outcome);

// The scale a page draws the view's picture at: the largest at which a
// picture of `picture` logical pixels fits a printable area of `page`
// printer dots, or 1 where that would be below 1 (a picture larger than the
// page in dots is printed one dot per pixel, cut at the page's edge).
double AfxPrintScale(CSize picture, CSize page);
// The size of the view's picture: its client area in logical pixels.
CSize AfxPrintPicture(const CView* view);

// Per port. Whether a job can start without asking: a printer is installed
// or the output goes to a file.
bool AfxPrinterAvailable();
// Runs a job that OnPreparePrinting has accepted: the pages go to the
// printer, and the outcome is recorded. A file the job prints to is
// replaced only by a complete job (the Qt port writes it beside itself and
// renames it).
void AfxRunPrintJob(CView* view, CPrintInfo& info);
