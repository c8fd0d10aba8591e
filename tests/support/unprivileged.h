#pragma once
// Parts of a test that run as an unprivileged user. The superuser may write
// anywhere, so a test of a refused write drops to nobody in a child
// process. Whatever that child reads, writes or runs must then be reachable
// by any user wherever the checkout and its build folder live: a clone in a
// home folder of mode 0700 is not. The child runs a copy of the program
// from a folder of its own, and its files live in a folder every user can
// reach.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/wav_fixture.h"

namespace fixture {

// nobody and nogroup.
inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

// In a child process, after fork: gives up the superuser's supplementary
// groups, group and user for nobody's. Only system calls, so that it is
// safe between fork and exec. False when a step fails.
inline bool BecomeNobody() noexcept {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyGid) == 0 && ::setuid(kNobodyUid) == 0;
}

// Whether others may pass through every folder from the root down to
// folder (each has its x bit for others).
inline bool OthersCanReach(const std::filesystem::path& folder) {
  std::filesystem::path at;
  for (const std::filesystem::path& part : std::filesystem::absolute(folder)) {
    at /= part;
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

// The temporary folder when others can reach it, else /tmp (a TMPDIR in a
// private home folder is not for nobody).
inline std::filesystem::path ReachableTempParent() {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  return OthersCanReach(temp) ? temp : std::filesystem::path("/tmp");
}

// A temporary folder that every user can reach and read (0755), removed
// with the object.
class SharedTempDir : public TempDir {
 public:
  SharedTempDir() : TempDir(ReachableTempParent()) {
    std::filesystem::permissions(path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
  }
};

// A copy of the executable at program, under its own file name (the tools
// know themselves by it), in a shared folder of its own, runnable by every
// user; removed with the object. The tools link the project's libraries
// statically, and their fonts and libraries are the system's: the
// executable is all a copy needs.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::filesystem::path& program) : m_path(m_dir.path() / program.filename()) {
    std::filesystem::copy_file(program, m_path);
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  SharedTempDir m_dir;
  std::filesystem::path m_path;
};

}  // namespace fixture
