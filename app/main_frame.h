#pragma once
// CMainFrame: the main window. A dockable toolbar at the top, a status bar
// at the bottom and the view in the rest; everything else (bar toggles,
// indicators, tool tips, prompts, routing) comes from CFrameWnd.

#include "platform/wnd/frame.h"

class CMainFrame : public CFrameWnd {
 protected:
  CMainFrame();
  DECLARE_DYNCREATE(CMainFrame)

 public:
  ~CMainFrame() override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

 protected:
  CToolBar m_toolBar;
  CStatusBar m_statusBar;

  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  DECLARE_MESSAGE_MAP()
};
