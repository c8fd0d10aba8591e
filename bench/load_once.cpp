// load-once FILE [EARLIER]: opens FILE in a new view once, as the viewer's
// open command does, in a process of its own, and prints "LOAD_MS
// PEAK_RSS_MB": the wall time of the load and the process's peak resident
// memory after it. A process per load, so that every load's storage comes
// new from the system, as a user's first open gets it; bench/load-cold-warm.sh
// runs it after a pause (cold) and back to back (warm).
//
// With EARLIER the view shows that file first. When FILE's room cannot be
// had, it prints "Out of memory." and exits 1 if the view still holds
// EARLIER as it was, 3 if not; 4 when the room runs out before FILE's
// load (bench/viewer-memory-sweep.sh).

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/core/seam.h"
#include "view/tessival_view.h"

int Run(int argc, char** argv);

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Before FILE's load: too little room to start with.
    std::printf("Out of memory before the load.\n");
    return 4;
  }
}

int Run(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: load-once FILE [EARLIER]\n");
    return 2;
  }
  ScopedScriptedSeam scripted;  // the load's message goes nowhere
  CTessivalView view;
  std::vector<std::int16_t> earlier;
  if (argc == 3) {
    if (!view.LoadWavFile(CString::FromUtf8(argv[2]))) return 2;
    earlier.assign(view.m_audioData.begin(), view.m_audioData.end());
  }
  const CString path = CString::FromUtf8(argv[1]);
  const auto start = std::chrono::steady_clock::now();
  bool loaded = false;
  try {
    loaded = view.LoadWavFile(path);
  } catch (const std::bad_alloc&) {
    std::printf("Out of memory.\n");
    const bool kept = std::vector<std::int16_t>(view.m_audioData.begin(), view.m_audioData.end()) == earlier &&
                      view.m_leftChannel.size() == (earlier.size() + (view.m_wavHeader.numChannels == 2)) /
                                                       (view.m_wavHeader.numChannels == 2 ? 2 : 1);
    return kept ? 1 : 3;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%.1f %ld\n", ms, usage.ru_maxrss / 1024);
  return loaded ? 0 : 1;
}
