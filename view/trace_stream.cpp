// Column records computed from the samples as they pass.

#include "view/trace_stream.h"

#include <algorithm>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Extremes {
  std::int16_t lo;
  std::int16_t hi;
};

// Plain reductions the compiler turns into vector minimum and maximum
// instructions.
template <std::size_t kStride>
Extremes ExtremesEvery(const std::int16_t* p, std::size_t n) {
  std::int16_t lo = INT16_MAX;
  std::int16_t hi = INT16_MIN;
  for (std::size_t i = 0; i < n; ++i) lo = std::min(lo, p[i * kStride]);
  for (std::size_t i = 0; i < n; ++i) hi = std::max(hi, p[i * kStride]);
  return {lo, hi};
}

#if defined(__SSE2__)
// One channel of interleaved stereo: eight lanes of samples hold four of
// the channel's (the even lanes) and four of the other's, which are masked
// to a value that changes neither extreme. The loads stop short of the
// other channel's sample after the channel's last one, which may not be
// there.
Extremes ExtremesOfEveryOther(const std::int16_t* p, std::size_t n) {
  const __m128i mine = _mm_set1_epi32(0x0000FFFF);
  const __m128i noMin = _mm_set1_epi32(0x7FFF0000);
  const __m128i noMax = _mm_set1_epi32(static_cast<int>(0x80000000u));
  __m128i lo = _mm_set1_epi16(INT16_MAX);
  __m128i hi = _mm_set1_epi16(INT16_MIN);
  std::size_t i = 0;
  for (; i + 5 <= n; i += 4) {
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i)), mine);
    lo = _mm_min_epi16(lo, _mm_or_si128(v, noMin));
    hi = _mm_max_epi16(hi, _mm_or_si128(v, noMax));
  }
  lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, 0x4E));
  lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, 0xB1));
  lo = _mm_min_epi16(lo, _mm_shufflelo_epi16(lo, 0xB1));
  hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, 0x4E));
  hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, 0xB1));
  hi = _mm_max_epi16(hi, _mm_shufflelo_epi16(hi, 0xB1));
  Extremes e{static_cast<std::int16_t>(_mm_cvtsi128_si32(lo)), static_cast<std::int16_t>(_mm_cvtsi128_si32(hi))};
  for (; i < n; ++i) e = {std::min(e.lo, p[2 * i]), std::max(e.hi, p[2 * i])};
  return e;
}
#endif

// The extremes of n > 0 samples, stride apart from p; all zero without p.
Extremes ExtremesOf(const std::int16_t* p, std::size_t n, std::size_t stride) {
  if (p == nullptr) return {0, 0};
  if (stride == 1) return ExtremesEvery<1>(p, n);
#if defined(__SSE2__)
  if (stride == 2) return ExtremesOfEveryOther(p, n);
#else
  if (stride == 2) return ExtremesEvery<2>(p, n);
#endif
  Extremes e{INT16_MAX, INT16_MIN};
  for (std::size_t i = 0; i < n; ++i) e = {std::min(e.lo, p[i * stride]), std::max(e.hi, p[i * stride])};
  return e;
}

}  // namespace

ColumnBuilder::ColumnBuilder(TraceJob& job) : m_job(job), m_next(job.plan.first) {
  job.columns.clear();
  job.columns.reserve(job.plan.ends.size());
}

void ColumnBuilder::Take(const std::int16_t* p, std::size_t n, std::size_t stride) {
  const std::vector<int>& ends = m_job.plan.ends;
  while (n > 0 && m_column < ends.size()) {
    const std::size_t k = std::min(n, static_cast<std::size_t>(ends[m_column] - m_next));
    const Extremes e = ExtremesOf(p, k, stride);
    const std::int16_t first = p ? p[0] : 0;
    const std::int16_t last = p ? p[(k - 1) * stride] : 0;
    if (!m_started) {
      m_current = {m_job.plan.xs[m_column], e.lo, e.hi, first, last, true};
      m_started = true;
    } else {
      m_current.lo = std::min(m_current.lo, e.lo);
      m_current.hi = std::max(m_current.hi, e.hi);
      m_current.last = last;
    }
    if (m_column + 1 == ends.size() && m_job.plan.tail < 0) LastColumnPiece(p, k, stride, {e.lo, e.hi}, last);
    m_next += static_cast<int>(k);
    if (p) p += k * stride;
    n -= k;
    if (m_next == ends[m_column]) CloseColumn();
  }
}

void ColumnBuilder::TakeZeros(std::size_t n) { Take(nullptr, n, 1); }

// The trailing run of samples on the last sample's row, kept as the run
// goes on: a piece whose extremes share a row (rows are monotonic in the
// value, so all its samples do) continues the run or starts a new one; a
// piece that spans rows ends with the run, found from its end.
void ColumnBuilder::LastColumnPiece(const std::int16_t* p, std::size_t n, std::size_t stride, Span e,
                                    std::int16_t lastValue) {
  const TraceRows& rows = m_job.rows;
  auto fold = [this](Span s) {
    m_bodySpan = m_body ? Span{std::min(m_bodySpan.lo, s.lo), std::max(m_bodySpan.hi, s.hi)} : s;
    m_body = true;
  };
  const int rowLo = rows(e.lo);
  if (rowLo == rows(e.hi)) {
    if (m_run && m_runRow == rowLo) {
      m_runSpan = {std::min(m_runSpan.lo, e.lo), std::max(m_runSpan.hi, e.hi)};
      return;
    }
    if (m_run) fold(m_runSpan);
    m_run = true;
    m_runRow = rowLo;
    m_runSpan = e;
    return;
  }
  // Not all on one row, so not all zero: p is there, and the run starts
  // after the piece's first sample.
  const ValueSpan v = ValuesOnRow(rows, lastValue);
  std::size_t q = n;
  while (q > 0 && p[(q - 1) * stride] >= v.lo && p[(q - 1) * stride] <= v.hi) --q;
  if (m_run) fold(m_runSpan);
  const Extremes before = ExtremesOf(p, q, stride);
  fold({before.lo, before.hi});
  const Extremes run = ExtremesOf(p + q * stride, n - q, stride);
  m_run = true;
  m_runRow = rows(lastValue);
  m_runSpan = {run.lo, run.hi};
}

void ColumnBuilder::CloseColumn() {
  if (m_column + 1 == m_job.plan.ends.size() && m_job.plan.tail < 0) {
    m_current.body = m_body;
    if (m_body) {
      m_current.lo = m_bodySpan.lo;
      m_current.hi = m_bodySpan.hi;
    }
  }
  m_job.columns.push_back(m_current);
  m_started = false;
  ++m_column;
}

void StreamFeed::Fill(std::vector<TraceJob>& jobs) {
  const std::size_t ch = m_channels;
  // The frames any trace reads.
  int from = 0;
  int stop = 0;
  bool any = false;
  for (const TraceJob& job : jobs) {
    const int first = job.plan.ReadFirst();
    const int last = job.plan.ReadStop();
    if (job.plan.kind == TracePlan::Kind::Nothing || first >= last) continue;
    from = any ? std::min(from, first) : first;
    stop = any ? std::max(stop, last) : last;
    any = true;
  }
  if (!any || ch == 0) return;

  std::vector<ColumnBuilder> builders;
  builders.reserve(jobs.size());
  for (TraceJob& job : jobs) builders.emplace_back(job);

  const std::size_t stretch = kStretchFrames;
  const std::unique_ptr<std::int16_t[]> buffer(new std::int16_t[stretch * ch]);
  // Each trace's part of frames [f, f + n), stride ch apart from p (null:
  // zeros).
  auto dispatch = [&](int f, std::size_t n, const std::int16_t* p) {
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      TraceJob& job = jobs[k];
      const TracePlan& plan = job.plan;
      if (plan.kind == TracePlan::Kind::Nothing) continue;
      const std::int64_t end = std::int64_t{f} + static_cast<std::int64_t>(n);
      auto at = [&](int i) {
        return p ? p + static_cast<std::size_t>(i - f) * ch + static_cast<std::size_t>(job.channel) : nullptr;
      };
      if (plan.kind == TracePlan::Kind::Columns) {
        // The lead and the tail as they pass, the columns' samples between.
        if (plan.lead >= f && plan.lead < end && p) job.leadValue = *at(plan.lead);
        if (plan.tail >= f && plan.tail < end && p) job.tailValue = *at(plan.tail);
        const int lo = std::max(f, plan.first);
        const int hi = static_cast<int>(std::min<std::int64_t>(end, plan.stop));
        if (lo >= hi) continue;
        const std::size_t count = static_cast<std::size_t>(hi - lo);
        if (p) builders[k].Take(at(lo), count, ch);
        else builders[k].TakeZeros(count);
      } else {
        const int lo = std::max(f, plan.ReadFirst());
        const int hi = static_cast<int>(std::min<std::int64_t>(end, plan.ReadStop()));
        if (lo >= hi) continue;
        const std::size_t count = static_cast<std::size_t>(hi - lo);
        if (p) job.walker->Take(lo, at(lo), count, ch);
        else job.walker->TakeZeros(lo, count);
      }
    }
  };

  int f = from;
  while (f < stop) {
    const std::size_t n = std::min(stretch, static_cast<std::size_t>(stop - f));
    const std::size_t want = n * ch;
    m_asked += want;
    const std::size_t got = m_source.Read(buffer.get(), static_cast<std::uint64_t>(f) * ch, want);
    if (got < want) {
      // The file ends here: zeros from its last sample on.
      std::fill(buffer.get() + got, buffer.get() + want, std::int16_t{0});
      if (m_tap) m_tap->Stretch(static_cast<std::size_t>(f), buffer.get(), n);
      dispatch(f, n, buffer.get());
      f += static_cast<int>(n);
      if (f < stop) dispatch(f, static_cast<std::size_t>(stop - f), nullptr);
      return;
    }
    if (m_tap) m_tap->Stretch(static_cast<std::size_t>(f), buffer.get(), n);
    dispatch(f, n, buffer.get());
    f += static_cast<int>(n);
  }
}
