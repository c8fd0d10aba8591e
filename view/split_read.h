#pragma once
// Reading a long run of bytes on two threads. The calling thread reads the
// first part and summarises every byte in order; a second thread reads the
// rest into its place at the same time, and the calling thread summarises
// the stretches it has finished once it gets there. The result is what one
// thread reading everything in order would leave: the data ends at the
// first short read, wherever it happens.

#include <cstddef>
#include <functional>

struct SplitReadWork {
  // Reads bytes [at, at + count) into their place; returns how many
  // arrived, fewer than count where the data ends. Called on both threads,
  // never for overlapping ranges. May throw.
  std::function<std::size_t(std::size_t at, std::size_t count)> read;
  // Bytes [0, upTo) are final. Called on the calling thread only, with
  // upTo never decreasing. May throw.
  std::function<void(std::size_t upTo)> summarise;
  // Bytes [from, to) must be zero again: the second thread wrote them, but
  // the data ended before them.
  std::function<void(std::size_t from, std::size_t to)> clear;
};

// Reads bytes [0, wanted) in stretches of `stretch` bytes: [0, split) on
// the calling thread, [split, wanted) on a second one (split >= wanted: all
// on the calling thread). Returns how many bytes arrived before the first
// short read. The second thread has ended whenever this returns or throws;
// an exception from either thread reaches the caller.
std::size_t ReadInTwo(std::size_t wanted, std::size_t split, std::size_t stretch, const SplitReadWork& work);
