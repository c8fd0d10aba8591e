#pragma once
// The recent-file list: kept in the application's profile, shown in place
// of the File menu's placeholder. Plain C++ (the profile itself is read and
// written by CWinApp).

#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/types.h"

class CCmdUI;

// How long a write of the profile waits for another viewer's lock on it
// (Tessival.conf.lock beside it), in milliseconds. Writes run on the UI
// thread: when the lock stays taken longer, the change is kept and written
// at the next chance (see CWinApp::WritePendingProfile).
inline constexpr int kProfileLockWaitMs = 200;

// One write of CWinApp::WriteProfileString or WriteProfileInt, kept while
// another viewer holds the profile's lock.
struct ProfileEntryWrite {
  enum class Kind { Text, Number, RemoveEntry, RemoveSection };
  Kind kind = Kind::Text;
  CString section;
  CString entry;
  CString text;
  int number = 0;
};

// A path shortened for display to at most nMaxLength characters. The file
// name always stays whole; what goes is the middle of the folder part,
// replaced by "...": the first folder stays, then as many of the last
// folders as fit.
//   "/home/ann/music/2024/live/track01.wav", 30 -> "/home/.../live/track01.wav"
// When even "/first/.../name" is too long the first folder goes too
// (".../name"), and when that is too long the name stands alone, however
// long it is. A path that fits is returned as it is.
CString AfxAbbreviatePath(const CString& path, int nMaxLength);

class CRecentFileList {
 public:
  // Ids nStart to nStart + nSize - 1 stand for the entries; the profile
  // keeps them in section lpszSection under lpszEntryFormat ("File%d",
  // numbered from 1); menu texts show at most nMaxDispLen characters of
  // the path.
  CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize, int nMaxDispLen = 30);
  virtual ~CRecentFileList() = default;

  // Capacity, and the entries in use (most recent first).
  int GetSize() const { return m_nSize; }
  int GetCount() const { return static_cast<int>(m_arrNames.size()); }
  const CString& operator[](int nIndex) const { return m_arrNames[static_cast<std::size_t>(nIndex)]; }

  // The path goes to the front; an equal entry already there moves rather
  // than repeats; the oldest falls off past the capacity.
  virtual void Add(LPCTSTR lpszPathName);
  virtual void Remove(int nIndex);
  // The entry's path shortened for display (without the "&n " prefix).
  virtual BOOL GetDisplayName(CString& strName, int nIndex) const;
  // Fills the menu of pCmdUI from its item (the placeholder or the first
  // entry) on: "&1 path", "&2 path", ..., every "&" of a path doubled; the
  // placeholder, greyed, while the list is empty. Without a menu it only
  // enables the element when the list has entries.
  virtual void UpdateMenu(CCmdUI* pCmdUI);
  // Reads entries 1 to capacity in order (empty ones skipped) through the
  // application's profile.
  virtual void ReadList();
  // Writes the list back, the section first emptied, in one write of the
  // profile: TRUE when the profile on disk now holds the list. When another
  // viewer holds the profile's lock past kProfileLockWaitMs nothing is
  // written (FALSE): the list stays pending, and a later WriteList writes
  // it with whatever the other viewer wrote meanwhile. Entries that
  // another viewer opened since the last read or write are taken in, after
  // this list's own new ones (at most the capacity, newest first); entries
  // either viewer dropped stay out. A write that
  // fails (a read-only folder, a full disk) leaves the earlier profile file
  // whole, byte for byte.
  virtual BOOL WriteList();
  // TRUE when the list holds changes that the last read or write did not
  // put on disk.
  BOOL IsWritePending() const { return m_bWritePending; }

 private:
  UINT m_nStart;
  CString m_strSectionName;
  CString m_strEntryFormat;
  int m_nSize;
  int m_nMaxDisplayLength;
  CString m_strOriginal;  // the placeholder's text, kept when the list replaces it
  std::vector<CString> m_arrNames;
  // The list as the profile held it when this list last read or wrote it:
  // what differs on disk now was written by another viewer since.
  std::vector<CString> m_arrSynced;
  BOOL m_bWritePending = FALSE;
};
