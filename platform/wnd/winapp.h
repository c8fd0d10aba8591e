#pragma once
// The application object: the last stop of command routing, the owner of
// the document templates and of the main window, the profile with its
// recent-file list, the command line, and the event loop with its idle
// processing.
//
// The program derives its application class from CWinApp and creates one
// global instance; AfxGetApp() returns it. The layer's main (winmain.cpp)
// constructs nothing itself: it runs AfxWinMain, which creates the Qt
// application (AfxWinInit) and then the start-up sequence (AfxWinRun).

#include <memory>
#include <vector>

#include "platform/wnd/cmdline.h"
#include "platform/wnd/doctempl.h"
#include "platform/wnd/profile.h"

// Restart-manager support flags. This platform has no restart manager: the
// flags are kept as the program set them and nothing registers.
inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;
inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RECOVERY = 0x02;
inline constexpr DWORD AFX_RESTART_MANAGER_AUTOSAVE_AT_RESTART = 0x04;
inline constexpr DWORD AFX_RESTART_MANAGER_AUTOSAVE_AT_INTERVAL = 0x08;
inline constexpr DWORD AFX_RESTART_MANAGER_REOPEN_PREVIOUS_FILES = 0x10;
inline constexpr DWORD AFX_RESTART_MANAGER_RESTORE_AUTOSAVED_FILES = 0x20;
inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_ALL_ASPECTS = 0x3F;

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;

  // The start-up the program overrides; TRUE enters the loop. The base does
  // what the restart-manager flags ask of this platform (nothing) and
  // returns TRUE.
  virtual BOOL InitInstance();
  // After the loop; the result is the exit code. The base writes the
  // profile (unless the command line registered or unregistered the
  // program) and returns m_nExitCode.
  virtual int ExitInstance();
  // Runs the event loop until the main window is gone, then ExitInstance.
  virtual int Run();
  // Idle processing, called when the event loop has nothing left to do:
  // the main frame refreshes its toolbar buttons and status panes. Returns
  // FALSE (no more idle work wanted).
  virtual BOOL OnIdle(LONG lCount);

  // The explicit application identifier. Where the desktop has a matching
  // notion it names the program there: Qt's desktop file name (the
  // Wayland app id, the desktop entry that registration writes).
  void SetAppID(LPCTSTR lpszAppID);
  LPCTSTR m_pszAppID = nullptr;
  DWORD m_dwRestartManagerSupportFlags = 0;
  // Taskbar interaction (previews of the document windows): this platform
  // has none to enable. Always TRUE.
  BOOL EnableTaskbarInteraction(BOOL bEnable = TRUE);

  // Templates: the application owns them.
  void AddDocTemplate(CDocTemplate* pTemplate);
  const std::vector<std::unique_ptr<CDocTemplate>>& GetDocTemplates() const { return m_templates; }
  // Opens the file (made absolute) as a document through the first
  // template; with bAddToMRU the recent-file list takes it, and the next
  // file dialog starts in its folder. A null name makes a new document.
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName, BOOL bAddToMRU = TRUE);
  virtual void CloseAllDocuments(BOOL bEndSession);
  // The recent-file list takes the path (once LoadStdProfileSettings has
  // made the list) and the profile is written at once, so that a run that
  // never exits cleanly (a logout, a kill) still leaves the file listed.
  virtual void AddToRecentFileList(LPCTSTR lpszPathName);

  // The profile. Before SetRegistryKey it is an INI file named after the
  // application in the user's configuration folder; after it, QSettings
  // under organisation lpszRegistryKey and application m_pszProfileName
  // (the registry on Windows, an INI file in the configuration folder
  // elsewhere; XDG_CONFIG_HOME moves it).
  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
  UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
  // lpszValue null removes the entry; lpszEntry null removes the section.
  // TRUE when the profile on disk now holds the change. A write that finds
  // the profile locked by another viewer (kProfileLockWaitMs) returns
  // FALSE and is kept, to be written by WritePendingProfile.
  //
  // The profile file is read and written a section at a time: only the
  // sections asked for are parsed, and the rest of the file is copied as
  // it is, so keys of other programs or of other versions cost no more
  // than their bytes and keep them.
  BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
  BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
  // Writes what earlier writes left because another viewer held the
  // profile's lock: kept entries and a pending recent-file list, without
  // waiting for the lock. TRUE when nothing is left. While something waits
  // the layer calls it from the event loop every second; at exit
  // SaveStdProfileSettings writes it even when the lock stays taken.
  BOOL WritePendingProfile();
  // Makes the recent-file list of nMaxMRU entries (0: none) and reads it and
  // the preview-pages setting.
  void LoadStdProfileSettings(UINT nMaxMRU = 4);
  // Writes the recent-file list and, when not 0, the preview-pages setting
  // (at exit; the list is also written each time it changes), with every
  // kept write. A lock that another viewer holds past kProfileLockWaitMs is
  // not waited for: the profile is written without it.
  void SaveStdProfileSettings();

  // The command line: the arguments after the program's name, as the entry
  // kept them, go to rCmdInfo.ParseParam one by one.
  void ParseCommandLine(CCommandLineInfo& rCmdInfo);
  // Carries out the parsed command. TRUE when the program goes on: New made
  // a main window, or the named file opened. Printing, registering and
  // unregistering do their work and return FALSE, as does a failure.
  BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

  // Command handlers for the program's message map.
  void OnFileNew();    // a new document through the first template
  void OnFileOpen();   // the document open dialog ("All Files (*.*)"), then OpenDocumentFile
  void OnAppExit();    // WM_CLOSE to the main window
  void OnFilePrintSetup();  // the print-setup dialog on the application's printer

  CWnd* m_pMainWnd = nullptr;
  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszRegistryKey = nullptr;
  LPCTSTR m_pszProfileName = nullptr;
  std::unique_ptr<CRecentFileList> m_pRecentFileList;
  // Pages side by side in the print preview: 0 (not chosen yet), 1 or 2.
  int m_nNumPreviewPages = 0;
  // How the start-up shows the main window (SW_HIDE for a print run).
  int m_nCmdShow = SW_SHOW;
  // The exit code the loop ended with.
  int m_nExitCode = 0;
  // Set by ProcessShellCommand when a command that ends the program by
  // design (print, register, unregister) did its work: the start-up then
  // ends with exit code 0 although InitInstance returns FALSE.
  BOOL m_bShellCommandDone = FALSE;

 protected:
  // The File menu's recent files in place of the placeholder (greyed while
  // the list is empty); opening one that fails removes it from the list and
  // the profile.
  void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
  void OnOpenRecentFile(UINT nID);

  DECLARE_MESSAGE_MAP()
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  CString m_strAppName;
  CString m_strAppID;
  CString m_strRegistryKey;
  CString m_strProfileName;
  // Registering or unregistering: the profile is left as it was.
  BOOL m_bRegistrationRun = FALSE;

 private:
  // Writes of WriteProfileString and WriteProfileInt that wait for the
  // profile's lock, in order.
  std::vector<ProfileEntryWrite> m_waitingProfileWrites;
  // Writes them (with the current lock policy); TRUE when written.
  BOOL WriteWaitingProfileEntries();

  friend int AfxWinRun(CWinApp* app, int argc, char** argv);
};

// The application object, or nullptr before it is constructed.
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Layer side: the application object's constructor and destructor keep
// the record AfxGetApp answers from (app_object.cpp, shared by the ports).
void AfxSetApp(CWinApp* app);
// Ends the event loop with nExitCode (once the current message is done);
// outside the loop it only records the code.
void AfxPostQuitMessage(int nExitCode);

// Creates the Qt application for the program when none exists yet (argc
// and argv must outlive it), names it after the application title and
// version, takes the screen's resolution (AfxUseScreenResolution) and
// installs the Qt dialogs as the seam. Tests create their own QApplication
// and keep the scripted seam.
void AfxWinInit(int& argc, char** argv);
// Makes the primary screen's resolution in device pixels (logical dots per
// inch times the device-pixel ratio, rounded: 192 on a screen of ratio 2)
// the one that surfaces and point fonts made without a reference surface
// take. A resolution set explicitly for headless drawing still wins. Needs
// the Qt application; test mains that make their own call it after.
void AfxUseScreenResolution();
// Installs the seam that shows real Qt dialogs.
void AfxInstallQtSeam();

// The exit code of a start-up that failed (InitInstance returned FALSE
// without a print or registration run behind it).
inline constexpr int AFX_STARTUP_FAILED_EXIT_CODE = 1;
// The start-up sequence of the application object, on the Qt application
// that exists: the application name (string AFX_IDS_APP_TITLE, or the
// executable's name) unless the object has one, the command line kept for
// ParseCommandLine, then InitInstance. TRUE: Run, whose result (that of
// ExitInstance) is the exit code. FALSE: the main window, if any, is
// destroyed and ExitInstance runs without the loop. An allocation failure
// during InitInstance is reported ("Out of memory.") and fails the start.
// A start that fails (not a print or registration that did its work) also
// writes the messages its boxes showed on standard error, each after the
// name in argv[0] ("tessival: ..."), unless the seam in force is an
// UnattendedSeam, which wrote them there already.
int AfxWinRun(CWinApp* app, int argc, char** argv);
// The program's entry: AfxWinInit, then AfxWinRun on the global
// application object. A program without one is a fatal error. A command
// line asking for help or the version (AfxInformationRequestText) is
// answered on standard output first, with exit code 0 and no window. A
// print run (/p, /pt) waits for nobody: the seam is an UnattendedSeam on
// standard error, and with no display named (DISPLAY, WAYLAND_DISPLAY) and
// no QT_QPA_PLATFORM it runs on Qt's offscreen platform.
int AfxWinMain(int argc, char** argv);
