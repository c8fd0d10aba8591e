// The waveform traces: one polyline vertex for every sample in the visible
// range, nothing reduced per pixel, reaching past both edges of the view
// to the samples beyond them.
//
// Which samples a trace runs through (TracePlan) is found from the mapping
// alone. x = SampleToX(i) never decreases with i: each double operation and
// the truncation are monotonic, and the tests below are made on the mapped
// value before its conversion, so a value beyond the 32-bit range counts as
// far left or far right, never as -2147483648. The walk's samples of the
// visible range that lie on screen are followed by those the range leaves
// out (its end is truncated, so at a deep zoom the last sample on screen
// is not in it) up to the first sample at x >= W: a segment between two
// samples at x >= W, or two at x < 0, sets no pixel of the view, so the
// trace is complete from the last sample left of the view (lead) to that
// one (tail). A sample left of the view next to a first vertex at x = 0
// adds nothing the view shows but its segment into column 0, and the
// range leaves it out only there: it is not drawn, as before.
//
// The per-sample walk is the reference picture. The column path draws the
// same pixels at a cost that grows with the columns, not the samples:
//
// - The samples between lead and tail are on screen with x < W, one
//   stretch of indices, which splits into columns: runs of samples with
//   equal x.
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
//
// - With a tail, the last column is followed by the segment to it, which
//   paints the final vertex's row: it is drawn as every other column.
// - The segments from lead and to tail are drawn as the walk draws them.
//
// So a column needs its extremes, its first and its last sample (and, for
// the last column of a trace without a tail, the extremes before that
// trailing run): the records of trace_feed.h, with the values of lead and
// tail. The store gives them from its peak summaries; the render tool's
// stream computes them as the samples pass.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/gdi/dc.h"
#include "view/geometry.h"
#include "view/load_job.h"
#include "view/paint_geometry.h"
#include "view/paint_objects.h"
#include "view/tessival_view.h"
#include "view/prefetching_feed.h"
#include "view/store_feed.h"
#include "view/trace_feed.h"

namespace {

using TracePath = CTessivalView::TracePath;

constexpr COLORREF kMonoTraceColor = RGB(0, 100, 200);
constexpr COLORREF kDividerColor = RGB(150, 150, 150);
constexpr int kDividerWidth = 2;

// Below this many on-screen samples per column on average, walking them is
// as cheap as summarising them.
constexpr std::int64_t kMinSamplesPerColumn = 4;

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

// The rows of a column's extremes, top first.
std::pair<int, int> SpanRows(const TraceRows& rows, std::int16_t lo, std::int16_t hi) {
  const int a = rows(lo);
  const int b = rows(hi);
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

TraceWay WayOf(TracePath path) {
  switch (path) {
    case TracePath::Walk:
      return TraceWay::Walk;
    case TracePath::Peaks:
      return TraceWay::Columns;
    case TracePath::Auto:
      break;
  }
  return TraceWay::Auto;
}

}  // namespace

ValueSpan ValuesOnRow(const TraceRows& rows, std::int16_t v) {
  const int row = rows(v);
  const int lo = FirstWhere(INT16_MIN, v, [&](int w) { return rows(w) == row; });
  const int hi = FirstWhere(v + 1, INT16_MAX + 1, [&](int w) { return rows(w) != row; }) - 1;
  return {static_cast<std::int16_t>(lo), static_cast<std::int16_t>(hi)};
}

std::int64_t FarColumn(double q) {
  constexpr double kFar = 4611686018427387904.0;  // 2^62
  if (geometry::FitsInt32(q)) return geometry::ToInt32(q);
  if (!(q < kFar)) return std::int64_t{1} << 62;
  if (!(q > -kFar)) return -(std::int64_t{1} << 62);
  return static_cast<std::int64_t>(q);
}

TracePlan PlanTrace(TraceWay way, int i0, int stop, int samples, const Viewport& vp, const TraceRows& rows,
                    bool columnsOffered) {
  TracePlan plan;
  const int W = vp.Width();
  if (W < 1 || samples < 1 || !(vp.zoom > 0)) return plan;
  auto q = [&vp](int i) { return vp.MappedX(static_cast<double>(i)); };
  auto notLeft = [&](int i) { return q(i) > -1.0; };  // x >= 0
  auto atRight = [&](int i) { return q(i) >= static_cast<double>(W); };  // x >= W
  auto pastRight = [&](int i) { return q(i) >= static_cast<double>(W) + 1.0; };  // x > W

  // The walk's samples on screen, a .. b - 1; where there are none, the
  // place of the view among the samples.
  stop = std::min(stop, samples);
  int a = FirstWhere(i0, std::max(i0, stop), notLeft);
  const int b = FirstWhere(a, std::max(a, stop), pastRight);
  if (a >= b) a = FirstWhere(0, samples, notLeft);
  const int c = FirstWhere(a, samples, atRight);
  plan.first = a;
  plan.stop = c;
  if (a >= 1 && !notLeft(a - 1)) {
    plan.lead = a - 1;
    plan.leadX = FarColumn(q(a - 1));
  }
  if (c < samples) {
    plan.tail = c;
    plan.tailX = FarColumn(q(c));
  }
  if (a >= c) {
    // The view between two samples, or nothing of the file in it.
    plan.kind = plan.lead >= 0 && plan.tail >= 0 ? TracePlan::Kind::Walk : TracePlan::Kind::Nothing;
    return plan;
  }
  plan.kind = TracePlan::Kind::Walk;
  if (way == TraceWay::Walk || !columnsOffered) return plan;
  if (!RowsMonotonic(rows.Centre(), rows.Scale())) return plan;

  // From here on every sample of a .. c - 1 maps inside 0 .. W - 1.
  auto toX = [&vp](int i) { return vp.SampleToX(i); };
  if (way == TraceWay::Auto &&
      std::int64_t{c} - a < kMinSamplesPerColumn * (std::int64_t{toX(c - 1)} - std::int64_t{toX(a)} + 1))
    return plan;

  plan.kind = TracePlan::Kind::Columns;
  int i = a;
  int X = toX(a);
  std::int64_t guess = 1;  // the length of the previous column
  for (;;) {
    const int t = ColumnEnd(i, c, X, guess, toX);
    plan.ends.push_back(t);
    plan.xs.push_back(X);
    if (t == c) return plan;
    guess = t - i;
    i = t;
    X = toX(t);
  }
}

void DrawTraceSegment(CDC* pDC, TraceVertex from, TraceVertex to, int W) {
  auto fits = [](std::int64_t x) { return x >= INT32_MIN && x <= INT32_MAX; };
  if (fits(from.x) && fits(to.x)) {
    pDC->MoveTo(static_cast<int>(from.x), from.y);
    pDC->LineTo(static_cast<int>(to.x), to.y);
    return;
  }
  // An end 2^31 pixels away or more: the line's walk (raster.h) in the
  // view's columns, pixel k at from.x + sx k on row from.y + sy (k dy +
  // n / 2) / n, drawn a run of equal rows at a time. Such a line is nearer
  // horizontal than any view is tall, so it runs along x.
  __extension__ typedef unsigned __int128 Wide;
  const std::uint64_t n = static_cast<std::uint64_t>(to.x > from.x ? to.x - from.x : from.x - to.x);
  const std::uint64_t dy = static_cast<std::uint64_t>(to.y > from.y ? std::int64_t{to.y} - from.y
                                                                     : std::int64_t{from.y} - to.y);
  const int sx = to.x > from.x ? 1 : -1;
  const int sy = to.y > from.y ? 1 : -1;
  if (n >= dy && W > 0) {
    // k over the columns 0 .. W - 1 and the line's pixels 0 .. n - 1.
    std::int64_t kLo = sx > 0 ? -from.x : from.x - (W - 1);
    std::int64_t kHi = sx > 0 ? (W - 1) - from.x : from.x;
    kLo = std::max<std::int64_t>(kLo, 0);
    kHi = std::min<std::int64_t>(kHi, static_cast<std::int64_t>(n - 1));
    auto rowAt = [&](std::int64_t k) {
      const Wide step = (static_cast<Wide>(static_cast<std::uint64_t>(k)) * dy + n / 2) / n;
      return static_cast<int>(std::int64_t{from.y} + sy * static_cast<std::int64_t>(step));
    };
    std::int64_t runStart = kLo;
    for (std::int64_t k = kLo; k <= kHi; ++k) {
      const int row = rowAt(k);
      if (k < kHi && rowAt(k + 1) == row) continue;
      pDC->MoveTo(static_cast<int>(from.x + sx * runStart), row);
      pDC->LineTo(static_cast<int>(from.x + sx * (k + 1)), row);
      runStart = k + 1;
    }
  }
  pDC->MoveTo(static_cast<int>(std::clamp<std::int64_t>(to.x, INT32_MIN, INT32_MAX)), to.y);
}

void DrawTraceColumns(CDC* pDC, const TraceJob& job, int W) {
  const std::vector<TraceColumn>& columns = job.columns;
  const TraceRows& rows = job.rows;
  const TracePlan& plan = job.plan;
  if (columns.empty()) return;
  if (plan.lead >= 0)
    DrawTraceSegment(pDC, {plan.leadX, rows(job.leadValue)}, {columns.front().x, rows(columns.front().first)}, W);
  // With a tail every column is followed by a segment; without one the
  // last column ends the trace.
  const bool tail = plan.tail >= 0;
  const std::size_t followed = tail ? columns.size() : columns.size() - 1;
  for (std::size_t k = 0; k < followed; ++k) {
    const TraceColumn& c = columns[k];
    const auto [r0, r1] = SpanRows(rows, c.lo, c.hi);
    pDC->MoveTo(c.x, r0);
    pDC->LineTo(c.x, r1 + 1);
    if (k + 1 < columns.size()) {
      pDC->MoveTo(c.x, rows(c.last));
      pDC->LineTo(columns[k + 1].x, rows(columns[k + 1].first));
    } else {
      DrawTraceSegment(pDC, {c.x, rows(c.last)}, {plan.tailX, rows(job.tailValue)}, W);
    }
  }
  if (tail) return;
  // The last column: leave out the run of final vertices on the last row,
  // then reach towards that row without painting it.
  const TraceColumn& c = columns.back();
  const int yLast = rows(c.last);
  if (c.body) {
    const auto [r0, r1] = SpanRows(rows, c.lo, c.hi);
    if (yLast > r1) {
      pDC->MoveTo(c.x, r0);
      pDC->LineTo(c.x, yLast);
    } else if (yLast < r0) {
      pDC->MoveTo(c.x, r1);
      pDC->LineTo(c.x, yLast);
    } else {
      pDC->MoveTo(c.x, r0);
      pDC->LineTo(c.x, r1 + 1);
    }
  }
  // The walk ends with its current position on the last vertex.
  pDC->MoveTo(c.x, yLast);
}

void TraceWalker::Take(int index, const std::int16_t* p, std::size_t n, std::size_t stride) {
  if (n == 0) return;
  m_dc->SelectObject(m_pen);
  auto fits = [](std::int64_t x) { return x >= INT32_MIN && x <= INT32_MAX; };
  // Another trace may have moved the position since this one's last vertex.
  if (!m_first && fits(m_last.x)) m_dc->MoveTo(static_cast<int>(m_last.x), m_last.y);
  for (std::size_t k = 0; k < n; ++k) {
    const int i = index + static_cast<int>(k);
    const std::int64_t x = i == m_lead ? m_leadX : i == m_tail ? m_tailX : m_vp.SampleToX(i);
    const TraceVertex v{x, m_rows(p[k * stride])};
    if (m_first) {
      if (fits(x)) m_dc->MoveTo(static_cast<int>(x), v.y);
      m_first = false;
    } else if (fits(x) && fits(m_last.x)) {
      m_dc->LineTo(static_cast<int>(x), v.y);
    } else {
      DrawTraceSegment(m_dc, m_last, v, m_W);
    }
    m_last = v;
  }
}

void TraceWalker::TakeZeros(int index, std::size_t n) {
  static constexpr std::int16_t kZeros[256] = {};
  while (n > 0) {
    const std::size_t k = std::min<std::size_t>(n, 256);
    Take(index, kZeros, k, 1);
    index += static_cast<int>(k);
    n -= k;
  }
}

std::size_t CTessivalView::SampleCount() const { return m_traceFeed ? m_traceFeed->Samples() : m_audioData.size(); }

std::size_t CTessivalView::Frames() const {
  return m_traceFeed ? ChannelLength(m_wavHeader.numChannels, m_traceFeed->Samples(), 0) : m_leftChannel.size();
}

void CTessivalView::DrawWaveform(CDC* pDC) const {
  if (SampleCount() == 0) return;
  if (m_wavHeader.numChannels == 1)
    DrawMonoWaveform(pDC);
  else if (m_wavHeader.numChannels == 2)
    DrawStereoWaveform(pDC);
}

void CTessivalView::DrawTraces(CDC* pDC, std::vector<TraceJob>& jobs, CPen* const* pens) const {
  const SampleChannel* channels[2] = {&m_leftChannel, &m_rightChannel};
  const PeakSummary* peaks[2] = {&m_leftPeaks, &m_rightPeaks};
  StoreFeed store(m_audioData.size(), channels, peaks);
  PrefetchingFeed onDisk(m_audioData.size(), channels, peaks);
  TraceFeed& feed = m_traceFeed ? *m_traceFeed : m_storeOnDisk ? static_cast<TraceFeed&>(onDisk) : store;
  const Viewport vp = viewport();
  // A load under way: the traces stop short of the column of the last
  // frame read. Every pixel left of it is set by segments between frames
  // read, as it will be once the load ends (a segment from sample i paints
  // only columns from x(i) on); from it on the traces are left out, the
  // columns kept as they were before the traces (see load_job.h).
  CDC kept;
  CBitmap keptBitmap;
  std::optional<ScopedSelect<CBitmap>> keepBitmap;
  const int W = vp.Width();
  const int H = m_clientRect.Height();
  int clipX = W;
  if (ProgressFeed* progress = ShownLoadFeed()) {
    progress->Refresh();
    const std::size_t ready = progress->ReadyFrames();
    clipX = ready == 0 ? 0
                       : static_cast<int>(std::clamp<std::int64_t>(
                             FarColumn(vp.MappedX(static_cast<double>(ready - 1))), 0, W));
    if (clipX < W) {
      if (!kept.CreateCompatibleDC(pDC) || !keptBitmap.CreateCompatibleBitmap(pDC, W - clipX, H))
        AfxThrowResourceException();
      keepBitmap.emplace(&kept, &keptBitmap);
      kept.BitBlt(0, 0, W - clipX, H, pDC, clipX, 0, SRCCOPY);
    }
  }
  std::vector<TraceWalker> walkers;
  walkers.reserve(jobs.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    TraceJob& job = jobs[k];
    job.plan = PlanTrace(WayOf(m_tracePath), job.plan.first, job.plan.stop, job.samples, vp, job.rows,
                         feed.GivesColumns(job.channel));
    walkers.emplace_back(pDC, pens[k], vp, job.rows, job.plan);
    job.walker = &walkers.back();
  }
  feed.Fill(jobs);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (jobs[k].plan.kind != TracePlan::Kind::Columns) continue;
    pDC->SelectObject(pens[k]);
    DrawTraceColumns(pDC, jobs[k], vp.Width());
  }
  if (clipX < W) pDC->BitBlt(clipX, 0, W - clipX, H, &kept, 0, 0, SRCCOPY);
}

void CTessivalView::DrawMonoWaveform(CDC* pDC) const {
  const std::size_t frames = Frames();
  if (frames == 0) return;
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);

  CPen pen(PS_SOLID, 1, kMonoTraceColor);
  ScopedSelect<CPen> keep(pDC, &pen);

  int start = 0;
  int end = 0;
  viewport().VisibleRange(start, end);
  const int n = static_cast<int>(frames);
  // No clamp: at the scale of H full scale stays a quarter height from c0.
  std::vector<TraceJob> jobs(1);
  jobs[0].channel = 0;
  jobs[0].samples = n;
  jobs[0].plan.first = std::min(start, n - 1);
  jobs[0].plan.stop = std::min(end, n);
  jobs[0].rows = {g, TraceRows::Kind::Mono};
  CPen* pens[] = {&pen};
  DrawTraces(pDC, jobs, pens);
}

void CTessivalView::DrawStereoWaveform(CDC* pDC) const {
  const std::size_t frames = Frames();
  const std::size_t rightFrames =
      m_traceFeed ? ChannelLength(2, m_traceFeed->Samples(), 1) : m_rightChannel.size();
  if (frames == 0 || rightFrames == 0) return;
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);

  int start = 0;
  int end = 0;
  viewport().VisibleRange(start, end);
  // Both traces map with N, the length of the first channel.
  const int n = static_cast<int>(frames);
  const int nRight = static_cast<int>(rightFrames);
  const int i0 = std::min(start, n - 1);
  const int e = std::min(end, n);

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
  MakePen(lowerPen, PS_SOLID, 1, kRightChannelColor);
  // Two polylines over the same range, the second ending where the second
  // channel ends (one sample earlier for an odd sample count). Their rows
  // lie in separate bands, so neither covers the other.
  std::vector<TraceJob> jobs(2);
  jobs[0].channel = 0;
  jobs[0].samples = n;
  jobs[0].plan.first = i0;
  jobs[0].plan.stop = e;
  jobs[0].rows = {g, TraceRows::Kind::Upper};
  jobs[1].channel = 1;
  jobs[1].samples = nRight;
  jobs[1].plan.first = i0;
  jobs[1].plan.stop = std::min(e, nRight);
  jobs[1].rows = {g, TraceRows::Kind::Lower};
  CPen* pens[] = {&upperPen, &lowerPen};
  DrawTraces(pDC, jobs, pens);
}
