// One full paint pass of the view at 1000 x 600 (grid, labels, traces, the
// block copy), on files generated at run time: 60 s mono, 60 s stereo and
// 10 min stereo at 44.1 kHz at zoom 1.0, and the 10-minute file at zoom
// 1.5^10 in its middle. Against, in the same binary, a plain loop over the
// same samples that computes each sample's x and y and writes the vertical
// span from the previous row straight into a pixel buffer: the floor for a
// picture with one vertex per sample.
//
// The signal is a 440 Hz tone at half scale plus noise, about 10 pixels of
// trace per sample at this height: audio that is busy but not white noise.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/wav_header.h"
#include "platform/core/seam.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/headless.h"
#include "view/paint_geometry.h"
#include "view/tessival_view.h"

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr int kWidth = 1000;
constexpr int kHeight = 600;

std::string MakeFile(int channels, int seconds) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tessival-paint-bench-" + std::to_string(channels) + "ch-" + std::to_string(seconds) + "s.wav"))
                               .string();
  const std::size_t samples = std::size_t{kRate} * static_cast<std::size_t>(channels) * static_cast<std::size_t>(seconds);
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == 44 + samples * 2) return path;
  WAVHeader h{};
  std::memcpy(h.riffId, "RIFF", 4);
  std::memcpy(h.waveId, "WAVE", 4);
  std::memcpy(h.fmtId, "fmt ", 4);
  std::memcpy(h.dataId, "data", 4);
  h.fmtSize = 16;
  h.audioFormat = 1;
  h.numChannels = static_cast<std::uint16_t>(channels);
  h.sampleRate = kRate;
  h.bitsPerSample = 16;
  h.blockAlign = static_cast<std::uint16_t>(2 * channels);
  h.byteRate = kRate * h.blockAlign;
  h.dataSize = static_cast<std::uint32_t>(samples * 2);
  h.riffSize = 36 + h.dataSize;
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    std::vector<std::int16_t> chunk(1 << 20);
    std::uint32_t noise = 12345;
    const double step = 2.0 * 3.14159265358979323846 * 440.0 / kRate;
    for (std::size_t done = 0; done < samples;) {
      const std::size_t n = std::min(chunk.size(), samples - done);
      for (std::size_t i = 0; i < n; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const std::size_t frame = (done + i) / static_cast<std::size_t>(channels);
        const double tone = 16384.0 * std::sin(step * static_cast<double>(frame));
        const int jitter = static_cast<int>(noise >> 20) - 2048;  // -2048 .. 2047
        chunk[i] = static_cast<std::int16_t>(static_cast<int>(tone) + jitter);
      }
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n * 2));
      done += n;
    }
  }
  std::filesystem::rename(partial, path);
  return path;
}

struct Scene {
  CDocument document;
  CTessivalView view;
};

// A loaded view at the benchmark's size; args: channels, seconds, zoom
// steps of 1.5 (the view centred on the middle of the file).
std::unique_ptr<Scene> MakeScene(const benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const int seconds = static_cast<int>(state.range(1));
  const int zoomSteps = static_cast<int>(state.range(2));
  EnsureGuiApplication();  // labels and captions need Qt's font engine
  auto scene = std::make_unique<Scene>();
  ScopedScriptedSeam scripted;
  scene->document.AddView(&scene->view);
  scene->view.SetHeadlessClientSize(kWidth, kHeight);
  scene->view.LoadWavFile(CString::FromUtf8(MakeFile(channels, seconds)));
  scene->view.m_clientRect = CRect(0, 0, kWidth, kHeight);
  double zoom = 1.0;
  for (int i = 0; i < zoomSteps; ++i) zoom *= 1.5;
  scene->view.m_zoomFactor = zoom;
  // Sample N / 2 at x = W / 2.
  scene->view.m_offsetX = geometry::ToInt32(kWidth / 2.0 - kWidth / 2.0 * zoom);
  return scene;
}

void SetCounters(benchmark::State& state, const CTessivalView& view) {
  int start = 0;
  int end = 0;
  view.GetVisibleRange(start, end);
  const int traces = view.m_wavHeader.numChannels == 2 ? 2 : 1;
  state.counters["samples"] = benchmark::Counter(static_cast<double>(end - start) * traces);
  state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(end - start) * traces * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The real paint pass into a memory surface, as a window's paint gives it.
void BM_Paint(benchmark::State& state) {
  auto scene = MakeScene(state);
  CDC target;
  CBitmap bitmap;
  target.CreateCompatibleDC(nullptr);
  bitmap.CreateCompatibleBitmap(&target, kWidth, kHeight);
  CBitmap* kept = target.SelectObject(&bitmap);
  for (auto _ : state) {
    scene->view.OnDraw(&target);
    benchmark::ClobberMemory();
  }
  target.SelectObject(kept);
  SetCounters(state, scene->view);
}

// The plain loop: the same samples and the same x and y per sample, each
// drawn as the vertical span from the previous row in its column.
// x is the viewport's mapping written out in line, the same operations in
// the same order.
void PlainTrace(std::uint32_t* pixels, const std::int16_t* samples, int first, int stop, const CTessivalView& view,
                int centre, int scale, std::uint32_t color) {
  const double n = static_cast<double>(view.m_leftChannel.size());
  const double width = static_cast<double>(kWidth);
  const double zoom = view.m_zoomFactor;
  const double offset = static_cast<double>(view.m_offsetX);
  int prevY = -1;
  for (int i = first; i < stop; ++i) {
    const int x = geometry::ToInt32(static_cast<double>(i) / n * width * zoom + offset);
    if (x < 0 || x >= kWidth) continue;
    const int y = paint::SampleRow(centre, samples[i], scale);
    if (prevY < 0) prevY = y;
    int a = std::min(prevY, y);
    int b = std::max(prevY, y);
    a = std::max(a, 0);
    b = std::min(b, kHeight - 1);
    for (std::uint32_t* p = pixels + static_cast<std::size_t>(a) * kWidth + x; a <= b; ++a, p += kWidth) *p = color;
    prevY = y;
  }
}

void BM_PlainLoop(benchmark::State& state) {
  auto scene = MakeScene(state);
  const CTessivalView& view = scene->view;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0xFFF0F0F0u);
  const paint::Layout g = paint::MakeLayout(view.m_clientRect, 0);
  int start = 0;
  int end = 0;
  view.GetVisibleRange(start, end);
  const int n = static_cast<int>(view.m_leftChannel.size());
  const int first = std::min(start, n - 1);
  const int stop = std::min(end, n);
  for (auto _ : state) {
    if (view.m_wavHeader.numChannels == 1) {
      PlainTrace(pixels.data(), view.m_leftChannel.data(), first, stop, view, g.c0, g.H, 0xFF0064C8u);
    } else {
      PlainTrace(pixels.data(), view.m_leftChannel.data(), first, stop, view, g.c1, g.C, 0xFFC80000u);
      PlainTrace(pixels.data(), view.m_rightChannel.data(), first,
                 std::min(stop, static_cast<int>(view.m_rightChannel.size())), view, g.c2, g.C, 0xFF0000C8u);
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, view);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"channels", "seconds", "zoomsteps"});
  b->Args({1, 60, 0});
  b->Args({2, 60, 0});
  b->Args({2, 600, 0});
  b->Args({2, 600, 10});
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Paint)->Apply(Sizes);
BENCHMARK(BM_PlainLoop)->Apply(Sizes);

BENCHMARK_MAIN();
