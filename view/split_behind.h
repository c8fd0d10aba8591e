#pragma once
// Splitting the samples of a load by channel while they are still being
// read.
//
// On a long load the split and the summaries run on a thread of their
// own, a stretch or so behind the read, so that reading and splitting share
// the two cores' time; a short load splits each stretch right after reading
// it. The loading thread tells how far the samples are final (Arrived); the
// split never reads beyond that, and Finish returns once all of it is
// split.
//
// split(from, to) is called with [from, to) in order, each range starting
// where the one before ended. On the thread each range is at most a
// stretch long; without it each is what one Arrived added.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>

template <typename Split>
class SplitBehind {
 public:
  SplitBehind(Split split, std::size_t stretch, bool threaded) : m_split(split), m_stretch(stretch) {
    if (!threaded) return;
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread: each stretch is split as it arrives.
    }
  }
  ~SplitBehind() { Finish(); }
  SplitBehind(const SplitBehind&) = delete;
  SplitBehind& operator=(const SplitBehind&) = delete;

  // Samples [0, upTo) are final and may be split.
  void Arrived(std::size_t upTo) {
    m_arrived = upTo;
    if (!m_thread.joinable()) {
      m_split(m_done, upTo);
      m_done = upTo;
      return;
    }
    m_state.store(upTo, std::memory_order_release);
    m_state.notify_one();
  }

  void Finish() {
    if (!m_thread.joinable()) return;
    m_state.store(m_arrived | kFinished, std::memory_order_release);
    m_state.notify_one();
    m_thread.join();
  }

  // Whether the split runs on a thread of its own.
  bool Threaded() const { return m_thread.joinable(); }

 private:
  // The flag beside the count in m_state: nothing more will arrive.
  static constexpr std::size_t kFinished = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

  void Run() {
    std::size_t done = 0;
    for (;;) {
      const std::size_t state = m_state.load(std::memory_order_acquire);
      const std::size_t upTo = state & ~kFinished;
      // A stretch at a time, so that what is split is still in the cache
      // and the summaries' blocks line up as when the loading thread splits.
      while (done < upTo) {
        const std::size_t to = std::min(upTo, done + m_stretch);
        m_split(done, to);
        done = to;
      }
      if (state & kFinished) return;
      m_state.wait(state, std::memory_order_acquire);
    }
  }

  Split m_split;
  std::size_t m_stretch;
  std::size_t m_arrived = 0;  // the loading thread's own record
  std::size_t m_done = 0;     // without a thread: split so far
  std::atomic<std::size_t> m_state{0};
  std::thread m_thread;
};
