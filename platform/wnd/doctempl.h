#pragma once
// Document templates: how the application creates a document with its frame
// and view from their run-time classes, under one resource id.

#include <vector>

#include "platform/wnd/frame.h"

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  // Fields of the document string (string nIDResource), separated by "\n".
  enum DocStringIndex {
    windowTitle = 0,
    docName = 1,
    fileNewName = 2,
    filterName = 3,
    filterExt = 4,
    regFileTypeId = 5,
    regFileTypeName = 6,
  };

  CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
               const CRuntimeClass* pViewClass);
  ~CDocTemplate() override;

  virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;
  UINT GetResourceID() const { return m_nIDResource; }

  // A new document of the template's class, registered with the template;
  // nullptr when the class cannot be created.
  virtual CDocument* CreateNewDocument();
  // A new frame for pDoc, created with LoadFrame; nullptr on failure.
  virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
  virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
  // "Untitled" unless the document string names the document type.
  virtual void SetDefaultTitle(CDocument* pDocument);

  virtual void AddDocument(CDocument* pDoc);
  virtual void RemoveDocument(CDocument* pDoc);
  virtual std::vector<CDocument*> GetDocuments() const = 0;
  // New (lpszPathName null) or opened document, nullptr on failure.
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible) = 0;
  CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) {
    return OpenDocumentFile(lpszPathName, TRUE, bMakeVisible);
  }
  virtual void CloseAllDocuments(BOOL bEndSession);

 protected:
  UINT m_nIDResource;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
  CString m_strDocStrings;
};

// One document at a time: New and Open reuse the document and its frame.
class CSingleDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CSingleDocTemplate)
 public:
  CSingleDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                     const CRuntimeClass* pViewClass);
  ~CSingleDocTemplate() override;

  void AddDocument(CDocument* pDoc) override;
  void RemoveDocument(CDocument* pDoc) override;
  std::vector<CDocument*> GetDocuments() const override;
  using CDocTemplate::OpenDocumentFile;
  // New: the title becomes "Untitled", then OnNewDocument. Open: the file
  // is opened and read (OnOpenDocument), then the document takes the path.
  // Either way the view gets its initial update. The first call creates the
  // document, frame and view ("Failed to create empty document." when the
  // frame cannot be made); later calls reuse them. A failure leaves an
  // existing document as it was.
  CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible) override;

 protected:
  CDocument* m_pOnlyDoc = nullptr;
};
