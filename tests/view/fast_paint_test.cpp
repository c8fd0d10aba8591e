// The traces drawn from the peak summaries against the per-sample walk: the
// whole view painted both ways, every pixel compared, over a table of cases
// generated from a seed (signals, lengths, sizes, zooms, offsets, band).
//
// TESSIVAL_DIFF_SEED and TESSIVAL_DIFF_CASES in the environment run another
// seed or more cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/view/paint_picture.h"
#include "view/geometry.h"

using picture::Paint;
using picture::Picture;
using picture::SamePicture;
using geometry::kIntMin;
using TracePath = CTessivalView::TracePath;

namespace {

CDocument g_document;

constexpr int kIntMax = std::numeric_limits<int>::max();

enum class Signal { Noise, Square, Spikes, Runs, ToneNoise, Silence, Ramp };
const char* const kSignalNames[] = {"noise", "square", "spikes", "runs", "tone+noise", "silence", "ramp"};

struct Case {
  Signal signal;
  std::uint16_t channels;
  std::size_t samples;    // in the file, all channels
  std::size_t zeroTail;   // samples the header claims beyond the file's end
  int W, H;
  double zoom;
  int offsetX;
  int offsetY;
  bool band;
  int sel0, sel1;
  std::uint32_t signalSeed;

  std::string Name(int index) const {
    char zoomText[64];
    std::snprintf(zoomText, sizeof zoomText, "%.17g", zoom);
    std::string name = "case " + std::to_string(index) + ": " + kSignalNames[static_cast<int>(signal)] + ", " +
                       std::to_string(channels) + " ch, " + std::to_string(samples) + " samples";
    if (zeroTail) name += " + " + std::to_string(zeroTail) + " claimed";
    name += ", " + std::to_string(W) + "x" + std::to_string(H) + ", zoom " + zoomText + ", offset " +
            std::to_string(offsetX);
    if (offsetY) name += ", offsetY " + std::to_string(offsetY);
    if (band) name += ", band " + std::to_string(sel0) + ":" + std::to_string(sel1);
    return name;
  }
};

std::vector<std::int16_t> MakeSignal(const Case& c) {
  std::mt19937 rng(c.signalSeed);
  std::vector<std::int16_t> out(c.samples);
  auto any = [&] { return static_cast<std::int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng)); };
  switch (c.signal) {
    case Signal::Noise:
      for (auto& s : out) s = any();
      break;
    case Signal::Square: {
      // Full scale both ways, with a period of its own per case.
      const std::size_t half = std::uniform_int_distribution<std::size_t>(1, 700)(rng);
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = (i / half) % 2 ? -32768 : 32767;
      break;
    }
    case Signal::Spikes: {
      const std::size_t count = std::uniform_int_distribution<std::size_t>(1, 6)(rng);
      for (std::size_t k = 0; k < count && !out.empty(); ++k)
        out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng)] = k % 2 ? -32768 : 32767;
      if (!out.empty() && rng() % 2) out.back() = 32767;  // a spike as the very last sample
      break;
    }
    case Signal::Runs: {
      // Constant runs of random values and lengths, short and long.
      for (std::size_t i = 0; i < out.size();) {
        const std::size_t len = rng() % 4 ? std::uniform_int_distribution<std::size_t>(1, 40)(rng)
                                          : std::uniform_int_distribution<std::size_t>(1, 300000)(rng);
        const std::int16_t v = rng() % 3 ? any() : static_cast<std::int16_t>(rng() % 2 ? -32768 : 32767);
        for (std::size_t k = 0; k < len && i < out.size(); ++k, ++i) out[i] = v;
      }
      break;
    }
    case Signal::ToneNoise: {
      const double step = 2.0 * 3.14159265358979323846 * 440.0 / 44100.0;
      for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<int>(16384.0 * std::sin(step * static_cast<double>(i / c.channels))) +
                                           static_cast<int>(rng() >> 20) - 2048);
      break;
    }
    case Signal::Silence:
      break;
    case Signal::Ramp:
      for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(-32768 + static_cast<int>(i * 65535 / std::max<std::size_t>(out.size(), 1)));
      break;
  }
  return out;
}

// The case's file through the real loader: the summaries are built as for
// any file the viewer opens.
void LoadCase(CTessivalView& view, const Case& c) {
  fixture::WavSpec spec;
  spec.numChannels = c.channels;
  spec.explicitDataSize = c.zeroTail != 0;
  spec.dataSize = static_cast<std::uint32_t>((c.samples + c.zeroTail) * 2);
  ScopedScriptedSeam scripted;
  fixture::TempDir dir;
  const auto path = dir.Write("case.wav", fixture::MakeWav(spec, MakeSignal(c)));
  ASSERT_TRUE(view.LoadWavFile(fixture::Wide(path)));
}

double ZoomSteps(int steps) {
  double z = 1.0;
  for (int i = 0; i < steps; ++i) z *= 1.5;
  return z;
}

// Cases that must be there whatever the seed, then random ones.
std::vector<Case> MakeCases(std::uint32_t seed, int randomCount) {
  std::vector<Case> cases;
  // Sizes from 1x1 up, then tall ones where 32-bit rows near their limit:
  // mono 70000 rows cannot use the summaries, 60000 can; stereo 140000
  // cannot either.
  const int sizes[][2] = {{1, 1}, {2, 3}, {5, 40}, {40, 5}, {64, 48}, {300, 200}, {1000, 600}, {37, 599}, {1, 300}};
  const Signal signals[] = {Signal::Noise, Signal::Square, Signal::Spikes, Signal::Runs, Signal::ToneNoise, Signal::Silence,
                            Signal::Ramp};
  std::uint32_t signalSeed = seed;
  auto add = [&](Signal s, std::uint16_t ch, std::size_t n, std::size_t tail, int W, int H, double zoom, int off) {
    cases.push_back({s, ch, n, tail, W, H, zoom, off, 0, false, 0, 0, ++signalSeed});
  };
  for (const auto& wh : sizes)
    for (Signal s : signals)
      for (std::uint16_t ch : {1, 2}) add(s, ch, 70001, 0, wh[0], wh[1], 1.0, 0);
  // Narrow, with few samples: on a tall view every noisy sample is a long
  // stroke.
  add(Signal::Noise, 1, 3001, 0, 40, 70000, 1.0, 0);
  add(Signal::Noise, 1, 3001, 0, 30, 60000, 1.0, 0);
  add(Signal::Square, 2, 200001, 0, 30, 60000, 1.5, -5);
  add(Signal::Noise, 2, 3001, 0, 16, 140000, 1.0, 0);
  // Stereo with one sample (right channel empty), and with the left one longer.
  add(Signal::Noise, 2, 1, 0, 300, 200, 1.0, 0);
  add(Signal::Runs, 2, 3, 0, 300, 200, 1.0, 0);
  // A header claiming far more than the file holds: a long zero tail.
  add(Signal::Noise, 2, 100001, 3000000, 1000, 600, 1.0, 0);
  add(Signal::Spikes, 1, 5000, 1000000, 700, 300, 1.0, 0);
  // Deep zoom at the middle of a long file, and offsets that push x out of
  // 32 bits.
  for (int steps : {10, 15, 20}) {
    const double z = ZoomSteps(steps);
    add(Signal::ToneNoise, 2, 4000000, 0, 1000, 600, z, geometry::ToInt32(500.0 - 500.0 * z));
  }
  for (int off : {kIntMin, kIntMin + 1, kIntMax, -2000000000, 2000000000, -1000000, 999, 1000, 1001, -999})
    add(Signal::Noise, 1, 300000, 0, 1000, 600, 1.0, off);
  // Samples 10^14 pixels apart: the segment to the next one, from sample 0
  // on screen or from one left of the view, has its far end beyond 32 bits.
  for (int off : {500, -400000000})
    for (std::uint16_t ch : {1, 2}) add(Signal::Noise, ch, 10, 0, 1000, 600, 5e11, off);
  add(Signal::Runs, 2, 2000000, 0, 1000, 600, ZoomSteps(20), kIntMin);
  add(Signal::Runs, 2, 2000000, 0, 1000, 600, ZoomSteps(40), -1000000000);

  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double zooms[] = {0.1, 0.1316872427983539, 0.4444444444444444, 0.6666666666666666, 1.0};
  for (int k = 0; k < randomCount; ++k) {
    Case c{};
    c.signal = signals[pick(0, 6)];
    c.channels = static_cast<std::uint16_t>(pick(1, 2));
    switch (pick(0, 4)) {
      case 0: c.samples = static_cast<std::size_t>(pick(1, 9)); break;
      case 1: c.samples = static_cast<std::size_t>(pick(10, 2000)); break;
      case 2: c.samples = static_cast<std::size_t>(pick(2000, 70000)); break;
      case 3: c.samples = static_cast<std::size_t>(pick(70000, 600000)); break;
      default: c.samples = static_cast<std::size_t>(pick(600000, 3000000)); break;
    }
    c.zeroTail = pick(0, 9) == 0 ? static_cast<std::size_t>(pick(1, 2000000)) : 0;
    if (pick(0, 5) == 0) {
      c.W = pick(1, 12);
      c.H = pick(1, 60);
    } else {
      c.W = pick(1, 1200);
      c.H = pick(1, 900);
    }
    c.zoom = pick(0, 2) == 0 ? zooms[pick(0, 4)] : ZoomSteps(pick(1, 20));
    if (pick(0, 7) == 0) c.zoom = std::uniform_real_distribution<double>(0.1, 40.0)(rng);
    const double spread = static_cast<double>(c.W) * c.zoom;
    switch (pick(0, 5)) {
      case 0: c.offsetX = 0; break;
      case 1: c.offsetX = pick(-c.W, c.W); break;
      case 2: c.offsetX = geometry::ToInt32(-spread * std::uniform_real_distribution<double>(0.0, 1.0)(rng)); break;
      case 3: c.offsetX = geometry::ToInt32(-spread + c.W * std::uniform_real_distribution<double>(-0.5, 1.5)(rng)); break;
      case 4: c.offsetX = pick(kIntMin, kIntMax); break;
      default: c.offsetX = geometry::ToInt32(c.W / 2.0 - c.W / 2.0 * c.zoom); break;
    }
    c.offsetY = pick(0, 15) == 0 ? (pick(0, 1) ? pick(-300, 300) : pick(kIntMin, kIntMax)) : 0;
    c.band = pick(0, 2) == 0;
    c.sel0 = pick(-10, c.W + 10);
    c.sel1 = pick(-10, c.W + 10);
    c.signalSeed = rng();
    cases.push_back(c);
  }
  return cases;
}

std::uint32_t EnvOr(const char* name, std::uint32_t fallback) {
  const char* v = std::getenv(name);
  return v ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

// The whole view painted with the traces drawn one way.
Picture PaintWith(CTessivalView& view, const Case& c, TracePath path) {
  view.m_tracePath = path;
  view.m_zoomFactor = c.zoom;
  view.m_offsetX = c.offsetX;
  view.m_offsetY = c.offsetY;
  view.m_bSelecting = c.band;
  view.m_selStart = CPoint(c.sel0, 5);
  view.m_selEnd = CPoint(c.sel1, 7);
  return Paint(view, c.W, c.H);
}

TEST(FastPaint, SamePixelsAsTheWalk) {
  const std::uint32_t seed = EnvOr("TESSIVAL_DIFF_SEED", 20240611);
  const auto cases = MakeCases(seed, static_cast<int>(EnvOr("TESSIVAL_DIFF_CASES", 250)));
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + c.Name(index++));
    CTessivalView view;
    g_document.AddView(&view);
    LoadCase(view, c);
    const Picture walk = PaintWith(view, c, TracePath::Walk);
    EXPECT_TRUE(SamePicture(PaintWith(view, c, TracePath::Peaks), walk)) << "peaks";
    EXPECT_TRUE(SamePicture(PaintWith(view, c, TracePath::Auto), walk)) << "auto";
    g_document.RemoveView(&view);
    if (HasFailure()) break;  // one case named in full is enough
  }
}

// The summaries are what the peak path draws from, and the walk is used
// where it has to be. Samples silenced behind the summaries' back (nothing
// in the program does that) make the two paths part exactly where the
// summaries are used.
TEST(FastPaint, SummariesUsedWhereExact) {
  struct Row {
    std::uint16_t channels;
    int W, H;
    double zoom;
    TracePath path;
    bool summariesUsed;
  };
  // Columns of hundreds of samples and more, so that whole blocks of the
  // summaries take part.
  const Row rows[] = {
      {1, 1000, 600, 1.0, TracePath::Auto, true},
      {2, 1000, 600, 1.0, TracePath::Auto, true},
      {2, 20, 600, ZoomSteps(10), TracePath::Auto, true},
      {1, 40, 60000, 1.0, TracePath::Auto, true},
      {2, 40, 70000, 1.0, TracePath::Auto, true},    // the channel height keeps s x C in 32 bits
      {1, 40, 70000, 1.0, TracePath::Peaks, false},  // s x H would wrap
      {2, 20, 600, 1.0, TracePath::Walk, false},
  };
  for (const Row& r : rows) {
    Case c{Signal::Noise, r.channels, 2000000, 0, r.W, r.H, r.zoom, 0, 0, false, 0, 0, 7};
    c.offsetX = geometry::ToInt32(c.W / 2.0 - c.W / 2.0 * c.zoom);
    SCOPED_TRACE(c.Name(0));
    CTessivalView view;
    g_document.AddView(&view);
    LoadCase(view, c);
    // Same storage, length and zero tail: the summaries still claim to
    // describe the channels. Written behind the buffer's back: a write
    // through it would mark its zero tail written.
    std::fill_n(const_cast<std::int16_t*>(view.m_audioData.begin()), view.m_audioData.size(), std::int16_t{0});
    const bool same = SamePicture(PaintWith(view, c, r.path), PaintWith(view, c, TracePath::Walk));
    EXPECT_EQ(!same, r.summariesUsed);
    g_document.RemoveView(&view);
  }
}

}  // namespace
