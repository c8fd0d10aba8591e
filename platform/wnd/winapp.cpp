#include "platform/wnd/winapp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPointer>
#include <QThread>

#include "platform/core/filedialog.h"
#include "platform/core/ids.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/resdata.h"

namespace {
CWinApp* g_app = nullptr;
}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  if (lpszAppName) {
    m_strAppName = lpszAppName;
    m_pszAppName = m_strAppName.GetString();
  }
  g_app = this;
}

CWinApp::~CWinApp() {
  // The templates close their documents, which destroys their frames.
  m_templates.clear();
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_nExitCode; }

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
  if (m_pMainWnd) m_nExitCode = QCoreApplication::exec();
  QObject::disconnect(idle);
  return ExitInstance();
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) { m_templates.emplace_back(pTemplate); }

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
  if (m_templates.empty()) return nullptr;
  return m_templates.front()->OpenDocumentFile(lpszFileName);
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
  for (auto& t : m_templates) t->CloseAllDocuments(bEndSession);
}

void CWinApp::AddToRecentFileList(LPCTSTR /*lpszPathName*/) {}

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

void AfxPostQuitMessage(int nExitCode) {
  if (g_app) g_app->m_nExitCode = nExitCode;
  if (QCoreApplication::instance()) QCoreApplication::exit(nExitCode);
}

void AfxWinInit(int& argc, char** argv) {
  // The application lives as long as the process.
  if (!QApplication::instance()) new QApplication(argc, argv);
  QCoreApplication::setApplicationName(AfxQString(AfxGetAppTitle()));
  const AfxVersionResource& v = g_afxVersion;
  QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                              .arg(v.fileVersion[0])
                                              .arg(v.fileVersion[1])
                                              .arg(v.fileVersion[2])
                                              .arg(v.fileVersion[3]));
  QGuiApplication::setDesktopFileName(QStringLiteral("tessival"));
  AfxInstallAcceleratorFilter();
  AfxInstallQtSeam();
}
