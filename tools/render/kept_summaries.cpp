#include "tools/render/kept_summaries.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <new>

void PrefetchingFeed::Fill(std::vector<TraceJob>& jobs) {
  constexpr std::size_t kBlock = PeakSummary::kFineBlock;
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The pages of the samples [first, last) of each channel that the store
  // reads, as runs of whole pages.
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> runs;
  auto want = [&](const SampleChannel& s, std::size_t first, std::size_t last) {
    last = std::min(last, s.size());
    if (first >= last) return;
    const auto from = reinterpret_cast<std::uintptr_t>(s.data() + first * s.stride());
    const auto to = reinterpret_cast<std::uintptr_t>(s.data() + (last - 1) * s.stride() + 1);
    runs.emplace_back(from / page, (to + page - 1) / page);
  };
  for (const TraceJob& job : jobs) {
    const SampleChannel& s = *m_channels[job.channel];
    const TracePlan& plan = job.plan;
    if (plan.kind == TracePlan::Kind::Walk) {
      want(s, static_cast<std::size_t>(plan.ReadFirst()), static_cast<std::size_t>(plan.ReadStop()));
    } else if (plan.kind == TracePlan::Kind::Columns) {
      if (plan.lead >= 0) want(s, static_cast<std::size_t>(plan.lead), static_cast<std::size_t>(plan.lead) + 1);
      if (plan.tail >= 0) want(s, static_cast<std::size_t>(plan.tail), static_cast<std::size_t>(plan.tail) + 1);
      auto i = static_cast<std::size_t>(plan.first);
      for (const int end : plan.ends) {
        const auto t = static_cast<std::size_t>(end);
        // The column's first sample and those up to its first whole
        // block, and its last sample and those from its last whole block on.
        want(s, i, std::max(i + 1, std::min(t, (i + kBlock - 1) / kBlock * kBlock)));
        want(s, std::max(i, std::min(t - 1, t / kBlock * kBlock)), t);
        i = t;
      }
    }
  }
  std::sort(runs.begin(), runs.end());
  std::size_t merged = 0;
  for (std::size_t k = 0; k < runs.size();) {
    const std::uintptr_t from = runs[k].first;
    std::uintptr_t to = runs[k].second;
    for (++k; k < runs.size() && runs[k].first <= to; ++k) to = std::max(to, runs[k].second);
    runs[merged++] = {from, to};
  }
  runs.resize(merged);
  // All the reads asked for first, so that they run side by side; then
  // each run mapped in one call, which costs far less than a fault at each
  // page.
  for (const auto& [from, to] : runs) PrefetchFilePages(reinterpret_cast<const void*>(from * page), (to - from) * page);
  for (const auto& [from, to] : runs) PopulateFilePages(reinterpret_cast<const void*>(from * page), (to - from) * page);
  m_store.Fill(jobs);
}

bool KeptSummaries::Restore(const SummaryCache& cache, FileSource& file, const FileStamp& stamp,
                            const WavLayout& layout, std::size_t samples) {
  const unsigned channels = layout.header.numChannels;
  if (cache.IsOff() || samples == 0 || (channels != 1 && channels != 2)) return false;
  const std::uint64_t present = stamp.size > layout.dataOffset ? stamp.size - layout.dataOffset : 0;
  if (!m_samples.AdoptFileMapping(file.fd(), layout.dataOffset, samples, present)) return false;
  if (channels == 1) {
    m_channels[0] = SampleChannel(m_samples);
  } else {
    m_channels[0] = SampleChannel(m_samples, 0, 2);
    m_channels[1] = SampleChannel(m_samples, 1, 2);
  }
  const SampleChannel* ch[2] = {&m_channels[0], &m_channels[1]};
  PeakSummary* pk[2] = {&m_peaks[0], &m_peaks[1]};
  if (!cache.Load(file, stamp, layout, ch, pk)) {
    m_channels[0] = m_channels[1] = SampleChannel();
    m_samples.Release();
    return false;
  }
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
    for (std::size_t b = m_mins[c].size(); b < m_blocks[c] && (b + 1) * kBlock <= end; ++b) {
      if (b * kBlock < frame) {  // a block split between two stretches
        m_broken = true;
        return;
      }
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
  for (unsigned c = 0; c < m_channels; ++c) levels[c] = {m_mins[c].data(), m_maxs[c].data(), m_blocks[c]};
  cache.Store(file, stamp, layout, levels, path);
}
