// LineTo on a memory surface, the hot path of the paint pass: a waveform
// polyline of 5 million vertices (runs of about 5000 samples per column,
// each step moving about 10 rows) into 1000 x 600, against a plain loop in
// this binary that writes the same pixels straight into a buffer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdi/dc.h"

namespace {

constexpr int kW = 1000;
constexpr int kH = 600;
constexpr COLORREF kTrace = RGB(0, 100, 200);
constexpr std::uint32_t kTracePixel = 0xFF0064C8;  // the same colour as a pixel

struct Vertex {
  int x, y;
};

// Slowly wandering noise around the centre row, like music drawn at zoom
// 1.0: consecutive samples share a column and differ by about 10 rows.
std::vector<Vertex> MakeWaveform(int count) {
  std::vector<Vertex> v(static_cast<std::size_t>(count));
  std::uint32_t seed = 12345;
  double level = 0.0;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 43.0;
    level = std::clamp(0.978 * level + noise, -150.0, 150.0);
    v[static_cast<std::size_t>(i)] = {static_cast<int>(static_cast<std::int64_t>(i) * kW / count),
                                      300 + static_cast<int>(level)};
  }
  return v;
}

// The baseline: the same pixels (end points left out, the same rounding),
// written with no surface, no clipping and no call per segment.
void PlainPolyline(std::uint32_t* bits, const std::vector<Vertex>& v) {
  for (std::size_t i = 1; i < v.size(); ++i) {
    const Vertex a = v[i - 1], b = v[i];
    if (a.x == b.x) {
      if (b.y > a.y) {
        for (int y = a.y; y < b.y; ++y) bits[y * kW + a.x] = kTracePixel;
      } else {
        for (int y = a.y; y > b.y; --y) bits[y * kW + a.x] = kTracePixel;
      }
      continue;
    }
    const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    const int sx = b.x < a.x ? -1 : 1, sy = b.y < a.y ? -1 : 1;
    const int major = std::max(dx, dy), minor = std::min(dx, dy);
    int x = a.x, y = a.y, rem = major / 2;
    for (int k = 0; k < major; ++k) {
      bits[y * kW + x] = kTracePixel;
      if (dx >= dy) {
        x += sx;
      } else {
        y += sy;
      }
      rem += minor;
      if (rem >= major) {
        rem -= major;
        if (dx >= dy) {
          y += sy;
        } else {
          x += sx;
        }
      }
    }
  }
}

struct Fixture {
  std::vector<Vertex> waveform;
  CDC dc;
  CBitmap bitmap;
  CPen pen{PS_SOLID, 1, kTrace};
  explicit Fixture(int count) : waveform(MakeWaveform(count)) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, kW, kH);
    dc.SelectObject(&bitmap);
    dc.SelectObject(&pen);
  }
  void Draw() {
    dc.MoveTo(waveform[0].x, waveform[0].y);
    for (std::size_t i = 1; i < waveform.size(); ++i) dc.LineTo(waveform[i].x, waveform[i].y);
  }
};

void Report(benchmark::State& state, const std::vector<Vertex>& v) {
  std::int64_t pixels = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    pixels += std::max(std::abs(v[i].x - v[i - 1].x), std::abs(v[i].y - v[i - 1].y));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
  state.counters["pixels_per_vertex"] = static_cast<double>(pixels) / static_cast<double>(v.size());
}

void BM_PlainLoop(benchmark::State& state) {
  const std::vector<Vertex> v = MakeWaveform(static_cast<int>(state.range(0)));
  std::vector<std::uint32_t> bits(static_cast<std::size_t>(kW) * kH, 0xFFF0F0F0);
  for (auto _ : state) {
    PlainPolyline(bits.data(), v);
    benchmark::DoNotOptimize(bits.data());
    benchmark::ClobberMemory();
  }
  Report(state, v);
}

void BM_LineTo(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  // Both loops must write the same pixels.
  std::vector<std::uint32_t> plain(static_cast<std::size_t>(kW) * kH, 0xFFF0F0F0);
  PlainPolyline(plain.data(), f.waveform);
  f.dc.FillSolidRect(0, 0, kW, kH, RGB(240, 240, 240));
  f.Draw();
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const COLORREF c = f.dc.GetPixel(x, y);
      const std::uint32_t p = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
                              (static_cast<std::uint32_t>(GetGValue(c)) << 8) | static_cast<std::uint32_t>(GetBValue(c));
      if (p != plain[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)]) {
        state.SkipWithError("LineTo and the plain loop wrote different pixels");
        return;
      }
    }
  }
  for (auto _ : state) {
    f.Draw();
    benchmark::ClobberMemory();
  }
  Report(state, f.waveform);
}

}  // namespace

BENCHMARK(BM_PlainLoop)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineTo)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
