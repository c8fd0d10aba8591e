// Splitting the samples by channel.

#include "view/tessival_view.h"

void CTessivalView::SeparateChannels() {
  m_leftChannel.clear();
  m_rightChannel.clear();
  const std::size_t s = m_audioData.size();
  switch (m_wavHeader.numChannels) {
    case 1:
      m_leftChannel.assign(m_audioData.data(), s);
      break;
    case 2: {
      // Room for S / 2 samples in each; an odd S leaves its last sample to
      // the left channel alone, which then grows by one.
      m_leftChannel.reserve(s / 2);
      m_rightChannel.reserve(s / 2);
      const std::size_t frames = s / 2;
      std::int16_t* left = m_leftChannel.resize_for_overwrite(frames);
      std::int16_t* right = m_rightChannel.resize_for_overwrite(frames);
      const std::int16_t* src = m_audioData.data();
      for (std::size_t k = 0; k < frames; ++k) {
        left[k] = src[2 * k];
        right[k] = src[2 * k + 1];
      }
      if (s % 2 != 0) m_leftChannel.push_back(src[s - 1]);
      break;
    }
    default:
      break;
  }
}
