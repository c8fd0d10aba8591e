#include "app/tessival_doc.h"

IMPLEMENT_DYNCREATE(CTessivalDoc, CDocument)

BEGIN_MESSAGE_MAP(CTessivalDoc, CDocument)
END_MESSAGE_MAP()

CTessivalDoc::CTessivalDoc() = default;

CTessivalDoc::~CTessivalDoc() = default;

BOOL CTessivalDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  return TRUE;
}

void CTessivalDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Nothing is stored.
  } else {
    // Nothing is loaded.
  }
}
