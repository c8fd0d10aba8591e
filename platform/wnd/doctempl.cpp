/*
 * Builds documents and frames from run-time classes under one resource id, and reads the fields of
 * that id's document string. CDocTemplate holds the classes and the string; AddDocument and
 * RemoveDocument keep the document's back pointer to the template. CSingleDocTemplate also tracks
 * its one document, and OpenDocumentFile either reuses it with its existing frame or creates
 * document then frame, runs the new or open step, and finishes with the frame's initial update. On
 * failure it undoes only what the call itself created.
 */
#include "platform/wnd/doctempl.h"
#include "platform/wnd/view.h"

#include <algorithm>

#include "platform/core/ids.h"
#include "platform/core/message_box.h"
#include "platform/wnd/winapp.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

namespace {
// The platform's own texts.
constexpr const wchar_t* kUntitled = L"Untitled";
constexpr const wchar_t* kFailedToCreateDoc = L"Failed to create empty document.";
}  // namespace

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                           const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {
  // The whole "\n"-separated document string is kept; GetDocString splits it on each request.
  m_strDocStrings.LoadString(nIDResource);
}

CDocTemplate::~CDocTemplate() = default;

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
  rString.Empty();
  int start = 0;
  // Skips one newline per earlier field. Example: "App\nMemo\nMemo" with docName (1) gives "Memo";
  // asking for a field past the last newline returns FALSE with rString empty.
  for (int field = 0; field < index; ++field) {
    int nl = m_strDocStrings.Find(L'\n', start);
    if (nl < 0) return FALSE;
    start = nl + 1;
  }
  int end = m_strDocStrings.Find(L'\n', start);
  // The last field may lack a trailing newline, so with no further newline the rest of the string
  // is taken.
  rString = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
  return TRUE;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!m_pDocClass) return nullptr;
  CObject* object = m_pDocClass->CreateObject();
  auto* doc = dynamic_cast<CDocument*>(object);
  // An object of the wrong class is deleted here, so the caller gets nullptr and owns nothing.
  if (!doc) {
    delete object;
    return nullptr;
  }
  // Virtual call: in CSingleDocTemplate this also makes the document the tracked one.
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
  CCreateContext context;
  context.m_pCurrentFrame = pOther;
  context.m_pCurrentDoc = pDoc;
  // The context tells LoadFrame which document and view class the frame's view is built for.
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  if (!m_pFrameClass) return nullptr;
  CObject* object = m_pFrameClass->CreateObject();
  auto* frame = dynamic_cast<CFrameWnd*>(object);
  if (!frame) {
    delete object;
    return nullptr;
  }
  // On failure LoadFrame has already deleted the frame.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
  pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
  CString title;
  // A missing or empty docName field falls back to "Untitled".
  if (!GetDocString(title, docName) || title.IsEmpty()) title = kUntitled;
  pDocument->SetTitle(title);
}

// The base template keeps no list of its own; it only sets or clears the document's back pointer.
void CDocTemplate::AddDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = nullptr; }

void CDocTemplate::CloseAllDocuments(BOOL /*bEndSession*/) {
  // GetDocuments returns a copy, so a document deleted by OnCloseDocument, which removes itself
  // from the template, does not disturb the loop.
  for (CDocument* doc : GetDocuments()) doc->OnCloseDocument();
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                                       const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
  // A document still open when the template goes is closed, and deleted if it auto-deletes.
  if (m_pOnlyDoc) m_pOnlyDoc->OnCloseDocument();
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc) {
  CDocTemplate::AddDocument(pDoc);
  // A second document replaces the tracked pointer; only one is ever tracked.
  m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
  CDocTemplate::RemoveDocument(pDoc);
  // Clears the pointer only when it is the tracked document, so removing another leaves the
  // tracked one.
  if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

std::vector<CDocument*> CSingleDocTemplate::GetDocuments() const {
  if (!m_pOnlyDoc) return {};
  return {m_pOnlyDoc};
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible) {
  CDocument* doc = m_pOnlyDoc;
  CFrameWnd* frame = nullptr;
  bool created = false;
  if (doc) {
    // The user cancelled or the save failed: nothing has changed yet.
    if (!doc->SaveModified()) return nullptr;
    // A reused document without views has no frame, so no initial update follows.
    if (!doc->GetViews().empty()) frame = doc->GetViews().front()->GetParentFrame();
  } else {
    doc = CreateNewDocument();
    if (!doc) {
      AfxMessageBox(kFailedToCreateDoc, MB_OK);
      return nullptr;
    }
    created = true;
    frame = CreateNewFrame(doc, nullptr);
    if (!frame) {
      AfxMessageBox(kFailedToCreateDoc, MB_OK);
      // The document's destructor calls RemoveDocument, so m_pOnlyDoc is null again and the next
      // call starts over.
      delete doc;
      return nullptr;
    }
  }
  // A failure destroys what this call created and leaves an existing
  // document as it was.
  auto undo = [&] {
    // For a created document this destroys its frame and deletes it when it auto-deletes; a reused
    // document is left alone.
    if (created) doc->OnCloseDocument();
  };
  if (!lpszPathName) {
    // Kept so a failed OnNewDocument on a reused document gets its old title back.
    CString previousTitle = doc->GetTitle();
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      if (!created) doc->SetTitle(previousTitle);
      undo();
      return nullptr;
    }
  } else {
    if (!doc->OnOpenDocument(lpszPathName)) {
      undo();
      return nullptr;
    }
    // The path, and with it the title, is set only after the file was read.
    doc->SetPathName(lpszPathName, bAddToMRU);
  }
  if (created) {
    CWinApp* app = AfxGetApp();
    // The first frame this template creates becomes the main window when the application has none
    // yet.
    if (app && !app->m_pMainWnd) app->m_pMainWnd = frame;
  }
  if (frame) InitialUpdateFrame(frame, doc, bMakeVisible);
  return doc;
}
