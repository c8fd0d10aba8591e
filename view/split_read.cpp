#include "view/split_read.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Reads [from, to) in order on this thread, summarising after every
// stretch; returns where the data ended (to, or the first short point).
std::size_t ReadInOrder(std::size_t from, std::size_t to, std::size_t stretch, SplitReadWork& work) {
  std::size_t got = from;
  while (got < to) {
    const std::size_t ask = std::min(stretch, to - got);
    const std::size_t arrived = work.Read(got, ask);
    got += arrived;
    work.Summarise(got);
    if (arrived < ask) break;
  }
  return got;
}

// What the second thread has done, as the calling thread sees it.
struct Progress {
  std::mutex mutex;
  std::condition_variable moved;
  std::size_t done = 0;  // bytes from the split on that are final
  bool finished = false;  // the second thread reads no more
  bool stop = false;      // the calling thread needs no more
  std::exception_ptr error;
};

}  // namespace

std::size_t ReadInTwo(std::size_t wanted, std::size_t split, std::size_t stretch, SplitReadWork& work) {
  if (split >= wanted || stretch == 0) return ReadInOrder(0, wanted, stretch, work);

  Progress progress;
  // The furthest byte the second thread may have written; read once it
  // has ended.
  std::size_t touched = split;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        std::size_t at = split;
        while (at < wanted) {
          {
            std::lock_guard<std::mutex> lock(progress.mutex);
            if (progress.stop) break;
          }
          const std::size_t ask = std::min(stretch, wanted - at);
          touched = at + ask;
          const std::size_t arrived = work.Read(at, ask);
          at += arrived;
          {
            std::lock_guard<std::mutex> lock(progress.mutex);
            progress.done = at - split;
            if (arrived < ask) progress.finished = true;
          }
          progress.moved.notify_one();
          if (arrived < ask) return;
        }
      } catch (...) {
        std::lock_guard<std::mutex> lock(progress.mutex);
        progress.error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(progress.mutex);
        progress.finished = true;
      }
      progress.moved.notify_one();
    });
  } catch (...) {
    // No second thread to be had (no memory for it, or the system has no
    // more threads to give): all of it on this one.
    return ReadInOrder(0, wanted, stretch, work);
  }
  // On every way out, the second thread is told to stop and has ended.
  struct Join {
    Progress& progress;
    std::thread& thread;
    void Now() {
      if (!thread.joinable()) return;
      {
        std::lock_guard<std::mutex> lock(progress.mutex);
        progress.stop = true;
      }
      thread.join();
    }
    ~Join() { Now(); }
  } join{progress, helper};

  std::size_t got = ReadInOrder(0, split, stretch, work);
  if (got == split) {
    // The second part, as the second thread finishes it.
    std::size_t summarised = 0;
    for (;;) {
      std::size_t done;
      bool finished;
      {
        std::unique_lock<std::mutex> lock(progress.mutex);
        progress.moved.wait(lock, [&] { return progress.done > summarised || progress.finished; });
        if (progress.error) std::rethrow_exception(progress.error);
        done = progress.done;
        finished = progress.finished;
      }
      if (done > summarised) {
        summarised = done;
        work.Summarise(split + summarised);
      }
      if (finished) break;
    }
    got = split + summarised;
  }
  // An error of the second thread past where the first part ended stays
  // unseen, as those bytes would never have been read on one thread.
  join.Now();
  // What the second thread wrote past where the data ended is zero again.
  const std::size_t clearFrom = std::max(got, split);
  if (touched > clearFrom) work.Clear(clearFrom, touched);
  return got;
}
