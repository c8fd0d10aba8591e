// Splitting the samples by channel.

#include <algorithm>
#include <cstdint>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "view/tessival_view.h"

namespace {

struct ChannelLengths {
  std::size_t left = 0;
  std::size_t right = 0;
};

// Frame k holds positions 2k and 2k + 1 of a stereo file; an odd count
// leaves its last sample to the left channel alone, which ends one sample
// longer. Other layouts than mono and stereo have no channels to show.
ChannelLengths LengthsFor(unsigned channels, std::size_t samples) {
  switch (channels) {
    case 1:
      return {samples, 0};
    case 2:
      return {samples - samples / 2, samples / 2};
    default:
      return {};
  }
}

#if defined(__SSE2__)
// Eight frames at src into eight left and eight right samples. A frame read
// as one 32-bit lane holds the left sample in its low half and the right
// one in its high half; each, sign-extended to 32 bits, packs back to 16
// bits unchanged.
inline void SplitEight(const std::int16_t* src, __m128i& left, __m128i& right) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
  left = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
  right = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
}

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
#endif

// Frames [first, end) of interleaved stereo samples into the channels.
void Deinterleave(const std::int16_t* src, std::int16_t* left, std::int16_t* right, std::size_t first,
                  std::size_t end) {
  std::size_t k = first;
#if defined(__SSE2__)
  for (; k + 8 <= end; k += 8) {
    __m128i l, r;
    SplitEight(src + 2 * k, l, r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + k), l);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + k), r);
  }
#endif
  for (; k < end; ++k) {
    left[k] = src[2 * k];
    right[k] = src[2 * k + 1];
  }
}

// Whole summary blocks of frames from `first` (the first frame of a block)
// into the channels, the extremes of each block handed to the summaries as
// it is split: the samples pass through the processor once, where a split
// followed by PeakSummary::Extend reads each one twice.
void SplitBlocks(const std::int16_t* src, std::int16_t* left, std::int16_t* right, std::size_t first,
                 std::size_t blocks, PeakSummary& leftPeaks, PeakSummary& rightPeaks) {
  constexpr std::size_t kBlock = PeakSummary::kFineBlock;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t k0 = first + b * kBlock;
#if defined(__SSE2__)
    static_assert(kBlock % 8 == 0);
    __m128i lMin = _mm_set1_epi16(INT16_MAX), lMax = _mm_set1_epi16(INT16_MIN);
    __m128i rMin = lMin, rMax = lMax;
    for (std::size_t k = k0; k < k0 + kBlock; k += 8) {
      __m128i l, r;
      SplitEight(src + 2 * k, l, r);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(left + k), l);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(right + k), r);
      lMin = _mm_min_epi16(lMin, l);
      lMax = _mm_max_epi16(lMax, l);
      rMin = _mm_min_epi16(rMin, r);
      rMax = _mm_max_epi16(rMax, r);
    }
    leftPeaks.Put({Least(lMin), Greatest(lMax)});
    rightPeaks.Put({Least(rMin), Greatest(rMax)});
#else
    PeakSummary::Extremes l{INT16_MAX, INT16_MIN}, r{INT16_MAX, INT16_MIN};
    for (std::size_t k = k0; k < k0 + kBlock; ++k) {
      left[k] = src[2 * k];
      right[k] = src[2 * k + 1];
      l = {std::min(l.min, left[k]), std::max(l.max, left[k])};
      r = {std::min(r.min, right[k]), std::max(r.max, right[k])};
    }
    leftPeaks.Put(l);
    rightPeaks.Put(r);
#endif
  }
}

}  // namespace

void CTessivalView::SeparateChannels() {
  const std::size_t s = m_audioData.size();
  StoreRoom room;
  ReserveStore(m_wavHeader.numChannels, s, room);
  TakeRoom(m_wavHeader.numChannels, room);
  BeginSplit(s);
  // Samples from z on are zero and need no copying: the channels' own
  // storage gives zeros there.
  const std::size_t z = m_audioData.ZeroTailStart();
  for (std::size_t from = 0; from < z; from += kStretchSamples) SplitStretch(from, std::min(z, from + kStretchSamples));
  FinishSplit(z);
}

void CTessivalView::ReserveStore(unsigned channels, std::size_t samples, StoreRoom& room) {
  const ChannelLengths n = LengthsFor(channels, samples);
  // Storage that a mono file's channel shares is written in place once the
  // channel lets go of it, if it is large enough.
  if (!m_audioData.SharesStorage())
    m_audioData.reserve(samples);
  else if (m_audioData.capacity() < samples)
    room.audio.reserve(samples);
  // A mono file's channel needs no storage of its own.
  if (channels != 1) {
    if (m_leftChannel.SharesStorage())
      room.left.reserve(n.left);
    else
      m_leftChannel.reserve(n.left);
  }
  m_rightChannel.reserve(n.right);
}

void CTessivalView::TakeRoom(unsigned channels, StoreRoom& room) noexcept {
  // The channel first: then nothing else holds m_audioData's storage.
  if (channels == 1 || m_leftChannel.SharesStorage()) m_leftChannel = std::move(room.left);
  if (room.audio.capacity()) m_audioData = std::move(room.audio);
}

void CTessivalView::BeginSplit(std::size_t samples) noexcept {
  const ChannelLengths n = LengthsFor(m_wavHeader.numChannels, samples);
  // Emptied first, so that giving back storage far too large copies nothing.
  m_leftChannel.clear();
  m_rightChannel.clear();
  m_leftChannel.Fit(n.left);
  m_rightChannel.Fit(n.right);
  // The traces draw from these per column; without them (no memory) they
  // walk every sample.
  m_leftPeaks.Begin(n.left);
  m_rightPeaks.Begin(n.right);
}

void CTessivalView::SplitStretch(std::size_t from, std::size_t to) noexcept {
  if (from >= to) return;
  const std::int16_t* src = m_audioData.begin();
  switch (m_wavHeader.numChannels) {
    case 1:
      m_leftPeaks.Extend(src, to);
      break;
    case 2: {
      std::int16_t* left = m_leftChannel.RawStorage();
      std::int16_t* right = m_rightChannel.RawStorage();
      std::size_t i = from;
      if (i % 2) {
        right[i / 2] = src[i];
        ++i;
      }
      std::size_t k = i / 2;  // the first frame whose samples both arrive now
      const std::size_t end = to / 2;
      // Whole blocks from where both summaries stand are summarised as they
      // are split; Extend reads what is left (a partial block, or all of
      // it after a read that ended inside a block).
      constexpr std::size_t kBlock = PeakSummary::kFineBlock;
      if (k % kBlock == 0 && m_leftPeaks.NextBlock() == k / kBlock && m_rightPeaks.NextBlock() == k / kBlock) {
        const std::size_t blocks = (end - k) / kBlock;
        SplitBlocks(src, left, right, k, blocks, m_leftPeaks, m_rightPeaks);
        k += blocks * kBlock;
      }
      Deinterleave(src, left, right, k, end);
      if (to % 2) left[end] = src[to - 1];
      m_leftPeaks.Extend(left, (to + 1) / 2);
      m_rightPeaks.Extend(right, to / 2);
      break;
    }
    default:
      break;
  }
}

void CTessivalView::FinishSplit(std::size_t written) noexcept {
  const ChannelLengths n = LengthsFor(m_wavHeader.numChannels, m_audioData.size());
  const ChannelLengths w = LengthsFor(m_wavHeader.numChannels, std::min(written, m_audioData.size()));
  if (m_wavHeader.numChannels == 1)
    m_leftChannel.ShareStorageOf(m_audioData);
  else
    m_leftChannel.PrepareOverwrite(n.left, w.left);
  m_rightChannel.PrepareOverwrite(n.right, w.right);
  m_leftPeaks.Finish(m_leftChannel);
  m_rightPeaks.Finish(m_rightChannel);
}
