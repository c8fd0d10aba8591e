#pragma once
// The whole program in the test process: a CTessivalApp run through the
// layer's start-up sequence with a command line, its profile, printer and
// desktop folders in a temporary folder, and the scripted seam.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tessival.h"
#include "platform/wnd/print.h"
#include "platform/wnd/print_internal.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/system.h"
#include "res/resource.h"
#include "tests/support/wav_fixture.h"
#include "view/tessival_view.h"

namespace startup {

using fixture::MakeWav;
using fixture::TempDir;
using fixture::Wide;

inline QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The profile (QSettings' user scope and XDG_CONFIG_HOME), the desktop's
// data folder (XDG_DATA_HOME) and the printer's PDF file, all inside one
// temporary folder for the life of the object.
class Sandbox {
 public:
  Sandbox() {
    const std::filesystem::path config = dir.path() / "config";
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(config));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Q(config));
    qputenv("XDG_CONFIG_HOME", Q(config).toUtf8());
    qputenv("XDG_DATA_HOME", Q(dir.path() / "data").toUtf8());
    pdf = dir.path() / "printed.pdf";
    AfxResetPrinter();
    qputenv("TESSIVAL_PRINT_PDF", Q(pdf).toUtf8());
    AfxGetPrinter();
    qunsetenv("TESSIVAL_PRINT_PDF");
    AfxResetPrintOutcome();
  }
  ~Sandbox() {
    AfxResetPrinter();
    AfxSetOleInitFailure(false);
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The program's profile as it is on disk now.
  std::unique_ptr<QSettings> Profile() const {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Local AppWizard-Generated Applications"),
                                       QStringLiteral("Tessival"));
  }
  std::filesystem::path Write(const std::string& name, const std::vector<char>& bytes) const {
    return dir.Write(name, bytes);
  }

  TempDir dir;
  std::filesystem::path pdf;
};

// argv as main receives it: the program's name, then the arguments.
class Argv {
 public:
  explicit Argv(const std::vector<std::string>& args) : m_strings{"tessival"} {
    m_strings.insert(m_strings.end(), args.begin(), args.end());
    for (std::string& s : m_strings) m_argv.push_back(s.data());
    m_argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(m_strings.size()); }
  char** argv() { return m_argv.data(); }

 private:
  std::vector<std::string> m_strings;
  std::vector<char*> m_argv;
};

struct RunResult {
  int exitCode = -1;
  bool enteredLoop = false;
};

// Runs the start-up sequence (AfxWinRun) with the arguments. Once the event
// loop is up, whileRunning runs and must end the program; without it the
// main window is closed at once.
inline RunResult RunProgram(CWinApp& app, const std::vector<std::string>& args, std::function<void()> whileRunning = {}) {
  RunResult result;
  QTimer loopUp;
  loopUp.setSingleShot(true);
  QObject::connect(&loopUp, &QTimer::timeout, [&] {
    result.enteredLoop = true;
    if (whileRunning) whileRunning();
    else if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_CLOSE);
  });
  loopUp.start(0);
  Argv argv(args);
  result.exitCode = AfxWinRun(&app, argv.argc(), argv.argv());
  loopUp.stop();
  return result;
}

// The program started with these arguments, its loop not yet running:
// InitInstance has run. Finish() ends it as the layer does after the loop.
class Started {
 public:
  explicit Started(const std::vector<std::string>& args = {}) {
    Argv argv(args);
    AfxSetCommandLine(argv.argc(), argv.argv());
    initialized = app.InitInstance();
    QApplication::processEvents();
  }
  ~Started() {
    if (!finished) Finish();
  }
  int Finish() {
    finished = true;
    if (app.m_pMainWnd) app.m_pMainWnd->DestroyWindow();
    return app.ExitInstance();
  }

  CFrameWnd* Frame() const { return dynamic_cast<CFrameWnd*>(app.m_pMainWnd); }
  CTessivalView* View() const { return dynamic_cast<CTessivalView*>(Frame()->GetActiveView()); }
  QMainWindow* Window() const { return static_cast<QMainWindow*>(Frame()->GetWidget()); }
  CString Caption() const { return AfxFromQString(Window()->windowTitle()); }
  // The File menu after its update handlers ran, as opening it shows it.
  QMenu* OpenFileMenu() const {
    QMenu* file = Window()->menuBar()->actions().at(0)->menu();
    emit file->aboutToShow();
    return file;
  }
  std::vector<std::wstring> FileMenuTexts() const {
    std::vector<std::wstring> texts;
    for (QAction* a : OpenFileMenu()->actions()) texts.push_back(a->isSeparator() ? L"-" : a->text().toStdWString());
    return texts;
  }
  QAction* MenuAction(UINT id) const {
    for (QAction* top : Window()->menuBar()->actions())
      for (QAction* a : top->menu()->actions())
        if (AfxActionCommand(a) == id) return a;
    return nullptr;
  }
  QAction* ToolAction(UINT id) const {
    auto* bar = static_cast<QToolBar*>(Frame()->GetControlBar(AFX_IDW_TOOLBAR)->GetWidget());
    for (QAction* a : bar->actions())
      if (AfxActionCommand(a) == id) return a;
    return nullptr;
  }
  void Command(UINT id) const { Frame()->SendMessage(WM_COMMAND, id, 0); }

  ScopedScriptedSeam seam;
  CTessivalApp app;
  BOOL initialized = FALSE;
  bool finished = false;
};

// Pages of a PDF file as pdfinfo counts them; -1 when it cannot tell.
inline int PdfPageCount(const std::filesystem::path& pdf) {
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {Q(pdf)});
  if (!info.waitForFinished(30000) || info.exitCode() != 0) return -1;
  for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

// A rectangle of the PDF's first page rendered at dpi, in that resolution's
// pixels from the page's top left; a null image on failure. pdftocairo
// draws an image shown at 1:1 pixel for pixel (pdftoppm resamples it).
inline QImage RenderPdfArea(const std::filesystem::path& pdf, const QRect& area, int dpi) {
  const std::filesystem::path out = pdf.parent_path() / "area";
  QProcess render;
  render.start(QStringLiteral("pdftocairo"),
               {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-x"), QString::number(area.x()),
                QStringLiteral("-y"), QString::number(area.y()), QStringLiteral("-W"), QString::number(area.width()),
                QStringLiteral("-H"), QString::number(area.height()), QStringLiteral("-singlefile"),
                QStringLiteral("-png"), Q(pdf), Q(out)});
  if (!render.waitForFinished(60000) || render.exitCode() != 0) return QImage();
  return QImage(Q(out) + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The printer's printable area in its own pixels: where a page's (0, 0) is.
inline QRect PrintableArea() {
  QPrinter& printer = AfxGetPrinter();
  return printer.pageLayout().paintRectPixels(printer.resolution());
}

// Whether every channel of pixel (x, y) is within tolerance of rgb.
inline ::testing::AssertionResult PixelNear(const QImage& image, int x, int y, QRgb rgb, int tolerance) {
  const QRgb got = image.pixel(x, y);
  if (std::abs(qRed(got) - qRed(rgb)) <= tolerance && std::abs(qGreen(got) - qGreen(rgb)) <= tolerance &&
      std::abs(qBlue(got) - qBlue(rgb)) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << qRed(got) << ", " << qGreen(got)
                                       << ", " << qBlue(got) << "), expected about (" << qRed(rgb) << ", "
                                       << qGreen(rgb) << ", " << qBlue(rgb) << ")";
}

}  // namespace startup

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }
