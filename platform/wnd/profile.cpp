// The profile (QSettings) and the recent-file list.

#include "platform/wnd/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QLockFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>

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

// A text as the profile keeps it. A name with bytes that are not UTF-8 is
// kept as a byte array: QSettings writes its bytes escaped and reads the
// same bytes back, where text would lose them.
QVariant profileValue(const CString& text) {
  for (wchar_t c : text.str())
    if (c >= 0xDC80 && c <= 0xDCFF) return QByteArray::fromStdString(text.ToUtf8());
  return AfxQString(text);
}

CString profileText(const QVariant& value) {
  if (value.typeId() == QMetaType::QByteArray) {
    const QByteArray bytes = value.toByteArray();
    return CString::FromUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
  return AfxFromQString(value.toString());
}

using ProfileChange = std::function<void(QSettings&)>;

bool WriteAll(QFileDevice& file, const QByteArray& bytes) {
  return file.write(bytes) == bytes.size() && file.flush();
}

// A value of the profile as text for comparison: byte arrays by their bytes.
QString comparable(const QVariant& value) {
  if (value.typeId() == QMetaType::QByteArray) return QStringLiteral("@") + QString::fromLatin1(value.toByteArray().toHex());
  return value.toString();
}

// Every key of the settings with its value as text.
std::map<QString, QString> entriesOf(const QSettings& settings) {
  std::map<QString, QString> entries;
  for (const QString& k : settings.allKeys()) entries.emplace(k, comparable(settings.value(k)));
  return entries;
}

// The file that the profile's path stands for: a symbolic link (a profile
// kept with the user's other dotfiles) is followed to its target, so that
// the target is what gets rewritten and the link stays a link.
QString followLinks(const QString& path) {
  std::filesystem::path p(QFile::encodeName(path).toStdString());
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!std::filesystem::is_symlink(p, error)) break;
    const std::filesystem::path next = std::filesystem::read_symlink(p, error);
    if (error) break;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return QFile::decodeName(QByteArray::fromStdString(p.lexically_normal().string()));
}

// Scratch files are named after the profile and the process that writes
// them: "Tessival.conf.scratch-<pid>-XXXXXX". One left by a writer that was
// killed half way is removed by the next write, once its process is gone.
QString scratchPrefix(const QFileInfo& target) { return target.fileName() + QStringLiteral(".scratch-"); }

void removeStaleScratchFiles(const QFileInfo& target) {
  const QString prefix = scratchPrefix(target);
  QDir folder(target.absolutePath());
  const QStringList names = folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    bool ok = false;
    const long long pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    if (!ok || pid <= 0 || pid == static_cast<long long>(::getpid())) continue;
    // A writer still running may be using its file.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    folder.remove(name);
  }
}

// A key as this program writes them: named groups and entries of printable
// characters. What a stray line made of the rest is not carried over.
bool plainKey(const QString& key) {
  for (const QString& part : key.split(QLatin1Char('/'))) {
    if (part.isEmpty()) return false;
    for (const QChar c : part)
      if (!c.isPrint() || c == QChar::ReplacementCharacter) return false;
  }
  return true;
}

std::unique_ptr<QTemporaryFile> scratchFile(const QFileInfo& target, const QByteArray& bytes) {
  auto scratch = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/') + scratchPrefix(target) +
                                                  QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
  if (!scratch->open() || !WriteAll(*scratch, bytes)) return nullptr;
  scratch->close();
  return scratch;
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
//
// A profile with a line QSettings cannot read (a merge-conflict marker,
// stray bytes) would fail every write after it. Its bytes are kept once as
// "<profile>.bad" and a fresh profile is written: the entries that could be
// read of the old one, and the change.
//
// Another viewer may write the same profile at the same time: the lock file
// beside it lets one read-change-write happen at a time, so each change
// starts from the other's last one.
bool WriteProfileFile(const QString& path, const ProfileChange& change) {
  const QFileInfo info(followLinks(path));
  const QString target = info.absoluteFilePath();
  if (!QDir().mkpath(info.absolutePath())) return false;
  QLockFile lock(target + QStringLiteral(".lock"));
  // Without the lock (a read-only folder, a writer that hangs) the write is
  // still tried: it cannot leave less than one whole profile.
  lock.tryLock(5000);
  removeStaleScratchFiles(info);

  QByteArray present;
  if (info.exists()) {
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) return false;
    present = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
  }
  // The profile keeps its permissions; a new one gets the usual ones.
  std::error_code statError;
  const std::filesystem::perms permissions =
      info.exists() ? std::filesystem::status(QFile::encodeName(target).toStdString(), statError).permissions()
                    : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                          std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  if (statError) return false;

  std::unique_ptr<QTemporaryFile> scratch = scratchFile(info, present);
  if (!scratch) return false;
  std::map<QString, QVariant> readable;
  bool unreadable = false;
  {
    const QSettings probe(scratch->fileName(), QSettings::IniFormat);
    const QStringList keys = probe.allKeys();  // the file is parsed here, its status set
    unreadable = probe.status() == QSettings::FormatError;
    if (unreadable)
      for (const QString& k : keys) {
        const QVariant value = probe.value(k);
        if (plainKey(k) && value.isValid()) readable.emplace(k, value);
      }
  }
  if (unreadable) {
    // The copy is as private as the profile was.
    const std::unique_ptr<QTemporaryFile> bad = scratchFile(info, present);
    if (!bad) return false;
    const std::string badBytes = QFile::encodeName(bad->fileName()).toStdString();
    std::error_code badError;
    std::filesystem::permissions(badBytes, permissions, badError);
    if (badError || ::rename(badBytes.c_str(), QFile::encodeName(target + QStringLiteral(".bad")).constData()) != 0)
      return false;
    scratch = scratchFile(info, QByteArray());
    if (!scratch) return false;
  }
  const QString scratchName = scratch->fileName();

  std::map<QString, QString> intended;
  {
    QSettings settings(scratchName, QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    for (const auto& [k, value] : readable) settings.setValue(k, value);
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
  const std::unique_ptr<QTemporaryFile> check = scratchFile(info, written);
  if (!check) return false;
  {
    const QSettings reread(check->fileName(), QSettings::IniFormat);
    if (reread.status() != QSettings::NoError || entriesOf(reread) != intended) return false;
  }

  const std::string scratchBytes = QFile::encodeName(scratchName).toStdString();
  std::error_code chmodError;
  std::filesystem::permissions(scratchBytes, permissions, chmodError);
  if (chmodError) return false;
  if (::rename(scratchBytes.c_str(), QFile::encodeName(target).constData()) != 0) return false;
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

// How many entries at the front of list were opened after synced was read:
// those before the longest tail of list that keeps synced's order. (An
// open moves its entry to the front; the others keep their order.)
std::size_t openedSince(const std::vector<CString>& list, const std::vector<CString>& synced) {
  std::size_t count = list.size();
  auto end = synced.rend();
  auto from = synced.rbegin();
  while (count > 0) {
    const auto found = std::find(from, end, list[count - 1]);
    if (found == end) break;
    from = found + 1;
    --count;
  }
  return count;
}

// The list to write when this viewer holds mine and the profile now holds
// onDisk, both grown from synced. Newest first: this viewer's opens since
// (it writes on every change, so they are the latest), then the other
// viewer's, then the older entries that neither dropped.
std::vector<CString> mergedList(const std::vector<CString>& mine, const std::vector<CString>& synced,
                                const std::vector<CString>& onDisk, std::size_t size) {
  std::vector<CString> merged;
  const auto add = [&merged](const CString& path) {
    if (std::find(merged.begin(), merged.end(), path) == merged.end()) merged.push_back(path);
  };
  const auto holds = [](const std::vector<CString>& list, const CString& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
  };
  const std::size_t mineOpened = openedSince(mine, synced);
  const std::size_t theirsOpened = openedSince(onDisk, synced);
  for (std::size_t i = 0; i < mineOpened; ++i) add(mine[i]);
  for (std::size_t i = 0; i < theirsOpened; ++i) add(onDisk[i]);
  for (const CString& path : synced)
    if (holds(mine, path) && holds(onDisk, path)) add(path);
  if (merged.size() > size) merged.resize(size);
  return merged;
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
  m_arrSynced = m_arrNames;
}

BOOL CRecentFileList::WriteList() {
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  // One rewrite of the section in one write of the profile: the file on
  // disk holds either the old list or the new one, never a mixture. What
  // another viewer wrote since this one last read or wrote the list is
  // taken in first.
  std::vector<CString> merged;
  const QString section = AfxQString(m_strSectionName);
  const auto entryKey = [&](int number) {
    CString entry;
    entry.Format(m_strEntryFormat.GetString(), number);
    return section + QLatin1Char('/') + AfxQString(entry);
  };
  const bool written = WriteProfile(*app, [&](QSettings& settings) {
    std::vector<CString> onDisk;
    for (int i = 1; i <= m_nSize; ++i) {
      const CString path = profileText(settings.value(entryKey(i)));
      if (!path.IsEmpty()) onDisk.push_back(path);
    }
    std::vector<CString> mine;
    for (const CString& path : m_arrNames)
      if (!path.IsEmpty()) mine.push_back(path);
    merged = mergedList(mine, m_arrSynced, onDisk, static_cast<std::size_t>(m_nSize));
    settings.remove(section);
    for (std::size_t i = 0; i < merged.size(); ++i)
      settings.setValue(entryKey(static_cast<int>(i) + 1), profileValue(merged[i]));
  });
  if (!written) return FALSE;
  m_arrNames = merged;
  m_arrSynced = std::move(merged);
  return TRUE;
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
  return profileText(v);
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
           else settings.setValue(key(section, entry), profileValue(value));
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
