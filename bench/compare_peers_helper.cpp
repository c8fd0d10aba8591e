// Helper of bench/compare-peers.sh.
//
//   compare-peers-helper wav CHANNELS SECONDS
//       makes (once) the benchmarks' 44.1 kHz WAV file of that length in the
//       temporary folder and prints its path;
//   compare-peers-helper run COMMAND [ARGS...]
//       runs the command with its output discarded and prints
//       "WALL_MS MAX_RSS_KB EXIT_STATUS": the wall-clock time from start to
//       exit and the peak resident memory of the command.

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/view/bench_wav.h"

extern char** environ;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: compare-peers-helper wav CHANNELS SECONDS | run COMMAND [ARGS...]\n");
  return 2;
}

int Run(char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "compare-peers-helper: cannot run %s: %s\n", argv[0], std::strerror(errno));
    return 1;
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 1;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.3f %ld %d\n", ms, usage.ru_maxrss, exitStatus);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "wav") == 0) {
    std::printf("%s\n", bench_wav::ToneFile(std::atoi(argv[2]), std::atoi(argv[3])).c_str());
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "run") == 0) return Run(argv + 2);
  return Usage();
}
