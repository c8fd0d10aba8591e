#pragma once
// PeakSummary: the smallest and largest sample of every block of a sample
// sequence, at two block sizes (256 and 65536 samples), so that the extremes
// of any stretch cost a few hundred steps however long it is.
//
// Memory: two 16-bit values per 256 samples, plus a negligible coarse level:
// under 0.8% of the samples it describes.
//
// A summary describes one sequence (a SampleBuffer, or a channel read in
// place from one) as it was when Build ran: the same storage, spacing,
// length and zero tail. Whoever writes the sequence rebuilds the
// summary; Describes tells a reader whether it may still be used.
//
// The sequence's zero tail (SampleChannel::ZeroTailStart) is never read:
// samples there are known to be zero, so a header that claims far more data
// than its file holds costs the summary neither time nor memory.

#include <cstddef>
#include <cstdint>

#include "audio/sample_buffer.h"
#include "audio/sample_channel.h"

class PeakSummary {
 public:
  static constexpr std::size_t kFineBlock = 256;
  static constexpr std::size_t kCoarseBlock = kFineBlock * 256;

  // The extremes of a non-empty stretch.
  struct Extremes {
    std::int16_t min;
    std::int16_t max;
  };

  // Summarises samples as they are now. On a failed allocation the summary
  // is left empty (describing nothing) and no exception leaves: readers then
  // go without it.
  void Build(const SampleChannel& samples) noexcept;
  // The same summary built while the samples arrive, so that each stretch
  // is summarised while it is still in the cache: Begin before a sequence
  // of at most n samples is written, Extend whenever samples [0, upTo) at
  // p are final (sample i at p[i x stride]), Finish once the sequence is
  // complete. The result is what
  // Build would give at that point; the samples Extend saw must not change
  // before Finish.
  void Begin(std::size_t n) noexcept;
  void Extend(const std::int16_t* p, std::size_t upTo, std::size_t stride = 1) noexcept;
  void Finish(const SampleChannel& samples) noexcept;
  // Between Begin and Finish, a writer that finds the extremes of whole
  // blocks itself while it writes them (the stereo split) hands them over
  // instead of having Extend read the samples again: NextBlock is the block
  // the summary takes next, or kNoBlock when it takes no more (no room);
  // Put gives that block's extremes, the block's samples being final.
  // Blocks are taken in order, from Put or Extend alike.
  static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
  std::size_t NextBlock() const noexcept { return m_fineDone < m_fineRoom ? m_fineDone : kNoBlock; }
  void Put(Extremes e) noexcept;
  // The fine level of a finished summary, to be kept and restored later:
  // FineBlocks() entries from FineMins() and FineMaxs(), entry b the
  // extremes of samples [256 b, 256 b + 256); 0 for an empty summary.
  std::size_t FineBlocks() const noexcept { return m_samples ? m_fineMin.size() : 0; }
  const std::int16_t* FineMins() const noexcept { return m_fineMin.begin(); }
  const std::int16_t* FineMaxs() const noexcept { return m_fineMax.begin(); }
  // The summary Build(samples) would give, from a fine level kept from an
  // earlier Build of samples of the same values, without reading them: the
  // coarse level is found from the fine one. The caller vouches that the
  // values are the samples'. False, with the summary empty, when blocks is
  // not the count Build makes for samples (whole blocks below the zero
  // tail) or memory fails.
  bool Restore(const SampleChannel& samples, const std::int16_t* mins, const std::int16_t* maxs,
               std::size_t blocks) noexcept;
  // Reopens a finished summary for its sequence grown longer (a recording
  // still being written): its first `unchanged` samples are as they were
  // when it was built, and it now holds at most n samples. The blocks that
  // lie wholly within those samples are kept, not read again; Extend and
  // Finish then go on from the first block that does not, as after Begin,
  // and the result is what Build would give over the longer sequence. The
  // sequence may have moved meanwhile (Extend and Finish are told where it
  // is). A summary that describes nothing starts as after Begin.
  void Continue(std::size_t unchanged, std::size_t n) noexcept;
  // The fine blocks' smallest and largest samples, block by block, while
  // building too: an entry is final once NextBlock has passed it. Null when
  // there is no room for them.
  const std::int16_t* FineMinima() const noexcept { return m_fineRoom ? m_fineMin.begin() : nullptr; }
  const std::int16_t* FineMaxima() const noexcept { return m_fineRoom ? m_fineMax.begin() : nullptr; }
  // Describes nothing; the storage is kept for the next Build.
  void Clear() noexcept;
  // True when the summary was built from this sequence and the sequence has
  // kept its storage, length and zero tail since.
  bool Describes(const SampleChannel& samples) const noexcept;

  // The smallest and largest sample of [first, last); first < last <= the
  // length at Build.
  Extremes MinMax(std::size_t first, std::size_t last) const noexcept;

  // The start of the run of samples at the end of [first, last) whose values
  // all lie in lo .. hi: the smallest j in first .. last such that every
  // sample of [j, last) lies in lo .. hi (last when the final sample does
  // not).
  std::size_t RunStart(std::size_t first, std::size_t last, std::int16_t lo, std::int16_t hi) const noexcept;

 private:
  bool FineWithin(std::size_t block, std::int16_t lo, std::int16_t hi) const noexcept {
    return m_fineMin[block] >= lo && m_fineMax[block] <= hi;
  }
  bool CoarseWithin(std::size_t block, std::int16_t lo, std::int16_t hi) const noexcept {
    return m_coarseMin[block] >= lo && m_coarseMax[block] <= hi;
  }

  // What was summarised; null when nothing is.
  const std::int16_t* m_samples = nullptr;
  std::size_t m_stride = 1;
  std::size_t m_size = 0;
  std::size_t m_zeroFrom = 0;  // samples from here on are zero, never read
  // While building: the fine blocks summarised so far, and how many there
  // is room for (0 when the room could not be had).
  std::size_t m_fineDone = 0;
  std::size_t m_fineRoom = 0;
  // Coarse blocks kept from before Continue; Finish computes the rest.
  std::size_t m_coarseDone = 0;
  // One entry per whole block below m_zeroFrom; blocks from there on are
  // either partial (read sample by sample) or zero.
  SampleBuffer m_fineMin;
  SampleBuffer m_fineMax;
  SampleBuffer m_coarseMin;
  SampleBuffer m_coarseMax;
};
