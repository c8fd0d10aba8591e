// Brings up the main frame with its view and document through the document
// template, and runs the event loop until the frame closes.

#include "app/main_frame.h"
#include "app/tessival_doc.h"
#include "platform/wnd/winapp.h"
#include "res/resource.h"
#include "view/tessival_view.h"

namespace {

class CShellApp : public CWinApp {
 public:
  CShellApp() = default;

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CShellApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
END_MESSAGE_MAP()

}  // namespace

int main(int argc, char** argv) {
  AfxWinInit(argc, argv);
  CShellApp app;
  app.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CTessivalDoc), RUNTIME_CLASS(CMainFrame),
                                            RUNTIME_CLASS(CTessivalView)));
  if (argc > 1) {
    CString path = CString::FromUtf8(argv[1]);
    app.OpenDocumentFile(path);
  } else {
    app.OnFileNew();
  }
  if (!app.m_pMainWnd) return 1;
  app.m_pMainWnd->ShowWindow(SW_SHOW);
  app.m_pMainWnd->UpdateWindow();
  return app.Run();
}
