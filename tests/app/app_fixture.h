/*
 * Each test gets the frame, view and document the program makes, built through a single-document
 * template, with RecordingView as the view class and TestApp as the application. SetUp runs New
 * once, so the frame and view exist before the test body starts. The helpers find menu and toolbar
 * actions by command id, send keys to the view and send commands to the frame. The seam member is
 * declared before app, so it is constructed first, and the tests read the dialogs and message
 * boxes the app shows from seam.seam. TearDown clears the two lock-state hooks that tests may set.
 */
#pragma once
// A real main frame with its view and document, made through the document
// template the way the program makes them. The view records the key
// messages that reach it; the application serves New and Open.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <vector>

#include "app/main_frame.h"
#include "app/tessival_doc.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/winapp.h"
#include "res/resource.h"
#include "tests/support/wav_fixture.h"
#include "view/tessival_view.h"

class RecordingView : public CTessivalView {
  DECLARE_DYNCREATE(RecordingView)

 public:
  // The counter is shared by all instances, so a test can see when the framework deletes a view.
  ~RecordingView() override { ++destroyed; }
  std::vector<UINT> keys;
  static int destroyed;

 protected:
  // Records the key first, then Default() passes the message on to default processing, so
  // recording does not swallow the key.
  void OnKeyDown(UINT vk, UINT /*repeat*/, UINT /*flags*/) {
    keys.push_back(vk);
    Default();
  }
  DECLARE_MESSAGE_MAP()
};

class TestApp : public CWinApp {
 public:
  std::vector<CString> recentFiles;  // what the recent-file list was given
  // Records each path instead of keeping a real list, so tests can check how many times, and with
  // what paths, the framework added to it.
  void AddToRecentFileList(LPCTSTR path) override { recentFiles.emplace_back(path); }

 protected:
  DECLARE_MESSAGE_MAP()
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CTessivalDoc), RUNTIME_CLASS(CMainFrame),
                                              RUNTIME_CLASS(RecordingView)));
    // New builds the frame, document and view through the template just added; the frame is then
    // read back from m_pMainWnd.
    app.OnFileNew();
    frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    view = dynamic_cast<RecordingView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    window = static_cast<QMainWindow*>(frame->GetWidget());
    // Lets pending events run, so the new window is settled before the test starts.
    QApplication::processEvents();
  }
  void TearDown() override {
    AfxSetLockStateReader(nullptr);
    AfxSetLockIndicatorSource(nullptr);
  }

  QMenu* Menu(int index) const {
    return window->menuBar()->actions().at(index)->menu();
  }
  // Runs the menu's update handlers as opening it does.
  QMenu* OpenMenu(int index) const {
    QMenu* m = Menu(index);
    emit m->aboutToShow();
    return m;
  }
  QAction* MenuAction(UINT id) const {
    for (QAction* top : window->menuBar()->actions())
      for (QAction* a : top->menu()->actions())
        if (AfxActionCommand(a) == id) return a;
    return nullptr;
  }
  QToolBar* ToolBar() const { return static_cast<QToolBar*>(frame->GetControlBar(AFX_IDW_TOOLBAR)->GetWidget()); }
  QAction* ToolAction(UINT id) const {
    for (QAction* a : ToolBar()->actions())
      if (AfxActionCommand(a) == id) return a;
    return nullptr;
  }
  CStatusBar* StatusBar() const { return dynamic_cast<CStatusBar*>(frame->GetControlBar(AFX_IDW_STATUS_BAR)); }
  void Key(int qtKey, Qt::KeyboardModifiers mods) const {
    QKeyEvent e(QEvent::KeyPress, qtKey, mods);
    QApplication::sendEvent(view->GetWidget(), &e);
  }
  // SendMessage returns only after the command has run, including any scripted dialog it showed.
  void Command(UINT id) const { frame->SendMessage(WM_COMMAND, id, 0); }
  CString Caption() const { return AfxFromQString(window->windowTitle()); }

  ScopedScriptedSeam seam;
  TestApp app;
  CFrameWnd* frame = nullptr;
  RecordingView* view = nullptr;
  QMainWindow* window = nullptr;
};

// Lets gtest print CString values as quoted UTF-8 in failure messages; it is found by
// argument-dependent lookup.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }
