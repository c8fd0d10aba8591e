#pragma once
// The traces fed from a stream of samples: the samples of the visible
// range are read once, in order, a stretch at a time into one small buffer,
// and each trace's column records are computed from them as they pass (or
// its walk is fed with them). Nothing holds the file: memory is the buffer
// and a record per column.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "view/trace_feed.h"

// The file's samples, interleaved as in the file.
class SampleSource {
 public:
  // Reads samples [from, from + count) into dst and returns how many of
  // them the file holds, from the first on; the others are zero (dst past
  // the returned count is left as it was). Calls come with from increasing.
  virtual std::size_t Read(std::int16_t* dst, std::uint64_t from, std::size_t count) = 0;

 protected:
  ~SampleSource() = default;
};

class StreamFeed final : public TraceFeed {
 public:
  // A file of `samples` samples in `channels` channels.
  StreamFeed(SampleSource& source, std::size_t samples, unsigned channels)
      : m_source(source), m_samples(samples), m_channels(channels) {}

  std::size_t Samples() const override { return m_samples; }
  bool GivesColumns(int) const override { return true; }
  void Fill(std::vector<TraceJob>& jobs) override;

  // The samples (every channel) the feed has asked its source for.
  std::uint64_t SamplesAsked() const { return m_asked; }

  // Sees every stretch the feed reads, as it passes: frames [frame, frame +
  // frames) interleaved at p (zero past the file's end), in increasing
  // order. The render tool summarises the file with it while it draws.
  class Tap {
   public:
    virtual void Stretch(std::size_t frame, const std::int16_t* p, std::size_t frames) = 0;

   protected:
    ~Tap() = default;
  };
  void SetTap(Tap* tap) { m_tap = tap; }

  // Frames per read: 64 Ki frames, 256 KiB of stereo samples.
  static constexpr std::size_t kStretchFrames = std::size_t{64} << 10;

 private:
  SampleSource& m_source;
  std::size_t m_samples;
  unsigned m_channels;
  std::uint64_t m_asked = 0;
  Tap* m_tap = nullptr;
};
