// The application object's record: the one CWinApp of the program, if it
// has one (a tool that draws a view headless has none).

#include "platform/wnd/winapp.h"

namespace {
CWinApp* g_app = nullptr;
}  // namespace

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

void AfxSetApp(CWinApp* app) { g_app = app; }
