#pragma once
// Documents, files and archives.
//
// A document is saved by running Serialize into an archive over memory and
// writing what it stored. A document that stores nothing (the program's
// document holds no data) therefore creates, truncates or replaces no file
// when it is saved: it only takes the chosen path as its title and recent
// file. Whatever a document does store is written only to a file that does
// not exist yet; an existing file is never opened for writing.

#include <cstddef>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/exceptions.h"
#include "platform/core/types.h"
#include "platform/wnd/msgmap.h"

class CDocTemplate;
class CFrameWnd;
class CView;

// Why a file could not be opened: the system's error, or a file that is
// not a regular one.
class CFileException : public CException {
 public:
  enum { none, genericException, fileNotFound, accessDenied, invalidFile };

  CFileException() = default;
  // cause from the system's error number (0: none).
  static CFileException FromOsError(LONG lOsError, const CString& strFileName);

  // The reason in one sentence, for a message under the one naming the
  // file: the system's text for its error ("No such file or directory",
  // "Permission denied"), or "It is not a regular file." for a folder, a
  // FIFO or a device. Empty when nothing failed.
  CString GetErrorMessage() const;

  int m_cause = none;
  LONG m_lOsError = 0;  // errno, 0 when the cause is not the system's
  CString m_strFileName;
};

// A file opened for reading or created for writing (POSIX descriptors).
class CFile {
 public:
  static constexpr UINT modeRead = 0x0000;
  static constexpr UINT modeWrite = 0x0001;
  static constexpr UINT modeReadWrite = 0x0002;
  static constexpr UINT shareDenyWrite = 0x0020;
  static constexpr UINT modeCreate = 0x1000;
  // With modeCreate: fail when the file already exists instead of
  // truncating it. Always added by this layer: see the header comment.
  static constexpr UINT modeNoReplace = 0x4000;

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens a regular file; anything else (a directory, a FIFO, a device) is
  // refused at once, without waiting on it. modeCreate always means
  // "create a new file": an existing file makes Open fail, never truncates.
  // On failure pError, when given, says why.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
  virtual UINT Read(void* lpBuf, UINT nCount);
  virtual void Write(const void* lpBuf, UINT nCount);
  virtual void Close();
  virtual std::uint64_t GetLength() const;
  CString GetFilePath() const { return m_strFileName; }
  bool IsOpen() const { return m_fd >= 0; }

 protected:
  int m_fd = -1;
  CString m_strFileName;
};

// A file in memory.
class CMemFile : public CFile {
 public:
  BOOL Open(LPCTSTR, UINT, CFileException* = nullptr) override { return TRUE; }
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  void Close() override {}
  std::uint64_t GetLength() const override { return m_data.size(); }
  const std::vector<BYTE>& Data() const { return m_data; }

 private:
  std::vector<BYTE> m_data;
  std::size_t m_readPos = 0;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(CFile* pFile, UINT nMode) : m_pFile(pFile), m_nMode(nMode) {}
  BOOL IsStoring() const { return m_nMode == store; }
  BOOL IsLoading() const { return m_nMode == load; }
  UINT Read(void* lpBuf, UINT nMax) { return m_pFile->Read(lpBuf, nMax); }
  void Write(const void* lpBuf, UINT nMax) { m_pFile->Write(lpBuf, nMax); }
  CFile* GetFile() const { return m_pFile; }
  void Close() {}

 private:
  CFile* m_pFile;
  UINT m_nMode;
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument();
  ~CDocument() override;

  const CString& GetTitle() const { return m_strTitle; }
  // Sets the title and recomposes the captions of the frames showing it.
  virtual void SetTitle(LPCTSTR lpszTitle);
  const CString& GetPathName() const { return m_strPathName; }
  // Takes the path: the title becomes the file's name and, with bAddToMRU,
  // the application's recent-file list takes the path.
  virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

  void AddView(CView* pView);
  void RemoveView(CView* pView);
  const std::vector<CView*>& GetViews() const { return m_viewList; }
  void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

  // DeleteContents, then no path and not modified. TRUE.
  virtual BOOL OnNewDocument();
  // Opens the file for reading, DeleteContents, Serialize (loading), closes
  // it. A file that cannot be opened is reported, the reason on a second
  // line ("Cannot open the document /a/b.wav.\nNo such file or
  // directory"); FALSE.
  virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
  // Serialize (storing) into memory, then writes what was stored to a new
  // file; nothing stored: nothing is written. FALSE when writing failed or
  // the file exists (reported).
  virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
  // Destroys the frames showing the document, then the document itself.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  virtual void Serialize(CArchive& ar);
  // TRUE when the document may be closed: unmodified, or saved after the
  // user agreed.
  virtual BOOL SaveModified();
  // Save under lpszPathName, or ask for a path first when it is null. With
  // bReplace the document then takes the path.
  virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
  virtual BOOL DoFileSave();

  BOOL m_bAutoDelete = TRUE;

 protected:
  void OnFileSave();
  void OnFileSaveAs();
  void UpdateFrameCounts();

  DECLARE_MESSAGE_MAP()

  friend class CDocTemplate;
  CString m_strTitle;
  CString m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  std::vector<CView*> m_viewList;
  BOOL m_bModified = FALSE;
};

// The file name as a document title shows it: the last path component.
CString AfxFileTitle(const CString& path);
