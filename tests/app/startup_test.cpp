// The program's start and end through the layer's entry sequence, with
// each kind of command line.

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/core/app_title.h"
#include "platform/gdi/bitmap_pixels.h"
#include "platform/gdi/headless.h"
#include "platform/wnd/painter_dc.h"
#include "platform/wnd/print_port.h"
#include "tests/app/startup_fixture.h"

namespace {

using namespace startup;

// Counts the top-level windows that were shown while it lived.
class ShowCounter : public QObject {
 public:
  ShowCounter() { qApp->installEventFilter(this); }
  ~ShowCounter() override { qApp->removeEventFilter(this); }
  int shown = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && w->isWindow()) ++shown;
    }
    return false;
  }
};

TEST(Startup, ApplicationObjectKeepsItsFlagsAndIdentifier) {
  CTessivalApp app;
  EXPECT_EQ(app.m_dwRestartManagerSupportFlags, 0x3Fu);
  EXPECT_EQ(CString(app.m_pszAppID), CString(L"Tessival.AppID.NoVersion"));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.example.Tessival"));
  EXPECT_EQ(AfxGetApp(), &app);
}

TEST(Startup, NoArgumentsShowsAnUntitledDocumentAndEndsWithTheLoop) {
  Sandbox sandbox;
  ScopedScriptedSeam seam;
  CTessivalApp app;
  CString caption;
  bool visible = false;
  size_t samples = 1;
  QImage shot;
  RunResult run = RunProgram(app, {}, [&] {
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    ASSERT_NE(frame, nullptr);
    frame->GetWindowText(caption);
    visible = frame->IsWindowVisible();
    auto* view = dynamic_cast<CTessivalView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    samples = view->m_audioData.size();
    shot = view->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    frame->SendMessage(WM_CLOSE);
  });
  EXPECT_TRUE(run.enteredLoop);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(caption, CString(L"Untitled - Tessival"));
  EXPECT_TRUE(visible);
  EXPECT_EQ(samples, 0u);
  // The empty view's prompt: grey ground, dark text in the top lines only.
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(PixelNear(shot, 1, shot.height() - 2, qRgb(240, 240, 240), 0));
  int textTop = 0;
  int textBelow = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qRed(shot.pixel(x, y)) < 160) ++(y < 40 ? textTop : textBelow);
  EXPECT_GT(textTop, 50);
  EXPECT_EQ(textBelow, 0);
  EXPECT_EQ(CString(app.m_pszAppName), CString(L"Tessival"));
  EXPECT_TRUE(seam.seam.shown.empty());
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  EXPECT_FALSE(AfxOleIsInitialized());  // ExitInstance shut it down
}

TEST(Startup, AFileArgumentIsShownUnderItsNameWithItsMessageOverTheVisibleWindow) {
  Sandbox sandbox;
  ScopedScriptedSeam seam;
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 16000; ++i) samples.push_back(static_cast<std::int16_t>((i % 400 - 200) * 150));
  auto wav = sandbox.Write("tone.wav", MakeWav(2, 8000, samples));
  CTessivalApp app;
  // While the message is up: the caption, whether the frame is on screen,
  // what the view holds, and the view's pixels as the screen has them
  // (once pending events are handled, as the box's own loop handles them)
  // beside the picture the view paints.
  CString captionUnderBox;
  bool visibleUnderBox = false;
  size_t samplesUnderBox = 0;
  QImage onScreen;
  QImage painted;
  seam.seam.whileShown = [&] {
    QApplication::processEvents();
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (!frame) return;
    frame->GetWindowText(captionUnderBox);
    visibleUnderBox = frame->IsWindowVisible();
    auto* view = dynamic_cast<CTessivalView*>(frame->GetActiveView());
    if (!view) return;
    samplesUnderBox = view->m_audioData.size();
    QWidget* w = view->GetWidget();
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    onScreen = w->screen()->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height())
                   .toImage()
                   .convertToFormat(QImage::Format_RGB32);
    painted = QImage(w->size(), QImage::Format_RGB32);
    QPainter painter(&painted);
    std::unique_ptr<CDC> dc = MakePainterDC(painter, 96);
    view->OnDraw(dc.get());
  };
  Argv argv({wav.string()});
  AfxSetCommandLine(argv.argc(), argv.argv());
  EXPECT_TRUE(app.InitInstance());
  ASSERT_NE(app.m_pMainWnd, nullptr);
  app.m_pMainWnd->DestroyWindow();
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(seam.seam.MessageTexts(), std::vector<CString>({L"已加载: 立体声道, 8000Hz, 1.00秒"}));
  EXPECT_EQ(captionUnderBox, CString(L"tone.wav - Tessival"));
  EXPECT_TRUE(visibleUnderBox);
  EXPECT_EQ(samplesUnderBox, samples.size());
  ASSERT_FALSE(painted.isNull());
  ASSERT_EQ(onScreen.size(), painted.size());
  long differing = 0;
  for (int y = 0; y < painted.height(); ++y)
    for (int x = 0; x < painted.width(); ++x) differing += onScreen.pixel(x, y) != painted.pixel(x, y);
  EXPECT_EQ(differing, 0) << "of " << painted.width() * painted.height() << " pixels";
  EXPECT_EQ(sandbox.Profile()->value(QStringLiteral("Recent File List/File1")).toString(), Q(wav));
}

// Whatever the loader refuses, or the framework cannot open, ends the start
// with its one message and without a window.
TEST(Startup, AFileThatIsNotShownEndsTheStartWithoutAWindow) {
  struct Case {
    const char* name;
    const wchar_t* message;  // nullptr: the framework's, naming the file
  };
  const Case cases[] = {
      {"missing.wav", nullptr},
      {"text.wav", L"不是有效的WAV文件"},
      {"float.wav", L"只支持16位PCM格式的WAV文件"},
      {"folder.wav", nullptr},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    ScopedScriptedSeam seam;
    sandbox.Write("text.wav", {'h', 'e', 'l', 'l', 'o'});
    fixture::WavSpec floatSpec;
    floatSpec.audioFormat = 3;
    sandbox.Write("float.wav", MakeWav(floatSpec, {1, 2}));
    std::filesystem::create_directory(sandbox.dir.path() / "folder.wav");
    const auto path = sandbox.dir.path() / c.name;
    CTessivalApp app;
    ShowCounter shows;
    RunResult run = RunProgram(app, {path.string()});
    EXPECT_FALSE(run.enteredLoop) << c.name;
    EXPECT_EQ(run.exitCode, AFX_STARTUP_FAILED_EXIT_CODE) << c.name;
    EXPECT_EQ(shows.shown, 0) << c.name;
    EXPECT_EQ(AfxGetMainWnd(), nullptr) << c.name;
    ASSERT_EQ(seam.seam.MessageTexts().size(), 1u) << c.name;
    if (c.message) EXPECT_EQ(seam.seam.MessageTexts()[0], CString(c.message)) << c.name;
    else EXPECT_NE(seam.seam.MessageTexts()[0].Find(Wide(path)), -1) << c.name;
    EXPECT_EQ(seam.seam.shown[0].caption, CString(L"Tessival")) << c.name;
    EXPECT_FALSE(sandbox.Profile()->contains(QStringLiteral("Recent File List/File1"))) << c.name;
  }
}

TEST(Startup, AMissingFileIsReportedAndTheProgramEndsWithoutAWindow) {
  Sandbox sandbox;
  ScopedScriptedSeam seam;
  const auto missing = sandbox.dir.path() / "gone.wav";
  CTessivalApp app;
  ShowCounter shows;
  RunResult run = RunProgram(app, {missing.string()});
  EXPECT_FALSE(run.enteredLoop);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(shows.shown, 0);
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  ASSERT_EQ(seam.seam.MessageTexts().size(), 1u);
  EXPECT_NE(seam.seam.MessageTexts()[0].Find(Wide(missing)), -1);
  EXPECT_EQ(seam.seam.shown[0].caption, CString(L"Tessival"));
}

// What run wrote on standard error (the process's descriptor 2, as Qt and
// the layer write it) while it ran.
std::string StandardErrorOf(const std::function<void()>& run) {
  std::fflush(stderr);
  std::FILE* capture = std::tmpfile();
  const int saved = ::dup(STDERR_FILENO);
  if (!capture || saved < 0) return "(standard error not captured)";
  ::dup2(::fileno(capture), STDERR_FILENO);
  run();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string text;
  std::rewind(capture);
  for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) text += static_cast<char>(c);
  std::fclose(capture);
  return text;
}

// A start that fails says why in its box and again on standard error, for
// a shell or a script; a start that goes on says nothing there.
TEST(Startup, AFailedStartAlsoSaysWhyOnStandardError) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the folder of the sandbox
    std::string said;               // on standard error, "@" likewise; empty: nothing from the program
  };
  const Case cases[] = {
      {"missing file", {"@/gone.wav"},
       "tessival: Cannot open the document @/gone.wav.\n" + std::string(std::strerror(ENOENT)) + "\n"},
      {"not a WAV file", {"@/text.wav"}, "tessival: \xE4\xB8\x8D\xE6\x98\xAF\xE6\x9C\x89\xE6\x95\x88\xE7\x9A\x84WAV\xE6\x96\x87\xE4\xBB\xB6\n"},
      {"print without a file", {"/p"}, "tessival: No document was named to print.\n"},
      {"a file that loads", {"@/take.wav"}, ""},
      {"no file", {}, ""},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    ScopedScriptedSeam seam;
    sandbox.Write("take.wav", MakeWav(1, 8000, {1, 2}));
    sandbox.Write("text.wav", {'h', 'e', 'l', 'l', 'o'});
    const auto fill = [&](std::string text) {
      const std::size_t at = text.find('@');
      if (at != std::string::npos) text.replace(at, 1, sandbox.dir.path().string());
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(fill(a));
    CTessivalApp app;
    RunResult run;
    const std::string said = StandardErrorOf([&] { run = RunProgram(app, args); });
    EXPECT_EQ(run.exitCode, c.said.empty() ? 0 : AFX_STARTUP_FAILED_EXIT_CODE) << c.name;
    // The box is shown as before.
    EXPECT_EQ(seam.seam.MessageTexts().size(), c.args.empty() ? 0u : 1u) << c.name;
    if (c.said.empty()) EXPECT_EQ(said.find("tessival:"), std::string::npos) << c.name << ": " << said;
    else EXPECT_NE(said.find(fill(c.said)), std::string::npos) << c.name << ": " << said;
  }
}

TEST(Startup, PrintSwitchPrintsOnePageWithoutShowingAWindowAndEnds) {
  for (const char* flag : {"/p", "-P"}) {
    Sandbox sandbox;
    ScopedScriptedSeam seam;
    auto wav = sandbox.Write("print me.wav", MakeWav(2, 8000, {1, 2, 3, 4}));
    CTessivalApp app;
    ShowCounter shows;
    RunResult run = RunProgram(app, {flag, wav.string()});
    EXPECT_FALSE(run.enteredLoop) << flag;
    EXPECT_EQ(run.exitCode, 0) << flag;
    EXPECT_EQ(shows.shown, 0) << flag;
    EXPECT_EQ(AfxGetMainWnd(), nullptr) << flag;
    EXPECT_TRUE(seam.seam.shown.empty()) << flag;  // no print dialog, no message
    EXPECT_EQ(AfxGetLastPrintOutcome(), AfxPrintOutcome::Printed) << flag;
    EXPECT_EQ(PdfPageCount(sandbox.pdf), 1) << flag;
    // A printed file is not one the user opened.
    EXPECT_FALSE(sandbox.Profile()->contains(QStringLiteral("Recent File List/File1"))) << flag;
  }
}

// The page of a print run is the named file's picture, as the hidden
// window's view paints it, scaled to fill the printable area.
TEST(Startup, PrintSwitchPrintsTheNamedFilesPicture) {
  Sandbox sandbox;
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 8000; ++i) samples.push_back(static_cast<std::int16_t>((i % 100 - 50) * 600));
  auto wav = sandbox.Write("saw.wav", MakeWav(1, 8000, samples));
  Started run({"/p", wav.string()});
  EXPECT_FALSE(run.initialized);
  EXPECT_TRUE(run.app.m_bShellCommandDone);
  EXPECT_TRUE(run.seam.seam.shown.empty());  // no success message either
  ASSERT_NE(run.Frame(), nullptr);
  EXPECT_FALSE(run.Frame()->IsWindowVisible());
  CTessivalView* view = run.View();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->m_audioData.size(), samples.size());
  ASSERT_EQ(PdfPageCount(sandbox.pdf), 1);

  const int W = view->m_clientRect.Width();
  const int H = view->m_clientRect.Height();
  ASSERT_GT(W, 50);
  ASSERT_GT(H, 50);
  // The page holds the view's picture scaled to fill the printable area:
  // its top-left 800 x 800 dots are the view's picture at that scale.
  const QRect area = PrintableArea();
  const double r = AfxPrintScale(CSize(W, H), CSize(area.width(), area.height()));
  EXPECT_GT(r, 1.0);
  SetHeadlessScale(r);
  CDC target;
  target.CreateCompatibleDC(nullptr);
  SetHeadlessScale(1.0);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&target, W, H));
  target.SelectObject(&bitmap);
  view->OnDraw(&target);
  const BitmapPixels picture = PixelsOf(bitmap);
  const int side = std::min({800, picture.width, picture.height});
  const int margin = 8;
  QImage page = RenderPdfArea(sandbox.pdf, QRect(area.x() - margin, area.y() - margin, side + margin, side + margin),
                              AfxGetPrinter().resolution());
  ASSERT_EQ(page.size(), QSize(side + margin, side + margin));
  long differing = 0;
  long traced = 0;  // pixels of the trace colour: the file is on the page
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const QRgb p = picture.bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                  static_cast<std::size_t>(x)] |
                     0xFF000000u;
      differing += page.pixel(x + margin, y + margin) != p;
    }
  EXPECT_EQ(differing, 0) << "of " << side * side << " pixels";
  for (std::size_t i = 0; i < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height); ++i)
    traced += ((picture.bits[i] & 0xFF) > 150) && (((picture.bits[i] >> 16) & 0xFF) < 100);
  EXPECT_GT(traced, W);
}

TEST(Startup, PrintRunsThatCannotPrintFail) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for an existing file
    bool withPrinter;
  };
  const Case cases[] = {
      {"missing file", {"/p", "@missing"}, true},
      {"file the loader refuses", {"/p", "@text"}, true},
      {"no printer", {"/p", "@"}, false},
      {"unknown printer", {"/pt", "@", "No Such Printer", "driver", "port"}, true},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    ScopedScriptedSeam seam;
    auto wav = sandbox.Write("a.wav", MakeWav(1, 8000, {1}));
    if (!c.withPrinter) {
      AfxResetPrinter();
      AfxGetPrinter().setOutputFormat(QPrinter::PdfFormat);
      AfxGetPrinter().setOutputFileName(QString());
    }
    auto text = sandbox.Write("text.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(a == "@"          ? wav.string()
                     : a == "@missing" ? (sandbox.dir.path() / "no.wav").string()
                     : a == "@text"    ? text.string()
                                       : a);
    CTessivalApp app;
    RunResult run = RunProgram(app, args);
    EXPECT_FALSE(run.enteredLoop) << c.name;
    EXPECT_EQ(run.exitCode, AFX_STARTUP_FAILED_EXIT_CODE) << c.name;
    EXPECT_EQ(seam.seam.MessageTexts().size(), 1u) << c.name;
    EXPECT_FALSE(QFile::exists(Q(sandbox.pdf))) << c.name;
  }
}

// A start that fails says what the command line left out, or why the file
// could not be opened, and does nothing else.
TEST(Startup, AFailedStartSaysWhatIsMissingOrWhy) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the folder of the sandbox
    std::string message;            // "@" likewise
  };
  const std::string notFound = std::strerror(ENOENT);
  const Case cases[] = {
      {"print without a file", {"/p"}, "No document was named to print."},
      {"print-to without a file", {"/pt"}, "No document was named to print."},
      {"print-to without a printer", {"/pt", "take.wav"}, "No printer was named to print take.wav on."},
      {"print-to, switch in capitals", {"-PT", "take.wav"}, "No printer was named to print take.wav on."},
      {"missing file", {"@/gone.wav"}, "Cannot open the document @/gone.wav.\n" + notFound},
      {"missing file to print", {"/p", "@/gone.wav"}, "Cannot open the document @/gone.wav.\n" + notFound},
      {"file under a file", {"@/take.wav/inner.wav"},
       "Cannot open the document @/take.wav/inner.wav.\n" + std::string(std::strerror(ENOTDIR))},
      {"folder", {"@/folder.wav"}, "Cannot open the document @/folder.wav.\nIt is not a regular file."},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    ScopedScriptedSeam seam;
    sandbox.Write("take.wav", MakeWav(1, 8000, {1}));
    std::filesystem::create_directory(sandbox.dir.path() / "folder.wav");
    const auto fill = [&](std::string text) {
      const std::size_t at = text.find('@');
      if (at != std::string::npos) text.replace(at, 1, sandbox.dir.path().string());
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(fill(a));
    CTessivalApp app;
    RunResult run = RunProgram(app, args);
    EXPECT_FALSE(run.enteredLoop) << c.name;
    EXPECT_EQ(run.exitCode, AFX_STARTUP_FAILED_EXIT_CODE) << c.name;
    EXPECT_EQ(seam.seam.MessageTexts(), std::vector<CString>({CString::FromUtf8(fill(c.message))})) << c.name;
    EXPECT_FALSE(QFile::exists(Q(sandbox.pdf))) << c.name;
  }
}

TEST(Startup, OleFailureIsReportedAndEndsTheStart) {
  Sandbox sandbox;
  ScopedScriptedSeam seam;
  AfxSetOleInitFailure(true);
  CTessivalApp app;
  RunResult run = RunProgram(app, {});
  EXPECT_FALSE(run.enteredLoop);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  ASSERT_EQ(seam.seam.shown.size(), 1u);
  EXPECT_EQ(seam.seam.shown[0].text,
            CString(L"OLE initialization failed.  Make sure that the OLE libraries are the correct version."));
  EXPECT_EQ(seam.seam.shown[0].caption, CString(L"Tessival"));
  EXPECT_EQ(seam.seam.shown[0].type, MB_OK | MB_ICONEXCLAMATION);
}

TEST(Startup, DdeSwitchesMakeNoWindowAndFail) {
  for (const char* flag : {"/dde", "/ddenoshow"}) {
    Sandbox sandbox;
    ScopedScriptedSeam seam;
    CTessivalApp app;
    ShowCounter shows;
    RunResult run = RunProgram(app, {flag});
    EXPECT_FALSE(run.enteredLoop) << flag;
    EXPECT_NE(run.exitCode, 0) << flag;
    EXPECT_EQ(shows.shown, 0) << flag;
    EXPECT_TRUE(seam.seam.shown.empty()) << flag;
  }
}

TEST(Startup, RegisterWritesADesktopEntryAndUnregisterRemovesIt) {
  Sandbox sandbox;
  ScopedScriptedSeam seam;
  const QString entry = Q(sandbox.dir.path() / "data" / "applications" / "org.example.Tessival.desktop");
  // The application's name as the program's entry gives it, which names
  // the windows' class.
  const QString testName = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(AfxQString(AfxGetAppTitle()));
  {
    CTessivalApp app;
    RunResult run = RunProgram(app, {"/Register"});
    EXPECT_FALSE(run.enteredLoop);
    EXPECT_EQ(run.exitCode, 0);
  }
  // The written entry is the installed one, the program in its Exec made
  // this executable: same keys, same file types, a file argument.
  const auto keys = [](const QString& path) {
    std::map<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return values;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
      const int eq = line.indexOf(QLatin1Char('='));
      if (eq > 0) values[line.left(eq)] = line.mid(eq + 1);
      else if (!line.isEmpty()) values[line] = QString();
    }
    return values;
  };
  std::map<QString, QString> written = keys(entry);
  std::map<QString, QString> installed = keys(QStringLiteral(TESSIVAL_DESKTOP_ENTRY));
  ASSERT_FALSE(written.empty());
  EXPECT_TRUE(written.count(QStringLiteral("[Desktop Entry]")));
  EXPECT_EQ(written[QStringLiteral("Exec")],
            QStringLiteral("\"") + QCoreApplication::applicationFilePath() + QStringLiteral("\" %f"));
  EXPECT_EQ(installed[QStringLiteral("Exec")], QStringLiteral("tessival %f"));
  for (const char* type : {"audio/wav;", "audio/x-wav;", "audio/vnd.wave;"})
    EXPECT_TRUE(written[QStringLiteral("MimeType")].contains(QLatin1String(type))) << type;
  // Docks group the program's windows with the entry by their class, the
  // application's name (the title, as the entry sets it).
  EXPECT_EQ(installed[QStringLiteral("StartupWMClass")], AfxQString(AfxGetAppTitle()));
  // The written entry names its icon by a path that exists: the user's copy.
  const QString icon = written[QStringLiteral("Icon")];
  EXPECT_TRUE(QFileInfo(icon).isAbsolute()) << icon.toStdString();
  EXPECT_FALSE(QImage(icon).isNull()) << icon.toStdString();
  EXPECT_TRUE(icon.startsWith(Q(sandbox.dir.path() / "data" / "icons" / "hicolor"))) << icon.toStdString();
  for (const char* key : {"Exec", "Icon"}) {
    written.erase(QString::fromLatin1(key));
    installed.erase(QString::fromLatin1(key));
  }
  EXPECT_EQ(written, installed);
  {
    CTessivalApp app;
    RunResult run = RunProgram(app, {"-unregserver"});
    EXPECT_EQ(run.exitCode, 0);
  }
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_FALSE(QFile::exists(icon));
  EXPECT_TRUE(seam.seam.shown.empty());
  QCoreApplication::setApplicationName(testName);
}

// The folders registration made for its icon copies go with them when
// nothing else is in them; the user's own icons and folders stay.
TEST(Startup, UnregisterRemovesTheIconFoldersItMadeAndNothingElse) {
  struct Case {
    const char* name;
    bool usersOwnIcon;  // a 48x48 icon of the user's beside the program's
  };
  for (const Case& c : {Case{"alone", false}, Case{"beside the user's icon", true}}) {
    Sandbox sandbox;
    ScopedScriptedSeam seam;
    const auto icons = sandbox.dir.path() / "data" / "icons";
    const auto hicolor = icons / "hicolor";
    std::filesystem::create_directories(icons);
    if (c.usersOwnIcon) {
      std::filesystem::create_directories(hicolor / "48x48" / "apps");
      sandbox.dir.Write("data/icons/hicolor/48x48/apps/other.png", {'p', 'n', 'g'});
    }
    {
      CTessivalApp app;
      EXPECT_EQ(RunProgram(app, {"/register"}).exitCode, 0) << c.name;
    }
    ASSERT_TRUE(std::filesystem::exists(hicolor / "16x16" / "apps" / "org.example.Tessival.png")) << c.name;
    {
      CTessivalApp app;
      EXPECT_EQ(RunProgram(app, {"/unregister"}).exitCode, 0) << c.name;
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(icons))
      left.push_back(std::filesystem::relative(entry.path(), icons).string());
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        c.usersOwnIcon ? std::vector<std::string>{"hicolor", "hicolor/48x48", "hicolor/48x48/apps",
                                                  "hicolor/48x48/apps/other.png"}
                       : std::vector<std::string>{};
    EXPECT_EQ(left, expected) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(icons)) << c.name;
    EXPECT_TRUE(seam.seam.shown.empty()) << c.name;
  }
}

TEST(CommandLine, SwitchesFileNamesAndPrinters) {
  struct Case {
    std::vector<std::string> args;
    int command;
    const wchar_t* file;
    const wchar_t* printer;
  };
  const Case cases[] = {
      {{}, CCommandLineInfo::FileNew, L"", L""},
      {{"song.wav"}, CCommandLineInfo::FileOpen, L"song.wav", L""},
      {{"/home/ann/song.wav"}, CCommandLineInfo::FileOpen, L"/home/ann/song.wav", L""},
      {{"/p", "song.wav"}, CCommandLineInfo::FilePrint, L"song.wav", L""},
      {{"-P", "song.wav"}, CCommandLineInfo::FilePrint, L"song.wav", L""},
      {{"/pt", "song.wav", "Laser", "drv", "port"}, CCommandLineInfo::FilePrintTo, L"song.wav", L"Laser"},
      {{"/dde"}, CCommandLineInfo::FileDDE, L"", L""},
      {{"/DDENOSHOW"}, CCommandLineInfo::FileDDENoShow, L"", L""},
      {{"/Register"}, CCommandLineInfo::AppRegister, L"", L""},
      {{"-regserverperuser"}, CCommandLineInfo::AppRegister, L"", L""},
      {{"/Unregister"}, CCommandLineInfo::AppUnregister, L"", L""},
      {{"/RestartByRestartManager", "id-1", "song.wav"}, CCommandLineInfo::FileOpen, L"song.wav", L""},
      {{"/unknown", "song.wav"}, CCommandLineInfo::FileOpen, L"song.wav", L""},
  };
  CTessivalApp app;
  for (const Case& c : cases) {
    Argv argv(c.args);
    AfxSetCommandLine(argv.argc(), argv.argv());
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    const std::string label = c.args.empty() ? std::string("(none)") : c.args.front();
    EXPECT_EQ(info.m_nShellCommand, c.command) << label;
    EXPECT_EQ(info.m_strFileName, CString(c.file)) << label;
    EXPECT_EQ(info.m_strPrinterName, CString(c.printer)) << label;
  }
  Argv restart({"/RestartByRestartManager", "id-1"});
  AfxSetCommandLine(restart.argc(), restart.argv());
  CCommandLineInfo info;
  app.ParseCommandLine(info);
  EXPECT_EQ(info.m_strRestartIdentifier, CString(L"id-1"));
  EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileNew);
}

TEST(CommandLine, HelpAndVersionAreAnsweredInsteadOfStarting) {
  struct Case {
    std::vector<const char*> args;
    const char* starts;  // the answer's beginning; empty: the program starts
  };
  const Case cases[] = {
      {{"--help"}, "Usage: tessival [FILE]\n"},
      {{"-h"}, "Usage: tessival [FILE]\n"},
      {{"song.wav", "--HELP"}, "Usage: tessival [FILE]\n"},
      {{"--version"}, "tessival 1.2.3.4\n"},
      {{"--version", "-h"}, "tessival 1.2.3.4\n"},
      {{}, ""},
      {{"song.wav"}, ""},
      {{"/h"}, ""},
      {{"-help"}, ""},
      {{"--versions"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"/usr/local/bin/tessival"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string text = AfxInformationRequestText(static_cast<int>(argv.size()), argv.data(), "1.2.3.4");
    const std::string label = c.args.empty() ? std::string("(none)") : c.args.back();
    EXPECT_EQ(text.substr(0, std::strlen(c.starts)), c.starts) << label;
    EXPECT_EQ(text.empty(), *c.starts == 0) << label;
  }
  // The usage names every switch the command line takes.
  const char* help[] = {"tessival", "--help"};
  const std::string usage = AfxInformationRequestText(2, help, "1");
  for (const char* item : {"/p FILE", "/pt FILE PRINTER DRIVER PORT", "/register", "/unregister", "/dde",
                           "--version"})
    EXPECT_NE(usage.find(item), std::string::npos) << item;
}

// The real executable, as a desktop or a script starts it.
TEST(Executable, PrintSwitchPrintsToTheNamedPdfAndExits) {
  Sandbox sandbox;
  auto wav = sandbox.Write("tone.wav", MakeWav(1, 8000, {100, -100}));
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), Q(sandbox.dir.path() / "config"));
  env.insert(QStringLiteral("TESSIVAL_PRINT_PDF"), Q(sandbox.pdf));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(TESSIVAL_EXECUTABLE), {QStringLiteral("/p"), Q(wav)});
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  EXPECT_EQ(PdfPageCount(sandbox.pdf), 1);
}

// A run of the built executable. One that has not ended after 60 seconds
// is waiting for somebody: it is killed and the run says so.
struct ExecutableRun {
  bool ended = false;
  QProcess::ExitStatus status = QProcess::CrashExit;
  int exitCode = -1;
  std::string said;  // standard error
};

// addressSpaceKb: when not 0, the executable runs under that limit of its
// address space (ulimit -v).
ExecutableRun RunExecutable(const QProcessEnvironment& env, const QStringList& args, int addressSpaceKb = 0) {
  QProcess program;
  program.setProcessEnvironment(env);
  if (addressSpaceKb > 0) {
    program.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"),
                              QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"").arg(addressSpaceKb),
                              QStringLiteral(TESSIVAL_EXECUTABLE)} +
                      args);
  } else {
    program.start(QStringLiteral(TESSIVAL_EXECUTABLE), args);
  }
  ExecutableRun run;
  run.ended = program.waitForFinished(60000);
  if (!run.ended) {
    program.kill();
    program.waitForFinished(5000);
  }
  run.status = program.exitStatus();
  run.exitCode = program.exitCode();
  run.said = program.readAllStandardError().toStdString();
  return run;
}

std::vector<char> Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, but for the profile's folder, which a run may make.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != "config") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A print run needs no display: with none named and no platform asked
// for, it prints all the same.
TEST(Executable, PrintRunWithoutADisplayPrintsToThePdf) {
  Sandbox sandbox;
  auto wav = sandbox.Write("tone.wav", MakeWav(1, 8000, {100, -100}));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), Q(sandbox.dir.path() / "config"));
  env.insert(QStringLiteral("TESSIVAL_PRINT_PDF"), Q(sandbox.pdf));
  const ExecutableRun run = RunExecutable(env, {QStringLiteral("/p"), Q(wav)});
  ASSERT_TRUE(run.ended) << "waited: " << run.said;
  EXPECT_EQ(run.status, QProcess::NormalExit) << run.said;
  EXPECT_EQ(run.exitCode, 0) << run.said;
  EXPECT_EQ(PdfPageCount(sandbox.pdf), 1);
}

// A print run waits for nobody: what stops it is said on standard error
// and it exits with 1. A PDF file it was to write keeps its earlier bytes
// unless a whole page replaces them, and no other file is left behind.
TEST(Executable, PrintRunWaitsForNobodyAndReplacesAnEarlierPdfOnlyWithAWholePage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" an existing WAV file, "@missing" none, "@text" not a WAV file
    int addressSpaceKb;             // 0: no limit
    int exitCode;
    const char* said;  // on standard error after "tessival: "; nullptr: nothing
  };
  // Enough to start and load the file (about 100 MB starts it), too little
  // for the page's picture at the printer's resolution (about 450 MB).
  constexpr int kTooLittleForThePage = 300000;
  const Case cases[] = {
      {"prints", {"/p", "@"}, 0, 0, nullptr},
      {"missing file", {"/p", "@missing"}, 0, 1, "Cannot open the document "},
      {"not a WAV file", {"/p", "@text"}, 0, 1, "\xE4\xB8\x8D\xE6\x98\xAF\xE6\x9C\x89\xE6\x95\x88\xE7\x9A\x84WAV"},
      {"nothing named", {"/p"}, 0, 1, "No document was named to print."},
      {"out of memory", {"/p", "@"}, kTooLittleForThePage, 1, "Out of memory."},
  };
  const std::vector<char> earlier = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', '%', ' ', 'e', 'a', 'r', 'l', 'y', '\n'};
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves more address space than the limit allows.
    if (c.addressSpaceKb > 0) continue;
#endif
    Sandbox sandbox;
    auto wav = sandbox.Write("tone.wav", MakeWav(2, 8000, std::vector<std::int16_t>(16000, 3000)));
    auto text = sandbox.Write("text.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
    sandbox.Write("printed.pdf", earlier);
    std::filesystem::permissions(sandbox.pdf, std::filesystem::perms(0640));
    const std::vector<std::string> before = Names(sandbox.dir.path());
    QStringList args;
    for (const std::string& a : c.args)
      args << (a == "@"          ? Q(wav)
               : a == "@missing" ? Q(sandbox.dir.path() / "no.wav")
               : a == "@text"    ? Q(text)
                                 : QString::fromStdString(a));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Q(sandbox.dir.path() / "config"));
    env.insert(QStringLiteral("TESSIVAL_PRINT_PDF"), Q(sandbox.pdf));
    const ExecutableRun run = RunExecutable(env, args, c.addressSpaceKb);
    ASSERT_TRUE(run.ended) << c.name << ": waited for a person; said: " << run.said;
    EXPECT_EQ(run.status, QProcess::NormalExit) << c.name << ": " << run.said;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.said;
    if (c.said) EXPECT_NE(run.said.find(std::string("tessival: ") + c.said), std::string::npos) << c.name << ": " << run.said;
    else EXPECT_EQ(run.said.find("tessival:"), std::string::npos) << c.name << ": " << run.said;
    EXPECT_EQ(Names(sandbox.dir.path()), before) << c.name;
    if (c.exitCode == 0) {
      EXPECT_EQ(PdfPageCount(sandbox.pdf), 1) << c.name;
      EXPECT_EQ(std::filesystem::status(sandbox.pdf).permissions(), std::filesystem::perms(0640)) << c.name;
    } else {
      EXPECT_EQ(Bytes(sandbox.pdf), earlier) << c.name;
    }
  }
}

// Help and version need no display: with no display to reach, a start
// that asked the window system for one would fail.
TEST(Executable, HelpAndVersionPrintOnStandardOutputWithoutADisplay) {
  Sandbox sandbox;
  struct Case {
    const char* arg;
    const char* contains;
  };
  const Case cases[] = {
      {"--help", "/pt FILE PRINTER DRIVER PORT"},
      {"-h", "Usage: tessival [FILE]"},
      {"--version", "tessival 1.0.0.1\n"},
  };
  for (const Case& c : cases) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Q(sandbox.dir.path() / "config"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TESSIVAL_EXECUTABLE), {QString::fromLatin1(c.arg)});
    ASSERT_TRUE(program.waitForFinished(60000)) << c.arg;
    const QByteArray out = program.readAllStandardOutput();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.arg;
    EXPECT_EQ(program.exitCode(), 0) << c.arg << ": " << program.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(c.contains)) << c.arg << ": " << out.toStdString();
  }
}

}  // namespace
