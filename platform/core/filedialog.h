#pragma once
// CFileDialog: the open and save dialogs, shown through the seam.

#include "platform/core/cstring.h"
#include "platform/core/seam.h"

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CWnd;

class CFileDialog {
 public:
  // filter: "Description|patterns|Description|patterns||".
  CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr, LPCTSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
              CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
  virtual ~CFileDialog() = default;

  // IDOK when a file was chosen, IDCANCEL otherwise. A chosen name without
  // an extension that does not exist as typed gets the default extension
  // (the Qt dialog appends it itself, to a typed name, before it checks
  // that the file exists). A file chosen in an open dialog is remembered:
  // the next dialog starts in its folder.
  virtual INT_PTR DoModal();
  CString GetPathName() const { return m_path; }
  CString GetFileName() const;
  const FileDialogRequest& Request() const { return m_request; }

 private:
  FileDialogRequest m_request;
  CString m_path;
};

// The folder the next file dialog starts in: that of the last file opened,
// by a dialog or as a document, for the life of the process. Empty before
// the first.
CString AfxGetFileDialogFolder();
// Remembers the folder of path (a file); a path without a folder changes
// nothing.
void AfxRememberFileFolder(const CString& path);

// Splits "A|a|B|b||" into pairs.
std::vector<std::pair<CString, CString>> AfxParseFilter(LPCTSTR filter);
