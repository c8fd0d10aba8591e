#pragma once
// CTessivalDoc: the document the framework needs. It holds nothing: the
// samples live in the view, and a save or open only gives the document a
// title and a path.

#include "platform/wnd/document.h"

class CTessivalDoc : public CDocument {
 protected:
  CTessivalDoc();
  DECLARE_DYNCREATE(CTessivalDoc)

 public:
  ~CTessivalDoc() override;
  void Serialize(CArchive& ar) override;
  BOOL OnNewDocument() override;

 protected:
  DECLARE_MESSAGE_MAP()
};
