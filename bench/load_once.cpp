// load-once FILE: opens FILE in a new view once, as the viewer's open
// command does, in a process of its own, and prints "LOAD_MS PEAK_RSS_MB":
// the wall time of the load and the process's peak resident memory after
// it. A process per load, so that every load's storage comes new from the
// system, as a user's first open gets it; bench/load-cold-warm.sh runs it
// after a pause (cold) and back to back (warm).

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "platform/core/seam.h"
#include "view/tessival_view.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load-once FILE\n");
    return 2;
  }
  ScopedScriptedSeam scripted;  // the load's message goes nowhere
  CTessivalView view;
  const CString path = CString::FromUtf8(argv[1]);
  const auto start = std::chrono::steady_clock::now();
  const bool loaded = view.LoadWavFile(path);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%.1f %ld\n", ms, usage.ru_maxrss / 1024);
  return loaded ? 0 : 1;
}
