// The load's split, driven directly with a split that records its ranges.
// On the thread, the test waits after each arrival until the split has
// caught up, so the ranges are the same on any machine.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "view/split_behind.h"

namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

class Recorder {
 public:
  void Add(std::size_t from, std::size_t to) {
    std::lock_guard lock(m_mutex);
    m_ranges.emplace_back(from, to);
    m_changed.notify_all();
  }
  // Whether the ranges reach upTo within a generous deadline.
  bool WaitFor(std::size_t upTo) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30),
                              [&] { return upTo == 0 || (!m_ranges.empty() && m_ranges.back().second == upTo); });
  }
  Ranges Taken() {
    std::lock_guard lock(m_mutex);
    return m_ranges;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  Ranges m_ranges;
};

TEST(SplitBehind, RangesFollowWhatArrivedAndAllIsSplitAtTheEnd) {
  struct Row {
    const char* name;
    bool threaded;
    std::vector<std::size_t> arrivals;  // the last is followed at once by the end of the load
    Ranges expected;
  };
  const std::vector<Row> rows = {
      // A stretch at a time from where the split stands, never past what
      // arrived; what arrives last is split before the load ends.
      {"on a thread", true, {5, 12, 30, 37},
       {{0, 4}, {4, 5}, {5, 9}, {9, 12}, {12, 16}, {16, 20}, {20, 24}, {24, 28}, {28, 30}, {30, 34}, {34, 37}}},
      {"on a thread, nothing arrives", true, {}, {}},
      {"on a thread, all at the end", true, {9}, {{0, 4}, {4, 8}, {8, 9}}},
      {"on the loading thread", false, {5, 12, 30, 37}, {{0, 5}, {5, 12}, {12, 30}, {30, 37}}},
  };
  for (const Row& r : rows) {
    Recorder recorder;
    {
      SplitBehind split([&recorder](std::size_t from, std::size_t to) { recorder.Add(from, to); }, 4, r.threaded);
      EXPECT_EQ(split.Threaded(), r.threaded) << r.name;
      for (std::size_t i = 0; i < r.arrivals.size(); ++i) {
        split.Arrived(r.arrivals[i]);
        if (i + 1 < r.arrivals.size()) {
          ASSERT_TRUE(recorder.WaitFor(r.arrivals[i])) << r.name;
        }
      }
    }  // the end of the load
    EXPECT_EQ(recorder.Taken(), r.expected) << r.name;
  }
}

}  // namespace
