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

  // ID_APP_ABOUT: the About box, modal.
  void OnAppAbout();

 protected:
  DECLARE_MESSAGE_MAP()
};

extern CTessivalApp theApp;
