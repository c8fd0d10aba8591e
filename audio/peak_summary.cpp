#include "audio/peak_summary.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using Extremes = PeakSummary::Extremes;

constexpr std::size_t kFinePerCoarse = PeakSummary::kCoarseBlock / PeakSummary::kFineBlock;

// The loops below are plain reductions that the compiler turns into vector
// minimum and maximum instructions (eight or more samples a step) for
// samples side by side; a channel read in place from interleaved samples
// is walked one sample at a time (only the ends of a stretch are: whole
// blocks come from the summary, or from the loader's own split).
Extremes Widen(Extremes e, const std::int16_t* p, std::size_t n, std::size_t stride) {
  std::int16_t lo = e.min;
  std::int16_t hi = e.max;
  if (stride == 1) {
    for (std::size_t i = 0; i < n; ++i) lo = std::min(lo, p[i]);
    for (std::size_t i = 0; i < n; ++i) hi = std::max(hi, p[i]);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      lo = std::min(lo, p[i * stride]);
      hi = std::max(hi, p[i * stride]);
    }
  }
  return {lo, hi};
}

// The same over entries first .. last - 1 of a summary level.
Extremes WidenByLevel(Extremes e, const SampleBuffer& mins, const SampleBuffer& maxs, std::size_t first,
                      std::size_t last) {
  std::int16_t lo = e.min;
  std::int16_t hi = e.max;
  const std::int16_t* a = mins.begin() + first;
  const std::int16_t* b = maxs.begin() + first;
  const std::size_t n = last - first;
  for (std::size_t i = 0; i < n; ++i) lo = std::min(lo, a[i]);
  for (std::size_t i = 0; i < n; ++i) hi = std::max(hi, b[i]);
  return {lo, hi};
}

constexpr Extremes kNothing{INT16_MAX, INT16_MIN};

}  // namespace

void PeakSummary::Clear() noexcept {
  m_samples = nullptr;
  m_stride = 1;
  m_size = 0;
  m_zeroFrom = 0;
  m_fineDone = 0;
  m_fineRoom = 0;
  m_coarseDone = 0;
  m_fineMin.clear();
  m_fineMax.clear();
  m_coarseMin.clear();
  m_coarseMax.clear();
}

void PeakSummary::Build(const SampleChannel& samples) noexcept {
  Begin(samples.ZeroTailStart());
  Finish(samples);
}

void PeakSummary::Begin(std::size_t n) noexcept {
  Clear();
  const std::size_t fineBlocks = n / kFineBlock;
  try {
    // Room only: storage that is never written costs nothing, so a sequence
    // that ends far shorter than n (a file cut short) wastes no memory.
    m_fineMin.reserve(fineBlocks);
    m_fineMax.reserve(fineBlocks);
    m_coarseMin.reserve(fineBlocks / kFinePerCoarse);
    m_coarseMax.reserve(fineBlocks / kFinePerCoarse);
  } catch (const std::bad_alloc&) {
    return;
  }
  m_fineRoom = fineBlocks;
}

void PeakSummary::Continue(std::size_t unchanged, std::size_t n) noexcept {
  if (m_samples == nullptr) {
    Begin(n);
    return;
  }
  const std::size_t fineBlocks = n / kFineBlock;
  const std::size_t fineKept = std::min({m_fineMin.size(), unchanged / kFineBlock, fineBlocks});
  const std::size_t coarseKept = std::min(m_coarseMin.size(), fineKept / kFinePerCoarse);
  m_samples = nullptr;  // describes nothing until Finish
  // The kept entries are the front of each level; growing the room keeps
  // them (it copies or moves what the levels hold).
  m_fineMin.resize(fineKept);
  m_fineMax.resize(fineKept);
  m_coarseMin.resize(coarseKept);
  m_coarseMax.resize(coarseKept);
  try {
    m_fineMin.reserve(fineBlocks);
    m_fineMax.reserve(fineBlocks);
    m_coarseMin.reserve(fineBlocks / kFinePerCoarse);
    m_coarseMax.reserve(fineBlocks / kFinePerCoarse);
  } catch (const std::bad_alloc&) {
    Clear();  // Finish then leaves it empty, as after a Begin without room
    return;
  }
  m_fineDone = fineKept;
  m_coarseDone = coarseKept;
  m_fineRoom = fineBlocks;
}

void PeakSummary::Extend(const std::int16_t* p, std::size_t upTo, std::size_t stride) noexcept {
  const std::size_t end = std::min(upTo / kFineBlock, m_fineRoom);
  if (end <= m_fineDone) return;
  std::int16_t* fineMin = m_fineMin.RawStorage();
  std::int16_t* fineMax = m_fineMax.RawStorage();
  for (std::size_t b = m_fineDone; b < end; ++b) {
    const Extremes e = Widen(kNothing, p + b * kFineBlock * stride, kFineBlock, stride);
    fineMin[b] = e.min;
    fineMax[b] = e.max;
  }
  m_fineDone = end;
}

void PeakSummary::Put(Extremes e) noexcept {
  if (m_fineDone >= m_fineRoom) return;
  m_fineMin.RawStorage()[m_fineDone] = e.min;
  m_fineMax.RawStorage()[m_fineDone] = e.max;
  ++m_fineDone;
}

void PeakSummary::Finish(const SampleChannel& samples) noexcept {
  const std::size_t zeroFrom = samples.ZeroTailStart();
  const std::size_t fineBlocks = zeroFrom / kFineBlock;
  const std::size_t coarseBlocks = zeroFrom / kCoarseBlock;
  if (samples.empty() || fineBlocks > m_fineRoom) {
    Clear();  // no room, or more samples than Begin was told of
    return;
  }
  Extend(samples.data(), zeroFrom, samples.stride());
  // Within the room Begin had: these allocate nothing.
  m_fineMin.ResizeForOverwrite(fineBlocks);
  m_fineMax.ResizeForOverwrite(fineBlocks);
  std::int16_t* coarseMin = m_coarseMin.ResizeForOverwrite(coarseBlocks);
  std::int16_t* coarseMax = m_coarseMax.ResizeForOverwrite(coarseBlocks);
  for (std::size_t c = std::min(m_coarseDone, coarseBlocks); c < coarseBlocks; ++c) {
    const Extremes e = WidenByLevel(kNothing, m_fineMin, m_fineMax, c * kFinePerCoarse, (c + 1) * kFinePerCoarse);
    coarseMin[c] = e.min;
    coarseMax[c] = e.max;
  }
  m_samples = samples.data();
  m_stride = samples.stride();
  m_size = samples.size();
  m_zeroFrom = zeroFrom;
  m_fineDone = m_fineRoom = m_coarseDone = 0;
}

bool PeakSummary::Restore(const SampleChannel& samples, const std::int16_t* mins, const std::int16_t* maxs,
                          std::size_t blocks) noexcept {
  const std::size_t zeroFrom = samples.ZeroTailStart();
  Clear();
  if (samples.empty() || blocks != zeroFrom / kFineBlock) return false;
  Begin(zeroFrom);
  if (m_fineRoom < blocks) {
    Clear();
    return false;
  }
  if (blocks > 0) {
    std::memcpy(m_fineMin.RawStorage(), mins, blocks * sizeof(std::int16_t));
    std::memcpy(m_fineMax.RawStorage(), maxs, blocks * sizeof(std::int16_t));
  }
  m_fineDone = blocks;
  Finish(samples);
  return m_samples != nullptr;
}

bool PeakSummary::Describes(const SampleChannel& samples) const noexcept {
  return m_samples != nullptr && samples.data() == m_samples && samples.stride() == m_stride &&
         samples.size() == m_size &&
         samples.ZeroTailStart() == m_zeroFrom;
}

PeakSummary::Extremes PeakSummary::MinMax(std::size_t first, std::size_t last) const noexcept {
  // The zero tail takes part as the value 0 without being read.
  Extremes e = kNothing;
  if (last > m_zeroFrom) {
    e = {0, 0};
    last = m_zeroFrom;
  }
  if (first >= last) return e;
  // Whole fine blocks fb .. lb - 1, the partial ends read sample by sample.
  const std::size_t fb = (first + kFineBlock - 1) / kFineBlock;
  const std::size_t lb = last / kFineBlock;
  if (fb >= lb) return Widen(e, m_samples + first * m_stride, last - first, m_stride);
  e = Widen(e, m_samples + first * m_stride, fb * kFineBlock - first, m_stride);
  e = Widen(e, m_samples + lb * kFineBlock * m_stride, last - lb * kFineBlock, m_stride);
  // Whole coarse blocks cb .. ce - 1 among them, fine blocks either side.
  const std::size_t cb = (fb + kFinePerCoarse - 1) / kFinePerCoarse;
  const std::size_t ce = lb / kFinePerCoarse;
  if (cb >= ce) return WidenByLevel(e, m_fineMin, m_fineMax, fb, lb);
  e = WidenByLevel(e, m_fineMin, m_fineMax, fb, cb * kFinePerCoarse);
  e = WidenByLevel(e, m_fineMin, m_fineMax, ce * kFinePerCoarse, lb);
  return WidenByLevel(e, m_coarseMin, m_coarseMax, cb, ce);
}

std::size_t PeakSummary::RunStart(std::size_t first, std::size_t last, std::int16_t lo, std::int16_t hi) const noexcept {
  std::size_t j = last;
  if (j > m_zeroFrom) {
    if (lo > 0 || hi < 0) return last;  // the final sample is 0, outside the run
    j = std::max(first, m_zeroFrom);
  }
  // Backwards, a whole coarse or fine block at a time where j sits on its
  // end and the block lies inside [first, j); sample by sample otherwise.
  // A block that fails is walked sample by sample, so the loop stops inside
  // it.
  while (j > first) {
    if (j % kCoarseBlock == 0 && j - first >= kCoarseBlock && CoarseWithin(j / kCoarseBlock - 1, lo, hi)) {
      j -= kCoarseBlock;
      continue;
    }
    if (j % kFineBlock == 0 && j - first >= kFineBlock && FineWithin(j / kFineBlock - 1, lo, hi)) {
      j -= kFineBlock;
      continue;
    }
    const std::int16_t s = m_samples[(j - 1) * m_stride];
    if (s < lo || s > hi) break;
    --j;
  }
  return j;
}
