#pragma once
// The main frame and its control bars.
//
// A CFrameWnd is a top-level window with a menu bar, control bars docked at
// its edges and one view filling the rest. It composes its caption from the
// document title and its own title, routes commands (active view, its
// document, the frame, the application), offers every key to its
// accelerator table before the focused window sees it, and refreshes its
// toolbar buttons and status panes when the application is idle.

#include <vector>

#include "platform/core/ids.h"
#include "platform/wnd/menu.h"
#include "platform/wnd/window.h"

// Frame styles.
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
inline constexpr DWORD FWS_PREFIXTITLE = 0x00004000;

// Control-bar styles.
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
inline constexpr DWORD CBRS_BORDER_TOP = 0x0200;
inline constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;

inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

// Accelerator entries.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;
struct ACCEL {
  BYTE fVirt;  // FVIRTKEY plus the modifiers that must be down; the others must be up
  WORD key;    // virtual-key code
  WORD cmd;
};

class CControlBar;

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  // Title from field 0 of string nIDResource, icon nIDResource, the window
  // with menu nIDResource (WM_CREATE creates the view named by pContext),
  // then accelerator table nIDResource. FALSE when creation failed; the
  // frame object is then already deleted.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
  // Adds FWS_PREFIXTITLE to FWS_ADDTOTITLE and WS_EX_CLIENTEDGE. TRUE.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL IsFrameWnd() const override { return TRUE; }

  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
  virtual CDocument* GetActiveDocument();
  // Activates the view, sends it the initial update, shows the frame when
  // bMakeVisible, and composes the caption.
  virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
  virtual void ActivateFrame(int nCmdShow = -1);

  // Caption: with FWS_ADDTOTITLE and FWS_PREFIXTITLE "document - title",
  // with FWS_ADDTOTITLE alone "title - document", otherwise the title.
  virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
  void UpdateFrameTitleForDocument(LPCTSTR lpszDocName);
  const CString& GetTitle() const { return m_strTitle; }
  void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }

  // Docking. EnableDocking on the frame names the edges that accept bars;
  // a bar docks where both it and the frame allow. dock-bar id 0 docks at
  // the first allowed edge in the order top, bottom, left, right.
  void EnableDocking(DWORD dwDockStyle);
  void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
  void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
  CControlBar* GetControlBar(UINT nID) const;
  void RecalcLayout(BOOL bNotify = TRUE);

  // The status bar's message pane.
  virtual void GetMessageString(UINT nID, CString& rMessage) const;  // the prompt of command nID
  void SetMessageText(LPCTSTR lpszText);
  void SetMessageText(UINT nID);  // AFX_IDS_IDLEMESSAGE gives "Ready"
  CWnd* GetMessageBar() const;
  // A menu item was highlighted (0: a popup or nothing): its prompt.
  void OnMenuSelect(UINT nItemID);

  // Routing: active view (and its document), this frame, the application.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  // Accelerators: the table entry matching a key-down of vk with exactly
  // these modifiers, or 0. A key that matches is turned into its command
  // and not delivered as a key message, even when the command is disabled.
  BOOL LoadAccelTable(UINT nIDResource);
  UINT TranslateAccelerator(UINT vk, bool ctrl, bool shift, bool alt) const;

  // Idle processing: refreshes toolbar buttons and status panes.
  void OnIdleUpdateCmdUI();
  // Runs the update handlers for the items of pMenu (a popup about to open).
  void OnInitMenuPopup(CMenu* pMenu);
  CMenu* GetMenu() { return m_menu.IsCreated() ? &m_menu : nullptr; }

  void PostNcDestroy() override;
  void RegisterControlBar(CControlBar* pBar);
  void UnregisterControlBar(CControlBar* pBar);
  DWORD GetDockStyle() const { return m_dwDockStyle; }

  static const CRect rectDefault;

 protected:
  QWidget* CreateNativeWidget(const CREATESTRUCT& cs, QWidget* parentWidget) override;
  int OnCreate(LPCREATESTRUCT lpcs);
  virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
  CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
  void OnClose();
  void OnDestroy();
  void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
  BOOL OnBarCheck(UINT nID);
  void OnUpdateKeyIndicator(CCmdUI* pCmdUI);
  LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

  CString m_strTitle;
  CView* m_pViewActive = nullptr;
  CMenu m_menu;
  std::vector<ACCEL> m_accelTable;
  DWORD m_dwDockStyle = 0;
  std::vector<CControlBar*> m_listControlBars;
};

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  CControlBar();
  ~CControlBar() override;
  // The edges (CBRS_ALIGN_ bits) the bar may dock at; with any bit it may
  // also float.
  void EnableDocking(DWORD dwDockStyle);
  DWORD GetBarStyle() const { return m_dwStyle; }
  // Idle refresh of the bar's items, routed through pTarget.
  virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
  CFrameWnd* GetDockingFrame() const;
  DWORD m_dwDockStyle = 0;

 protected:
  void OnDestroy();
  DECLARE_MESSAGE_MAP()
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  CToolBar();
  ~CToolBar() override;
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                UINT nID = AFX_IDW_TOOLBAR);
  // Buttons from toolbar resource nIDResource with images from bitmap
  // nIDResource: each button is the image size plus 7 in both directions.
  BOOL LoadToolBar(UINT nIDResource);
  int GetCount() const { return static_cast<int>(m_buttons.size()); }
  UINT GetItemID(int nIndex) const;  // ID_SEPARATOR for separators
  CSize GetButtonSize() const { return m_sizeButton; }
  CSize GetImageSize() const { return m_sizeImage; }
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

 protected:
  QWidget* CreateNativeWidget(const CREATESTRUCT& cs, QWidget* parentWidget) override;
  std::vector<UINT> m_buttons;
  CSize m_sizeImage{16, 15};
  CSize m_sizeButton{23, 22};
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  CStatusBar();
  ~CStatusBar() override;
  using CWnd::Create;
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
  // Pane 0 (normally ID_SEPARATOR) stretches and shows messages; the others
  // are sized to their string. FALSE when a pane's string is missing (the
  // pane then exists but stays empty).
  BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
  int GetCount() const { return static_cast<int>(m_panes.size()); }
  UINT GetItemID(int nIndex) const;
  int CommandToIndex(UINT nIDFind) const;
  BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
  CString GetPaneText(int nIndex) const;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

 protected:
  QWidget* CreateNativeWidget(const CREATESTRUCT& cs, QWidget* parentWidget) override;
  struct Pane {
    UINT id;
    CString indicator;  // the pane's string (indicator panes)
    CString text;       // what the pane shows
  };
  std::vector<Pane> m_panes;
};
