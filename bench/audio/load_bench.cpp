// Loading 10-minute and 1-hour 44.1 kHz files (stereo: 106 MB and 635 MB;
// mono: 318 MB): the read and the peak summaries, against
// a plain read of the same file into an already-touched buffer, all three
// in every iteration so that the ratios compare figures taken side by side
// on a machine whose speed varies:
//   plain_ms    the plain read into a touched buffer (ordinary pages, as
//               the view's storage is): the floor for a reused load;
//   plain_huge_ms   the same into a touched buffer of huge pages;
//   fresh_ms    a load into a new view (storage new from the system);
//   reused_ms   a second load of the file into that view (storage reused);
//   *_ratio     fresh_ms and reused_ms over plain_ms;
//   peak_MB     the most memory the new view held at once during its load;
//   peak_per_file   peak_MB over the file's size;
//   cpu_*       the same in processor time of the loading thread (its own
//               work and the system's on its behalf: reads, page faults),
//               which a machine shared with other work disturbs less.
// The reported time is the fresh load's.
//
// BM_FreshPages is the floor under fresh_ms: the system's own cost of
// handing out (and clearing) as many fresh pages as a loaded view holds,
// touched by one write per page and nothing else. Its third argument is a
// pause in ms before each iteration: on a virtual machine that hands freed
// memory back to its host, pages freed a while ago cost the host's work to
// bring them back as well.
//
// With TESSIVAL_BENCH_SMOKE set (scripts/bench-smoke.sh) the files are
// 10 seconds long, so that a smoke run needs no large file.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/view/bench_wav.h"
#include "platform/core/seam.h"
#include "view/tessival_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this thread, in ms.
double CpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall and processor time of one step.
struct Took {
  double wall = 0;
  double cpu = 0;
};
template <typename F>
Took Time(F&& step) {
  const double cpu = CpuMs();
  const auto start = Clock::now();
  step();
  return {MsSince(start), CpuMs() - cpu};
}

int Seconds(std::int64_t asked) { return std::getenv("TESSIVAL_BENCH_SMOKE") ? 10 : static_cast<int>(asked); }

// The benchmark files (bench_wav.h), made once and kept.
std::string MakeFile(int channels, int seconds) { return bench_wav::ToneFile(channels, seconds); }

// Reads the whole file into buffer; returns the bytes read.
std::size_t ReadAll(const std::string& path, char* buffer, std::size_t bytes) {
  int fd = ::open(path.c_str(), O_RDONLY);
  std::size_t total = 0;
  while (total < bytes) {
    ssize_t n = ::read(fd, buffer + total, bytes - total);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return total;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 if missing.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

// Touched storage of `bytes` bytes in huge pages (2 MiB aligned), like
// the view's.
struct HugeBuffer {
  static constexpr std::size_t kHuge = std::size_t{2} << 20;
  explicit HugeBuffer(std::size_t bytes) : size((bytes + kHuge - 1) / kHuge * kHuge + kHuge) {
    raw = static_cast<char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (raw == MAP_FAILED) std::abort();
    data = raw + (kHuge - reinterpret_cast<std::uintptr_t>(raw) % kHuge) % kHuge;
    ::madvise(data, size - kHuge, MADV_HUGEPAGE);
    std::memset(data, 1, size - kHuge);
  }
  ~HugeBuffer() { ::munmap(raw, size); }
  HugeBuffer(const HugeBuffer&) = delete;
  HugeBuffer& operator=(const HugeBuffer&) = delete;
  std::size_t size;
  char* raw;
  char* data;
};

// Starts the process's peak resident size afresh from its current size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Args: channels, seconds.
void BM_Load(benchmark::State& state) {
  const std::string path = MakeFile(static_cast<int>(state.range(0)), Seconds(state.range(1)));
  const std::size_t bytes = std::filesystem::file_size(path);
  ScopedScriptedSeam scripted;
  const CString wpath = CString::FromUtf8(path);
  // Touched before timing: written, then read into once. On this kind of
  // virtual machine the first read into freshly written memory still costs
  // about as much as fresh memory.
  std::vector<char> buffer(bytes, 1);
  ReadAll(path, buffer.data(), bytes);
  HugeBuffer huge(bytes);
  ReadAll(path, huge.data, bytes);
  Took plain, plainHuge, fresh, reused;
  std::unique_ptr<CTessivalView> view;
  double freshRatio = 0, reusedRatio = 0, cpuFreshRatio = 0, cpuReusedRatio = 0, peakMb = 0;
  for (auto _ : state) {
    const Took p = Time([&] {
      benchmark::DoNotOptimize(ReadAll(path, buffer.data(), bytes));
      benchmark::DoNotOptimize(buffer.data());
    });
    const Took ph = Time([&] {
      benchmark::DoNotOptimize(ReadAll(path, huge.data, bytes));
      benchmark::DoNotOptimize(huge.data);
    });

    // The earlier iteration's view goes right before the new one loads, as
    // in a program that closes one file and opens another: the storage
    // comes new from the system, which has just got the earlier storage
    // back (BM_FreshPages shows the cost when that was a while ago).
    // Returning the memory is outside the timed region.
    view.reset();
    view = std::make_unique<CTessivalView>();
    const long before = StatusKb("VmRSS");
    ResetPeak();
    const Took f = Time([&] { view->LoadWavFile(wpath); });
    const long peak = StatusKb("VmHWM") - before;
    const Took r = Time([&] { view->LoadWavFile(wpath); });
    scripted.seam.Clear();
    state.SetIterationTime(f.wall / 1000.0);
    for (auto [sum, one] :
         {std::pair{&plain, p}, std::pair{&plainHuge, ph}, std::pair{&fresh, f}, std::pair{&reused, r}}) {
      sum->wall += one.wall;
      sum->cpu += one.cpu;
    }
    freshRatio += f.wall / p.wall;
    reusedRatio += r.wall / p.wall;
    cpuFreshRatio += f.cpu / p.cpu;
    cpuReusedRatio += r.cpu / p.cpu;
    peakMb += static_cast<double>(peak) / 1024.0;
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["plain_ms"] = benchmark::Counter(plain.wall, avg);
  state.counters["plain_huge_ms"] = benchmark::Counter(plainHuge.wall, avg);
  state.counters["cpu_plain_huge_ms"] = benchmark::Counter(plainHuge.cpu, avg);
  state.counters["fresh_ms"] = benchmark::Counter(fresh.wall, avg);
  state.counters["reused_ms"] = benchmark::Counter(reused.wall, avg);
  state.counters["fresh_ratio"] = benchmark::Counter(freshRatio, avg);
  state.counters["reused_ratio"] = benchmark::Counter(reusedRatio, avg);
  state.counters["cpu_plain_ms"] = benchmark::Counter(plain.cpu, avg);
  state.counters["cpu_fresh_ms"] = benchmark::Counter(fresh.cpu, avg);
  state.counters["cpu_reused_ms"] = benchmark::Counter(reused.cpu, avg);
  state.counters["cpu_fresh_ratio"] = benchmark::Counter(cpuFreshRatio, avg);
  state.counters["cpu_reused_ratio"] = benchmark::Counter(cpuReusedRatio, avg);
  state.counters["peak_MB"] = benchmark::Counter(peakMb, avg);
  state.counters["peak_per_file"] = benchmark::Counter(peakMb * 1024.0 * 1024.0 / static_cast<double>(bytes), avg);
  state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Args: channels and seconds of the file whose loaded view's size is
// mapped, the pause in ms (none in a smoke run).
void BM_FreshPages(benchmark::State& state) {
  const std::size_t fileBytes = std::size_t{bench_wav::kRate} * 2 * static_cast<std::size_t>(state.range(0)) *
                                static_cast<std::size_t>(Seconds(state.range(1)));
  // A mono file's channel is the file's samples; a stereo file's two make
  // a second copy.
  const std::size_t bytes = state.range(0) == 1 ? fileBytes : 2 * fileBytes;
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const std::size_t mapped = (bytes + kHuge - 1) / kHuge * kHuge;
  double cpu = 0;
  const auto pause = std::chrono::milliseconds(std::getenv("TESSIVAL_BENCH_SMOKE") ? 0 : state.range(2));
  for (auto _ : state) {
    std::this_thread::sleep_for(pause);
    char* raw =
        static_cast<char*>(::mmap(nullptr, mapped + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (raw == MAP_FAILED) {
      state.SkipWithError("no memory");
      break;
    }
    char* p = raw + (kHuge - reinterpret_cast<std::uintptr_t>(raw) % kHuge) % kHuge;
    ::madvise(p, mapped, MADV_HUGEPAGE);
    const Took t = Time([&] {
      for (std::size_t at = 0; at < mapped; at += 4096) p[at] = 1;
      benchmark::DoNotOptimize(p);
    });
    state.SetIterationTime(t.wall / 1000.0);
    cpu += t.cpu;
    ::munmap(raw, mapped + kHuge);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(mapped));
  state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_Load)->Args({2, 600})->Args({2, 3600})->Args({1, 3600})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshPages)
    ->Args({2, 3600, 0})
    ->Args({2, 3600, 3000})
    ->Args({1, 3600, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
