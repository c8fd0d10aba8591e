// The program's start and end through the layer's entry sequence, with
// each kind of command line.

#include <QFile>
#include <QPixmap>
#include <QWindow>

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
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("Tessival.AppID.NoVersion"));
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

TEST(Startup, AFileArgumentOpensItAsTheDocumentAndJoinsTheRecentList) {
  Sandbox sandbox;
  ScopedScriptedSeam seam;
  auto wav = sandbox.Write("tone.wav", MakeWav(1, 8000, {1, 2, 3}));
  CTessivalApp app;
  CString caption;
  size_t samples = 1;
  RunResult run = RunProgram(app, {wav.string()}, [&] {
    CWnd* main = AfxGetMainWnd();
    main->GetWindowText(caption);
    samples = dynamic_cast<CTessivalView*>(dynamic_cast<CFrameWnd*>(main)->GetActiveView())->m_audioData.size();
    main->SendMessage(WM_CLOSE);
  });
  EXPECT_TRUE(run.enteredLoop);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(caption, CString(L"tone.wav - Tessival"));
  EXPECT_EQ(samples, 0u);  // the document reads nothing into the view
  EXPECT_TRUE(seam.seam.shown.empty());
  EXPECT_EQ(sandbox.Profile()->value(QStringLiteral("Recent File List/File1")).toString(), Q(wav));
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
    // The hidden window's empty view printed its picture (the prompt on
    // its grey) at the corner of the printable area.
    const QRect area = PrintableArea();
    QImage corner = RenderPdfArea(sandbox.pdf, QRect(area.topLeft() - QPoint(4, 4), QSize(40, 40)),
                                  AfxGetPrinter().resolution());
    ASSERT_FALSE(corner.isNull()) << flag;
    EXPECT_TRUE(PixelNear(corner, 1, 1, qRgb(255, 255, 255), 8)) << flag;
    EXPECT_TRUE(PixelNear(corner, 6, 38, qRgb(240, 240, 240), 8)) << flag;
    EXPECT_TRUE(PixelNear(corner, 38, 6, qRgb(240, 240, 240), 8)) << flag;
    // A printed file is not one the user opened.
    EXPECT_FALSE(sandbox.Profile()->contains(QStringLiteral("Recent File List/File1"))) << flag;
  }
}

TEST(Startup, PrintRunsThatCannotPrintFail) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for an existing file
    bool withPrinter;
  };
  const Case cases[] = {
      {"missing file", {"/p", "@missing"}, true},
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
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(a == "@" ? wav.string() : a == "@missing" ? (sandbox.dir.path() / "no.wav").string() : a);
    CTessivalApp app;
    RunResult run = RunProgram(app, args);
    EXPECT_FALSE(run.enteredLoop) << c.name;
    EXPECT_NE(run.exitCode, 0) << c.name;
    EXPECT_EQ(seam.seam.MessageTexts().size(), 1u) << c.name;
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
  const QString entry = Q(sandbox.dir.path() / "data" / "applications" / "Tessival.AppID.NoVersion.desktop");
  {
    CTessivalApp app;
    RunResult run = RunProgram(app, {"/Register"});
    EXPECT_FALSE(run.enteredLoop);
    EXPECT_EQ(run.exitCode, 0);
  }
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() + QStringLiteral("\" %f")));
  file.close();
  {
    CTessivalApp app;
    RunResult run = RunProgram(app, {"-unregserver"});
    EXPECT_EQ(run.exitCode, 0);
  }
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_TRUE(seam.seam.shown.empty());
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

}  // namespace
