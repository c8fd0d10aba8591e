#pragma once
// SampleChannel: one channel of a SampleBuffer's samples, read in place.
//
// A stereo file's samples are held once, interleaved as in the file; its
// first channel is every second sample from position 0, its second every
// second sample from position 1. A mono file's channel is all of them.
// The channel holds no samples of its own: its length and values follow the
// buffer it reads whenever that changes (an odd count leaves the last sample
// to the first channel alone, which is then one sample longer).
//
// The channel keeps the address of its buffer: the two live side by side
// (in the view) and the buffer must outlive the channel.

#include <cstddef>
#include <cstdint>

#include "audio/sample_buffer.h"

class SampleChannel {
 public:
  // No samples.
  SampleChannel() noexcept = default;
  // All samples of `all`, in order.
  SampleChannel(const SampleBuffer& all) noexcept : m_all(&all) {}
  // Samples first, first + stride, first + 2 x stride, ... of `all`.
  SampleChannel(const SampleBuffer& all, std::size_t first, std::size_t stride) noexcept
      : m_all(&all), m_first(first), m_stride(stride) {}

  std::size_t size() const noexcept { return m_all ? Within(m_all->size()) : 0; }
  bool empty() const noexcept { return size() == 0; }
  std::int16_t operator[](std::size_t i) const noexcept { return m_all->begin()[m_first + i * m_stride]; }
  // The first sample's address; sample i is at data()[i x stride()].
  const std::int16_t* data() const noexcept { return m_all ? m_all->begin() + m_first : nullptr; }
  std::size_t stride() const noexcept { return m_stride; }
  // Samples from this index on are zero without having been written (see
  // SampleBuffer::ZeroTailStart).
  std::size_t ZeroTailStart() const noexcept { return m_all ? Within(m_all->ZeroTailStart()) : 0; }

 private:
  // How many of the channel's positions lie below n.
  std::size_t Within(std::size_t n) const noexcept { return n > m_first ? (n - m_first - 1) / m_stride + 1 : 0; }

  const SampleBuffer* m_all = nullptr;
  std::size_t m_first = 0;
  std::size_t m_stride = 1;
};
