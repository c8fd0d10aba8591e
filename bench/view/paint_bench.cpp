// One full paint pass of the view at 1000 x 600 (grid, labels, traces, the
// block copy), on files generated at run time: 60 s mono, 60 s stereo and
// 10 min stereo at 44.1 kHz at zoom 1.0, and the 10-minute file at zoom
// 1.5^10 in its middle. Against, in the same binary, a plain loop over the
// same samples that computes each sample's x and y and writes the vertical
// span from the previous row straight into a pixel buffer: the floor for a
// picture with one vertex per sample.
//
// The signal is a 440 Hz tone at half scale plus noise (bench_wav.h).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/view/bench_wav.h"
#include "platform/core/seam.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/scoped_select.h"
#include "view/paint_geometry.h"
#include "view/tessival_view.h"
#include "view/viewport.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 600;

std::string MakeFile(int channels, int seconds) { return bench_wav::ToneFile(channels, seconds); }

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
  {
    ScopedSelect<CBitmap> selected(&target, &bitmap);
    for (auto _ : state) {
      scene->view.OnDraw(&target);
      benchmark::ClobberMemory();
    }
  }
  SetCounters(state, scene->view);
}

// The plain loop: the same samples and the same x and y per sample, each
// drawn as the vertical span from the previous row in its column. x comes
// from the view's own viewport value.
void PlainTrace(std::uint32_t* pixels, const SampleChannel& channel, int first, int stop, const Viewport& viewport,
                int centre, int scale, std::uint32_t color) {
  const std::int16_t* samples = channel.data();
  const std::size_t stride = channel.stride();
  int prevY = -1;
  for (int i = first; i < stop; ++i) {
    const int x = viewport.SampleToX(i);
    if (x < 0 || x >= kWidth) continue;
    const int y = paint::SampleRow(centre, samples[static_cast<std::size_t>(i) * stride], scale);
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
  const Viewport viewport = view.viewport();
  int start = 0;
  int end = 0;
  viewport.VisibleRange(start, end);
  const int n = static_cast<int>(view.m_leftChannel.size());
  const int first = std::min(start, n - 1);
  const int stop = std::min(end, n);
  for (auto _ : state) {
    if (view.m_wavHeader.numChannels == 1) {
      PlainTrace(pixels.data(), view.m_leftChannel, first, stop, viewport, g.c0, g.H, 0xFF0064C8u);
    } else {
      PlainTrace(pixels.data(), view.m_leftChannel, first, stop, viewport, g.c1, g.C, 0xFFC80000u);
      PlainTrace(pixels.data(), view.m_rightChannel, first,
                 std::min(stop, static_cast<int>(view.m_rightChannel.size())), viewport, g.c2, g.C, 0xFF0000C8u);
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
