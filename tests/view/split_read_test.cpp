// The load's read on two threads: the hand-over between them, the first
// short read ending the data wherever it happens, and the second thread
// ended on every way out. Also run under ThreadSanitizer.

#include "view/split_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/wav_layout.h"
#include "tests/support/wav_fixture.h"
#include "view/tessival_view.h"

namespace {

// The work as three callables.
struct Calls final : SplitReadWork {
  std::function<std::size_t(std::size_t, std::size_t)> read;
  std::function<void(std::size_t)> summarise;
  std::function<void(std::size_t, std::size_t)> clear;
  std::size_t Read(std::size_t at, std::size_t count) override { return read(at, count); }
  void Summarise(std::size_t upTo) override { summarise(upTo); }
  void Clear(std::size_t from, std::size_t to) override { clear(from, to); }
};

char Pattern(std::size_t i) { return static_cast<char>(i % 251 + 1); }  // never zero

// A store of `wanted` bytes read by ReadInTwo from a source whose data ends
// at firstEnd for reads of the first part and at secondEnd for reads of the
// second (a file cut while it is read: each thread sees it as it was when
// it read). The summariser copies what it is told is final, as it is then.
struct FakeLoad {
  FakeLoad(std::size_t wanted_, std::size_t split_, std::size_t stretch_, std::size_t firstEnd_, std::size_t secondEnd_)
      : wanted(wanted_), split(split_), stretch(stretch_), firstEnd(firstEnd_), secondEnd(secondEnd_) {}
  std::size_t wanted, split, stretch, firstEnd, secondEnd;
  std::vector<char> store = std::vector<char>(wanted, 0);
  std::vector<char> seen;  // bytes as the summariser saw them, in order
  std::mutex seenMutex;

  std::size_t Run(std::size_t splitAt) {
    Calls work;
    // On two threads, the first part's short read waits until the second
    // thread has read all it will, which is then to be undone.
    std::mutex m;
    std::condition_variable cv;
    bool secondDone = false;
    work.read = [&](std::size_t at, std::size_t count) {
      const std::size_t end = at >= split ? secondEnd : firstEnd;
      const std::size_t n = at >= end ? 0 : std::min(count, end - at);
      if (at < split && n < count && splitAt < wanted) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return secondDone; });
      }
      for (std::size_t i = 0; i < n; ++i) store[at + i] = Pattern(at + i);
      if (at >= split && (n < count || at + n == wanted)) {
        std::lock_guard<std::mutex> lock(m);
        secondDone = true;
        cv.notify_all();
      }
      return n;
    };
    work.summarise = [&](std::size_t upTo) {
      std::lock_guard<std::mutex> lock(seenMutex);
      seen.insert(seen.end(), store.begin() + static_cast<std::ptrdiff_t>(seen.size()),
                  store.begin() + static_cast<std::ptrdiff_t>(upTo));
    };
    work.clear = [&](std::size_t from, std::size_t to) { std::fill(store.begin() + from, store.begin() + to, 0); };
    return ReadInTwo(wanted, splitAt, stretch, work);
  }
};

TEST(ReadInTwo, EndsAtTheFirstShortReadAsOneThreadDoes) {
  // 1000 bytes in stretches of 64, the second part from 512. Where each
  // part's reads find the data ending; the one-thread read meets the first
  // part's end first, then the second's.
  struct Row {
    std::size_t firstEnd, secondEnd;
  };
  const Row rows[] = {
      {0, 1000},   {1, 1000},   {100, 1000}, {511, 1000}, {300, 300},  {300, 0},     {1000, 512},
      {1000, 513}, {1000, 575}, {1000, 576}, {1000, 777}, {1000, 999}, {1000, 1000}, {2000, 2000},
  };
  for (const Row& r : rows) {
    const std::string where = std::to_string(r.firstEnd) + ", " + std::to_string(r.secondEnd);
    FakeLoad two(1000, 512, 64, r.firstEnd, r.secondEnd);
    const std::size_t got = two.Run(512);
    // One thread reading the same file in order.
    const std::size_t end = r.firstEnd < 512 ? r.firstEnd : r.secondEnd;
    FakeLoad one(1000, 512, 64, end, end);
    EXPECT_EQ(one.Run(1000), std::min<std::size_t>(end, 1000)) << where;
    EXPECT_EQ(got, std::min<std::size_t>(end, 1000)) << where;
    EXPECT_EQ(two.store, one.store) << where;
    EXPECT_EQ(two.seen, one.seen) << where;
  }
}

TEST(ReadInTwo, TheFirstThreadSummarisesExactlyWhatTheSecondHasRead) {
  // The second thread's reads wait until the test lets them through, one
  // stretch at a time.
  FakeLoad load(1024, 512, 64, 1024, 1024);
  std::mutex m;
  std::condition_variable cv;
  std::size_t allowed = 512;   // the second thread may read below this
  std::size_t summarised = 0;  // the summariser's latest upTo
  bool unfinal = false;        // a byte was summarised before it was read
  Calls work;
  work.read = [&](std::size_t at, std::size_t count) {
    if (at >= 512) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return at < allowed; });
    }
    for (std::size_t i = 0; i < count; ++i) load.store[at + i] = Pattern(at + i);
    return count;
  };
  work.summarise = [&](std::size_t upTo) {
    std::lock_guard<std::mutex> lock(m);
    for (std::size_t i = summarised; i < upTo; ++i) unfinal |= load.store[i] != Pattern(i);
    summarised = upTo;
    cv.notify_all();
  };
  work.clear = [&](std::size_t, std::size_t) {};
  auto done = std::async(std::launch::async, [&] { return ReadInTwo(1024, 512, 64, work); });
  auto waitFor = [&](std::size_t upTo) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return summarised >= upTo; });
  };
  ASSERT_TRUE(waitFor(512));
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(summarised, 512u);
    allowed = 512 + 64;
  }
  cv.notify_all();
  ASSERT_TRUE(waitFor(576));
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(summarised, 576u);
    allowed = 1024;
  }
  cv.notify_all();
  EXPECT_EQ(done.get(), 1024u);
  EXPECT_EQ(summarised, 1024u);
  EXPECT_FALSE(unfinal);
}

TEST(ReadInTwo, AnErrorOnEitherSideReachesTheCallerWithTheSecondThreadEnded) {
  enum class Thrower { Summariser, FirstRead, SecondRead };
  for (const Thrower thrower : {Thrower::Summariser, Thrower::FirstRead, Thrower::SecondRead}) {
    std::vector<char> store(4096, 0);
    std::atomic<int> secondReading{0};
    Calls work;
    work.read = [&](std::size_t at, std::size_t count) {
      if (at < 2048) {
        if (thrower == Thrower::FirstRead && at == 1024) throw std::runtime_error("read");
        // The second thread is well into its part, mid-read, when the
        // first one fails.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return count;
      }
      ++secondReading;
      if (thrower == Thrower::SecondRead && at == 2048 + 512) {
        --secondReading;
        throw std::runtime_error("read");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::memset(store.data() + at, 1, count);
      --secondReading;
      return count;
    };
    work.summarise = [&](std::size_t upTo) {
      if (thrower == Thrower::Summariser && upTo >= 1024) throw std::runtime_error("summarise");
    };
    work.clear = [&](std::size_t, std::size_t) {};
    EXPECT_THROW(ReadInTwo(4096, 2048, 256, work), std::runtime_error) << static_cast<int>(thrower);
    EXPECT_EQ(secondReading.load(), 0) << static_cast<int>(thrower);
  }
}

// A WAV file in memory whose reads at offsets below `wholeFrom` find it
// cut after `present` bytes, as a file truncated while it is read looks to
// a reader that had not got that far; reads from wholeFrom on find it
// whole.
class CutFile final : public ByteSource {
 public:
  CutFile(std::vector<char> bytes, std::size_t present, std::size_t wholeFrom)
      : m_bytes(std::move(bytes)), m_present(present), m_wholeFrom(wholeFrom) {}
  std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) override {
    const std::size_t end = offset >= m_wholeFrom ? m_bytes.size() : std::min(m_present, m_bytes.size());
    if (offset >= end) return 0;
    const std::size_t n = std::min<std::uint64_t>(count, end - offset);
    std::memcpy(dst, m_bytes.data() + offset, n);
    return n;
  }
  std::uint64_t size() const { return m_bytes.size(); }

 private:
  std::vector<char> m_bytes;
  std::size_t m_present, m_wholeFrom;
};

TEST(ReadInTwo, ALargeLoadGivesTheStoreAndSummariesOfOneThread) {
  // 8 MiB of samples, mono or stereo, large enough for two threads, cut
  // early, late, in the middle of a sample, or not at all; and cut early for
  // the first thread only, the second having read its part before the cut.
  const std::vector<std::int16_t> samples = fixture::Noise(4u << 20, 3);
  const std::size_t all = samples.size() * 2;

  struct Row {
    std::size_t present, wholeFrom;
  };
  const Row rows[] = {{all / 10 + 1, SIZE_MAX}, {all / 10 * 9 + 3, SIZE_MAX}, {all, SIZE_MAX}, {all / 10 + 1, all / 5}};
  for (const std::uint16_t channels : {1, 2}) {
    const std::vector<char> wav = fixture::MakeWav(channels, 44100, samples);
    for (const Row& r : rows) {
      const std::string where = std::to_string(channels) + " channels, " + std::to_string(r.present) + " of " +
                                std::to_string(all) + " bytes, whole from " + std::to_string(r.wholeFrom);
      CutFile file(wav, 44 + r.present, r.wholeFrom == SIZE_MAX ? SIZE_MAX : 44 + r.wholeFrom);
      const WavLayout layout = ReadWavLayout(file, file.size());
      ASSERT_EQ(layout.refusal, nullptr);
      CTessivalView view;
      view.ReadSamples(file, file.size(), layout);

      std::vector<std::int16_t> expected(samples.size(), 0);
      std::copy_n(samples.begin(), r.present / 2, expected.begin());
      if (r.present % 2) expected[r.present / 2] = static_cast<std::int16_t>(samples[r.present / 2] & 0xFF);
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), view.m_audioData.begin(), view.m_audioData.end()))
          << where;
      EXPECT_EQ(view.m_audioData.ZeroTailStart(), (r.present + 1) / 2) << where;

      // The summaries against those of the same samples summarised in one go.
      CTessivalView one;
      one.m_wavHeader = view.m_wavHeader;
      one.m_audioData.Assign(expected.data(), expected.size());
      one.SeparateChannels();
      for (const auto& [peaks, reference, channel] :
           {std::tuple{&view.LeftPeaks(), &one.LeftPeaks(), &view.m_leftChannel},
            std::tuple{&view.RightPeaks(), &one.RightPeaks(), &view.m_rightChannel}}) {
        if (channel->empty()) continue;
        ASSERT_TRUE(peaks->Describes(*channel)) << where;
        const std::size_t n = channel->size();
        std::vector<std::size_t> edges = {0, 1, n / 2, n - 1, n, r.present / 4, r.present / 4 + 1};
        for (std::size_t at = PeakSummary::kCoarseBlock; at < n; at += PeakSummary::kCoarseBlock * 7 + 256)
          edges.insert(edges.end(), {at - 1, at});
        for (std::size_t first : edges)
          for (std::size_t last : edges) {
            if (first >= last || last > n) continue;
            const PeakSummary::Extremes e = peaks->MinMax(first, last), f = reference->MinMax(first, last);
            ASSERT_EQ(e.min, f.min) << where << " [" << first << ", " << last << ")";
            ASSERT_EQ(e.max, f.max) << where << " [" << first << ", " << last << ")";
          }
      }
    }
  }
}

}  // namespace
