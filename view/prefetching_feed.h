#pragma once
// A store feed for a store that maps a file whose pages may still be on
// disk (summaries kept from an earlier open stand in for the read).

#include <cstddef>
#include <vector>

#include "audio/peak_summary.h"
#include "audio/sample_channel.h"
#include "view/store_feed.h"
#include "view/trace_feed.h"

// The traces fed from the store's summaries over a mapping of a file that
// may not be in memory: before the store reads, the pages each plan will
// read (the samples at its columns' ends, and the partial blocks there;
// every sample of a walk) are asked for all at once, so that the disk
// reads them side by side rather than one fault after another, and then
// mapped a run at a time.
class PrefetchingFeed final : public TraceFeed {
 public:
  PrefetchingFeed(std::size_t samples, const SampleChannel* channels[2], const PeakSummary* peaks[2])
      : m_store(samples, channels, peaks), m_channels{channels[0], channels[1]} {}
  std::size_t Samples() const override { return m_store.Samples(); }
  bool GivesColumns(int channel) const override { return m_store.GivesColumns(channel); }
  void Fill(std::vector<TraceJob>& jobs) override;

 private:
  StoreFeed m_store;
  const SampleChannel* m_channels[2];
};
