// The paint pass at 1000 x 600 with the traces drawn each way, side by
// side on the same view: the per-sample walk against the peak summaries
// (and the program's own choice between them), on 60-second, 10-minute and
// 1-hour 44.1 kHz stereo files, at zoom 1.0 and at zooms 1.5^10 and 1.5^20
// centred on the middle of the file.
//
// The walk of a 1-hour file at zoom 1.0 draws about 317 million segments: a
// single iteration takes seconds.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/view/bench_wav.h"
#include "platform/core/seam.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/scoped_select.h"
#include "view/geometry.h"
#include "view/tessival_view.h"

namespace {

using TracePath = CTessivalView::TracePath;

constexpr int kWidth = 1000;
constexpr int kHeight = 600;

struct Scene {
  CDocument document;
  CTessivalView view;
};

// A view of the stereo file of this length, zoomed in by steps of 1.5 about
// the middle of the file (sample N / 2 at x = W / 2). The load is outside
// any timed region.
std::unique_ptr<Scene> MakeScene(int seconds, int zoomSteps) {
  auto scene = std::make_unique<Scene>();
  ScopedScriptedSeam scripted;
  scene->document.AddView(&scene->view);
  scene->view.SetHeadlessClientSize(kWidth, kHeight);
  scene->view.LoadWavFile(CString::FromUtf8(bench_wav::ToneFile(2, seconds)));
  double zoom = 1.0;
  for (int i = 0; i < zoomSteps; ++i) zoom *= 1.5;
  scene->view.m_zoomFactor = zoom;
  scene->view.m_offsetX = geometry::ToInt32(kWidth / 2.0 - kWidth / 2.0 * zoom);
  return scene;
}

// args: seconds, zoom steps, path (0 walk, 1 peaks, 2 the program's choice).
void BM_TracePaint(benchmark::State& state) {
  auto scene = MakeScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const TracePath paths[] = {TracePath::Walk, TracePath::Peaks, TracePath::Auto};
  scene->view.m_tracePath = paths[state.range(2)];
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
  int start = 0;
  int end = 0;
  scene->view.GetVisibleRange(start, end);
  state.counters["samples"] = benchmark::Counter(2.0 * (end - start));
}

void Rows(benchmark::internal::Benchmark* b) {
  b->ArgNames({"seconds", "zoomsteps", "path"});
  for (int seconds : {60, 600, 3600})
    for (int steps : {0, 10, 20})
      for (int path : {0, 1, 2}) b->Args({seconds, steps, path});
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_TracePaint)->Apply(Rows);

BENCHMARK_MAIN();
