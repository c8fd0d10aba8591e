#pragma once
// CView: the window that draws a document. It paints through OnDraw on the
// surface of the port it runs on (the Qt port: the widget's paint event;
// the headless port has none) and on a printer's page (print.cpp).

#include "platform/wnd/window.h"

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CView();
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  // Draws the view onto pDC: the window's paint surface, made in the paint
  // event, or a printer's.
  virtual void OnDraw(CDC* pDC) = 0;
  // After the document is attached or renewed: OnUpdate, which repaints.
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  // Own map first, then the document's.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  void PostNcDestroy() override;

  // Printing (print.cpp). OnFilePrint runs a print job: OnPreparePrinting
  // (FALSE ends it), OnBeginPrinting, then for each page OnPrepareDC and,
  // unless that ended the job, OnPrint, and last OnEndPrinting. The job's
  // surface is the printer's page (device units, origin at the top left of
  // the printable area). ID_FILE_PRINT_DIRECT prints without the dialog.
  void OnFilePrint();
  // Asks for the printer (the print dialog unless the job is direct or a
  // preview). FALSE when cancelled or when there is no printer.
  BOOL DoPreparePrinting(CPrintInfo* pInfo);
  // Base: TRUE, no dialog.
  virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
  virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
  // Without a page count (the default) the job ends after page 1.
  virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
  // OnDraw on the page's surface.
  virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);

  CDocument* m_pDocument = nullptr;

 protected:
  QWidget* CreateNativeWidget(const CREATESTRUCT& cs, QWidget* parentWidget) override;
  int OnCreate(LPCREATESTRUCT lpcs);
  // The paint event: OnDraw on the window's surface.
  void OnPaint();
  LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);
  // The view has no panes: the pane commands are disabled and do nothing.
  void OnUpdateNextPaneMenu(CCmdUI* pCmdUI);
  BOOL OnNextPaneCmd(UINT nID);

  DECLARE_MESSAGE_MAP()
};
