// The channels, read in place from the samples, and their peak summaries.

#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "view/load_job.h"
#include "view/tessival_view.h"

namespace {

#if defined(__SSE2__)
// The least and the greatest of the eight lanes.
inline std::int16_t Least(__m128i v) {
  v = _mm_min_epi16(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_min_epi16(v, _mm_shuffle_epi32(v, 0xB1));
  v = _mm_min_epi16(v, _mm_shufflelo_epi16(v, 0xB1));
  return static_cast<std::int16_t>(_mm_cvtsi128_si32(v));
}
inline std::int16_t Greatest(__m128i v) {
  v = _mm_max_epi16(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_max_epi16(v, _mm_shuffle_epi32(v, 0xB1));
  v = _mm_max_epi16(v, _mm_shufflelo_epi16(v, 0xB1));
  return static_cast<std::int16_t>(_mm_cvtsi128_si32(v));
}
// The lanes of the first channel (the even ones) and of the second (the
// odd ones), each sign-extended to 32 bits and packed back to 16 bits
// unchanged, twice over.
inline __m128i EvenLanes(__m128i v) {
  const __m128i e = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
  return _mm_packs_epi32(e, e);
}
inline __m128i OddLanes(__m128i v) {
  const __m128i o = _mm_srai_epi32(v, 16);
  return _mm_packs_epi32(o, o);
}
#endif

// The extremes of whole summary blocks of interleaved stereo frames, from
// frame `first` (the first frame of a block), handed to the two summaries
// block by block. Read in place: a lane's minimum over the block is the
// minimum of the channel its position belongs to.
void SummariseFrames(const std::int16_t* src, std::size_t first, std::size_t blocks, PeakSummary& leftPeaks,
                     PeakSummary& rightPeaks) {
  constexpr std::size_t kBlock = PeakSummary::kFineBlock;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::int16_t* p = src + 2 * (first + b * kBlock);
#if defined(__SSE2__)
    static_assert(kBlock % 8 == 0);
    __m128i lo = _mm_set1_epi16(INT16_MAX), hi = _mm_set1_epi16(INT16_MIN);
    for (std::size_t k = 0; k < 2 * kBlock; k += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 8));
      lo = _mm_min_epi16(lo, _mm_min_epi16(a, c));
      hi = _mm_max_epi16(hi, _mm_max_epi16(a, c));
    }
    leftPeaks.Put({Least(EvenLanes(lo)), Greatest(EvenLanes(hi))});
    rightPeaks.Put({Least(OddLanes(lo)), Greatest(OddLanes(hi))});
#else
    PeakSummary::Extremes l{INT16_MAX, INT16_MIN}, r{INT16_MAX, INT16_MIN};
    for (std::size_t k = 0; k < kBlock; ++k) {
      l = {std::min(l.min, p[2 * k]), std::max(l.max, p[2 * k])};
      r = {std::min(r.min, p[2 * k + 1]), std::max(r.max, p[2 * k + 1])};
    }
    leftPeaks.Put(l);
    rightPeaks.Put(r);
#endif
  }
}

}  // namespace

void CTessivalView::SeparateChannels() {
  BeginSummaries(m_audioData.size());
  // Samples from z on are zero and need no reading.
  const std::size_t z = m_audioData.ZeroTailStart();
  for (std::size_t from = 0; from < z; from += kStretchSamples) SummariseStretch(std::min(z, from + kStretchSamples));
  FinishSummaries();
}

void SetChannels(const StoreParts& s) noexcept {
  // Frame k of a stereo file holds positions 2k and 2k + 1; an odd count
  // leaves its last sample to the first channel alone, which ends one
  // sample longer.
  switch (s.header.numChannels) {
    case 1:
      s.left = SampleChannel(s.audio);
      s.right = SampleChannel();
      break;
    case 2:
      s.left = SampleChannel(s.audio, 0, 2);
      s.right = SampleChannel(s.audio, 1, 2);
      break;
    default:
      s.left = SampleChannel();
      s.right = SampleChannel();
      break;
  }
}

void CTessivalView::ContinueSummaries(std::size_t unchanged, std::size_t samples) noexcept {
  // Per channel, as BeginSummaries counts them: a stereo file's first
  // channel has the even positions.
  switch (m_wavHeader.numChannels) {
    case 1:
      m_leftPeaks.Continue(unchanged, samples);
      break;
    case 2:
      m_leftPeaks.Continue((unchanged + 1) / 2, samples - samples / 2);
      m_rightPeaks.Continue(unchanged / 2, samples / 2);
      break;
    default:
      break;
  }
}

void BeginSummaries(const StoreParts& s, std::size_t samples) noexcept {
  SetChannels(s);
  const std::size_t channels = s.header.numChannels;
  // The traces draw from these per column; without them (no memory) they
  // walk every sample.
  s.leftPeaks.Begin(channels == 1 ? samples : channels == 2 ? samples - samples / 2 : 0);
  s.rightPeaks.Begin(channels == 2 ? samples / 2 : 0);
}

void SummariseStretch(const StoreParts& s, std::size_t upTo) noexcept {
  const std::int16_t* src = s.audio.begin();
  // A store without storage has nothing final to summarise.
  if (src == nullptr) return;
  switch (s.header.numChannels) {
    case 1:
      s.leftPeaks.Extend(src, upTo);
      break;
    case 2: {
      // Whole blocks of frames both of whose samples are final, from where
      // both summaries stand, straight from the interleaved samples; each
      // Extend then reads what is left (a block one channel has and the
      // other has not yet, after a read that ended inside a frame).
      constexpr std::size_t kBlock = PeakSummary::kFineBlock;
      const std::size_t next = s.leftPeaks.NextBlock();
      const std::size_t blocks = upTo / 2 / kBlock;
      if (next != PeakSummary::kNoBlock && next == s.rightPeaks.NextBlock() && blocks > next)
        SummariseFrames(src, next * kBlock, blocks - next, s.leftPeaks, s.rightPeaks);
      s.leftPeaks.Extend(src, (upTo + 1) / 2, 2);
      s.rightPeaks.Extend(src + 1, upTo / 2, 2);
      break;
    }
    default:
      break;
  }
}

void FinishSummaries(const StoreParts& s) noexcept {
  s.leftPeaks.Finish(s.left);
  s.rightPeaks.Finish(s.right);
}

void CTessivalView::BeginSummaries(std::size_t samples) noexcept { ::BeginSummaries(Parts(), samples); }
void CTessivalView::SummariseStretch(std::size_t upTo) noexcept { ::SummariseStretch(Parts(), upTo); }
void CTessivalView::FinishSummaries() noexcept { ::FinishSummaries(Parts()); }
StoreParts CTessivalView::Parts() {
  return {m_audioData, m_wavHeader, m_leftChannel, m_rightChannel, m_leftPeaks, m_rightPeaks};
}
