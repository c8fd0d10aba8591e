/*
 * Defines the fixture's out-of-line parts: the view's destruction counter, its key-down routing,
 * and the application's New and Open commands.
 */
#include "tests/app/app_fixture.h"

int RecordingView::destroyed = 0;

IMPLEMENT_DYNCREATE(RecordingView, CTessivalView)
BEGIN_MESSAGE_MAP(RecordingView, CTessivalView)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
END_MESSAGE_MAP()
