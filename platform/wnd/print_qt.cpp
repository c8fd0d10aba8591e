// The Qt port's printing: the application's printer and the print job.

#include "platform/wnd/print_internal.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr const wchar_t* kFailedToFinish = L"The print job could not be finished.";
constexpr const wchar_t* kFailedToKeep = L"The printed page could not be written to %s.";

// A job that prints to a PDF file writes a new file beside it (the file's
// name and six more characters, "page.pdf.Ab12Cd") and renames it over the
// named file only once the page is complete: a job that fails or is
// aborted leaves an earlier file byte for byte as it was. A link is
// followed: the file it leads to gets the page. Where no new file can be
// made beside it (a folder that takes none) or the name is not a regular
// file (a pipe, a device), the printer writes the name itself, as before.
class PdfScratch {
 public:
  explicit PdfScratch(QPrinter& printer) : m_printer(printer) {
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return;
    m_named = printer.outputFileName();
    const QFileInfo named(m_named);
    const QString file = named.exists() ? named.canonicalFilePath() : named.absoluteFilePath();
    const QByteArray path = QFile::encodeName(file);
    struct stat existing {};
    const bool exists = ::stat(path.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return;
    QByteArray scratch = path + ".XXXXXX";
    const int fd = ::mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0) return;
    // mkostemp makes the file private; it gets the mode of the file it
    // replaces, or the mode a new file gets.
    mode_t mode = 0;
    if (exists) {
      mode = existing.st_mode & 07777;
    } else {
      mode = ::umask(0);
      ::umask(mode);
      mode = 0666 & ~mode;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    m_file = path;
    m_scratch = scratch;
    printer.setOutputFileName(QFile::decodeName(m_scratch));
  }
  ~PdfScratch() {
    if (m_scratch.isEmpty()) return;
    ::unlink(m_scratch.constData());
    m_printer.setOutputFileName(m_named);
  }
  PdfScratch(const PdfScratch&) = delete;
  PdfScratch& operator=(const PdfScratch&) = delete;

  // The page is complete: the new file takes the named file's place.
  // False when it could not (the new file is removed).
  bool Commit() {
    if (m_scratch.isEmpty()) return true;
    const bool renamed = ::rename(m_scratch.constData(), m_file.constData()) == 0;
    if (renamed) {
      m_scratch.clear();
      m_printer.setOutputFileName(m_named);
    }
    return renamed;
  }
  QString Named() const { return m_named; }

 private:
  QPrinter& m_printer;
  QString m_named;
  QByteArray m_file;
  QByteArray m_scratch;
};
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
  PdfScratch scratch(printer);
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&printer)) {
    AfxSetPrintOutcome(AfxPrintOutcome::Failed);
    AfxMessageBox(kFailedToStart, MB_OK);
    return;
  }
  // Ending the job writes the rest of the file and can run out of memory
  // itself. The painter then stays active, and its destructor would end it
  // again where nothing may throw: the painter is let go instead, and the
  // failure goes on as any other.
  const auto End = [&painter]() -> bool {
    try {
      return painter->end();
    } catch (...) {
      static_cast<void>(painter.release());
      AfxSetPrintOutcome(AfxPrintOutcome::Failed);
      throw;
    }
  };
  // The picture goes to the page as it is: no lossy image compression
  // (a PDF would otherwise store it as JPEG).
  painter->setRenderHint(QPainter::LosslessImageRendering);
  try {
    // The view's picture, laid out as on the screen, scaled to fill the
    // printable area and drawn at the printer's dots.
    const CSize page(printer.width(), printer.height());
    std::unique_ptr<CDC> dc =
        MakePrinterDC(*painter, text::ScreenLogPixelsY(), AfxPrintScale(AfxPrintPicture(view), page));
    AfxRunPrintPages(view, info, dc.get(), CSize(printer.width(), printer.height()), [&printer] { printer.newPage(); });
  } catch (...) {
    // Nothing half-drawn goes to the printer.
    printer.abort();
    AfxSetPrintOutcome(AfxPrintOutcome::Failed);
    End();
    throw;
  }
  const bool ended = End() && printer.printerState() != QPrinter::Error;
  if (!ended || !scratch.Commit()) {
    AfxSetPrintOutcome(AfxPrintOutcome::Failed);
    CString text;
    if (ended) text.Format(kFailedToKeep, AfxFromQString(scratch.Named()).GetString());
    else text = kFailedToFinish;
    AfxMessageBox(text, MB_OK);
    return;
  }
  AfxSetPrintOutcome(AfxPrintOutcome::Printed);
}
