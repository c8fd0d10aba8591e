// The Qt port's printing: the application's printer and the print job.

#include "platform/wnd/print_internal.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>

#include "platform/core/message_box.h"
#include "platform/gdi/text.h"
#include "platform/wnd/painter_dc.h"
#include "platform/wnd/print_port.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/view.h"

namespace {
std::unique_ptr<QPrinter> g_printer;
constexpr const wchar_t* kFailedToStart = L"The print job could not be started.";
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

void AfxRunPrintJob(CView* view, CPrintInfo& info) {
  QPrinter& printer = AfxGetPrinter();
  printer.setDocName(AfxQString(AfxPrintDocumentTitle(view)));
  QPainter painter;
  if (!painter.begin(&printer)) {
    AfxSetPrintOutcome(AfxPrintOutcome::Failed);
    AfxMessageBox(kFailedToStart, MB_OK);
    return;
  }
  // The picture goes to the page as it is: no lossy image compression
  // (a PDF would otherwise store it as JPEG).
  painter.setRenderHint(QPainter::LosslessImageRendering);
  try {
    // The view's picture, laid out as on the screen, scaled to fill the
    // printable area and drawn at the printer's dots.
    const CSize page(printer.width(), printer.height());
    std::unique_ptr<CDC> dc =
        MakePrinterDC(painter, text::ScreenLogPixelsY(), AfxPrintScale(AfxPrintPicture(view), page));
    AfxRunPrintPages(view, info, dc.get(), CSize(printer.width(), printer.height()), [&printer] { printer.newPage(); });
  } catch (...) {
    // Nothing half-drawn goes to the printer.
    printer.abort();
    painter.end();
    AfxSetPrintOutcome(AfxPrintOutcome::Failed);
    throw;
  }
  painter.end();
  AfxSetPrintOutcome(AfxPrintOutcome::Printed);
}
