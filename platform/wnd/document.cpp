/*
 * Gives documents their file I/O and their new, open, save and close flows. CFileException maps
 * errno to a cause and a message; CFile opens regular files only, on a POSIX descriptor; CMemFile
 * collects bytes in memory. CDocument keeps its views, title and path: OnOpenDocument reads
 * through a CArchive on a CFile, and OnSaveDocument serializes into a CMemFile first and writes a
 * new file only when something was stored. SaveModified asks before unsaved changes are lost, and
 * DoSave asks for a name when there is none.
 */
#include "platform/wnd/document.h"
#include "platform/wnd/view.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/filedialog.h"
#include "platform/core/ids.h"
#include "platform/core/message_box.h"
#include "platform/wnd/winapp.h"

namespace {
// Defined here for the prompt in SaveModified.
constexpr UINT MB_YESNOCANCEL = 0x0003;
// The platform's own texts.
constexpr const wchar_t* kCannotOpenDocument = L"Cannot open the document %s.\n%s";
constexpr const wchar_t* kNotARegularFile = L"It is not a regular file.";
}  // namespace

// CFileException

CFileException CFileException::FromOsError(LONG lOsError, const CString& strFileName) {
  // The OS error is kept as given; the cause is derived from it: 0 to none, ENOENT to
  // fileNotFound, EACCES or EPERM to accessDenied, anything else to genericException.
  CFileException e;
  e.m_lOsError = lOsError;
  e.m_strFileName = strFileName;
  switch (lOsError) {
    case 0:
      e.m_cause = none;
      break;
    case ENOENT:
      e.m_cause = fileNotFound;
      break;
    case EACCES:
    case EPERM:
      e.m_cause = accessDenied;
      break;
    default:
      e.m_cause = genericException;
      break;
  }
  return e;
}

CString CFileException::GetErrorMessage() const {
  if (m_cause == none) return CString();
  // invalidFile comes with OS error 0, so it has its own text instead of an errno message.
  if (m_cause == invalidFile) return CString(kNotARegularFile);
  char buffer[256];
  // The GNU strerror_r: the text may or may not be in the buffer.
  const char* text = ::strerror_r(m_lOsError ? m_lOsError : EIO, buffer, sizeof buffer);
  return CString::FromUtf8(text);
}

// CFile

CFile::~CFile() { CFile::Close(); }

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // Any descriptor still held is released first, so one CFile can be reopened.
  Close();
  const CString name = lpszFileName ? CString(lpszFileName) : CString();
  // A cause other than none overrides the derived one. Example: a directory gives error 0, cause
  // none, then invalidFile.
  const auto fail = [&](LONG osError, int cause) {
    if (pError) {
      *pError = CFileException::FromOsError(osError, name);
      if (cause != CFileException::none) pError->m_cause = cause;
    }
    return FALSE;
  };
  // An empty or null name is reported as ENOENT, that is fileNotFound.
  if (name.IsEmpty()) return fail(ENOENT, CFileException::none);
  std::string path = name.ToUtf8();
  int flags = O_CLOEXEC;
  // modeCreate wins over modeReadWrite, which wins over modeWrite; with none of them the file is
  // opened read-only.
  if (nOpenFlags & modeCreate) {
    // Never truncates: a file that exists is refused.
    flags |= O_WRONLY | O_CREAT | O_EXCL;
  } else if (nOpenFlags & modeReadWrite) {
    flags |= O_RDWR;
  } else if (nOpenFlags & modeWrite) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  // O_NONBLOCK keeps the open itself from waiting: a FIFO would block it
  // until a writer (or reader) came along. Only regular files pass; for
  // them the flag changes nothing, and it is cleared again.
  int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return fail(errno, CFileException::none);
  struct stat st {};
  // On a failed fstat the descriptor is closed before reporting, so nothing leaks.
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(error, CFileException::none);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(0, CFileException::invalidFile);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m_fd = fd;
  // Descriptor and name are stored only once every check has passed.
  m_strFileName = lpszFileName;
  return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (m_fd < 0) return 0;
  std::size_t done = 0;
  auto* out = static_cast<char*>(lpBuf);
  // Loops until nCount bytes arrive, retrying EINTR; end of file and read errors both end the
  // loop, so a short count does not say which.
  while (done < nCount) {
    ssize_t n = ::read(m_fd, out + done, nCount - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<UINT>(done);
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  // Writing to a closed file, a failed write or a zero-byte write throws instead of returning.
  if (m_fd < 0) AfxThrowResourceException();
  std::size_t done = 0;
  auto* in = static_cast<const char*>(lpBuf);
  while (done < nCount) {
    ssize_t n = ::write(m_fd, in + done, nCount - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) AfxThrowResourceException();
    done += static_cast<std::size_t>(n);
  }
}

void CFile::Close() {
  // Safe to call twice: the descriptor is reset to -1, which the destructor relies on.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

std::uint64_t CFile::GetLength() const {
  struct stat st {};
  // 0 both for a closed file and for a failed fstat.
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
  // Reads from the current position to at most the end. Example: 10 bytes at position 8 with 5
  // asked gives 2, and the next read gives 0.
  std::size_t n = std::min<std::size_t>(nCount, m_data.size() - m_readPos);
  if (n) std::memcpy(lpBuf, m_data.data() + m_readPos, n);
  m_readPos += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
  auto* in = static_cast<const BYTE*>(lpBuf);
  // Always appends at the end, whatever the read position.
  m_data.insert(m_data.end(), in, in + nCount);
}

CString AfxFileTitle(const CString& path) {
  int slash = -1;
  // Keeps the last "/". Example: "/home/a/b.txt" gives "b.txt"; a name without "/" leaves slash at
  // -1 and is returned whole.
  for (int i = 0; i < path.GetLength(); ++i)
    if (path.GetAt(i) == L'/') slash = i;
  return path.Mid(slash + 1);
}

// CDocument

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
  ON_COMMAND(ID_FILE_SAVE, &CDocument::OnFileSave)
  ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

CDocument::~CDocument() {
  // Views outliving the document lose their pointer to it, and the template forgets it.
  for (CView* view : m_viewList) view->m_pDocument = nullptr;
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
  m_strTitle = lpszTitle;
  // Every frame showing a view of this document redraws its title.
  UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
  m_strPathName = lpszPathName;
  // The title becomes the path's last component.
  SetTitle(AfxFileTitle(m_strPathName));
  if (bAddToMRU)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
}

void CDocument::UpdateFrameCounts() {
  for (CView* view : m_viewList)
    if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(TRUE);
}

void CDocument::AddView(CView* pView) {
  // A view already listed is ignored, so it is never updated twice.
  if (std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end()) return;
  m_viewList.push_back(pView);
  pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
  auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
  if (it == m_viewList.end()) return;
  m_viewList.erase(it);
  pView->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  for (CView* view : m_viewList)
    if (view != pSender) view->OnUpdate(pSender, lHint, pHint);
}

// Reads and writes nothing, so a document without its own Serialize saves no file.
void CDocument::Serialize(CArchive& /*ar*/) {}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
  CFile file;
  CFileException error;
  // On failure the text combines the path with the cause's message.
  if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &error)) {
    CString text;
    text.Format(kCannotOpenDocument, CString(lpszPathName).GetString(), error.GetErrorMessage().GetString());
    AfxMessageBox(text, MB_OK);
    return FALSE;
  }
  // Contents are cleared only once the file is open, so a file that cannot be opened leaves the
  // document as it was.
  DeleteContents();
  CArchive ar(&file, CArchive::load);
  Serialize(ar);
  ar.Close();
  file.Close();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName) {
  // Serializing into memory first means nothing is created when Serialize stores no bytes.
  CMemFile stored;
  CArchive ar(&stored, CArchive::store);
  Serialize(ar);
  ar.Close();
  // Nothing stored: no file is written, yet the document counts as saved.
  if (!stored.Data().empty()) {
    CFile file;
    // modeCreate adds O_EXCL in CFile::Open, so an existing file makes the save fail.
    if (!file.Open(lpszPathName, CFile::modeCreate | CFile::modeNoReplace | CFile::modeWrite)) {
      CString text;
      text.Format(L"The document was not saved: %ls already exists or cannot be created, and an existing file is never "
                  L"replaced.",
                  CString(lpszPathName).GetString());
      AfxMessageBox(text, MB_OK);
      return FALSE;
    }
    // CFile::Write throws on failure instead of returning.
    file.Write(stored.Data().data(), static_cast<UINT>(stored.Data().size()));
    file.Close();
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  BOOL autoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;  // the views' destruction must not delete the document early
  // A copy, because destroying a frame removes its view from m_viewList during the loop.
  std::vector<CView*> views = m_viewList;
  for (CView* view : views) {
    if (CFrameWnd* frame = view->GetParentFrame()) frame->DestroyWindow();
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  // Deletes the document when it auto-deletes, so the caller must not use it afterwards.
  if (m_bAutoDelete) delete this;
}

BOOL CDocument::SaveModified() {
  // TRUE means the caller may go on and discard the contents.
  if (!IsModified()) return TRUE;
  CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
  CString prompt;
  prompt.Format(L"Save changes to %ls?", name.GetString());
  switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      // The result of the save decides; a cancelled save dialog stops the caller.
      return DoFileSave();
    default:
      // "No" goes on without saving.
      return TRUE;
  }
}

BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
  CString newName = lpszPathName ? CString(lpszPathName) : CString();
  // No name means the save dialog, starting from the path or else the title; cancelling returns
  // FALSE.
  if (newName.IsEmpty()) {
    CString initial = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CFileDialog dialog(FALSE, nullptr, initial, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"All Files (*.*)|*.*||",
                       nullptr);
    if (dialog.DoModal() != IDOK) return FALSE;
    newName = dialog.GetPathName();
  }
  if (!OnSaveDocument(newName)) return FALSE;
  // With bReplace the new name becomes the document's path and title.
  if (bReplace) SetPathName(newName);
  return TRUE;
}

// A document that never had a path gets the save dialog.
BOOL CDocument::DoFileSave() { return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString()); }

void CDocument::OnFileSave() { DoFileSave(); }

// Always asks for a name, even when the document has a path.
void CDocument::OnFileSaveAs() { DoSave(nullptr); }
