#pragma once
// The paint geometry: the rows and columns that the grid, the labels, the
// captions and the traces share. Pure integer and double arithmetic, no
// drawing, so every rule can be checked from a table.
//
// Rows grow downwards from 0 at the top of the client area, columns to the
// right from 0. Integer divisions truncate toward zero (-601 / 8 is -75);
// additions and products that could leave 32 bits wrap instead of being
// undefined (only absurd client sizes get there). Doubles follow the rules
// in geometry.h: one rounded operation at a time, in the order written.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "view/geometry.h"
#include "view/viewport.h"

namespace paint {

// A sample s is drawn (s x S) / 131072 rows above its centre row. 131072
// (2 to the 17th) puts full scale a quarter of S from the centre: on the
// grid line labelled 0.5; the lines labelled 1.0 are never reached.
inline constexpr int kSampleScaleDivisor = 131072;

// The stereo bands keep 10 rows clear at the top, the bottom and on each
// side of the divider row h.
inline constexpr int kStereoMargin = 10;

// Label placement: time labels 2 columns right of their sample's x and 20
// rows above the bottom; amplitude labels with their top 8 rows above the
// grid line they name, at x = 5 (mono) or x = 80 (stereo, clear of the
// captions).
inline constexpr int kTimeLabelDx = 2;
inline constexpr int kTimeLabelRise = 20;
inline constexpr int kAmplitudeLabelRise = 8;
inline constexpr int kMonoAmplitudeLabelX = 5;
inline constexpr int kStereoAmplitudeLabelX = 80;
// Captions at fixed places (they do not follow m_offsetY): "Left (L)" at
// (10, 15), "Right (R)" at (10, h + 25).
inline constexpr int kCaptionX = 10;
inline constexpr int kLeftCaptionY = 15;
inline constexpr int kRightCaptionDy = 25;

// Vertical grid lines are 100 / zoom pixels apart, never closer than 50.
inline constexpr double kGridPixels = 100.0;
inline constexpr int kMinGridSpacing = 50;

// The geometry of one paint pass, from the client rectangle it captured
// and the vertical offset.
struct Layout {
  int W;  // client width
  int H;  // client height
  int h;  // H / 2: the stereo divider row
  int C;  // stereo channel height, h - 20 (may be negative on tiny views)
  int c0;  // mono centre row, h + offsetY
  int c1;  // upper stereo centre row, C / 2 + offsetY + 10
  int c2;  // lower stereo centre row, h + C / 2 + offsetY + 10
  // Stereo bands, both bounds included; empty when top > bottom.
  int upperTop, upperBottom;  // 10 .. h - 10
  int lowerTop, lowerBottom;  // h + 10 .. H - 10
};

constexpr Layout MakeLayout(const RECT& client, int offsetY) {
  using geometry::WrapAdd;
  using geometry::WrapSub;
  Layout g{};
  g.W = WrapSub(client.right, client.left);
  g.H = WrapSub(client.bottom, client.top);
  g.h = g.H / 2;
  g.C = WrapSub(g.h, 2 * kStereoMargin);
  g.c0 = WrapAdd(g.h, offsetY);
  g.c1 = WrapAdd(WrapAdd(g.C / 2, offsetY), kStereoMargin);
  g.c2 = WrapAdd(WrapAdd(WrapAdd(g.h, g.C / 2), offsetY), kStereoMargin);
  g.upperTop = kStereoMargin;
  g.upperBottom = WrapSub(g.h, kStereoMargin);
  g.lowerTop = WrapAdd(g.h, kStereoMargin);
  g.lowerBottom = WrapSub(g.H, kStereoMargin);
  return g;
}

// a x b as a 32-bit product: wraps where the true product does not fit.
constexpr int WrapMul(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(a) * static_cast<std::int64_t>(b)));
}

// Rows above the centre for sample s at scale S: (s x S) / 131072, so 0 for
// every |s x S| below 131072 (0, 1 and -1 all sit on the centre row).
constexpr int SampleRise(int s, int S) { return WrapMul(s, S) / kSampleScaleDivisor; }

// The row of sample s around centre at scale S, unclamped (mono trace).
constexpr int SampleRow(int centre, int s, int S) { return geometry::WrapSub(centre, SampleRise(s, S)); }

// Upper stereo trace: kept within rows 10 .. h - 10; the top bound wins
// when the band is empty.
constexpr int UpperTraceRow(const Layout& g, int s) {
  int y = SampleRow(g.c1, s, g.C);
  y = std::min(y, g.upperBottom);
  if (y < g.upperTop) y = g.upperTop;
  return y;
}

// Lower stereo trace: kept within rows h + 10 .. H - 10; the top bound wins
// when the band is empty.
constexpr int LowerTraceRow(const Layout& g, int s) {
  int y = SampleRow(g.c2, s, g.C);
  y = std::min(y, g.lowerBottom);
  if (y < g.lowerTop) y = g.lowerTop;
  return y;
}

// One horizontal level of the plot: a grid row and, except for a centre
// line, an amplitude label. value is what the label reads.
struct Level {
  int y;
  double value;
  bool centre;
};

// The horizontal levels, top to bottom, of a mono (9 levels of H / 8, the
// ones within rows 0 .. H) or stereo layout (5 levels of C / 4 per channel,
// the ones within its band); none for any other channel count.
inline std::vector<Level> Levels(const Layout& g, int numChannels) {
  using geometry::WrapAdd;
  std::vector<Level> levels;
  if (numChannels == 1) {
    for (int i = -4; i <= 4; ++i) {
      const int y = WrapAdd(WrapMul(i, g.H) / 8, g.c0);
      if (y >= 0 && y <= g.H) levels.push_back({y, -i * 0.25, i == 0});
    }
  } else if (numChannels == 2) {
    const int centres[2] = {g.c1, g.c2};
    const int tops[2] = {g.upperTop, g.lowerTop};
    const int bottoms[2] = {g.upperBottom, g.lowerBottom};
    for (int channel = 0; channel < 2; ++channel) {
      for (int k = -2; k <= 2; ++k) {
        const int y = WrapAdd(WrapMul(k, g.C) / 4, centres[channel]);
        if (y >= tops[channel] && y <= bottoms[channel]) levels.push_back({y, -k * 0.5, k == 0});
      }
    }
  }
  return levels;
}

// Distance between vertical grid lines: 100 / zoom truncated, at least 50.
constexpr int VerticalGridSpacing(double zoom) {
  int spacing = geometry::ToInt32(kGridPixels / zoom);
  if (spacing < kMinGridSpacing) spacing = kMinGridSpacing;
  return spacing;
}

// The first vertical grid line: offsetX % spacing, which takes the sign of
// offsetX (a negative offset starts left of the client area). The lines
// stand at every column congruent to offsetX modulo spacing.
constexpr int FirstVerticalGridX(int offsetX, int spacing) { return offsetX % spacing; }

// Columns of the vertical grid lines drawn for a client width W: from the
// first line while x < W (so at most W / 50 + 1 of them, the first one
// possibly left of the view).
inline std::vector<int> VerticalGridColumns(int W, double zoom, int offsetX) {
  const int spacing = VerticalGridSpacing(zoom);
  std::vector<int> columns;
  for (std::int64_t x = FirstVerticalGridX(offsetX, spacing); x < W; x += spacing) columns.push_back(static_cast<int>(x));
  return columns;
}

// Pixels per second at the current zoom, for n samples at sampleRate:
// duration = n / rate, then (W x zoom) / duration.
constexpr double PixelsPerSecond(int W, double zoom, int n, std::uint32_t sampleRate) {
  const double rate = static_cast<double>(sampleRate);
  const double duration = static_cast<double>(n) / rate;
  const double widthAtZoom = static_cast<double>(W) * zoom;
  return widthAtZoom / duration;
}

// Seconds between time labels: 30 below 10 pixels per second, 10 below 20,
// 5 below 50, 1 from there on.
constexpr int TimeLabelStep(double pixelsPerSecond) {
  if (pixelsPerSecond < 10) return 30;
  if (pixelsPerSecond < 20) return 10;
  if (pixelsPerSecond < 50) return 5;
  return 1;
}

// Room between two time labels beyond the widest label's width.
inline constexpr int kTimeLabelGap = 8;

// The step of TimeLabelStep where its labels stand at least minSpacing
// pixels apart (the widest label and a gap); otherwise the steps go on
// with 5, 10 and 30 seconds (those longer than TimeLabelStep's), then 60,
// 120, 300, 600, 900, 1800 and 3600 seconds and multiples of 3600, and the
// first whose labels stand that far apart is taken. A file that no step
// keeps apart (no width: 0 pixels per second) gets one step longer than
// the file, so only its 0:00 label. An hour at 1000 pixels has 0.28 pixels
// per second: 30 s labels would stand 8 pixels apart, 300 s ones stand 83
// apart.
inline std::int64_t ReadableTimeLabelStep(double pixelsPerSecond, double minSpacing, double durationSeconds) {
  const std::int64_t first = TimeLabelStep(pixelsPerSecond);
  auto apart = [&](std::int64_t step) { return static_cast<double>(step) * pixelsPerSecond >= minSpacing; };
  if (apart(first)) return first;
  constexpr std::int64_t kMoreSteps[] = {5, 10, 30, 60, 120, 300, 600, 900, 1800, 3600};
  for (std::int64_t step : kMoreSteps)
    if (step > first && apart(step)) return step;
  constexpr std::int64_t kHour = 3600;
  // One step past the whole file, in hours; the file is at most 2^31
  // seconds long, so this and the multiple below stay far inside 64 bits.
  const double hoursInFile = std::isfinite(durationSeconds) && durationSeconds > 0 ? durationSeconds / kHour : 0;
  const std::int64_t pastTheFile = (static_cast<std::int64_t>(std::min(hoursInFile, 1e12)) + 1) * kHour;
  if (!(pixelsPerSecond > 0) || !std::isfinite(minSpacing)) return pastTheFile;
  const double hours = std::ceil(minSpacing / (pixelsPerSecond * kHour));
  if (!(hours * kHour < static_cast<double>(pastTheFile))) return pastTheFile;
  std::int64_t step = std::max<std::int64_t>(2, static_cast<std::int64_t>(hours)) * kHour;
  while (!apart(step) && step < pastTheFile) step += kHour;  // rounding of the division above
  return std::min(step, pastTheFile);
}

// The step in seconds of ForEachTimeLabel: ReadableTimeLabelStep for the
// view's pixels per second, labels minSpacing apart (at least the gap) and
// the file's duration. sampleRate must not be 0.
inline std::int64_t TimeLabelStepOf(int W, double zoom, int n, std::uint32_t sampleRate, double minSpacing) {
  const double pps = PixelsPerSecond(W, zoom, n, sampleRate);
  return ReadableTimeLabelStep(pps, std::max(minSpacing, double{kTimeLabelGap}),
                               static_cast<double>(n) / static_cast<double>(sampleRate));
}

// Calls emit(x, t) for every time label on screen (0 <= x <= W), in order:
// t = 0, step, 2 step, ... while n > t x rate, x = sampleToX(t x rate
// truncated), with the step of TimeLabelStepOf. A sample rate of 0
// gives no labels: a file without a rate has no time scale.
//
// Only the label times near the screen are visited, so a pass costs the
// labels that fit whatever the header claims: the walk starts two steps
// before the label at or below firstVisible (the first sample on screen;
// labels further left are at least two label spacings left of x = 0) and
// stops at the first label right of W (x grows with t, and a time whose x
// leaves the 32-bit range reads as off screen).
template <typename SampleToX, typename Emit>
void ForEachTimeLabel(int W, double zoom, int n, std::uint32_t sampleRate, double minSpacing, int firstVisible,
                      SampleToX&& sampleToX, Emit&& emit) {
  if (n <= 0 || sampleRate == 0) return;
  const double rate = static_cast<double>(sampleRate);
  const double pps = PixelsPerSecond(W, zoom, n, sampleRate);
  const double count = static_cast<double>(n);
  const std::int64_t step = TimeLabelStepOf(W, zoom, n, sampleRate, minSpacing);
  // x grows with t only for a positive width and zoom; otherwise every
  // label time is visited.
  const bool increasing = W > 0 && zoom > 0;
  std::int64_t t = 0;
  if (increasing && firstVisible > 0 && static_cast<double>(step) * pps >= kTimeLabelGap) {
    const std::int64_t below = static_cast<std::int64_t>(static_cast<double>(firstVisible) / rate) / step;
    t = std::max<std::int64_t>(0, below - 2) * step;
  }
  for (; count > static_cast<double>(t) * rate; t += step) {
    const int idx = geometry::ToInt32(static_cast<double>(t) * rate);
    const int x = sampleToX(idx);
    if (x > W && increasing) break;
    if (x < 0 || x > W) continue;
    emit(x, static_cast<int>(t));
  }
}

// Label steps in milliseconds, largest first, for the labels that fill in
// where the steps of ForEachTimeLabel put fewer than two whole labels in
// view: the longer whole-second steps, then those below a second.
inline constexpr std::int64_t kFinerStepsMs[] = {1800000, 900000, 600000, 300000, 120000, 60000, 30000, 10000,
                                                 5000,    1000,   500,    200,    100,    50,    20,    10,
                                                 5,       2,      1};
// The sub-second ones alone.
inline constexpr int kSubSecondStepsMs[] = {500, 200, 100, 50, 20, 10, 5, 2, 1};

// Digits after the point that a sub-second step's labels show: tenths for
// 0.5 to 0.1 s, hundredths for 0.05 to 0.01 s, thousandths below.
constexpr int SubSecondDecimals(int stepMs) { return stepMs >= 100 ? 1 : stepMs >= 10 ? 2 : 3; }

// Decimals of a step of the finer steps: none for whole seconds.
constexpr int FinerStepDecimals(std::int64_t stepMs) {
  return stepMs % 1000 == 0 ? 0 : SubSecondDecimals(static_cast<int>(stepMs));
}

// How far apart time labels must stand: the widest label and the gap, for
// whole seconds ("m:ss") and for 1, 2 and 3 decimals ("m:ss.d" ...); and
// the rows a label's text takes (0: never in the way of other text).
struct TimeLabelSpacing {
  double seconds;
  double decimals[3];
  int rows = 0;

  double Of(int decimalCount) const { return decimalCount == 0 ? seconds : decimals[decimalCount - 1]; }
  // The widest label of that many decimals, without the gap.
  double WidthOf(int decimalCount) const { return std::max(0.0, Of(decimalCount) - kTimeLabelGap); }
};

// Calls emit(x, ms, decimals) for the labels of the finer steps that fill a
// view, in order: labels at t = 0, step, 2 step, ... ms while n > t x rate
// / 1000, each at x = sampleToX(t x rate / 1000 truncated), on screen when
// 0 <= x <= W, and only those keep(x, ms, decimals) lets stand. The step is
// the largest of kFinerStepsMs below belowMs whose labels stand
// spacing.Of(decimals) pixels apart (the widest label and the gap) and at
// least one sample apart (a rate of 1000 Hz has no step below 1 ms, 8 Hz
// none below 0.2 s), and that puts enough labels wholly on screen (the
// label's text, spacing less the gap wide, ends at or before W) to make
// two with the wholeAlready ones there are. Where none does (a sample
// wider than the view) and single is set, the largest step that puts one
// label on screen gives that one. Nothing without width, zoom, samples or
// a sample rate.
//
// Each step's walk starts two steps before the first visible sample and
// stops right of W, and a step whose labels would touch ends the search
// (smaller steps stand closer and their labels are no narrower): a pass
// costs the labels that fit, whatever the zoom.
template <typename SampleToX, typename Keep, typename Emit>
void ForEachFinerLabel(int W, double zoom, int n, std::uint32_t sampleRate, const TimeLabelSpacing& spacing,
                       std::int64_t belowMs, int wholeAlready, bool single, int firstVisible, SampleToX&& sampleToX,
                       Keep&& keep, Emit&& emit) {
  if (n <= 0 || sampleRate == 0 || W <= 0 || !(zoom > 0)) return;
  const double pixelsPerSample = static_cast<double>(W) * zoom / static_cast<double>(n);
  const std::int64_t rate = sampleRate;
  const std::int64_t endMsTimesRate = std::int64_t{n} * 1000;  // t x rate stays below this
  const std::int64_t firstMs = std::int64_t{std::max(firstVisible, 0)} * 1000 / rate;
  struct OnScreen {
    int x;
    std::int64_t ms;
  };
  std::vector<OnScreen> found;
  std::vector<OnScreen> alone;
  int aloneDecimals = 0;
  for (std::int64_t stepMs : kFinerStepsMs) {
    if (stepMs >= belowMs) continue;
    const int decimals = FinerStepDecimals(stepMs);
    // Labels stand at their samples: two in a row are at least this many
    // samples apart (none below one sample: a step finer than the samples
    // would stack labels on one x).
    const std::int64_t samplesApart = stepMs * rate / 1000;
    const double apart = static_cast<double>(samplesApart) * pixelsPerSample;
    if (samplesApart == 0 || !(apart >= std::max(spacing.Of(decimals), double{kTimeLabelGap}))) break;
    // A cap on the walk for x that leave the 32-bit range (they read as off
    // screen, left or right); labels stand at least apart - 1 pixels apart.
    const std::int64_t maxVisits = static_cast<std::int64_t>(W / (apart - 1)) + 4;
    // A label counts towards the two only when all of its text is inside the
    // view: one at x = W is drawn (and cut) but tells the reader nothing.
    const double labelWidth = spacing.WidthOf(decimals);
    found.clear();
    int whole = 0;
    std::int64_t t = std::max<std::int64_t>(0, firstMs / stepMs - 2) * stepMs;
    for (std::int64_t visits = 0; visits < maxVisits && t * rate < endMsTimesRate; ++visits, t += stepMs) {
      const int x = sampleToX(static_cast<int>(t * rate / 1000));
      if (x > W) break;
      if (x < 0 || !keep(x, t, decimals)) continue;
      found.push_back({x, t});
      if (static_cast<double>(x) + kTimeLabelDx + labelWidth <= static_cast<double>(W)) ++whole;
    }
    if (whole + wholeAlready >= 2) {
      for (const OnScreen& l : found) emit(l.x, l.ms, decimals);
      return;
    }
    if (single && found.size() == 1 && alone.empty()) {
      alone = found;
      aloneDecimals = decimals;
    }
  }
  for (const OnScreen& l : alone) emit(l.x, l.ms, aloneDecimals);
}

// The finer labels below a second alone, where no whole-second label is in
// view: ForEachFinerLabel with the sub-second steps, widths spacing[0 .. 2]
// for 1 to 3 decimals, every label kept.
template <typename SampleToX, typename Emit>
void ForEachSubSecondLabel(int W, double zoom, int n, std::uint32_t sampleRate, const double (&spacing)[3],
                           int firstVisible, SampleToX&& sampleToX, Emit&& emit) {
  const TimeLabelSpacing s{spacing[0], {spacing[0], spacing[1], spacing[2]}};
  ForEachFinerLabel(W, zoom, n, sampleRate, s, 1000, 0, true, firstVisible, sampleToX,
                    [](int, std::int64_t, int) { return true; }, emit);
}

// A label as the pass draws it: the top-left corner of its cell and its
// text.
struct Label {
  int x;
  int y;
  std::wstring text;
  friend bool operator==(const Label&, const Label&) = default;
};

// "%.1f" whatever the user's locale: 0.75 reads 0.8 and 0.25 reads 0.2 (an
// exact half goes to the even digit, as the C library rounds).
inline std::wstring OneDecimal(double value) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1).ptr;
  return std::wstring(buf, end);
}

// "m:ss": minutes without upper limit, seconds always two digits: 1:15 at
// 75 seconds, 60:00 at 3600.
inline std::wstring TimeLabelText(int seconds) {
  std::wstring s = std::to_wstring(seconds / 60) + L":";
  const int ss = seconds % 60;
  if (ss < 10) s += L'0';
  return s + std::to_wstring(ss);
}

// "m:ss.d", "m:ss.dd" or "m:ss.ddd": the time of ms milliseconds with 1, 2
// or 3 digits of the second's fraction, cut (the steps that use them make
// it exact): 1500 ms at 1 reads 0:01.5, 1250 at 2 0:01.25, 1125 at 3
// 0:01.125, 61050 at 2 1:01.05.
inline std::wstring SubSecondLabelText(std::int64_t ms, int decimals) {
  std::wstring s = TimeLabelText(static_cast<int>(ms / 1000)) + L".";
  int fraction = static_cast<int>(ms % 1000);
  for (int d = 3; d > decimals; --d) fraction /= 10;
  std::wstring digits = std::to_wstring(fraction);
  s.append(static_cast<std::size_t>(decimals) - std::min<std::size_t>(digits.size(), decimals), L'0');
  return s + digits;
}

// The amplitude labels, top to bottom: each level but the centre ones reads
// its value, the label's top 8 rows above its grid row. Mono at H = 600:
// "1.0" at (5, -8), "0.8" at (5, 67), ... "-1.0" at (5, 592).
inline std::vector<Label> AmplitudeLabels(const Layout& g, int numChannels) {
  const int x = numChannels == 1 ? kMonoAmplitudeLabelX : kStereoAmplitudeLabelX;
  std::vector<Label> labels;
  for (const Level& level : Levels(g, numChannels)) {
    if (level.centre) continue;
    labels.push_back({x, level.y - kAmplitudeLabelRise, OneDecimal(level.value)});
  }
  return labels;
}

// The time of sample i at sampleRate with as many decimals as it needs:
// exact where it has at most 9 (trailing zeros left out), otherwise
// rounded to the nearest 10^-D seconds, D the fewest digits with 10^D >=
// sampleRate, which tells it from its neighbours. Sample 1323001 at 44100
// Hz reads 0:30.00002, sample 1345050 0:30.5, sample 10 at 8 Hz 0:01.25.
inline std::wstring PositionLabelText(int i, std::uint32_t sampleRate) {
  // i x 10^9 and i x 10^D stay below 2^31 x 10^10.
  __extension__ typedef unsigned __int128 Wide;
  const std::uint64_t rate = sampleRate;
  constexpr std::uint64_t kNano = 1000000000;
  std::uint64_t unit = 1;
  int digits = 0;
  if (static_cast<Wide>(static_cast<std::uint64_t>(i)) * kNano % rate == 0) {
    unit = kNano;
    digits = 9;
  }
  while (unit < sampleRate) {
    unit *= 10;
    ++digits;
  }
  const std::uint64_t units =
      static_cast<std::uint64_t>((static_cast<Wide>(static_cast<std::uint64_t>(i)) * unit + rate / 2) / rate);
  std::wstring s = TimeLabelText(static_cast<int>(units / unit));
  std::wstring fraction = std::to_wstring(units % unit);
  fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), L'0');
  while (!fraction.empty() && fraction.back() == L'0') fraction.pop_back();
  return fraction.empty() ? s : s + L"." + fraction;
}

// The label that tells where the view is when no time label shows: the
// time of the sample nearest the middle of the view (PositionLabelText),
// 2 columns right of that sample's x and 20 rows above the bottom like a
// time label, moved as little as keeps its text inside the view. None
// when no part of the file lies in view (no sample, width or rate).
inline std::optional<Label> PositionLabel(const Viewport& vp, int H, std::uint32_t sampleRate,
                                          const TimeLabelSpacing& spacing) {
  const int W = vp.Width();
  const int n = static_cast<int>(vp.frames);
  if (n <= 0 || sampleRate == 0 || W <= 0 || !(vp.zoom > 0)) return std::nullopt;
  const double first = vp.MappedX(0);
  const double last = vp.MappedX(static_cast<double>(n - 1));
  if (!(first < W + 1.0) || !(last > -1.0)) return std::nullopt;
  const double middle = W / 2.0;
  // The fraction of the file at the middle, then the nearer of the two
  // samples around it.
  const double at = (middle - vp.offsetX) / (static_cast<double>(W) * vp.zoom) * static_cast<double>(n);
  const int below = static_cast<int>(std::clamp(std::floor(at), 0.0, static_cast<double>(n - 1)));
  const int above = std::min(below + 1, n - 1);
  const int i = std::abs(vp.MappedX(above) - middle) < std::abs(vp.MappedX(below) - middle) ? above : below;
  const std::wstring text = PositionLabelText(i, sampleRate);
  // Digits are of one width: "m:ss" as wide as the widest whole-second
  // label, the point and each decimal as the decimals' spacings differ.
  const std::size_t point = text.find(L'.');
  double width = spacing.WidthOf(0);
  if (point != std::wstring::npos) {
    width += spacing.Of(1) - spacing.Of(0);
    width += static_cast<double>(text.size() - point - 2) * (spacing.Of(2) - spacing.Of(1));
  }
  const double x = std::clamp(vp.MappedX(i), -1.0e9, 1.0e9);
  double left = std::trunc(x) + kTimeLabelDx;
  left = std::min(left, static_cast<double>(W) - std::ceil(width));
  left = std::max(left, static_cast<double>(kTimeLabelDx));
  return Label{static_cast<int>(left), geometry::WrapSub(H, kTimeLabelRise), text};
}

// The time labels on screen, left to right, for H rows and a sample rate:
// each 2 columns right of its sample's x and 20 rows above the bottom, at
// the steps of ForEachTimeLabel (the stated labels). Where those put fewer
// than two labels wholly in view, the finer steps of ForEachFinerLabel fill
// in between them, the stated labels staying; a finer label is left out
// where it would come within the gap of a stated label or of a box of
// keepClear (the amplitude labels) on the rows it takes. Where no label at
// all shows, the PositionLabel. 60 s at 44100 Hz on 1000 x 600: "0:00" at
// (2, 580), "0:10" at (168, 580), ... "0:50" at (835, 580).
inline std::vector<Label> TimeLabels(const Viewport& vp, int H, std::uint32_t sampleRate,
                                     const TimeLabelSpacing& spacing, const std::vector<CRect>& keepClear = {}) {
  std::vector<Label> labels;
  int first = 0;
  int last = 0;
  vp.VisibleRange(first, last);
  const int n = static_cast<int>(vp.frames);
  const int W = vp.Width();
  const int y = geometry::WrapSub(H, kTimeLabelRise);
  auto sampleToX = [&vp](int i) { return vp.SampleToX(i); };
  ForEachTimeLabel(W, vp.zoom, n, sampleRate, spacing.seconds, first, sampleToX, [&](int x, int t) {
    labels.push_back({geometry::WrapAdd(x, kTimeLabelDx), y, TimeLabelText(t)});
  });
  const double statedWidth = spacing.WidthOf(0);
  int whole = 0;
  for (const Label& l : labels) whole += static_cast<double>(l.x) + statedWidth <= static_cast<double>(W);
  if (whole >= 2 || n <= 0 || sampleRate == 0) return labels;

  const std::vector<Label> stated = labels;
  const std::int64_t statedMs = TimeLabelStepOf(W, vp.zoom, n, sampleRate, spacing.seconds) * 1000;
  // Whether text from left to right (exclusive) keeps the gap to the
  // columns from .. to (exclusive).
  auto apart = [](double left, double right, double from, double to) {
    return right + kTimeLabelGap <= from || to + kTimeLabelGap <= left;
  };
  auto keep = [&](int x, std::int64_t ms, int decimals) {
    if (ms % statedMs == 0) return false;  // a stated label's time
    const double left = static_cast<double>(x) + kTimeLabelDx;
    const double right = left + spacing.WidthOf(decimals);
    for (const Label& l : stated)
      if (!apart(left, right, l.x, l.x + statedWidth)) return false;
    const std::int64_t top = y;
    const std::int64_t bottom = top + spacing.rows;
    for (const CRect& r : keepClear)
      if (top < r.bottom && r.top < bottom && !apart(left, right, r.left, r.right)) return false;
    return true;
  };
  ForEachFinerLabel(W, vp.zoom, n, sampleRate, spacing, statedMs, whole, stated.empty(), first, sampleToX, keep,
                    [&](int x, std::int64_t ms, int decimals) {
                      labels.push_back({geometry::WrapAdd(x, kTimeLabelDx), y,
                                        decimals ? SubSecondLabelText(ms, decimals)
                                                 : TimeLabelText(static_cast<int>(ms / 1000))});
                    });
  std::stable_sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.x < b.x; });
  if (labels.empty())
    if (const std::optional<Label> position = PositionLabel(vp, H, sampleRate, spacing)) labels.push_back(*position);
  return labels;
}

// The band between two x coordinates over the full height: columns from the
// smaller x up to the larger one minus 1, rows 0 to H - 1 (a fill leaves
// the right column and the bottom row out). Equal edges fill nothing.
constexpr CRect BandRect(int x0, int x1, int H) { return CRect(std::min(x0, x1), 0, std::max(x0, x1), H); }

}  // namespace paint
