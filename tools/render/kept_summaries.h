#pragma once
// The render tool and the per-user cache of peak summaries (see
// audio/summary_cache.h): it reads them and writes them.
//
// Reading: with a valid entry for the file, the picture is drawn from the
// kept summaries over a private mapping of the file, as the viewer's store
// draws it; only the pages the columns' ends fall on are read (each on its
// own), instead of every sample.
//
// Writing: a render that reads every sample anyway (the whole file in
// view, the default) summarises the stretches as they pass (about 1 ns a
// sample) and keeps the result, so the next render of the file, and the
// viewer's next open, need not read them again. A render that reads only a
// part (a deep zoom) writes nothing: keeping would cost a read of the whole
// file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/file_source.h"
#include "audio/peak_summary.h"
#include "audio/sample_buffer.h"
#include "audio/sample_channel.h"
#include "audio/summary_cache.h"
#include "audio/wav_layout.h"
#include "view/prefetching_feed.h"
#include "view/store_feed.h"
#include "view/trace_stream.h"

// A file's traces fed from its kept summaries.
class KeptSummaries {
 public:
  // Maps the samples of the file open as `file` (stamp taken at its open,
  // layout read from it, `samples` samples in all) and restores their
  // summaries from cache. False, holding nothing, when there is no valid
  // entry or the mapping cannot be had.
  bool Restore(const SummaryCache& cache, FileSource& file, const FileStamp& stamp, const WavLayout& layout,
               std::size_t samples);
  // After a successful Restore.
  TraceFeed& Feed() { return *m_feed; }

 private:
  SampleBuffer m_samples;
  SampleChannel m_channels[2];
  PeakSummary m_peaks[2];
  std::optional<PrefetchingFeed> m_feed;
};

// Summarises a file from the stretches a stream feed reads, when they cover
// every block from the first frame on.
class SummaryTap final : public StreamFeed::Tap {
 public:
  // A file of fileSize bytes read with layout.
  SummaryTap(const WavLayout& layout, std::uint64_t fileSize);
  void Stretch(std::size_t frame, const std::int16_t* p, std::size_t frames) override;
  // Every block of every channel was seen.
  bool Complete() const;
  // Keeps what was seen (when Complete).
  void Store(const SummaryCache& cache, FileSource& file, const FileStamp& stamp, const WavLayout& layout,
             const std::string& path) const;

 private:
  unsigned m_channels;
  bool m_broken = false;  // a stretch out of order, or no memory
  std::size_t m_next = 0;  // the frame the next stretch must start at
  std::size_t m_blocks[2] = {0, 0};
  std::vector<std::int16_t> m_mins[2];
  std::vector<std::int16_t> m_maxs[2];
};
