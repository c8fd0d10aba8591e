#pragma once
// CTessivalDoc: the document the framework needs. It holds nothing: the
// samples live in the view, and a save only gives the document a title and
// a path. Opening a file as a document (command line, desktop, recent-file
// list, print run) loads it into the view with the view's own loader: the
// file named is the file shown, and a file the loader refuses fails the
// open, so the title, the recent-file list and the picture stay as they
// were.

#include "platform/wnd/document.h"

class CTessivalDoc : public CDocument {
 protected:
  CTessivalDoc();
  DECLARE_DYNCREATE(CTessivalDoc)

 public:
  ~CTessivalDoc() override;
  void Serialize(CArchive& ar) override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(LPCTSTR lpszPathName) override;

  // The success message of the last open, once: the open itself shows none,
  // since at start-up the main window is not on screen yet and a print run
  // must not wait for a click. Empty when there is none to show.
  CString TakeLoadReport();

 protected:
  CString m_strLoadReport;

  DECLARE_MESSAGE_MAP()
};
