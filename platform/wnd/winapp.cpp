#include "platform/wnd/winapp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "platform/core/app_title.h"
#include "platform/core/command_runner.h"
#include "platform/core/filedialog.h"
#include "platform/core/ids.h"
#include "platform/core/seam.h"
#include "platform/gdi/text.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/resdata.h"

namespace {
// Whether CWinApp::Run's loop is running: a quit outside it must not end
// the next modal loop that starts instead.
bool g_loopRunning = false;

// The file version of the version record ("1.0.0.1"), 0.0.0.0 without one.
std::string ProgramVersion() {
  static const AfxVersionResource kNoVersion{};
  const AfxVersionResource* version = AfxProgramResources().version;
  const AfxVersionResource& v = version ? *version : kNoVersion;
  return std::to_string(v.fileVersion[0]) + "." + std::to_string(v.fileVersion[1]) + "." +
         std::to_string(v.fileVersion[2]) + "." + std::to_string(v.fileVersion[3]);
}
// The executable's name as a command-line program names itself in its
// reports: "tessival" for /usr/bin/tessival.
std::string ProgramName(const char* argv0) {
  const std::string path = argv0 ? argv0 : "";
  const std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? std::string("tessival") : name;
}

// The seam in force during the start-up, passed through, with the texts of
// the message boxes it showed kept: a start that fails repeats them on
// standard error, for whoever started the program from a shell or a script.
class StartupMessages : public DialogSeam {
 public:
  explicit StartupMessages(DialogSeam& shown) : m_shown(shown) {}

  int MessageBox(const CString& caption, const CString& text, UINT type) override {
    texts.push_back(text);
    return m_shown.MessageBox(caption, text, type);
  }
  int FileDialog(const FileDialogRequest& request, CString& pathOut) override {
    return m_shown.FileDialog(request, pathOut);
  }
  UINT TrackPopupMenu(const std::vector<MenuItemRecord>& items, CPoint screenPoint, UINT flags) override {
    return m_shown.TrackPopupMenu(items, screenPoint, flags);
  }
  int PrintDialog(bool printSetupOnly) override { return m_shown.PrintDialog(printSetupOnly); }
  int ModalDialog(const ModalDialogRequest& request) override { return m_shown.ModalDialog(request); }
  UINT PrintPreview(const PrintPreviewRequest& request, int& numPagesOut) override {
    return m_shown.PrintPreview(request, numPagesOut);
  }

  std::vector<CString> texts;

 private:
  DialogSeam& m_shown;
};

// Whether the command line asks for a print run (/p, /pt): no window is
// shown and nobody is there to answer a dialog.
bool IsPrintRun(CWinApp& app, int argc, char** argv) {
  AfxSetCommandLine(argc, argv);
  CCommandLineInfo info;
  app.ParseCommandLine(info);
  return info.m_nShellCommand == CCommandLineInfo::FilePrint ||
         info.m_nShellCommand == CCommandLineInfo::FilePrintTo;
}

// A print run shows no window, so it needs no display: where none is
// named (no DISPLAY, no WAYLAND_DISPLAY) and no platform is asked for,
// Qt's offscreen platform takes the place of the one that would fail to
// connect. Must run before the Qt application exists.
void UseOffscreenPlatformWithoutDisplay() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
  ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
  ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CWinApp::OnOpenRecentFile)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  if (lpszAppName) {
    m_strAppName = lpszAppName;
    m_pszAppName = m_strAppName.GetString();
  }
  AfxSetApp(this);
}

CWinApp::~CWinApp() {
  // The templates close their documents, which destroys their frames.
  m_templates.clear();
  if (AfxGetApp() == this) AfxSetApp(nullptr);
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() {
  if (!m_bRegistrationRun) SaveStdProfileSettings();
  return m_nExitCode;
}

BOOL CWinApp::OnIdle(LONG /*lCount*/) {
  if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnIdleUpdateCmdUI();
  return FALSE;
}

int CWinApp::Run() {
  QCoreApplication* qapp = QCoreApplication::instance();
  if (!qapp) qFatal("CWinApp::Run: the Qt application (AfxWinInit) does not exist");
  // Idle is when the loop is about to wait for the next event.
  QMetaObject::Connection idle;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(qapp->thread()))
    idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, qapp, [this] { OnIdle(0); });
  if (m_pMainWnd) {
    g_loopRunning = true;
    m_nExitCode = QCoreApplication::exec();
    g_loopRunning = false;
  }
  QObject::disconnect(idle);
  return ExitInstance();
}

void CWinApp::SetAppID(LPCTSTR lpszAppID) {
  m_strAppID = lpszAppID;
  m_pszAppID = m_strAppID.GetString();
  // Before the entry there is no Qt application yet: AfxWinInit applies it.
  if (QCoreApplication::instance() && !m_strAppID.IsEmpty())
    QGuiApplication::setDesktopFileName(AfxDesktopId(this));
}

QString AfxDesktopId(const CWinApp* app) {
  if (const char* id = AfxProgramResources().desktopId; id && *id) return QString::fromUtf8(id);
  if (app && app->m_pszAppID && *app->m_pszAppID) return AfxQString(app->m_pszAppID);
  return QString();
}

BOOL CWinApp::EnableTaskbarInteraction(BOOL /*bEnable*/) { return TRUE; }

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) { m_templates.emplace_back(pTemplate); }

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName, BOOL bAddToMRU) {
  if (m_templates.empty()) return nullptr;
  if (!lpszFileName) return m_templates.front()->OpenDocumentFile(nullptr, bAddToMRU, TRUE);
  // The document, its title and the recent-file list keep the full path,
  // so that an entry still names the file from another working folder.
  std::error_code error;
  std::filesystem::path path(CString(lpszFileName).ToUtf8());
  std::filesystem::path full = std::filesystem::absolute(path, error);
  CString name = error ? CString(lpszFileName) : CString::FromUtf8(full.lexically_normal().string());
  CDocument* doc = m_templates.front()->OpenDocumentFile(name, bAddToMRU, TRUE);
  // The next file dialog starts where this file is.
  if (doc) AfxRememberFileFolder(name);
  return doc;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
  for (auto& t : m_templates) t->CloseAllDocuments(bEndSession);
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName) {
  if (!m_pRecentFileList) return;
  m_pRecentFileList->Add(lpszPathName);
  // A failed write is not reported: the earlier profile stays whole, and
  // the next change or the exit tries again (a profile locked by another
  // viewer also a second later).
  m_pRecentFileList->WriteList();
}

void CWinApp::OnFileNew() {
  if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, L"All Files (*.*)|*.*||",
                     nullptr);
  if (dialog.DoModal() != IDOK) return;
  OpenDocumentFile(dialog.GetPathName());
}

void CWinApp::OnAppExit() {
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnFilePrintSetup() { AfxGetSeam().PrintDialog(true); }

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
  if (!m_pRecentFileList) {
    pCmdUI->Enable(FALSE);
    return;
  }
  m_pRecentFileList->UpdateMenu(pCmdUI);
}

void CWinApp::OnOpenRecentFile(UINT nID) {
  if (!m_pRecentFileList) return;
  const int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
  if (index < 0 || index >= m_pRecentFileList->GetCount()) return;
  const CString path = (*m_pRecentFileList)[index];
  // The document reports why it failed; the entry goes.
  if (OpenDocumentFile(path)) return;
  m_pRecentFileList->Remove(index);
  m_pRecentFileList->WriteList();
}

void AfxPostQuitMessage(int nExitCode) {
  if (CWinApp* app = AfxGetApp()) app->m_nExitCode = nExitCode;
  if (g_loopRunning && QCoreApplication::instance()) QCoreApplication::exit(nExitCode);
}

void AfxUseScreenResolution() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  text::SetPrimaryScreenLogPixelsY(screen ? qRound(screen->logicalDotsPerInchY()) : 0);
}

void AfxWinInit(int& argc, char** argv) {
  // The application lives as long as the process.
  if (!QApplication::instance()) new QApplication(argc, argv);
  AfxUseScreenResolution();
  QCoreApplication::setApplicationName(AfxQString(AfxGetAppTitle()));
  QCoreApplication::setApplicationVersion(QString::fromStdString(ProgramVersion()));
  // The desktop knows the program by its desktop id (the desktop entry is
  // installed under that name).
  const QString desktopId = AfxDesktopId(AfxGetApp());
  QGuiApplication::setDesktopFileName(desktopId.isEmpty() ? QStringLiteral("tessival") : desktopId);
  AfxInstallAcceleratorFilter();
  AfxInstallQtSeam();
}

int AfxWinRun(CWinApp* app, int argc, char** argv) {
  if (!app->m_pszAppName) {
    app->m_strAppName = AfxGetAppTitle();
    app->m_pszAppName = app->m_strAppName.GetString();
  }
  AfxSetCommandLine(argc, argv);
  BOOL started = FALSE;
  StartupMessages messages(AfxGetSeam());
  {
    // An unattended seam says every message on standard error itself.
    const bool repeat = dynamic_cast<UnattendedSeam*>(&AfxGetSeam()) == nullptr;
    DialogSeam* previous = repeat ? AfxSetSeam(&messages) : nullptr;
    struct Restore {
      bool active;
      DialogSeam* seam;
      ~Restore() {
        if (active) AfxSetSeam(seam);
      }
    } restore{repeat, previous};
    AfxRunCommandHandler([&] { started = app->InitInstance(); });
  }
  if (started) return app->Run();

  if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
  // Destroying the main window posts a quit code of 0; the start-up's own
  // outcome decides.
  app->m_nExitCode = app->m_bShellCommandDone ? 0 : AFX_STARTUP_FAILED_EXIT_CODE;
  if (!app->m_bShellCommandDone) {
    const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
    for (const CString& text : messages.texts) AfxWriteReport(stderr, program, text);
  }
  return app->ExitInstance();
}

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) qFatal("AfxWinMain: the program defines no application object");
  // Help and version are answered before the window system is asked for:
  // they need no display and show no window.
  const std::string information = AfxInformationRequestText(argc, argv, ProgramVersion());
  if (!information.empty()) {
    std::fputs(information.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : AFX_STARTUP_FAILED_EXIT_CODE;
  }
  // A print run waits for nobody: its messages go to standard error, and
  // it needs no display.
  const bool printRun = IsPrintRun(*app, argc, argv);
  if (printRun) UseOffscreenPlatformWithoutDisplay();
  AfxWinInit(argc, argv);
  static UnattendedSeam unattended(ProgramName(argc > 0 ? argv[0] : nullptr), stderr);
  if (printRun) AfxSetSeam(&unattended);
  return AfxWinRun(app, argc, argv);
}
