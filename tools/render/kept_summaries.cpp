/*
 * Restores a file's traces from its cached peak summaries, or builds those summaries while the
 * file streams past and then keeps them. KeptSummaries::Restore maps the samples, points one or
 * two channels into the mapping, loads their summaries from the cache and, only if that succeeds,
 * builds the feed that Feed returns. SummaryTap takes stretches from a stream feed and keeps the
 * minimum and maximum of each fine block for each channel. The stretches must arrive in order from
 * frame 0, with no block split between two stretches. Out-of-order stretches or lack of memory
 * mark the tap broken, and Store keeps nothing unless Complete holds.
 */
#include "tools/render/kept_summaries.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <new>

bool KeptSummaries::Restore(const SummaryCache& cache, FileSource& file, const FileStamp& stamp,
                            const WavLayout& layout, std::size_t samples) {
  const unsigned channels = layout.header.numChannels;
  if (cache.IsOff() || samples == 0 || (channels != 1 && channels != 2)) return false;
  // Bytes actually on disk after the data offset. For example, a size of 1044 with an offset of 44
  // gives 1000, and a file that ends before its data gives 0.
  const std::uint64_t present = stamp.size > layout.dataOffset ? stamp.size - layout.dataOffset : 0;
  if (!m_samples.AdoptFileMapping(file.fd(), layout.dataOffset, samples, present)) return false;
  if (channels == 1) {
    m_channels[0] = SampleChannel(m_samples);
  } else {
    // The two channels read the same interleaved mapping, starting at indices 0 and 1 and stepping
    // by 2, as Stretch indexes them.
    m_channels[0] = SampleChannel(m_samples, 0, 2);
    m_channels[1] = SampleChannel(m_samples, 1, 2);
  }
  // For a mono file, ch[1] points at a default-constructed channel.
  const SampleChannel* ch[2] = {&m_channels[0], &m_channels[1]};
  PeakSummary* pk[2] = {&m_peaks[0], &m_peaks[1]};
  if (!cache.Load(file, stamp, layout, ch, pk)) {
    // A failed load drops the channels before the mapping they point into is released, so nothing
    // is held afterwards.
    m_channels[0] = m_channels[1] = SampleChannel();
    m_samples.Release();
    return false;
  }
  // The size is in bytes: two bytes for each 16-bit sample.
  AdviseScatteredReads(m_samples.begin(), m_samples.size() * sizeof(std::int16_t));
  const PeakSummary* peaks[2] = {&m_peaks[0], &m_peaks[1]};
  m_feed.emplace(samples, ch, peaks);
  return true;
}

SummaryTap::SummaryTap(const WavLayout& layout, std::uint64_t fileSize) : m_channels(layout.header.numChannels) {
  if (m_channels != 1 && m_channels != 2) {
    m_broken = true;
    return;
  }
  try {
    for (unsigned c = 0; c < m_channels; ++c) {
      // Any channel count other than 1 or 2 is refused earlier. Reserving the full block count
      // here lets Stretch push without allocating.
      m_blocks[c] = SummaryCache::FineBlocks(layout, fileSize, static_cast<int>(c));
      m_mins[c].reserve(m_blocks[c]);
      m_maxs[c].reserve(m_blocks[c]);
    }
  } catch (const std::bad_alloc&) {
    m_broken = true;
  }
}

void SummaryTap::Stretch(std::size_t frame, const std::int16_t* p, std::size_t frames) {
  if (m_broken) return;
  if (frame != m_next) {
    m_broken = true;
    return;
  }
  constexpr std::size_t kBlock = PeakSummary::kFineBlock;
  const std::size_t end = frame + frames;
  for (unsigned c = 0; c < m_channels; ++c) {
    // Starts after the blocks already summarised and takes only blocks whose last frame lies
    // before end. With block size K, a first stretch of 2.5K frames yields blocks 0 and 1. A
    // second stretch then starts at 2.5K, but block 2 begins at 2K, so the tap breaks.
    for (std::size_t b = m_mins[c].size(); b < m_blocks[c] && (b + 1) * kBlock <= end; ++b) {
      if (b * kBlock < frame) {  // a block split between two stretches
        m_broken = true;
        return;
      }
      // Offset into the interleaved stretch: frames from the stretch start times the channel
      // count, plus c. Successive samples of one channel are m_channels apart.
      const std::int16_t* s = p + (b * kBlock - frame) * m_channels + c;
      std::int16_t lo = s[0];
      std::int16_t hi = s[0];
      for (std::size_t i = 1; i < kBlock; ++i) {
        lo = std::min(lo, s[i * m_channels]);
        hi = std::max(hi, s[i * m_channels]);
      }
      m_mins[c].push_back(lo);  // within the room reserved
      m_maxs[c].push_back(hi);
    }
  }
  // The next stretch must begin exactly where this one ended.
  m_next = end;
}

bool SummaryTap::Complete() const {
  if (m_broken) return false;
  for (unsigned c = 0; c < m_channels; ++c)
    if (m_mins[c].size() != m_blocks[c]) return false;
  return true;
}

void SummaryTap::Store(const SummaryCache& cache, FileSource& file, const FileStamp& stamp, const WavLayout& layout,
                       const std::string& path) const {
  if (!Complete()) return;
  SummaryCache::FineLevel levels[2];
  // One level per channel, pointing into the member vectors. For mono, levels[1] is left
  // untouched.
  for (unsigned c = 0; c < m_channels; ++c) levels[c] = {m_mins[c].data(), m_maxs[c].data(), m_blocks[c]};
  cache.Store(file, stamp, layout, levels, path);
}
