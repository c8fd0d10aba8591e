#include "app/tessival_doc.h"

#include "view/tessival_view.h"

IMPLEMENT_DYNCREATE(CTessivalDoc, CDocument)

BEGIN_MESSAGE_MAP(CTessivalDoc, CDocument)
END_MESSAGE_MAP()

CTessivalDoc::CTessivalDoc() = default;

CTessivalDoc::~CTessivalDoc() = default;

BOOL CTessivalDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  return TRUE;
}

BOOL CTessivalDoc::OnOpenDocument(LPCTSTR lpszPathName) {
  m_strLoadReport.Empty();
  // A file that cannot be opened at all is reported by the framework.
  if (!CDocument::OnOpenDocument(lpszPathName)) return FALSE;
  for (CView* view : GetViews())
    if (auto* waveView = dynamic_cast<CTessivalView*>(view))
      return waveView->OpenWavFile(lpszPathName, &m_strLoadReport) != CTessivalView::LoadOutcome::kRefused ? TRUE
                                                                                                           : FALSE;
  return TRUE;
}

CString CTessivalDoc::TakeLoadReport() {
  CString report = m_strLoadReport;
  m_strLoadReport.Empty();
  return report;
}

void CTessivalDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Nothing is stored.
  } else {
    // Nothing is loaded: the view reads the file itself (OnOpenDocument).
  }
}
