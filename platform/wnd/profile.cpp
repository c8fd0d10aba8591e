// The profile (an INI file that QSettings reads, or the registry) and the
// recent-file list.

#include "platform/wnd/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "platform/core/app_title.h"
#include "platform/wnd/menu.h"
#include "platform/wnd/msgmap.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/winapp.h"

namespace {

QString key(const CString& section, const CString& entry) {
  return AfxQString(section) + QLatin1Char('/') + AfxQString(entry);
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
// Keys of the profile ("Recent File List/File1") and their values.
using ProfileEntries = std::map<QString, QVariant>;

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

// ---------------------------------------------------------------------------
// The profile file, section by section.
//
// An INI file is a run of sections, each from its "[name]" line to the next
// one (the lines before the first belong to the root). The program reads
// and writes only its own groups ("Recent File List", "Settings"): their
// sections are cut out and handed to QSettings as a small file of their
// own; every other byte of the profile is copied as it is, never parsed. So
// a profile that other programs' keys make large costs one pass over its
// bytes, not a parse and a rewrite of each of its keys, and those keys keep
// their bytes, their comments and their order.

// The group that a "[name]" line opens, as QSettings names it: %XX is a
// byte, %UXXXX a UTF-16 unit, "\" stands for "/"; "[General]" is the root
// (the empty name) and "[%General]" a group called General. Not a section
// line: no value.
std::optional<QString> sectionGroup(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos || line[at] != '[') return std::nullopt;
  const std::size_t close = line.find(']', at);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view name = line.substr(at + 1, close - at - 1);
  const auto hex = [](std::string_view digits, int& value) {
    value = 0;
    for (const char c : digits) {
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) return false;
      value = value * 16 + d;
    }
    return true;
  };
  QString group;
  QByteArray bytes;  // a run of bytes, decoded as UTF-8 when a %U unit or the end follows
  const auto flush = [&] {
    group += QString::fromUtf8(bytes);
    bytes.clear();
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    int value = 0;
    if (name[i] == '%' && i + 5 < name.size() && name[i + 1] == 'U' && hex(name.substr(i + 2, 4), value)) {
      flush();
      group += QChar(static_cast<char16_t>(value));
      i += 5;
    } else if (name[i] == '%' && i + 2 < name.size() && hex(name.substr(i + 1, 2), value)) {
      bytes += static_cast<char>(value);
      i += 2;
    } else {
      bytes += name[i] == '\\' ? '/' : name[i];
    }
  }
  flush();
  if (group == QLatin1String("General")) return QString();
  if (group == QLatin1String("%General")) return QStringLiteral("General");
  return group;
}

bool ownedGroup(const QString& group, const QStringList& groups) {
  for (const QString& g : groups)
    if (!g.isEmpty() && (group == g || group.startsWith(g + QLatin1Char('/')))) return true;
  return false;
}

// A line that holds nothing QSettings keeps: blank, or a comment.
bool blankOrComment(std::string_view line) {
  const std::size_t at = line.find_first_not_of(" \t\r\n");
  return at == std::string_view::npos || line[at] == ';' || line[at] == '#';
}

// Calls onLine(offset, line) for each line of the file from its start, the
// line with its '\n' (the last one may lack it). False on a read error.
template <typename OnLine>
bool forEachLine(QFile& file, OnLine&& onLine) {
  std::vector<char> buffer(std::size_t{1} << 20);
  std::size_t held = 0;
  qint64 offset = 0;
  for (;;) {
    if (held == buffer.size()) buffer.resize(buffer.size() * 2);  // one line longer than the buffer
    const qint64 got = file.read(buffer.data() + held, static_cast<qint64>(buffer.size() - held));
    if (got < 0) return false;
    held += static_cast<std::size_t>(got);
    std::size_t start = 0;
    while (const void* newline = std::memchr(buffer.data() + start, '\n', held - start)) {
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(newline) - buffer.data()) + 1;
      onLine(offset, std::string_view(buffer.data() + start, end - start));
      offset += static_cast<qint64>(end - start);
      start = end;
    }
    if (got == 0) {
      if (start < held) onLine(offset, std::string_view(buffer.data() + start, held - start));
      return true;
    }
    std::memmove(buffer.data(), buffer.data() + start, held - start);
    held -= start;
  }
}

// The program's sections of a profile file and where they are.
struct ProfileScan {
  QByteArray owned;  // their lines, in the file's order
  // Their byte ranges, [begin, end): each from its "[name]" line to its
  // last key. Blank lines and comments after the last key stay outside
  // (they are as likely to be about the next section).
  std::vector<std::pair<qint64, qint64>> ranges;
  qint64 size = 0;
  bool endsWithNewline = true;  // or is empty
};

bool scanProfile(QFile& file, const QStringList& groups, ProfileScan& scan) {
  bool inOwned = false;
  qint64 begin = 0;
  qint64 contentEnd = 0;
  QByteArray tail;  // blank and comment lines since the section's last key
  const auto close = [&] {
    if (inOwned) scan.ranges.emplace_back(begin, contentEnd);
    inOwned = false;
    tail.clear();
  };
  const bool read = forEachLine(file, [&](qint64 offset, std::string_view line) {
    std::string_view text = line;
    if (offset == 0 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
    if (const std::optional<QString> group = sectionGroup(text)) {
      const bool owned = ownedGroup(*group, groups);
      if (!owned || !inOwned) {
        close();
        if (owned) {
          inOwned = true;
          begin = offset;
        }
      }
    }
    if (inOwned) {
      if (blankOrComment(text)) {
        tail.append(line.data(), static_cast<qsizetype>(line.size()));
      } else {
        scan.owned += tail;
        tail.clear();
        scan.owned.append(line.data(), static_cast<qsizetype>(line.size()));
        contentEnd = offset + static_cast<qint64>(line.size());
      }
    }
    scan.size = offset + static_cast<qint64>(line.size());
    scan.endsWithNewline = line.ends_with('\n');
  });
  close();
  if (!scan.owned.isEmpty() && !scan.owned.endsWith('\n')) scan.owned += '\n';
  return read;
}

// Copies bytes [begin, end) of from to the end of to.
bool copyBytes(QFile& from, qint64 begin, qint64 end, QFileDevice& to) {
  if (begin >= end) return true;
  if (!from.seek(begin)) return false;
  std::vector<char> buffer(static_cast<std::size_t>(std::min<qint64>(end - begin, qint64{1} << 20)));
  while (begin < end) {
    const qint64 got = from.read(buffer.data(), std::min<qint64>(end - begin, static_cast<qint64>(buffer.size())));
    if (got <= 0 || to.write(buffer.data(), got) != got) return false;
    begin += got;
  }
  return true;
}

// The keys of INI text, read by QSettings from a file of their own in the
// temporary folder. Without a temporary file the profile itself is read
// (all of it).
ProfileEntries parseIni(const QByteArray& text, const QString& profilePath) {
  ProfileEntries entries;
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tessival-profile-XXXXXX"));
  const bool copied = file.open() && WriteAll(file, text);
  if (copied) file.close();
  const QSettings settings(copied ? file.fileName() : profilePath, QSettings::IniFormat);
  for (const QString& k : settings.allKeys()) entries.emplace(k, settings.value(k));
  return entries;
}

// ---------------------------------------------------------------------------
// Writing.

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

std::unique_ptr<QTemporaryFile> scratchFile(const QFileInfo& target) {
  auto scratch = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/') + scratchPrefix(target) +
                                                  QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
  if (!scratch->open()) return nullptr;
  return scratch;
}

std::unique_ptr<QTemporaryFile> scratchFile(const QFileInfo& target, const QByteArray& bytes) {
  auto scratch = scratchFile(target);
  if (!scratch || !WriteAll(*scratch, bytes)) return nullptr;
  scratch->close();
  return scratch;
}

bool setPermissions(const QString& file, std::filesystem::perms permissions) {
  std::error_code error;
  std::filesystem::permissions(QFile::encodeName(file).toStdString(), permissions, error);
  return !error;
}

bool renameFile(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

enum class WriteOutcome {
  Written,
  Busy,  // another program holds the profile's lock: nothing was written
  Failed,
};

// How a write treats another program's lock on the profile.
struct LockPolicy {
  int waitMs;
  bool writeWithoutLock;  // when the wait is over: write all the same
};
// A change made on the UI thread waits at most kProfileLockWaitMs and is
// kept for later when the lock stays taken.
constexpr LockPolicy kChangePolicy{kProfileLockWaitMs, false};
// A later try of what was kept does not wait at all.
constexpr LockPolicy kRetryPolicy{0, false};
// At exit, the last chance: after the same wait the profile is written
// without the lock. The write still starts from the profile as it is on
// disk then and replaces it whole, so only a write that the holder makes
// at that very moment can overtake it.
constexpr LockPolicy kExitPolicy{kProfileLockWaitMs, true};
LockPolicy g_lockPolicy = kChangePolicy;

// The policy for the writes made while it lives (the UI thread only).
class LockPolicyScope {
 public:
  explicit LockPolicyScope(LockPolicy policy) : m_saved(g_lockPolicy) { g_lockPolicy = policy; }
  ~LockPolicyScope() { g_lockPolicy = m_saved; }
  LockPolicyScope(const LockPolicyScope&) = delete;
  LockPolicyScope& operator=(const LockPolicyScope&) = delete;

 private:
  LockPolicy m_saved;
};

// Applies the change to the profile's sections of the groups, in one piece:
// the file on disk afterwards holds either everything it held before or
// the whole change.
//
// QSettings' own sync is not enough for that: it renames its temporary
// file into place even when the last buffered write failed, so a disk that
// fills up leaves a truncated profile and reports no error. So the profile
// file is replaced only by a copy that was written whole:
//  1. the groups' sections are cut out of the profile into a scratch file;
//  2. QSettings applies the change to the scratch file;
//  3. a second copy of it, under a name QSettings has never read (it caches
//     files by name), is read back and compared key by key with what
//     QSettings meant to write;
//  4. a scratch file beside the profile gets the profile's bytes with the
//     new sections in place of the old ones, every write checked, and is
//     renamed over the profile.
// Any failure removes the scratch files and leaves the profile as it was.
//
// Sections of the groups with a line QSettings cannot read (a merge-
// conflict marker, stray bytes) would fail every write after them. The
// profile's bytes are kept once as "<profile>.bad" and the sections are
// written afresh: the entries that could be read of them, and the change.
//
// Another viewer may write the same profile at the same time: the lock file
// beside it lets one read-change-write happen at a time, so each change
// starts from the other's last one. How long a write waits for it, and
// what it does when the lock stays taken, is the policy's.
WriteOutcome WriteProfileFile(const QString& path, const QStringList& groups, const ProfileChange& change,
                              LockPolicy policy) {
  const QFileInfo info(followLinks(path));
  const QString target = info.absoluteFilePath();
  if (!QDir().mkpath(info.absolutePath())) return WriteOutcome::Failed;
  QLockFile lock(target + QStringLiteral(".lock"));
  // A lock that cannot even be made (a read-only folder) does not stop the
  // write: it cannot leave less than one whole profile.
  if (!lock.tryLock(policy.waitMs) && lock.error() == QLockFile::LockFailedError && !policy.writeWithoutLock)
    return WriteOutcome::Busy;
  removeStaleScratchFiles(info);

  QFile source(target);
  ProfileScan scan;
  if (info.exists()) {
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return WriteOutcome::Failed;
    if (!scanProfile(source, groups, scan)) return WriteOutcome::Failed;
  }
  // The profile keeps its permissions; a new one gets the usual ones.
  std::error_code statError;
  const std::filesystem::perms permissions =
      info.exists() ? std::filesystem::status(QFile::encodeName(target).toStdString(), statError).permissions()
                    : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                          std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  if (statError) return WriteOutcome::Failed;

  std::unique_ptr<QTemporaryFile> sections = scratchFile(info, scan.owned);
  if (!sections) return WriteOutcome::Failed;
  ProfileEntries readable;
  bool unreadable = false;
  {
    const QSettings probe(sections->fileName(), QSettings::IniFormat);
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
    const std::unique_ptr<QTemporaryFile> bad = scratchFile(info);
    if (!bad || !copyBytes(source, 0, scan.size, *bad) || !bad->flush()) return WriteOutcome::Failed;
    bad->close();
    if (!setPermissions(bad->fileName(), permissions) ||
        !renameFile(bad->fileName(), target + QStringLiteral(".bad")))
      return WriteOutcome::Failed;
    sections = scratchFile(info, QByteArray());
    if (!sections) return WriteOutcome::Failed;
  }

  std::map<QString, QString> intended;
  {
    QSettings settings(sections->fileName(), QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    for (const auto& [k, value] : readable) settings.setValue(k, value);
    change(settings);
    settings.sync();
    if (settings.status() != QSettings::NoError) return WriteOutcome::Failed;
    intended = entriesOf(settings);
  }
  QByteArray written;
  {
    QFile file(sections->fileName());
    if (!file.open(QIODevice::ReadOnly)) return WriteOutcome::Failed;
    written = file.readAll();
  }
  {
    const std::unique_ptr<QTemporaryFile> check = scratchFile(info, written);
    if (!check) return WriteOutcome::Failed;
    const QSettings reread(check->fileName(), QSettings::IniFormat);
    if (reread.status() != QSettings::NoError || entriesOf(reread) != intended) return WriteOutcome::Failed;
  }

  // The new sections take the place of the first old one (the others go);
  // a profile without them gets them at its end, after a blank line.
  const std::unique_ptr<QTemporaryFile> whole = scratchFile(info);
  if (!whole) return WriteOutcome::Failed;
  qint64 from = 0;
  bool placed = false;
  for (const auto& [begin, end] : scan.ranges) {
    if (!copyBytes(source, from, begin, *whole)) return WriteOutcome::Failed;
    if (!placed && whole->write(written) != written.size()) return WriteOutcome::Failed;
    placed = true;
    from = end;
  }
  if (!copyBytes(source, from, scan.size, *whole)) return WriteOutcome::Failed;
  if (!placed && !written.isEmpty()) {
    const QByteArray gap = scan.size == 0 ? QByteArray() : scan.endsWithNewline ? QByteArray("\n") : QByteArray("\n\n");
    if (whole->write(gap + written) != gap.size() + written.size()) return WriteOutcome::Failed;
  }
  if (!whole->flush()) return WriteOutcome::Failed;
  whole->close();
  if (!setPermissions(whole->fileName(), permissions)) return WriteOutcome::Failed;
  if (!renameFile(whole->fileName(), target)) return WriteOutcome::Failed;
  return WriteOutcome::Written;
}

// The file of the application's profile (Windows: none, the registry).
QString ProfilePath(const CWinApp& app) {
  const QString name = AfxQString(CString(app.m_pszProfileName ? app.m_pszProfileName : app.m_pszAppName));
  if (app.m_pszRegistryKey && *app.m_pszRegistryKey) {
    // The organisation-wide file's name gives the folder. QSettings made for
    // the application's own file would read all of it as it is made.
    const QSettings organisation(QSettings::NativeFormat, QSettings::UserScope,
                                 AfxQString(CString(app.m_pszRegistryKey)));
    const QFileInfo file(organisation.fileName());
    return file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QLatin1Char('/') + name +
           QLatin1Char('.') + file.suffix();
  }
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return folder + QLatin1Char('/') + name + QStringLiteral(".ini");
}

#if defined(Q_OS_WIN)
std::unique_ptr<QSettings> OpenRegistry(const CWinApp& app) {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     AfxQString(CString(app.m_pszRegistryKey)),
                                     AfxQString(CString(app.m_pszProfileName)));
}
#endif

// The entries of the profile's group (its keys "group/...").
ProfileEntries ReadProfileGroup(const CWinApp& app, const CString& group) {
#if defined(Q_OS_WIN)
  if (app.m_pszRegistryKey && *app.m_pszRegistryKey) {
    ProfileEntries entries;
    auto registry = OpenRegistry(app);
    registry->beginGroup(AfxQString(group));
    for (const QString& k : registry->allKeys())
      entries.emplace(AfxQString(group) + QLatin1Char('/') + k, registry->value(k));
    return entries;
  }
#endif
  const QString path = ProfilePath(app);
  QFile file(path);
  ProfileScan scan;
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !scanProfile(file, {AfxQString(group)}, scan) ||
      scan.owned.isEmpty())
    return {};
  return parseIni(scan.owned, path);
}

// Tries the application's kept profile writes again a little later, on the
// UI thread's loop, while something waits for the lock.
constexpr int kProfileRetryMs = 1000;

void ScheduleProfileRetry() {
  static bool scheduled = false;
  QCoreApplication* loop = QCoreApplication::instance();
  if (scheduled || !loop) return;
  scheduled = true;
  QTimer::singleShot(kProfileRetryMs, loop, [] {
    scheduled = false;
    if (CWinApp* app = AfxGetApp()) app->WritePendingProfile();
  });
}

WriteOutcome WriteProfile(const CWinApp& app, const QStringList& groups, const ProfileChange& change) {
#if defined(Q_OS_WIN)
  if (app.m_pszRegistryKey && *app.m_pszRegistryKey) {
    // The registry: each value is written on its own.
    auto registry = OpenRegistry(app);
    change(*registry);
    registry->sync();
    return registry->status() == QSettings::NoError ? WriteOutcome::Written : WriteOutcome::Failed;
  }
#endif
  const WriteOutcome outcome = WriteProfileFile(ProfilePath(app), groups, change, g_lockPolicy);
  if (outcome == WriteOutcome::Busy) ScheduleProfileRetry();
  return outcome;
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
  const ProfileEntries entries = ReadProfileGroup(*app, m_strSectionName);
  for (int i = 1; i <= m_nSize; ++i) {
    CString entry;
    entry.Format(m_strEntryFormat.GetString(), i);
    const auto found = entries.find(key(m_strSectionName, entry));
    if (found == entries.end()) continue;
    CString path = profileText(found->second);
    if (!path.IsEmpty()) m_arrNames.push_back(path);
  }
  m_arrSynced = m_arrNames;
  m_bWritePending = FALSE;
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
    return key(m_strSectionName, entry);
  };
  const WriteOutcome outcome = WriteProfile(*app, {section}, [&](QSettings& settings) {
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
  // The list as it is stays this viewer's until a write takes it in.
  m_bWritePending = outcome == WriteOutcome::Written ? FALSE : TRUE;
  if (outcome != WriteOutcome::Written) return FALSE;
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
  const CString section(lpszSection);
  const ProfileEntries entries = ReadProfileGroup(*this, section);
  const auto found = entries.find(key(section, CString(lpszEntry)));
  if (found == entries.end()) return CString(lpszDefault);
  return profileText(found->second);
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
  const CString section(lpszSection);
  const ProfileEntries entries = ReadProfileGroup(*this, section);
  const auto found = entries.find(key(section, CString(lpszEntry)));
  bool ok = false;
  const int value = found == entries.end() ? 0 : found->second.toInt(&ok);
  return static_cast<UINT>(ok ? value : nDefault);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
  ProfileEntryWrite write;
  write.section = lpszSection;
  if (!lpszEntry) {
    write.kind = ProfileEntryWrite::Kind::RemoveSection;
  } else {
    write.entry = lpszEntry;
    write.kind = lpszValue ? ProfileEntryWrite::Kind::Text : ProfileEntryWrite::Kind::RemoveEntry;
    if (lpszValue) write.text = lpszValue;
  }
  m_waitingProfileWrites.push_back(std::move(write));
  return WriteWaitingProfileEntries();
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
  ProfileEntryWrite write;
  write.kind = ProfileEntryWrite::Kind::Number;
  write.section = lpszSection;
  write.entry = lpszEntry;
  write.number = nValue;
  m_waitingProfileWrites.push_back(std::move(write));
  return WriteWaitingProfileEntries();
}

BOOL CWinApp::WriteWaitingProfileEntries() {
  if (m_waitingProfileWrites.empty()) return TRUE;
  QStringList groups;
  for (const ProfileEntryWrite& w : m_waitingProfileWrites)
    if (!groups.contains(AfxQString(w.section))) groups.push_back(AfxQString(w.section));
  const WriteOutcome outcome = WriteProfile(*this, groups, [this](QSettings& settings) {
    for (const ProfileEntryWrite& w : m_waitingProfileWrites) {
      switch (w.kind) {
        case ProfileEntryWrite::Kind::Text: settings.setValue(key(w.section, w.entry), profileValue(w.text)); break;
        case ProfileEntryWrite::Kind::Number: settings.setValue(key(w.section, w.entry), w.number); break;
        case ProfileEntryWrite::Kind::RemoveEntry: settings.remove(key(w.section, w.entry)); break;
        case ProfileEntryWrite::Kind::RemoveSection: settings.remove(AfxQString(w.section)); break;
      }
    }
  });
  // A write that failed is reported to its caller and not tried again;
  // one that found the profile locked waits for the next chance.
  if (outcome != WriteOutcome::Busy) m_waitingProfileWrites.clear();
  return outcome == WriteOutcome::Written ? TRUE : FALSE;
}

BOOL CWinApp::WritePendingProfile() {
  // A retry does not wait for the lock (unless it is the exit's).
  const LockPolicyScope policy(g_lockPolicy.writeWithoutLock ? g_lockPolicy : kRetryPolicy);
  BOOL done = WriteWaitingProfileEntries();
  if (m_pRecentFileList && m_pRecentFileList->IsWritePending() && !m_pRecentFileList->WriteList()) done = FALSE;
  return done;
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
  // The last chance: what another program's lock kept back is written now.
  const LockPolicyScope policy(kExitPolicy);
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
  if (m_nNumPreviewPages != 0) WriteProfileInt(kSettingsSection, kPreviewPagesEntry, m_nNumPreviewPages);
  else WriteWaitingProfileEntries();
}
