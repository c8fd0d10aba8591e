#pragma once
// The application object: the last stop of command routing, the owner of
// the document templates and of the main window, and the event loop with
// its idle processing.
//
// The program derives its application class from CWinApp and creates one
// instance; AfxGetApp() returns it. The layer's entry runs the Qt
// application (AfxWinInit), the program's InitInstance, then Run.

#include <memory>
#include <vector>

#include "platform/wnd/doctempl.h"

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;

  // The start-up the program overrides; TRUE enters the loop.
  virtual BOOL InitInstance();
  // After the loop; the result is the exit code (the quit code by default).
  virtual int ExitInstance();
  // Runs the event loop until the main window is gone, then ExitInstance.
  virtual int Run();
  // Idle processing, called when the event loop has nothing left to do:
  // the main frame refreshes its toolbar buttons and status panes. Returns
  // FALSE (no more idle work wanted).
  virtual BOOL OnIdle(LONG lCount);

  // Templates: the application owns them.
  void AddDocTemplate(CDocTemplate* pTemplate);
  const std::vector<std::unique_ptr<CDocTemplate>>& GetDocTemplates() const { return m_templates; }
  // Opens the file as a document through the first template.
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
  virtual void CloseAllDocuments(BOOL bEndSession);
  // The recent-file list takes the path. The base keeps no list.
  virtual void AddToRecentFileList(LPCTSTR lpszPathName);

  // Command handlers for the program's message map.
  void OnFileNew();    // a new document through the first template
  void OnFileOpen();   // the document open dialog ("All Files (*.*)"), then OpenDocumentFile
  void OnAppExit();    // WM_CLOSE to the main window

  CWnd* m_pMainWnd = nullptr;
  LPCTSTR m_pszAppName = nullptr;
  // The exit code the loop ended with.
  int m_nExitCode = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  CString m_strAppName;
};

// The application object, or nullptr before it is constructed.
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Ends the event loop with nExitCode (once the current message is done).
void AfxPostQuitMessage(int nExitCode);

// Creates the Qt application for the program when none exists yet (argc
// and argv must outlive it), names it after the application title and
// version, and installs the Qt dialogs as the seam. Tests create their own
// QApplication and keep the scripted seam.
void AfxWinInit(int& argc, char** argv);
// Installs the seam that shows real Qt dialogs.
void AfxInstallQtSeam();
