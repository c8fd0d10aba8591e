/*
 * Builds file dialog requests, hands them to the seam and finishes the chosen path. The
 * constructor parses the filter and starts in the folder remembered from the last file opened.
 * DoModal asks the seam, adds the default extension when it is needed and, for open dialogs,
 * remembers the new folder for the next dialog.
 */
#include "platform/core/filedialog.h"

#include <sys/stat.h>

namespace {
CString& rememberedFolder() {
  static CString folder;
  return folder;
}
}  // namespace

CString AfxGetFileDialogFolder() { return rememberedFolder(); }

// The folder is everything before the last '/': "/music/a.wav" gives "/music".
void AfxRememberFileFolder(const CString& path) {
  int slash = -1;
  for (int i = 0; i < path.GetLength(); ++i)
    if (path.GetAt(i) == L'/') slash = i;
  if (slash < 0) return;
  // "/song.wav" is in the root folder.
  rememberedFolder() = slash == 0 ? CString(L"/") : path.Left(slash);
}

std::vector<std::pair<CString, CString>> AfxParseFilter(LPCTSTR filter) {
  std::vector<std::pair<CString, CString>> out;
  if (!filter) return out;
  std::vector<std::wstring> parts;
  std::wstring cur;
  for (const wchar_t* p = filter; *p; ++p) {
    if (*p == L'|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  // Parts are paired two at a time. An odd part left at the end is dropped, and a pair with both
  // parts empty ends the list.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;
    out.emplace_back(CString(parts[i]), CString(parts[i + 1]));
  }
  return out;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* /*parent*/, DWORD /*size*/, BOOL /*vistaStyle*/) {
  m_request.openFileDialog = openFileDialog;
  m_request.defaultExt = CString(defaultExt);
  m_request.fileName = CString(fileName);
  m_request.flags = flags;
  m_request.filters = AfxParseFilter(filter);
  m_request.initialDir = AfxGetFileDialogFolder();
}

// The name after the last '/', or the whole path when it has none, since slash stays -1.
CString CFileDialog::GetFileName() const {
  int slash = -1;
  for (int i = 0; i < m_path.GetLength(); ++i)
    if (m_path.GetAt(i) == L'/') slash = i;
  return m_path.Mid(slash + 1);
}

INT_PTR CFileDialog::DoModal() {
  CString path;
  int result = AfxGetSeam().FileDialog(m_request, path);
  if (result != IDOK || path.IsEmpty()) return IDCANCEL;
  if (!m_request.defaultExt.IsEmpty()) {
    int slash = -1;
    for (int i = 0; i < path.GetLength(); ++i)
      if (path.GetAt(i) == L'/') slash = i;
    // An extension counts only when a '.' comes after the last '/' with at least one character
    // before it, so ".hidden" and "dir.d/name" have none.
    bool hasExtension = path.Find(L'.', slash + 1) > slash + 1;
    struct stat st {};
    // The extension is added only when the name as typed does not exist, so an existing file
    // without an extension is kept as chosen.
    if (!hasExtension && ::stat(path.ToUtf8().c_str(), &st) != 0) path += CString(L".") + m_request.defaultExt;
  }
  m_path = path;
  if (m_request.openFileDialog) AfxRememberFileFolder(m_path);
  return IDOK;
}
