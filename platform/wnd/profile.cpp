// The profile (QSettings) and the recent-file list.

#include "platform/wnd/profile.h"

#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

#include "platform/wnd/menu.h"
#include "platform/wnd/msgmap.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/winapp.h"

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

void CRecentFileList::WriteList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  app->WriteProfileString(m_strSectionName, nullptr, nullptr);
  for (int i = 0; i < GetCount(); ++i) {
    if ((*this)[i].IsEmpty()) continue;
    CString entry;
    entry.Format(m_strEntryFormat.GetString(), i + 1);
    app->WriteProfileString(m_strSectionName, entry, (*this)[i]);
  }
}

// The application's profile

namespace {

std::unique_ptr<QSettings> openProfile(LPCTSTR registryKey, LPCTSTR profileName) {
  const QString name = AfxQString(CString(profileName));
  if (registryKey && *registryKey)
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, AfxQString(CString(registryKey)),
                                       name);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::make_unique<QSettings>(folder + QLatin1Char('/') + name + QStringLiteral(".ini"), QSettings::IniFormat);
}

QString key(LPCTSTR section, LPCTSTR entry) {
  return AfxQString(CString(section)) + QLatin1Char('/') + AfxQString(CString(entry));
}

}  // namespace

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  m_strRegistryKey = lpszRegistryKey;
  m_pszRegistryKey = m_strRegistryKey.GetString();
  m_strProfileName = m_pszAppName ? CString(m_pszAppName) : AfxGetAppTitle();
  m_pszProfileName = m_strProfileName.GetString();
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
  auto settings = openProfile(m_pszRegistryKey, m_pszProfileName ? m_pszProfileName : m_pszAppName);
  const QVariant v = settings->value(key(lpszSection, lpszEntry));
  if (!v.isValid()) return CString(lpszDefault);
  return AfxFromQString(v.toString());
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
  auto settings = openProfile(m_pszRegistryKey, m_pszProfileName ? m_pszProfileName : m_pszAppName);
  const QVariant v = settings->value(key(lpszSection, lpszEntry));
  bool ok = false;
  const int value = v.toInt(&ok);
  return static_cast<UINT>(ok ? value : nDefault);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
  auto settings = openProfile(m_pszRegistryKey, m_pszProfileName ? m_pszProfileName : m_pszAppName);
  if (!lpszEntry) settings->remove(AfxQString(CString(lpszSection)));
  else if (!lpszValue) settings->remove(key(lpszSection, lpszEntry));
  else settings->setValue(key(lpszSection, lpszEntry), AfxQString(CString(lpszValue)));
  settings->sync();
  return settings->status() == QSettings::NoError ? TRUE : FALSE;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
  auto settings = openProfile(m_pszRegistryKey, m_pszProfileName ? m_pszProfileName : m_pszAppName);
  settings->setValue(key(lpszSection, lpszEntry), nValue);
  settings->sync();
  return settings->status() == QSettings::NoError ? TRUE : FALSE;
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
