/*
 * Runs the application's start-up and shutdown. InitInstance brings up common controls, OLE and
 * the profile, and registers the single-document template. It then lets the command line create
 * the frame and open or start a document. A load's success report is held by the document and
 * shown only once the window is on screen: by InitInstance after the first show, or by
 * OpenDocumentFile for later opens. ExitInstance shuts OLE down before the base class cleans up.
 */
#include "app/tessival.h"

#include <new>

#include "app/main_frame.h"
#include "app/tessival_doc.h"
#include "platform/core/message_box.h"
#include "platform/wnd/dialog.h"
#include "platform/wnd/system.h"
#include "res/resource.h"
#include "view/tessival_view.h"

namespace {

// The About box: everything it does is the platform's dialog behaviour on
// template IDD_ABOUTBOX.
class CAboutDlg : public CDialogEx {
 public:
  CAboutDlg();
  ~CAboutDlg() override;

  enum { IDD = IDD_ABOUTBOX };

 protected:
  DECLARE_MESSAGE_MAP()
};

CAboutDlg::CAboutDlg() : CDialogEx(IDD) {}

CAboutDlg::~CAboutDlg() = default;

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
END_MESSAGE_MAP()

}  // namespace

BEGIN_MESSAGE_MAP(CTessivalApp, CWinApp)
  ON_COMMAND(ID_APP_ABOUT, &CTessivalApp::OnAppAbout)
  ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
  ON_COMMAND(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

CTessivalApp::CTessivalApp() {
  m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_ALL_ASPECTS;
  SetAppID(L"Tessival.AppID.NoVersion");
}

CTessivalApp::~CTessivalApp() = default;

BOOL CTessivalApp::InitInstance() {
  INITCOMMONCONTROLSEX InitCtrls;
  InitCtrls.dwSize = sizeof(InitCtrls);
  InitCtrls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&InitCtrls);

  CWinApp::InitInstance();

  if (!AfxOleInit()) {
    AfxMessageBox(IDP_OLE_INIT_FAILED);
    return FALSE;
  }

  AfxEnableControlContainer();

  EnableTaskbarInteraction(FALSE);

  SetRegistryKey(L"Local AppWizard-Generated Applications");
  // Keeps four entries in the recent-file list.
  LoadStdProfileSettings(4);

  // With nothrow, a failed allocation gives a null pointer, which ends start-up instead of
  // throwing.
  CSingleDocTemplate* pDocTemplate = new (std::nothrow) CSingleDocTemplate(
      IDR_MAINFRAME, RUNTIME_CLASS(CTessivalDoc), RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CTessivalView));
  if (!pDocTemplate) return FALSE;
  AddDocTemplate(pDocTemplate);

  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);

  if (!ProcessShellCommand(cmdInfo)) return FALSE;
  // The DDE switches succeed without a main window: nothing to show.
  if (!m_pMainWnd) return FALSE;

  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  // A file named on the command line is in view now: its message goes up
  // over the picture.
  ShowLoadReport();
  return TRUE;
}

CDocument* CTessivalApp::OpenDocumentFile(LPCTSTR lpszFileName, BOOL bAddToMRU) {
  CDocument* pDoc = CWinApp::OpenDocumentFile(lpszFileName, bAddToMRU);
  // During start-up the window is not visible yet, so the report waits for InitInstance; a failed
  // open returns null and shows nothing.
  if (pDoc && m_pMainWnd && m_pMainWnd->IsWindowVisible()) {
    m_pMainWnd->UpdateWindow();
    ShowLoadReport();
  }
  return pDoc;
}

void CTessivalApp::ShowLoadReport() {
  auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
  auto* doc = frame ? dynamic_cast<CTessivalDoc*>(frame->GetActiveDocument()) : nullptr;
  if (!doc) return;
  // Taking the report empties it in the document, so a message reached from both paths is not
  // shown twice.
  const CString report = doc->TakeLoadReport();
  if (!report.IsEmpty()) AfxMessageBox(report, MB_OK);
}

int CTessivalApp::ExitInstance() {
  AfxOleTerm(FALSE);
  return CWinApp::ExitInstance();
}

void CTessivalApp::OnAppAbout() {
  CAboutDlg aboutDlg;
  aboutDlg.DoModal();
}
