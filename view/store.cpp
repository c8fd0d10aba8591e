// Splitting the samples by channel.

#include <algorithm>
#include <cstring>

#include "view/tessival_view.h"

void CTessivalView::SeparateChannels() {
  m_leftPeaks.Clear();
  m_rightPeaks.Clear();
  m_leftChannel.clear();
  m_rightChannel.clear();
  const std::size_t s = m_audioData.size();
  const SampleBuffer& all = m_audioData;
  const std::int16_t* src = all.data();
  // Samples from z on are zero and need no copying: the channels' own
  // storage gives zeros there.
  const std::size_t z = all.ZeroTailStart();
  switch (m_wavHeader.numChannels) {
    case 1: {
      m_leftChannel.Fit(s);
      m_rightChannel.Fit(0);
      m_leftChannel.reserve(s);
      std::int16_t* left = m_leftChannel.PrepareOverwrite(s, z);
      if (z) std::memcpy(left, src, z * sizeof(std::int16_t));
      break;
    }
    case 2: {
      // Frame k holds positions 2k and 2k + 1; an odd S leaves its last
      // sample to the left channel alone, which ends one sample longer.
      const std::size_t rightLength = s / 2;
      const std::size_t leftLength = s - rightLength;
      // Both allocations happen before either sequence changes length.
      m_leftChannel.Fit(leftLength);
      m_rightChannel.Fit(rightLength);
      m_leftChannel.reserve(leftLength);
      m_rightChannel.reserve(rightLength);
      const std::size_t leftWritten = std::min(leftLength, (z + 1) / 2);
      const std::size_t rightWritten = std::min(rightLength, z / 2);
      std::int16_t* left = m_leftChannel.PrepareOverwrite(leftLength, leftWritten);
      std::int16_t* right = m_rightChannel.PrepareOverwrite(rightLength, rightWritten);
      for (std::size_t k = 0; k < rightWritten; ++k) {
        left[k] = src[2 * k];
        right[k] = src[2 * k + 1];
      }
      if (leftWritten > rightWritten) left[rightWritten] = src[2 * rightWritten];
      break;
    }
    default:
      m_leftChannel.Fit(0);
      m_rightChannel.Fit(0);
      break;
  }
  // The traces draw from these per column; without them (no memory) they
  // walk every sample.
  m_leftPeaks.Build(m_leftChannel);
  m_rightPeaks.Build(m_rightChannel);
}
