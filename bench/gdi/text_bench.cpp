// Text on a memory surface: one time label ("1:23" in the default font, as
// the time axis draws each of its labels) into 1000 x 600, its measure (the
// axis measures the widest label once a paint), and the two-line prompt of
// the empty view. Each is timed after a first call has found the faces and
// rendered the glyphs, as in every paint after the first.

#include <benchmark/benchmark.h>

#include "platform/gdi/dc.h"

namespace {

constexpr int kW = 1000;
constexpr int kH = 600;

struct Fixture {
  CDC dc;
  CBitmap bitmap;
  Fixture() {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, kW, kH);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, kW, kH, RGB(240, 240, 240));
    dc.SetTextColor(RGB(100, 100, 100));
    dc.SetBkMode(TRANSPARENT);
  }
};

void BM_DrawTimeLabel(benchmark::State& state) {
  Fixture f;
  const CString label(L"1:23");
  f.dc.TextOut(502, 580, label);
  for (auto _ : state) {
    f.dc.TextOut(502, 580, label);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MeasureTimeLabel(benchmark::State& state) {
  Fixture f;
  const CString label(L"1:23");
  for (auto _ : state) benchmark::DoNotOptimize(f.dc.GetTextExtent(label));
  state.SetItemsProcessed(state.iterations());
}

void BM_DrawPrompt(benchmark::State& state) {
  Fixture f;
  CFont font;
  font.CreatePointFont(120, L"Arial");
  f.dc.SelectObject(&font);
  const CString prompt(L"请打开WAV文件 (Ctrl+O)\n支持单声道和立体声16位PCM格式");
  CRect rect(0, 0, kW, kH);
  f.dc.DrawText(prompt, &rect, DT_CENTER | DT_VCENTER);
  for (auto _ : state) {
    f.dc.DrawText(prompt, &rect, DT_CENTER | DT_VCENTER);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_DrawTimeLabel);
BENCHMARK(BM_MeasureTimeLabel);
BENCHMARK(BM_DrawPrompt)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
