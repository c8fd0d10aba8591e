// The profile (QSettings) and the recent-file list.

#include "platform/wnd/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "platform/core/app_title.h"
#include "platform/wnd/menu.h"
#include "platform/wnd/msgmap.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/winapp.h"

namespace {

// The application's profile as it is now: an INI file (on Windows the
// registry) that QSettings reads.
std::unique_ptr<QSettings> OpenProfile(LPCTSTR registryKey, LPCTSTR profileName) {
  const QString name = AfxQString(CString(profileName));
  if (registryKey && *registryKey)
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, AfxQString(CString(registryKey)),
                                       name);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::make_unique<QSettings>(folder + QLatin1Char('/') + name + QStringLiteral(".ini"), QSettings::IniFormat);
}

std::unique_ptr<QSettings> OpenAppProfile(const CWinApp& app) {
  return OpenProfile(app.m_pszRegistryKey, app.m_pszProfileName ? app.m_pszProfileName : app.m_pszAppName);
}

QString key(LPCTSTR section, LPCTSTR entry) {
  return AfxQString(CString(section)) + QLatin1Char('/') + AfxQString(CString(entry));
}

using ProfileChange = std::function<void(QSettings&)>;

bool WriteAll(QFileDevice& file, const QByteArray& bytes) {
  return file.write(bytes) == bytes.size() && file.flush();
}

// Every key of the settings with its value as text.
std::map<QString, QString> entriesOf(const QSettings& settings) {
  std::map<QString, QString> entries;
  for (const QString& k : settings.allKeys()) entries.emplace(k, settings.value(k).toString());
  return entries;
}

// Applies the change to the profile file in one piece: the file on disk
// afterwards holds either everything it held before or the whole change.
//
// QSettings' own sync is not enough for that: it renames its temporary
// file into place even when the last buffered write failed, so a disk that
// fills up leaves a truncated profile and reports no error. So the profile
// file is replaced only by a copy that was read back and found whole:
//  1. a scratch file beside the profile gets the profile's present bytes;
//  2. QSettings applies the change to the scratch file;
//  3. a second copy of the scratch file, under a name QSettings has never
//     read (it caches files by name), is read back and compared key by key
//     with what QSettings meant to write;
//  4. the scratch file is renamed over the profile.
// Any failure removes the scratch files and leaves the profile as it was.
bool WriteProfileFile(const QString& path, const ProfileChange& change) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) return false;
  QByteArray present;
  if (info.exists()) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    present = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
  }

  QTemporaryFile scratch(path + QStringLiteral(".XXXXXX"));
  if (!scratch.open() || !WriteAll(scratch, present)) return false;
  scratch.close();
  const QString scratchName = scratch.fileName();
  // The profile keeps its permissions; a new one gets the usual ones.
  QFile::setPermissions(scratchName, info.exists() ? QFile::permissions(path)
                                                   : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);

  std::map<QString, QString> intended;
  {
    QSettings settings(scratchName, QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    change(settings);
    settings.sync();
    if (settings.status() != QSettings::NoError) return false;
    intended = entriesOf(settings);
  }

  QByteArray written;
  {
    QFile file(scratchName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    written = file.readAll();
  }
  QTemporaryFile check(path + QStringLiteral(".XXXXXX"));
  if (!check.open() || !WriteAll(check, written)) return false;
  check.close();
  {
    const QSettings reread(check.fileName(), QSettings::IniFormat);
    if (reread.status() != QSettings::NoError || entriesOf(reread) != intended) return false;
  }

  if (::rename(QFile::encodeName(scratchName).constData(), QFile::encodeName(path).constData()) != 0) return false;
  return true;
}

bool WriteProfile(const CWinApp& app, const ProfileChange& change) {
  auto settings = OpenAppProfile(app);
#if defined(Q_OS_WIN)
  // The registry: each value is written on its own.
  change(*settings);
  settings->sync();
  return settings->status() == QSettings::NoError;
#else
  return WriteProfileFile(settings->fileName(), change);
#endif
}

}  // namespace

// Path shortening

CString AfxAbbreviatePath(const CString& path, int nMaxLength) {
  if (path.GetLength() <= nMaxLength) return path;
  const std::wstring& p = path.str();
  const std::size_t lastSlash = p.find_last_of(L'/');
  if (lastSlash == std::wstring::npos) return path;
  const std::wstring name = p.substr(lastSlash + 1);
  const std::wstring folder = p.substr(0, lastSlash);

  // The folder's components; an absolute path's first one keeps its "/".
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t slash = folder.find(L'/', start);
    if (slash == std::wstring::npos) slash = folder.size();
    if (slash > start) parts.push_back(folder.substr(start, slash - start));
    start = slash + 1;
  }
  const std::wstring root = !folder.empty() && folder[0] == L'/' ? L"/" : L"";
  const auto fits = [nMaxLength](const std::wstring& s) { return static_cast<int>(s.size()) <= nMaxLength; };

  if (!parts.empty()) {
    const std::wstring head = root + parts.front() + L"/...";
    std::wstring tail = L"/" + name;
    if (fits(head + tail)) {
      // As many of the last folders as fit, never the first one again.
      for (std::size_t i = parts.size() - 1; i >= 1; --i) {
        std::wstring longer = L"/" + parts[i] + tail;
        if (!fits(head + longer)) break;
        tail = std::move(longer);
      }
      return CString(head + tail);
    }
  }
  if (fits(L".../" + name)) return CString(L".../" + name);
  return CString(name);
}

// The list

CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize,
                                 int nMaxDispLen)
    : m_nStart(nStart),
      m_strSectionName(lpszSection),
      m_strEntryFormat(lpszEntryFormat),
      m_nSize(std::max(nSize, 0)),
      m_nMaxDisplayLength(nMaxDispLen) {}

void CRecentFileList::Add(LPCTSTR lpszPathName) {
  if (!lpszPathName || !*lpszPathName || m_nSize == 0) return;
  CString path(lpszPathName);
  std::erase(m_arrNames, path);
  m_arrNames.insert(m_arrNames.begin(), path);
  if (GetCount() > m_nSize) m_arrNames.resize(static_cast<std::size_t>(m_nSize));
}

void CRecentFileList::Remove(int nIndex) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  m_arrNames.erase(m_arrNames.begin() + nIndex);
}

BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
  strName = AfxAbbreviatePath((*this)[nIndex], m_nMaxDisplayLength);
  return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI) {
  CMenu* menu = pCmdUI->m_pMenu;
  if (!menu) {
    pCmdUI->Enable(GetCount() > 0);
    return;
  }
  if (m_strOriginal.IsEmpty()) menu->GetMenuString(pCmdUI->m_nIndex, m_strOriginal, MF_BYPOSITION);
  // Out with the items that stand for the list now (the placeholder has
  // the first id), in with the current entries at the same place.
  for (int i = 0; i < m_nSize; ++i) menu->DeleteMenu(m_nStart + static_cast<UINT>(i), MF_BYCOMMAND);
  if (GetCount() == 0) {
    menu->InsertMenu(pCmdUI->m_nIndex, MF_BYPOSITION | MF_STRING | MF_GRAYED, m_nStart, m_strOriginal);
  } else {
    for (int i = 0; i < GetCount(); ++i) {
      CString name;
      GetDisplayName(name, i);
      name.Replace(L"&", L"&&");
      CString text;
      text.Format(L"&%d %s", i + 1, name.GetString());
      menu->InsertMenu(pCmdUI->m_nIndex + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, m_nStart + static_cast<UINT>(i),
                       text);
    }
    // The caller's walk over the menu goes on after the last entry.
    pCmdUI->m_nIndex += static_cast<UINT>(GetCount() - 1);
  }
  pCmdUI->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
  // The items' states are set here, not by the routing.
  pCmdUI->m_bEnableChanged = TRUE;
}

void CRecentFileList::ReadList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  m_arrNames.clear();
  for (int i = 1; i <= m_nSize; ++i) {
    CString entry;
    entry.Format(m_strEntryFormat.GetString(), i);
    CString path = app->GetProfileString(m_strSectionName, entry);
    if (!path.IsEmpty()) m_arrNames.push_back(path);
  }
}

BOOL CRecentFileList::WriteList() {
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  // One rewrite of the section in one write of the profile: the file on
  // disk holds either the old list or the new one, never a mixture.
  return WriteProfile(*app, [this](QSettings& settings) {
           const QString section = AfxQString(m_strSectionName);
           settings.remove(section);
           for (int i = 0; i < GetCount(); ++i) {
             if ((*this)[i].IsEmpty()) continue;
             CString entry;
             entry.Format(m_strEntryFormat.GetString(), i + 1);
             settings.setValue(section + QLatin1Char('/') + AfxQString(entry), AfxQString((*this)[i]));
           }
         })
             ? TRUE
             : FALSE;
}

// The application's profile

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  m_strRegistryKey = lpszRegistryKey;
  m_pszRegistryKey = m_strRegistryKey.GetString();
  m_strProfileName = m_pszAppName ? CString(m_pszAppName) : AfxGetAppTitle();
  m_pszProfileName = m_strProfileName.GetString();
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
  auto settings = OpenAppProfile(*this);
  const QVariant v = settings->value(key(lpszSection, lpszEntry));
  if (!v.isValid()) return CString(lpszDefault);
  return AfxFromQString(v.toString());
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
  auto settings = OpenAppProfile(*this);
  const QVariant v = settings->value(key(lpszSection, lpszEntry));
  bool ok = false;
  const int value = v.toInt(&ok);
  return static_cast<UINT>(ok ? value : nDefault);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
  const CString section(lpszSection);
  const CString entry(lpszEntry);
  const CString value(lpszValue);
  const bool removeSection = !lpszEntry;
  const bool removeEntry = !lpszValue;
  return WriteProfile(*this, [&](QSettings& settings) {
           if (removeSection) settings.remove(AfxQString(section));
           else if (removeEntry) settings.remove(key(section, entry));
           else settings.setValue(key(section, entry), AfxQString(value));
         })
             ? TRUE
             : FALSE;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
  return WriteProfile(*this, [&](QSettings& settings) { settings.setValue(key(lpszSection, lpszEntry), nValue); })
             ? TRUE
             : FALSE;
}

namespace {
constexpr const wchar_t* kRecentFileSection = L"Recent File List";
constexpr const wchar_t* kRecentFileEntry = L"File%d";
constexpr const wchar_t* kSettingsSection = L"Settings";
constexpr const wchar_t* kPreviewPagesEntry = L"PreviewPages";
constexpr int kMaxDisplayLength = 30;
}  // namespace

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
  if (nMaxMRU > 0) {
    m_pRecentFileList = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, kRecentFileSection, kRecentFileEntry,
                                                          static_cast<int>(std::min<UINT>(nMaxMRU, 16)),
                                                          kMaxDisplayLength);
    m_pRecentFileList->ReadList();
  }
  m_nNumPreviewPages = static_cast<int>(GetProfileInt(kSettingsSection, kPreviewPagesEntry, 0));
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
  if (m_nNumPreviewPages != 0) WriteProfileInt(kSettingsSection, kPreviewPagesEntry, m_nNumPreviewPages);
}
