// The profile on disk: the recent-file list is written in one piece, and a
// write that fails leaves the earlier file exactly as it was.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSettings>
#include <csignal>
#include <fstream>

#include "platform/wnd/winapp.h"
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
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(11);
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
    TempDir dir;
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

}  // namespace
