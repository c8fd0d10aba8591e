#pragma once
// Reading a long run of bytes on two threads. The calling thread reads the
// first part and summarises every byte in order; a second thread reads the
// rest into its place at the same time, and the calling thread summarises
// the stretches it has finished once it gets there. The result is what one
// thread reading everything in order would leave: the data ends at the
// first short read, wherever it happens.

#include <cstddef>

// The work, as calls that allocate nothing, so that a load past the point
// where it has its room cannot fail for want of memory here.
class SplitReadWork {
 public:
  // Reads bytes [at, at + count) into their place; returns how many
  // arrived, fewer than count where the data ends. Called on both threads,
  // never for overlapping ranges. May throw.
  virtual std::size_t Read(std::size_t at, std::size_t count) = 0;
  // Bytes [0, upTo) are final. Called on the calling thread only, with
  // upTo never decreasing. May throw.
  virtual void Summarise(std::size_t upTo) = 0;
  // Bytes [from, to) must be zero again: the second thread wrote them, but
  // the data ended before them.
  virtual void Clear(std::size_t from, std::size_t to) = 0;

 protected:
  ~SplitReadWork() = default;
};

// Reads bytes [0, wanted) in stretches of `stretch` bytes: [0, split) on
// the calling thread, [split, wanted) on a second one (split >= wanted: all
// on the calling thread). Returns how many bytes arrived before the first
// short read. The second thread has ended whenever this returns or throws;
// an exception from either thread reaches the caller.
std::size_t ReadInTwo(std::size_t wanted, std::size_t split, std::size_t stretch, SplitReadWork& work);
