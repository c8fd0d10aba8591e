// The profile on disk: the recent-file list is written in one piece, and a
// write that fails leaves the earlier file exactly as it was.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLockFile>
#include <QSettings>
#include <QSysInfo>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/ids.h"
#include "platform/wnd/winapp.h"
#include "tests/support/unprivileged.h"
#include "tests/support/wav_fixture.h"

using fixture::TempDir;
using fixture::Wide;

namespace {

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

enum class Fault { None, FileSizeLimit, ReadOnlyFolder };

// In a child process: the application reads the earlier list, takes a new
// file and writes the list, with the fault in place, then exits as after
// its loop. Exit status 0 when the list was read whole and WriteList
// reported what happened on disk.
[[noreturn]] void RunChild(Fault fault, const std::filesystem::path& newFile, off_t sizeLimit) {
  ::alarm(20);
  if (fault == Fault::FileSizeLimit) {
    // A disk that fills up part way: writes past the limit fail (EFBIG).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(sizeLimit);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
  }
  if (fault == Fault::ReadOnlyFolder && ::geteuid() == 0) {
    // The superuser writes anywhere: become an ordinary user first.
    if (!fixture::BecomeNobody()) ::_exit(11);
  }
  CWinApp app(L"Tessival");
  app.SetRegistryKey(L"Local AppWizard-Generated Applications");
  app.LoadStdProfileSettings(4);
  if (app.m_pRecentFileList->GetCount() != 4) ::_exit(12);
  app.m_pRecentFileList->Add(Wide(newFile));
  const BOOL written = app.m_pRecentFileList->WriteList();
  if (written != (fault == Fault::None ? TRUE : FALSE)) ::_exit(13);
  app.ExitInstance();
  ::_exit(0);
}

TEST(Profile, AFailedWriteLeavesTheEarlierProfileByteForByte) {
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case cases[] = {
      {"no fault", Fault::None},
      {"disk full part way", Fault::FileSizeLimit},
      {"read-only folder", Fault::ReadOnlyFolder},
  };
  for (const Case& c : cases) {
    fixture::SharedTempDir dir;  // one case writes as nobody
    const std::filesystem::path config = dir.path() / "config";
    const std::filesystem::path folder = config / "Local AppWizard-Generated Applications";
    const std::filesystem::path ini = folder / "Tessival.conf";
    std::filesystem::create_directories(folder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config.string()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(config.string()));
    // The earlier profile, as an earlier run left it: four entries.
    std::string earlier = "[Recent%20File%20List]\n";
    for (int i = 1; i <= 4; ++i)
      earlier += "File" + std::to_string(i) + "=/home/ann/music/" + std::string(80, static_cast<char>('a' + i)) +
                 ".wav\n";
    earlier += "\n[Settings]\nPreviewPages=2\n";
    {
      std::ofstream out(ini, std::ios::binary);
      out << earlier;
    }
    // The new entry makes the file far longer than the limit allows.
    const std::filesystem::path newFile = "/home/ann/" + std::string(3000, 'n') + ".wav";
    if (c.fault == Fault::ReadOnlyFolder) {
      std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec |
                                                   std::filesystem::perms::group_exec);
      std::filesystem::permissions(config, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec |
                                               std::filesystem::perms::group_exec);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec |
                                               std::filesystem::perms::group_read | std::filesystem::perms::group_exec);
      std::filesystem::permissions(ini, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                            std::filesystem::perms::others_read | std::filesystem::perms::group_read);
    }

    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) RunChild(c.fault, newFile, static_cast<off_t>(earlier.size()));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;

    const std::string now = ReadText(ini);
    if (c.fault == Fault::None) {
      // The same steps without a fault do change the file: the list's new
      // first entry, the oldest gone, the setting kept.
      EXPECT_NE(now.find("File1=" + newFile.string()), std::string::npos) << c.name;
      EXPECT_EQ(now.find(std::string(80, 'e')), std::string::npos) << c.name;
      EXPECT_NE(now.find("PreviewPages=2"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(now, earlier) << c.name;
    }
    // No temporary or lock file is left behind.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>({"Tessival.conf"})) << c.name;
  }
}

// A profile folder of its own, and the application whose profile it is.
class ProfileHome {
 public:
  ProfileHome() {
    std::filesystem::create_directories(folder());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config().string()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(config().string()));
    app.SetRegistryKey(L"Local AppWizard-Generated Applications");
  }
  std::filesystem::path config() const { return dir.path() / "config"; }
  std::filesystem::path folder() const { return config() / "Local AppWizard-Generated Applications"; }
  std::filesystem::path ini() const { return folder() / "Tessival.conf"; }
  void WriteIni(const std::string& text) const {
    std::ofstream out(ini(), std::ios::binary);
    out << text;
  }
  // One viewer's list, read from the profile as at its start.
  std::unique_ptr<CRecentFileList> Viewer() const {
    auto list = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, L"Recent File List", L"File%d", 4);
    list->ReadList();
    return list;
  }
  // The list the profile file holds now, read through a copy under a new
  // name (QSettings caches what it read by file name).
  std::vector<std::wstring> OnDisk(const std::filesystem::path& file) const {
    static int copies = 0;
    const std::filesystem::path copy = dir.path() / ("copy-" + std::to_string(++copies) + ".conf");
    std::filesystem::copy_file(file, copy);
    const QSettings settings(QString::fromStdString(copy.string()), QSettings::IniFormat);
    std::vector<std::wstring> list;
    if (settings.status() != QSettings::NoError) list.push_back(L"(unreadable)");
    for (int i = 1; i <= 4; ++i) {
      const QVariant v = settings.value(QStringLiteral("Recent File List/File%1").arg(i));
      if (!v.isValid()) continue;
      const QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
      list.push_back(CString::FromUtf8(bytes.toStdString()).str());
    }
    std::filesystem::remove(copy);
    return list;
  }
  std::vector<std::wstring> OnDisk() const { return OnDisk(ini()); }

  TempDir dir;
  CWinApp app{L"Tessival"};
};

// A line QSettings cannot read would make every later write fail: the old
// file is kept beside the profile once, and a fresh profile takes the list.
TEST(Profile, AnUnreadableProfileIsSetAsideAndAFreshOneWritten) {
  std::string noise;
  std::uint32_t x = 7;
  for (int i = 0; i < 400; ++i) {
    x = x * 1664525u + 1013904223u;
    noise += static_cast<char>(x >> 24);
  }
  namespace fs = std::filesystem;
  const auto privateMode = fs::perms::owner_read | fs::perms::owner_write;
  const auto readableMode = privateMode | fs::perms::group_read | fs::perms::others_read;
  struct Case {
    const char* name;
    std::string text;
    fs::perms mode;  // the profile's, and so the copy's
    std::vector<std::wstring> listAfter;  // what could be read stays
  };
  const std::string conflict =
      "[Recent%20File%20List]\n<<<<<<< HEAD\nFile1=/music/ours.wav\n=======\nFile1=/music/theirs.wav\n"
      ">>>>>>> laptop\nFile2=/music/both.wav\n";
  const Case cases[] = {
      {"merge conflict", conflict, privateMode, {L"/music/new.wav", L"/music/theirs.wav", L"/music/both.wav"}},
      {"stray bytes", "[Recent%20File%20List]\nFile1=/music/kept.wav\n" + noise + "\n", privateMode,
       {L"/music/new.wav", L"/music/kept.wav"}},
      {"merge conflict, readable by all", conflict, readableMode,
       {L"/music/new.wav", L"/music/theirs.wav", L"/music/both.wav"}},
  };
  for (const Case& c : cases) {
    ProfileHome home;
    home.WriteIni(c.text);
    fs::permissions(home.ini(), c.mode);
    auto viewer = home.Viewer();
    viewer->Add(L"/music/new.wav");
    EXPECT_TRUE(viewer->WriteList()) << c.name;
    EXPECT_EQ(home.OnDisk(), c.listAfter) << c.name;
    EXPECT_EQ(ReadText(home.ini().string() + ".bad"), c.text) << c.name;
    EXPECT_EQ(fs::status(home.ini().string() + ".bad").permissions(), c.mode) << c.name;
    // The next write finds a readable profile and leaves the copy alone.
    viewer->Add(L"/music/newer.wav");
    EXPECT_TRUE(viewer->WriteList()) << c.name;
    EXPECT_EQ(home.OnDisk().front(), L"/music/newer.wav") << c.name;
    EXPECT_EQ(ReadText(home.ini().string() + ".bad"), c.text) << c.name;
    EXPECT_EQ(FolderNames(home.folder()), std::vector<std::string>({"Tessival.conf", "Tessival.conf.bad"})) << c.name;
  }
}

// The file written is the profile's own: through a link to its target (the
// link stays), with the permissions it had.
TEST(Profile, AWriteGoesThroughALinkAndKeepsThePermissions) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool linked;
    fs::perms mode;
  };
  const Case cases[] = {
      {"private", false, fs::perms::owner_read | fs::perms::owner_write},
      {"group-readable", false, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
      {"linked, private", true, fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const Case& c : cases) {
    ProfileHome home;
    home.WriteIni("[Recent%20File%20List]\nFile1=/music/old.wav\n");
    fs::path target = home.ini();
    if (c.linked) {
      // Dotfiles kept in a folder of their own, linked by a relative path.
      fs::create_directories(home.dir.path() / "dotfiles");
      target = home.dir.path() / "dotfiles" / "Tessival.conf";
      fs::rename(home.ini(), target);
      fs::create_symlink("../../dotfiles/Tessival.conf", home.ini());
    }
    fs::permissions(target, c.mode);
    auto viewer = home.Viewer();
    ASSERT_EQ(viewer->GetCount(), 1) << c.name;
    viewer->Add(L"/music/new.wav");
    EXPECT_TRUE(viewer->WriteList()) << c.name;
    EXPECT_EQ(fs::is_symlink(home.ini()), c.linked) << c.name;
    EXPECT_EQ(home.OnDisk(target), std::vector<std::wstring>({L"/music/new.wav", L"/music/old.wav"})) << c.name;
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, c.mode) << c.name;
    EXPECT_EQ(FolderNames(target.parent_path()), std::vector<std::string>({"Tessival.conf"})) << c.name;
  }
}

// Two viewers open at once: each takes in what the other wrote, newest
// first, and an entry one of them dropped stays out.
TEST(Profile, TwoViewersKeepEachOthersFiles) {
  ProfileHome home;
  home.WriteIni("[Recent%20File%20List]\nFile1=/m/1.wav\nFile2=/m/2.wav\nFile3=/m/3.wav\n");
  auto a = home.Viewer();
  auto b = home.Viewer();
  struct Step {
    CRecentFileList* viewer;
    const wchar_t* opens;  // nullptr: the first entry fails and is dropped; "": the viewer exits
    std::vector<std::wstring> onDisk;
  };
  const Step steps[] = {
      {a.get(), L"/m/a.wav", {L"/m/a.wav", L"/m/1.wav", L"/m/2.wav", L"/m/3.wav"}},
      {b.get(), L"/m/b.wav", {L"/m/b.wav", L"/m/a.wav", L"/m/1.wav", L"/m/2.wav"}},
      {a.get(), L"/m/2.wav", {L"/m/2.wav", L"/m/b.wav", L"/m/a.wav", L"/m/1.wav"}},
      {b.get(), nullptr, {L"/m/2.wav", L"/m/a.wav", L"/m/1.wav"}},  // b's list still starts with b.wav
      {a.get(), L"", {L"/m/2.wav", L"/m/a.wav", L"/m/1.wav"}},
      {b.get(), L"", {L"/m/2.wav", L"/m/a.wav", L"/m/1.wav"}},
  };
  int n = 0;
  for (const Step& step : steps) {
    ++n;
    if (!step.opens) step.viewer->Remove(0);
    else if (*step.opens) step.viewer->Add(step.opens);
    EXPECT_TRUE(step.viewer->WriteList()) << "step " << n;
    EXPECT_EQ(home.OnDisk(), step.onDisk) << "step " << n;
  }
  // Each viewer's menu shows the list it wrote.
  for (const CRecentFileList* viewer : {a.get(), b.get()}) {
    std::vector<std::wstring> shown;
    for (int i = 0; i < viewer->GetCount(); ++i) shown.push_back((*viewer)[i].str());
    EXPECT_EQ(shown, steps[5].onDisk);
  }
}

// A writer killed half way leaves its scratch file (and lock) beside the
// profile; the next write removes them, and leaves alone those of a writer
// that still runs and files that are not its own.
TEST(Profile, ScratchFilesOfAKilledWriteAreRemovedByTheNext) {
  ProfileHome home;
  // A long profile, so that a write takes long enough to be caught in it.
  std::string text = "[Recent%20File%20List]\nFile1=/music/first.wav\n\n[Notes]\n";
  for (int i = 0; i < 4000; ++i) text += "Line" + std::to_string(i) + "=" + std::string(500, 'n') + "\n";
  home.WriteIni(text);
  const pid_t writer = ::fork();
  ASSERT_NE(writer, -1);
  if (writer == 0) {
    ::alarm(60);
    auto viewer = home.Viewer();
    for (int i = 0;; ++i) {
      viewer->Add(i % 2 ? L"/music/a.wav" : L"/music/b.wav");
      viewer->WriteList();
    }
  }
  bool caught = false;
  for (int i = 0; i < 20000 && !caught; ++i) {
    for (const std::string& name : FolderNames(home.folder()))
      caught = caught || name.starts_with("Tessival.conf.scratch-");
    if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  ASSERT_TRUE(caught) << "no write was seen under way";
  // A writer that still runs (this one), and a file of the user's.
  const std::string running = "Tessival.conf.scratch-" + std::to_string(::getppid()) + "-a1b2c3";
  std::ofstream(home.folder() / running) << "x";
  std::ofstream(home.folder() / "Tessival.conf.backup") << "x";

  auto viewer = home.Viewer();
  viewer->Add(L"/music/last.wav");
  EXPECT_TRUE(viewer->WriteList());
  EXPECT_EQ(home.OnDisk().front(), L"/music/last.wav");
  EXPECT_EQ(FolderNames(home.folder()), std::vector<std::string>({"Tessival.conf", "Tessival.conf.backup", running}));
}

// A name that is not UTF-8 keeps its bytes through the profile.
TEST(Profile, ANameThatIsNotUtf8ComesBackAsItsBytes) {
  ProfileHome home;
  const std::string bytes = "/music/lat\xE9in \xFF.wav";
  auto viewer = home.Viewer();
  viewer->Add(CString::FromUtf8(bytes));
  viewer->Add(L"/music/plain.wav");
  ASSERT_TRUE(viewer->WriteList());
  auto next = home.Viewer();
  ASSERT_EQ(next->GetCount(), 2);
  EXPECT_EQ((*next)[0].ToUtf8(), "/music/plain.wav");
  EXPECT_EQ((*next)[1].ToUtf8(), bytes);
  // A plain name is still written as text.
  EXPECT_NE(ReadText(home.ini()).find("File1=/music/plain.wav\n"), std::string::npos);
}

// Another viewer holds the profile's lock while it writes: a change made
// meanwhile does not wait for it, writes nothing under it, and is written
// at the next chance (a retry from the event loop) with the other viewer's
// entries taken in.
TEST(Profile, AChangeMadeUnderAnotherViewersLockIsWrittenWhenTheLockIsFree) {
  ProfileHome home;
  home.WriteIni("[Recent%20File%20List]\nFile1=/m/1.wav\n");
  home.app.LoadStdProfileSettings(4);
  int toChild[2];
  int toTest[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toTest), 0);
  const pid_t other = ::fork();
  ASSERT_NE(other, -1);
  if (other == 0) {
    // The other viewer: takes the lock, and when told writes its list (its
    // new file, then what it read) and lets the lock go.
    ::alarm(20);
    QLockFile lock(QString::fromStdString(home.ini().string() + ".lock"));
    if (!lock.tryLock(5000)) ::_exit(20);
    char step = 'L';
    if (::write(toTest[1], &step, 1) != 1 || ::read(toChild[0], &step, 1) != 1) ::_exit(21);
    const std::filesystem::path scratch = home.folder() / "other-viewer";
    std::ofstream(scratch) << "[Recent%20File%20List]\nFile1=/m/theirs.wav\nFile2=/m/1.wav\n";
    std::error_code error;
    std::filesystem::rename(scratch, home.ini(), error);
    lock.unlock();
    ::_exit(error ? 22 : 0);
  }
  char step = 0;
  ASSERT_EQ(::read(toTest[0], &step, 1), 1);
  const std::string before = ReadText(home.ini());

  const auto start = std::chrono::steady_clock::now();
  home.app.AddToRecentFileList(L"/m/mine.wav");
  EXPECT_FALSE(home.app.WriteProfileInt(L"Settings", L"PreviewPages", 2));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "waited for the lock";
  EXPECT_EQ(ReadText(home.ini()), before) << "written under the other viewer's lock";
  EXPECT_TRUE(home.app.m_pRecentFileList->IsWritePending());
  EXPECT_FALSE(home.app.WritePendingProfile()) << "the lock is still taken";

  step = 'W';
  ASSERT_EQ(::write(toChild[1], &step, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  for (int fd : {toChild[0], toChild[1], toTest[0], toTest[1]}) ::close(fd);
  EXPECT_EQ(home.OnDisk(), std::vector<std::wstring>({L"/m/theirs.wav", L"/m/1.wav"}));

  // The next chance comes from the event loop, with no other change made.
  const std::vector<std::wstring> both = {L"/m/mine.wav", L"/m/theirs.wav", L"/m/1.wav"};
  for (int i = 0; i < 250 && home.OnDisk() != both; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(home.OnDisk(), both);
  EXPECT_NE(ReadText(home.ini()).find("PreviewPages=2\n"), std::string::npos);
  EXPECT_FALSE(home.app.m_pRecentFileList->IsWritePending());
  EXPECT_EQ(FolderNames(home.folder()), std::vector<std::string>({"Tessival.conf"}));
}

// A lock file that names a live process of another program (not stale to
// the lock, and never let go): changes do not wait for it, and the exit
// writes them all the same, leaving that lock file alone.
TEST(Profile, ALockThatIsNeverFreedDelaysNoChangeAndTheExitWritesIt) {
  ProfileHome home;
  home.WriteIni("[Recent%20File%20List]\nFile1=/m/1.wav\n");
  const pid_t sleeper = ::fork();
  ASSERT_NE(sleeper, -1);
  if (sleeper == 0) {
    ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::filesystem::path comm = "/proc/" + std::to_string(sleeper) + "/comm";
  for (int i = 0; i < 1000 && ReadText(comm) != "sleep\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(ReadText(comm), "sleep\n");
  const std::string lockText =
      std::to_string(sleeper) + "\nsleep\n" + QSysInfo::machineHostName().toStdString() + "\n";
  const std::filesystem::path lockFile = home.ini().string() + ".lock";
  std::ofstream(lockFile) << lockText;

  home.app.LoadStdProfileSettings(4);
  const auto start = std::chrono::steady_clock::now();
  home.app.AddToRecentFileList(L"/m/mine.wav");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "waited for the lock";
  EXPECT_EQ(home.OnDisk(), std::vector<std::wstring>({L"/m/1.wav"}));
  home.app.ExitInstance();
  EXPECT_EQ(home.OnDisk(), std::vector<std::wstring>({L"/m/mine.wav", L"/m/1.wav"}));
  EXPECT_EQ(ReadText(lockFile), lockText);
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

// The program's sections are rewritten; every other byte of the profile
// (other programs' sections, comments, spacing, even lines QSettings
// cannot read) stays as it was.
TEST(Profile, AWriteKeepsTheRestOfTheProfileByteForByte) {
  struct Case {
    const char* name;
    std::string before;
    bool list;  // a new file in the recent list; else the preview's page count
    std::string after;
  };
  const std::string alpha = "; written by hand\n[Alpha]\nkey = spaced value\nlist=a, b\n\n";
  const std::string zeta = "\n; about Zeta\n[Zeta]\nz=1\n";
  const std::string conflict = "[Alpha]\n<<<<<<< HEAD\nk=1\n=======\nk=2\n>>>>>>> laptop\n\n";
  const Case cases[] = {
      {"the list between other sections", alpha + "[Recent%20File%20List]\nFile1=/m/1.wav\n" + zeta, true,
       alpha + "[Recent%20File%20List]\nFile1=/m/new.wav\nFile2=/m/1.wav\n" + zeta},
      {"no list yet, no newline at the end", "[Alpha]\nk=v", true,
       "[Alpha]\nk=v\n\n[Recent%20File%20List]\nFile1=/m/new.wav\n"},
      {"a section that QSettings cannot read", conflict + "[Recent%20File%20List]\nFile1=/m/1.wav\n", true,
       conflict + "[Recent%20File%20List]\nFile1=/m/new.wav\nFile2=/m/1.wav\n"},
      {"an entry of another version in the program's section", "[Settings]\nTheme=dark\n" + zeta, false,
       "[Settings]\nPreviewPages=2\nTheme=dark\n" + zeta},
  };
  for (const Case& c : cases) {
    ProfileHome home;
    home.WriteIni(c.before);
    if (c.list) {
      auto viewer = home.Viewer();
      viewer->Add(L"/m/new.wav");
      EXPECT_TRUE(viewer->WriteList()) << c.name;
    } else {
      EXPECT_TRUE(home.app.WriteProfileInt(L"Settings", L"PreviewPages", 2)) << c.name;
    }
    EXPECT_EQ(ReadText(home.ini()), c.after) << c.name;
    EXPECT_EQ(FolderNames(home.folder()), std::vector<std::string>({"Tessival.conf"})) << c.name;
  }
}

// A profile that other keys make large (600 000 of them, 10 MB): the list
// is read and written in a few megabytes of memory, whatever the rest of
// the file holds. Parsing every key would take hundreds.
TEST(Profile, ALargeProfileIsReadAndWrittenInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than a memory limit allows";
#endif
  ProfileHome home;
  const std::string list = "[Recent%20File%20List]\nFile1=/m/1.wav\n";
  std::string others;
  for (int section = 0; section < 2000; ++section) {
    others += "\n[Other" + std::to_string(section) + "]\n";
    for (int k = 0; k < 300; ++k) others += "key" + std::to_string(k) + "=value " + std::to_string(section) + "\n";
  }
  home.WriteIni(list + others);
  const pid_t viewer = ::fork();
  ASSERT_NE(viewer, -1);
  if (viewer == 0) try {
    ::alarm(60);
    // The address space as it is now, and 96 MB more.
    std::istringstream status(ReadText("/proc/self/status"));
    long long vmKb = 0;
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmSize:")) vmKb = std::stoll(line.substr(7));
    const rlimit limit{static_cast<rlim_t>((vmKb + 96 * 1024) * 1024), static_cast<rlim_t>((vmKb + 96 * 1024) * 1024)};
    if (vmKb == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(10);
    home.app.LoadStdProfileSettings(4);
    if (home.app.m_pRecentFileList->GetCount() != 1) ::_exit(11);
    home.app.AddToRecentFileList(L"/m/new.wav");
    if (home.app.m_pRecentFileList->IsWritePending()) ::_exit(12);
    home.app.ExitInstance();
    ::_exit(0);
  } catch (...) {
    ::_exit(13);  // out of memory
  }
  int status = 0;
  ASSERT_EQ(::waitpid(viewer, &status, 0), viewer);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string after = ReadText(home.ini());
  const std::string expected = "[Recent%20File%20List]\nFile1=/m/new.wav\nFile2=/m/1.wav\n" + others;
  EXPECT_TRUE(after == expected) << "the profile after the write differs: " << after.size() << " bytes, "
                                 << expected.size() << " expected";
}

}  // namespace
