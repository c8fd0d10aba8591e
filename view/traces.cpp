// The waveform traces: one polyline vertex for every sample in the visible
// range, nothing reduced per pixel.
//
// The per-sample walk is the reference picture. The peak path draws the same
// pixels at a cost that grows with the columns, not the samples:
//
// - x = SampleToX(i) never decreases with i (each double operation and the
//   truncation are monotonic). A value outside the 32-bit range becomes
//   -2147483648, which breaks the order; when the first and the last index
//   of the walk both map inside the range, every index between does too, and
//   the order holds. Otherwise the walk draws.
// - The on-screen samples (0 <= x <= W) are then one stretch of indices,
//   which splits into columns: runs of samples with equal x.
// - A row is monotonic in the sample value as long as s x S fits in 32 bits
//   and the centre is far from the 32-bit ends (the stereo clamps keep
//   that), so a column's extreme rows are the rows of its smallest and its
//   largest sample.
// - Inside a column the walk's vertical LineTo segments, each leaving its end
//   point out, cover every row between the column's extreme rows except
//   perhaps the row of its last vertex; the segment that leaves for the next
//   column starts on that row and paints it. So every column but the last
//   is its full span plus that connecting segment, drawn with the same
//   LineTo. In the last column the final vertex's row is covered only if an
//   earlier vertex of the column lies on it or the column passes through
//   it: the column is drawn without the trailing run of vertices on the
//   final row, then extended towards that row, leaving it out.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/gdi/dc.h"
#include "view/geometry.h"
#include "view/paint_geometry.h"
#include "view/paint_objects.h"
#include "view/tessival_view.h"

namespace {

using TracePath = CTessivalView::TracePath;

constexpr COLORREF kMonoTraceColor = RGB(0, 100, 200);
constexpr COLORREF kDividerColor = RGB(150, 150, 150);
constexpr int kDividerWidth = 2;

// Below this many on-screen samples per column on average, walking them is
// as cheap as summarising them.
constexpr std::int64_t kMinSamplesPerColumn = 4;

// The walk over samples i0 .. stop - 1 (none when i0 >= stop): a sample
// whose x lies off screen (x < 0 or x > W) adds no vertex; the first vertex
// drawn is a MoveTo, every later one a LineTo. x never decreases with i, so
// the vertices form one connected polyline; samples sharing a column each
// add their own vertex, a vertical stroke through their rows.
template <typename SampleToX, typename RowOf>
void WalkTrace(CDC* pDC, int i0, int stop, int W, const std::int16_t* samples, std::size_t stride,
               SampleToX sampleToX, RowOf rowOf) {
  bool first = true;
  for (int i = i0; i < stop; ++i) {
    const int x = sampleToX(i);
    if (x < 0 || x > W) continue;
    const int y = rowOf(samples[static_cast<std::size_t>(i) * stride]);
    if (first) {
      pDC->MoveTo(x, y);
      first = false;
    } else {
      pDC->LineTo(x, y);
    }
  }
}

// True when the row of every 16-bit sample around centre at scale S is
// (s x S) / 131072 rows from centre without wrapping, so rows are monotonic
// in the sample: s x S fits in 32 bits for S in -65535 .. 65536, and the
// rise stays within 16384 rows.
constexpr bool RowsMonotonic(int centre, int S) {
  return S >= -65535 && S <= 65536 && centre >= -(1 << 30) && centre <= (1 << 30);
}

// The smallest index in lo .. hi - 1 where pred holds, hi when none;
// pred must be false up to some index and true from there on.
template <typename Pred>
int FirstWhere(int lo, int hi, Pred pred) {
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (pred(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// The sample values lo .. hi that share the row of v (rows are monotonic in
// the value, so they form one interval around v).
template <typename RowOf>
std::pair<std::int16_t, std::int16_t> ValuesOnRow(RowOf rowOf, std::int16_t v) {
  const int row = rowOf(v);
  const int lo = FirstWhere(INT16_MIN, v, [&](int w) { return rowOf(static_cast<std::int16_t>(w)) == row; });
  const int hi = FirstWhere(v + 1, INT16_MAX + 1, [&](int w) { return rowOf(static_cast<std::int16_t>(w)) != row; }) - 1;
  return {static_cast<std::int16_t>(lo), static_cast<std::int16_t>(hi)};
}

// The rows of a column's extremes, top first.
template <typename RowOf>
std::pair<int, int> SpanRows(RowOf rowOf, PeakSummary::Extremes e) {
  const int a = rowOf(e.min);
  const int b = rowOf(e.max);
  return {std::min(a, b), std::max(a, b)};
}

// The end of the column that starts at index i, whose samples have x = X:
// the first index after i with a larger x, or b when the column reaches it
// (x never decreases over i .. b - 1). Found from guess (the length of the
// previous column), then corrected by exact comparisons, galloping and
// halving, so a run of columns of about equal length costs a few probes
// each.
template <typename SampleToX>
int ColumnEnd(int i, int b, int X, std::int64_t guess, SampleToX toX) {
  auto beyond = [&](std::int64_t t) { return t >= b || toX(static_cast<int>(t)) > X; };
  std::int64_t lo = i;  // never beyond
  std::int64_t hi = std::clamp<std::int64_t>(i + guess, i + 1, b);
  if (!beyond(hi)) {
    lo = hi;
    hi = b;
    for (std::int64_t step = 1; lo + step < hi; step *= 2) {
      if (beyond(lo + step)) {
        hi = lo + step;
        break;
      }
      lo += step;
    }
  } else {
    for (std::int64_t step = 1; hi - step > lo; step *= 2) {
      if (!beyond(hi - step)) {
        lo = hi - step;
        break;
      }
      hi -= step;
    }
  }
  while (hi - lo > 1) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (beyond(mid)) hi = mid;
    else lo = mid;
  }
  return static_cast<int>(hi);
}

// The trace from the peak summaries, column by column; see the top of the
// file for why the pixels are the walk's. Returns false, having drawn
// nothing, where that argument does not hold or (cheaperOnly) where the
// walk costs no more; the caller then walks.
template <typename SampleToX, typename RowOf>
bool DrawByPeaks(CDC* pDC, int i0, int stop, int W, const SampleChannel& samples, const PeakSummary& peaks, int centre,
                 int scale, bool cheaperOnly, SampleToX toX, RowOf rowOf) {
  if (i0 >= stop || W < 1) return false;
  if (!peaks.Describes(samples) || !RowsMonotonic(centre, scale)) return false;
  if (toX(i0) == geometry::kIntMin || toX(stop - 1) == geometry::kIntMin) return false;

  // From here on x never decreases over i0 .. stop - 1: the on-screen
  // samples are a .. b - 1.
  const int a = FirstWhere(i0, stop, [&](int i) { return toX(i) >= 0; });
  const int b = FirstWhere(a, stop, [&](int i) { return toX(i) > W; });
  if (a >= b) return true;  // nothing on screen: the walk draws nothing either
  if (cheaperOnly &&
      std::int64_t{b} - a < kMinSamplesPerColumn * (std::int64_t{toX(b - 1)} - std::int64_t{toX(a)} + 1))
    return false;

  const SampleChannel& s = samples;
  int i = a;
  int X = toX(a);
  std::int64_t guess = 1;  // the length of the previous column
  for (;;) {
    const int t = ColumnEnd(i, b, X, guess, toX);

    if (t == b) {
      // The last column: leave out the run of final vertices on the last
      // row, then reach towards that row without painting it.
      const int yLast = rowOf(s[b - 1]);
      const auto [vlo, vhi] = ValuesOnRow(rowOf, s[b - 1]);
      const std::size_t j = peaks.RunStart(static_cast<std::size_t>(i), static_cast<std::size_t>(b), vlo, vhi);
      if (j > static_cast<std::size_t>(i)) {
        const auto [r0, r1] = SpanRows(rowOf, peaks.MinMax(static_cast<std::size_t>(i), j));
        if (yLast > r1) {
          pDC->MoveTo(X, r0);
          pDC->LineTo(X, yLast);
        } else if (yLast < r0) {
          pDC->MoveTo(X, r1);
          pDC->LineTo(X, yLast);
        } else {
          pDC->MoveTo(X, r0);
          pDC->LineTo(X, r1 + 1);
        }
      }
      // The walk ends with its current position on the last vertex.
      pDC->MoveTo(X, yLast);
      return true;
    }

    const auto [r0, r1] = SpanRows(rowOf, peaks.MinMax(static_cast<std::size_t>(i), static_cast<std::size_t>(t)));
    pDC->MoveTo(X, r0);
    pDC->LineTo(X, r1 + 1);
    const int nextX = toX(t);
    pDC->MoveTo(X, rowOf(s[t - 1]));
    pDC->LineTo(nextX, rowOf(s[t]));
    guess = t - i;
    i = t;
    X = nextX;
  }
}

// One trace over i0 .. stop - 1 by the chosen path.
template <typename SampleToX, typename RowOf>
void DrawTrace(CDC* pDC, TracePath path, int i0, int stop, int W, const SampleChannel& samples,
               const PeakSummary& peaks, int centre, int scale, SampleToX toX, RowOf rowOf) {
  if (path != TracePath::Walk &&
      DrawByPeaks(pDC, i0, stop, W, samples, peaks, centre, scale, path == TracePath::Auto, toX, rowOf))
    return;
  WalkTrace(pDC, i0, stop, W, samples.data(), samples.stride(), toX, rowOf);
}

}  // namespace

void CTessivalView::DrawWaveform(CDC* pDC) const {
  if (m_audioData.empty()) return;
  if (m_wavHeader.numChannels == 1)
    DrawMonoWaveform(pDC);
  else if (m_wavHeader.numChannels == 2)
    DrawStereoWaveform(pDC);
}

void CTessivalView::DrawMonoWaveform(CDC* pDC) const {
  if (m_leftChannel.empty()) return;
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);

  CPen pen(PS_SOLID, 1, kMonoTraceColor);
  ScopedSelect<CPen> keep(pDC, &pen);

  const Viewport vp = viewport();
  int start = 0;
  int end = 0;
  vp.VisibleRange(start, end);
  const int n = static_cast<int>(m_leftChannel.size());
  const int i0 = std::min(start, n - 1);
  const int e = std::min(end, n);
  auto toX = [&vp](int i) { return vp.SampleToX(i); };
  // No clamp: at the scale of H full scale stays a quarter height from c0.
  DrawTrace(pDC, m_tracePath, i0, e, g.W, m_leftChannel, m_leftPeaks, g.c0, g.H, toX,
            [&g](int s) { return paint::SampleRow(g.c0, s, g.H); });
}

void CTessivalView::DrawStereoWaveform(CDC* pDC) const {
  if (m_leftChannel.empty() || m_rightChannel.empty()) return;
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);

  const Viewport vp = viewport();
  int start = 0;
  int end = 0;
  vp.VisibleRange(start, end);
  // Both traces map with N, the length of the first channel.
  const int n = static_cast<int>(m_leftChannel.size());
  const int nRight = static_cast<int>(m_rightChannel.size());
  const int i0 = std::min(start, n - 1);
  const int e = std::min(end, n);
  auto toX = [&vp](int i) { return vp.SampleToX(i); };

  // Declared before the selection so that the kept pen is back before they
  // are deleted.
  CPen dividerPen;
  CPen upperPen;
  CPen lowerPen;
  MakePen(dividerPen, PS_SOLID, kDividerWidth, kDividerColor);
  ScopedSelect<CPen> keep(pDC, &dividerPen);
  // The divider stays on row h whatever m_offsetY is.
  pDC->MoveTo(0, g.h);
  pDC->LineTo(g.W, g.h);

  MakePen(upperPen, PS_SOLID, 1, kLeftChannelColor);
  pDC->SelectObject(&upperPen);
  DrawTrace(pDC, m_tracePath, i0, e, g.W, m_leftChannel, m_leftPeaks, g.c1, g.C, toX,
            [&g](int s) { return paint::UpperTraceRow(g, s); });

  // A new polyline over the same range, ending where the second channel
  // ends (one sample earlier for an odd sample count).
  MakePen(lowerPen, PS_SOLID, 1, kRightChannelColor);
  pDC->SelectObject(&lowerPen);
  DrawTrace(pDC, m_tracePath, i0, std::min(e, nRight), g.W, m_rightChannel, m_rightPeaks, g.c2, g.C, toX,
            [&g](int s) { return paint::LowerTraceRow(g, s); });
}
