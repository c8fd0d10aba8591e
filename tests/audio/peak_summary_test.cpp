// The peak summaries against plain loops over the samples, on stretches that
// start and end on and around both block sizes, with and without a zero
// tail.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "audio/peak_summary.h"

namespace {

constexpr std::size_t kFine = PeakSummary::kFineBlock;
constexpr std::size_t kCoarse = PeakSummary::kCoarseBlock;

// n samples of which the first `written` are given values: runs of one
// value (so that runs cross block edges) and spikes; the rest is the
// buffer's never-written zero tail.
void Fill(SampleBuffer& b, std::size_t n, std::size_t written, std::mt19937& rng) {
  b.resize(n);
  std::int16_t* p = b.RawStorage();
  std::uniform_int_distribution<int> value(-32768, 32767);
  for (std::size_t i = 0; i < written;) {
    const std::size_t len = std::min<std::size_t>(written - i, rng() % 4 ? 1 + rng() % 50 : 1 + rng() % 200000);
    const auto v = static_cast<std::int16_t>(value(rng));
    for (std::size_t k = 0; k < len; ++k) p[i + k] = v;
    i += len;
  }
  b.NoteWritten(written);
}

// Positions worth testing near: the ends, the zero tail's start, and the
// first, second and last boundary of each block size.
std::vector<std::size_t> Edges(std::size_t n, std::size_t zeroFrom) {
  std::vector<std::size_t> e = {0, 1, n - 1, n, zeroFrom, zeroFrom + 1};
  if (zeroFrom > 0) e.push_back(zeroFrom - 1);
  for (std::size_t block : {kFine, kCoarse})
    for (std::size_t at : {block, 2 * block, n / block * block})
      for (std::size_t d : {at - 1, at, at + 1}) e.push_back(d);
  for (auto& v : e) v = std::min(v, n);
  return e;
}

TEST(PeakSummary, AgreesWithPlainLoops) {
  std::mt19937 rng(31337);
  struct Row {
    std::size_t n;
    std::size_t written;
  };
  // Heap and mapped storage, whole and partial last blocks, zero tails
  // that start inside a block.
  const Row rows[] = {{1, 1}, {255, 255}, {257, 257}, {70000, 70000}, {3 * kCoarse + 77, 3 * kCoarse + 77},
                      {700'000, 456'789}, {600'000, 0}, {600'000, 65536}};
  // Built at once; or while the samples arrive in stretches of any length
  // (Begin told of the whole length, Extend with what has arrived); or so,
  // with a writer that hands over the extremes of the whole blocks at the
  // of some stretches itself (Put), reckoned here from the samples; or
  // restored from the fine level of another summary built of the same
  // samples.
  enum class Way { AtOnce, Arriving, SomeGiven, Restored };
  std::size_t givenMixed = 0;  // blocks handed over whose samples differ
  // The sequence is a whole buffer, or the second channel of interleaved
  // stereo samples read in place.
  for (const Row& r : rows)
    for (const std::size_t stride : {1, 2})
    for (const Way way : {Way::AtOnce, Way::Arriving, Way::SomeGiven, Way::Restored}) {
      SampleBuffer all;
      Fill(all, r.n * stride, r.written * stride, rng);
      const SampleChannel b = stride == 1 ? SampleChannel(all) : SampleChannel(all, 1, 2);
      ASSERT_EQ(b.size(), r.n);
      ASSERT_EQ(b.ZeroTailStart(), r.written);
      std::vector<std::int16_t> values(r.n);
      for (std::size_t i = 0; i < r.n; ++i) values[i] = b[i];
      PeakSummary peaks;
      std::vector<std::size_t> given;  // the blocks handed over
      if (way == Way::AtOnce) {
        peaks.Build(b);
      } else if (way == Way::Restored) {
        PeakSummary kept;
        kept.Build(b);
        ASSERT_EQ(kept.FineBlocks(), r.written / kFine);
        ASSERT_TRUE(peaks.Restore(b, kept.FineMins(), kept.FineMaxs(), kept.FineBlocks()));
      } else {
        peaks.Begin(r.n);
        for (std::size_t upTo = 0; upTo < r.written;) {
          upTo = std::min(r.written, upTo + 1 + rng() % (rng() % 2 ? 300 : 100'000));
          if (way == Way::SomeGiven && rng() % 2) {
            for (std::size_t block = peaks.NextBlock(); block != PeakSummary::kNoBlock && (block + 1) * kFine <= upTo;
                 block = peaks.NextBlock()) {
              const auto [lo, hi] = std::minmax_element(values.begin() + block * kFine, values.begin() + (block + 1) * kFine);
              peaks.Put({*lo, *hi});
              given.push_back(block);
            }
          }
          peaks.Extend(b.data(), upTo, b.stride());
        }
        peaks.Finish(b);
      }
      const bool arriving = way == Way::Arriving || way == Way::SomeGiven;
      const std::int16_t* s = values.data();
      for (const std::size_t block : given) {
        const std::size_t first = block * kFine, last = first + kFine;
        const auto [lo, hi] = std::minmax_element(s + first, s + last);
        if (*lo != *hi) ++givenMixed;
        const PeakSummary::Extremes e = peaks.MinMax(first, last);
        ASSERT_EQ(e.min, *lo) << "block " << block << " handed over";
        ASSERT_EQ(e.max, *hi) << "block " << block << " handed over";
      }
      ASSERT_TRUE(peaks.Describes(b));

      std::vector<std::size_t> firsts = Edges(r.n, r.written);
      for (int k = 0; k < 10; ++k) firsts.push_back(rng() % r.n);
      for (std::size_t first : firsts) {
        std::vector<std::size_t> lasts = Edges(r.n, r.written);
        for (int k = 0; k < 5; ++k) lasts.push_back(first + 1 + rng() % (r.n - std::min(first, r.n - 1)));
        for (std::size_t last : lasts) {
          last = std::min(last, r.n);
          if (last <= first) continue;
          const std::string where = std::string(arriving ? "arriving, " : way == Way::Restored ? "restored, " : "") + "stride " + std::to_string(stride) +
                                    ", " + std::to_string(r.n) + " samples, " +
                                    std::to_string(r.written) + " written, [" + std::to_string(first) + ", " +
                                    std::to_string(last) + ")";
          const auto [lo, hi] = std::minmax_element(s + first, s + last);
          const PeakSummary::Extremes e = peaks.MinMax(first, last);
          ASSERT_EQ(e.min, *lo) << where;
          ASSERT_EQ(e.max, *hi) << where;

          // The run at the end within the final sample's value, or within a
          // band around it, or a band that leaves the final sample out.
          const int v = s[last - 1];
          const int bands[][2] = {{v, v}, {v - 300, v + 5}, {-32768, v}, {v + 1, 32767}};
          for (const auto& band : bands) {
            const auto blo = static_cast<std::int16_t>(std::clamp(band[0], -32768, 32767));
            const auto bhi = static_cast<std::int16_t>(std::clamp(band[1], -32768, 32767));
            std::size_t j = last;
            while (j > first && s[j - 1] >= blo && s[j - 1] <= bhi) --j;
            ASSERT_EQ(peaks.RunStart(first, last, blo, bhi), j) << where << ", values " << blo << " .. " << bhi;
          }
        }
      }
    }
  EXPECT_GT(givenMixed, 0u) << "no block handed over tells its least sample from its greatest";
}

TEST(PeakSummary, DescribesOnlyWhatItWasBuiltFrom) {
  SampleBuffer a;
  a.resize(3'000'000);  // mapped storage, never written: all of it zero tail
  PeakSummary peaks;
  EXPECT_FALSE(peaks.Describes(a));
  peaks.Build(a);
  EXPECT_TRUE(peaks.Describes(a));
  EXPECT_FALSE(peaks.Describes(SampleChannel(a, 0, 2)));  // the same storage, another spacing
  EXPECT_EQ(peaks.MinMax(0, 3'000'000).max, 0);
  SampleBuffer other;
  other.resize(3'000'000);
  EXPECT_FALSE(peaks.Describes(other));  // other storage
  a[5] = 4;                              // a write into the zero tail
  EXPECT_FALSE(peaks.Describes(a));
  peaks.Build(a);
  EXPECT_EQ(peaks.MinMax(0, 3'000'000).max, 4);
  a.resize(2'999'999);
  EXPECT_FALSE(peaks.Describes(a));  // another length
  peaks.Build(a);
  peaks.Clear();
  EXPECT_FALSE(peaks.Describes(a));
  SampleBuffer empty;
  peaks.Build(empty);
  EXPECT_FALSE(peaks.Describes(empty));
}

TEST(PeakSummary, RestoreTakesOnlyTheBlockCountBuildWouldMake) {
  SampleBuffer a;
  a.resize(3'000'000);  // mapped storage, never written
  std::int16_t* p = a.RawStorage();
  for (std::size_t i = 0; i < 9'000; ++i) p[i] = static_cast<std::int16_t>(i % 700) - 350;
  a.NoteWritten(9'000);  // 35 whole blocks, then a zero tail
  PeakSummary built;
  built.Build(a);
  ASSERT_EQ(built.FineBlocks(), 9'000 / kFine);
  PeakSummary restored;
  for (const std::size_t blocks : {built.FineBlocks() - 1, built.FineBlocks() + 1, std::size_t{0}}) {
    EXPECT_FALSE(restored.Restore(a, built.FineMins(), built.FineMaxs(), blocks)) << blocks << " blocks";
    EXPECT_FALSE(restored.Describes(a)) << blocks << " blocks";
  }
  EXPECT_FALSE(restored.Restore(SampleChannel(), built.FineMins(), built.FineMaxs(), 0));
  ASSERT_TRUE(restored.Restore(a, built.FineMins(), built.FineMaxs(), built.FineBlocks()));
  EXPECT_TRUE(restored.Describes(a));
  EXPECT_EQ(restored.FineBlocks(), built.FineBlocks());
  // A restored summary is kept again exactly as it came.
  EXPECT_TRUE(std::equal(built.FineMins(), built.FineMins() + built.FineBlocks(), restored.FineMins()));
  EXPECT_TRUE(std::equal(built.FineMaxs(), built.FineMaxs() + built.FineBlocks(), restored.FineMaxs()));
}

// A summary continued over its sequence grown longer is the summary Build
// gives over the longer sequence, entry for entry, and the blocks it kept
// are not read again.
TEST(PeakSummary, ContinuedOverAGrownSequenceIsWhatBuildGives) {
  std::mt19937 rng(4242);
  struct Row {
    const char* name;
    std::size_t oldN, oldWritten;  // the sequence first summarised
    std::size_t unchanged;         // of it, what the longer one keeps
    std::size_t newN, newWritten;
  };
  const Row rows[] = {
      {"grown inside a block", 300, 300, 300, 400, 400},
      {"grown by whole coarse blocks", 2 * kCoarse + 5, 2 * kCoarse + 5, 2 * kCoarse + 5, 5 * kCoarse + 3, 5 * kCoarse + 3},
      {"the last sample changed", kCoarse + 700, kCoarse + 700, kCoarse + 699, 3 * kCoarse, 3 * kCoarse},
      {"a zero tail filled in", 4 * kCoarse, kCoarse + 10, kCoarse + 10, 4 * kCoarse, 3 * kCoarse + 1},
      {"a zero tail left", 100'000, 100'000, 100'000, 900'000, 500'000},
      {"only the first block kept", 3 * kCoarse, 3 * kCoarse, kFine + 1, 3 * kCoarse + 9, 3 * kCoarse + 9},
      {"nothing kept", 70'000, 70'000, 0, 80'000, 80'000},
  };
  for (const Row& r : rows)
    for (const std::size_t stride : {1, 2}) {
      SCOPED_TRACE(std::string(r.name) + ", stride " + std::to_string(stride));
      SampleBuffer before, after;
      Fill(before, r.oldN * stride, r.oldWritten * stride, rng);
      Fill(after, r.newN * stride, r.newWritten * stride, rng);
      std::copy(before.begin(), before.begin() + r.unchanged * stride, after.RawStorage());
      const auto channel = [stride](const SampleBuffer& b) { return stride == 1 ? SampleChannel(b) : SampleChannel(b, 1, 2); };
      PeakSummary continued;
      continued.Build(channel(before));
      continued.Continue(r.unchanged, r.newN);
      // The blocks it keeps are not read: spoilt here, restored after.
      const std::size_t kept = r.unchanged / kFine * kFine;
      std::vector<std::int16_t> saved(after.begin(), after.begin() + kept * stride);
      std::fill(after.RawStorage(), after.RawStorage() + kept * stride, std::int16_t{32767});
      const SampleChannel grown = channel(after);
      for (std::size_t upTo = r.unchanged; upTo < r.newWritten;) {
        upTo = std::min(r.newWritten, upTo + 1 + rng() % 100'000);
        continued.Extend(grown.data(), upTo, grown.stride());
      }
      continued.Finish(grown);
      std::copy(saved.begin(), saved.end(), after.RawStorage());
      ASSERT_TRUE(continued.Describes(grown));
      PeakSummary built;
      built.Build(grown);
      // Each fine and each coarse entry on its own, and the whole.
      for (const std::size_t block : {kFine, kCoarse})
        for (std::size_t first = 0; first + block <= r.newN; first += block) {
          const PeakSummary::Extremes c = continued.MinMax(first, first + block), b = built.MinMax(first, first + block);
          ASSERT_EQ(c.min, b.min) << "block of " << block << " at " << first;
          ASSERT_EQ(c.max, b.max) << "block of " << block << " at " << first;
        }
      EXPECT_EQ(continued.MinMax(0, r.newN).min, built.MinMax(0, r.newN).min);
      EXPECT_EQ(continued.MinMax(0, r.newN).max, built.MinMax(0, r.newN).max);
    }
}

}  // namespace
