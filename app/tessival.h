#pragma once
// CTessivalApp: the application object. One global instance (the_app.cpp)
// exists before the entry runs; its InitInstance brings up the platform
// services, the profile, the document template and the main window, and it
// serves the About command.

#include "platform/wnd/winapp.h"

class CTessivalApp : public CWinApp {
 public:
  // Restart-manager support for every aspect, and the application
  // identifier "Tessival.AppID.NoVersion".
  CTessivalApp();
  ~CTessivalApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  // Opens the file as a document, which loads it into the view. While the
  // main window is on screen the load's success message goes up at once,
  // over the new picture and title; during start-up InitInstance shows it
  // once the window is up.
  CDocument* OpenDocumentFile(LPCTSTR lpszFileName, BOOL bAddToMRU = TRUE) override;

  // ID_APP_ABOUT: the About box, modal.
  void OnAppAbout();

 private:
  // The success message of the document's last open, if it has one waiting.
  void ShowLoadReport();

 protected:
  DECLARE_MESSAGE_MAP()
};

extern CTessivalApp theApp;
