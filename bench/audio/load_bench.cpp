// Loading 10-minute and 1-hour 44.1 kHz stereo files (106 MB and 635 MB):
// the read, the channel split and the peak summaries, against a plain read
// of the same file into an already-touched buffer.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/view/bench_wav.h"
#include "platform/core/seam.h"
#include "view/tessival_view.h"

namespace {

// The 44.1 kHz stereo file of the view benchmarks, made once and kept.
std::string MakeFile(int seconds) { return bench_wav::ToneFile(2, seconds); }

// Reads the whole file into buffer; returns the bytes read.
std::size_t ReadAll(const std::string& path, std::vector<char>& buffer) {
  int fd = ::open(path.c_str(), O_RDONLY);
  std::size_t total = 0;
  while (total < buffer.size()) {
    ssize_t n = ::read(fd, buffer.data() + total, buffer.size() - total);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return total;
}

void BM_PlainRead(benchmark::State& state) {
  const std::string path = MakeFile(static_cast<int>(state.range(0)));
  const std::size_t bytes = std::filesystem::file_size(path);
  // Touched before timing: written, then read into once. On this kind of
  // virtual machine the first read into freshly written memory still costs
  // about as much as fresh memory (about 1 s for the 1-hour file); the
  // 1-hour row runs a single timed iteration, so it would time that.
  std::vector<char> buffer(bytes, 1);
  ReadAll(path, buffer);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadAll(path, buffer));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// The view's storage reused, as when a second file of the same size is opened.
void BM_LoadReused(benchmark::State& state) {
  const std::string path = MakeFile(static_cast<int>(state.range(0)));
  ScopedScriptedSeam scripted;
  CTessivalView view;
  const CString wpath = CString::FromUtf8(path);
  view.LoadWavFile(wpath);
  for (auto _ : state) {
    view.LoadWavFile(wpath);
    scripted.seam.Clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// A fresh view each time: the storage comes new from the system. The view's
// destruction (returning the memory) is outside the timed region.
void BM_LoadFresh(benchmark::State& state) {
  const std::string path = MakeFile(static_cast<int>(state.range(0)));
  ScopedScriptedSeam scripted;
  const CString wpath = CString::FromUtf8(path);
  for (auto _ : state) {
    state.PauseTiming();
    auto view = std::make_unique<CTessivalView>();
    state.ResumeTiming();
    view->LoadWavFile(wpath);
    state.PauseTiming();
    // Storage held by the view for the three sequences, per sample of the file.
    const double held = 2.0 * static_cast<double>(view->m_audioData.capacity() + view->m_leftChannel.capacity() +
                                                  view->m_rightChannel.capacity());
    state.counters["bytes_per_sample"] = held / static_cast<double>(view->m_audioData.size());
    view.reset();
    scripted.seam.Clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

}  // namespace

BENCHMARK(BM_PlainRead)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadReused)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFresh)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
