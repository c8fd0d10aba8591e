#include "audio/sample_buffer.h"

#include "audio/mapped_ranges.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Below this, ordinary heap storage; at and above, whole pages from mmap,
// in ordinary small pages: each is cleared by the system as it is first
// written, which a load does right away. Huge pages were tried and cost a
// first load far more than they save: each asks the system for 2 MiB of
// contiguous memory, which it has to gather first unless the memory was
// just freed.
constexpr std::size_t kMapThresholdBytes = std::size_t{1} << 20;
// Mappings grow in steps of this (a multiple of every page size in use).
constexpr std::size_t kMapUnit = std::size_t{64} << 10;
constexpr std::size_t kMaxSamples = static_cast<std::size_t>(PTRDIFF_MAX) / 4;

std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// Fresh zeroed pages for `bytes`; null when the system has no room.
void* MapFresh(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

SampleBuffer::~SampleBuffer() { Release(); }

SampleBuffer::SampleBuffer(SampleBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_mappedBytes(std::exchange(other.m_mappedBytes, 0)),
      m_mapOffset(std::exchange(other.m_mapOffset, 0)),
      m_fileBytes(std::exchange(other.m_fileBytes, 0)),
      m_pristineFrom(std::exchange(other.m_pristineFrom, 0)) {}

SampleBuffer& SampleBuffer::operator=(SampleBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_mappedBytes = std::exchange(other.m_mappedBytes, 0);
    m_mapOffset = std::exchange(other.m_mapOffset, 0);
    m_fileBytes = std::exchange(other.m_fileBytes, 0);
    m_pristineFrom = std::exchange(other.m_pristineFrom, 0);
  }
  return *this;
}

void SampleBuffer::Release() noexcept {
  if (m_mappedBytes) {
    char* base = reinterpret_cast<char*>(m_data) - m_mapOffset;
    if (m_fileBytes) UnregisterMappedRange(base);
    ::munmap(base, m_mappedBytes);
  } else {
    std::free(m_data);
  }
  m_data = nullptr;
  m_size = m_capacity = m_mappedBytes = m_mapOffset = m_fileBytes = m_pristineFrom = 0;
}

void SampleBuffer::MoveToOwnStorage(std::size_t capacity) {
  SampleBuffer own;
  own.reserve(std::max({capacity, m_size, std::size_t{1}}));
  // Only the samples before the zero tail are copied; the rest are zeros,
  // which fresh pages already are.
  const std::size_t kept = ZeroTailStart();
  if (kept) std::memcpy(own.m_data, m_data, kept * sizeof(std::int16_t));
  own.m_size = kept;
  own.NoteWritten(kept);
  own.resize(m_size);
  *this = std::move(own);
}

void SampleBuffer::Reallocate(std::size_t newCapacity) {
  if (newCapacity > kMaxSamples) throw std::bad_alloc();
  if (MapsFile()) {
    // A file's mapping is never extended (that would map more of the
    // file): the samples move to storage of their own.
    MoveToOwnStorage(newCapacity);
    return;
  }
  const std::size_t bytes = newCapacity * sizeof(std::int16_t);
  if (bytes < kMapThresholdBytes && m_mappedBytes == 0) {
    void* p = std::realloc(m_data, std::max<std::size_t>(bytes, 2));
    if (!p) throw std::bad_alloc();
    m_data = static_cast<std::int16_t*>(p);
    m_capacity = newCapacity;
    m_pristineFrom = m_capacity;  // heap memory is not known to be zero
    return;
  }
  const std::size_t mapBytes = roundUp(std::max(bytes, kMapThresholdBytes), kMapUnit);
  void* p;
  if (m_mappedBytes) {
    // The pages move without copying; pages that cannot move are copied.
    p = ::mremap(m_data, m_mappedBytes, mapBytes, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) {
      p = MapFresh(mapBytes);
      if (!p) throw std::bad_alloc();
      if (m_size) std::memcpy(p, m_data, m_size * sizeof(std::int16_t));
      ::munmap(m_data, m_mappedBytes);
    }
  } else {
    p = MapFresh(mapBytes);
    if (!p) throw std::bad_alloc();
    if (m_size) std::memcpy(p, m_data, m_size * sizeof(std::int16_t));
    std::free(m_data);
    m_pristineFrom = m_size;
  }
  m_data = static_cast<std::int16_t*>(p);
  m_mappedBytes = mapBytes;
  m_capacity = mapBytes / sizeof(std::int16_t);
}

void SampleBuffer::Grow(std::size_t atLeast) {
  std::size_t target = std::max(atLeast, m_capacity + m_capacity / 2);
  Reallocate(std::max<std::size_t>(target, 16));
}

void SampleBuffer::Fit(std::size_t n) {
  constexpr std::size_t kKeepBytes = std::size_t{64} << 20;
  if (m_capacity * sizeof(std::int16_t) <= kKeepBytes || m_capacity / 4 <= n) return;
  SampleBuffer smaller;
  const std::size_t kept = std::min(n, m_size);
  try {
    smaller.reserve(std::max<std::size_t>(n, 1));
  } catch (const std::bad_alloc&) {
    return;  // the storage we have holds n samples as well
  }
  if (kept) std::memcpy(smaller.m_data, m_data, kept * sizeof(std::int16_t));
  smaller.m_size = kept;
  smaller.NoteWritten(kept);
  *this = std::move(smaller);
}

void SampleBuffer::reserve(std::size_t n) {
  if (n > m_capacity) Reallocate(n);
}

void SampleBuffer::resize(std::size_t n) {
  if (n > m_capacity) Reallocate(n);
  if (n > m_size) {
    // Only storage written before needs clearing; the rest is still zero.
    const std::size_t dirtyEnd = std::min(n, m_pristineFrom);
    if (dirtyEnd > m_size) std::memset(m_data + m_size, 0, (dirtyEnd - m_size) * sizeof(std::int16_t));
  }
  m_size = n;
}

std::int16_t* SampleBuffer::PrepareOverwrite(std::size_t n, std::size_t written) noexcept {
  written = std::min(written, n);
  const std::size_t dirtyEnd = std::min(n, m_pristineFrom);
  if (dirtyEnd > written) std::memset(m_data + written, 0, (dirtyEnd - written) * sizeof(std::int16_t));
  m_size = n;
  NoteWritten(written);
  return m_data;
}

std::int16_t* SampleBuffer::ResizeForOverwrite(std::size_t n) {
  if (n > m_capacity) Reallocate(n);
  m_size = n;
  m_pristineFrom = std::max(m_pristineFrom, n);
  return m_data;
}

void SampleBuffer::Assign(const std::int16_t* src, std::size_t n) {
  std::int16_t* dst = ResizeForOverwrite(n);
  if (n) std::memcpy(dst, src, n * sizeof(std::int16_t));
}

bool SampleBuffer::AdoptFileMapping(int fd, std::uint64_t dataOffset, std::size_t sampleCount,
                                    std::uint64_t presentBytes) noexcept {
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize <= 0 || dataOffset % sizeof(std::int16_t) || sampleCount == 0 || sampleCount > kMaxSamples)
    return false;
  const auto page = static_cast<std::size_t>(pageSize);
  const std::size_t inPage = static_cast<std::size_t>(dataOffset % page);
  const std::size_t bytes = sampleCount * sizeof(std::int16_t);
  const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(presentBytes, bytes));
  const std::size_t total = roundUp(inPage + bytes, page);
  // The file's part covers whole pages; past the file's end the last of
  // them reads zero.
  const std::size_t fileBytes = present ? roundUp(inPage + present, page) : 0;
  // One reservation of the whole store, in fresh zero pages, then the
  // file's part over its front.
  void* base = MapFresh(total);
  if (!base) return false;
  if (fileBytes &&
      ::mmap(base, fileBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd,
             static_cast<off_t>(dataOffset - inPage)) == MAP_FAILED) {
    ::munmap(base, total);
    return false;
  }
  if (fileBytes && !RegisterMappedRange(base, fileBytes)) {
    ::munmap(base, total);
    return false;
  }
  Release();
  m_data = reinterpret_cast<std::int16_t*>(static_cast<char*>(base) + inPage);
  m_size = sampleCount;
  m_capacity = (total - inPage) / sizeof(std::int16_t);
  m_mappedBytes = total;
  m_mapOffset = inPage;
  m_fileBytes = fileBytes;
  // Where the file ends inside the store, the zeros begin (an odd last
  // byte's sample has its high byte past the end, zero too); where the
  // file goes on, the bytes of its last page past the samples are not
  // zero, so nothing there counts as never written.
  m_pristineFrom = present < bytes ? (present + 1) / sizeof(std::int16_t) : (fileBytes - inPage) / sizeof(std::int16_t);
  return true;
}

bool SampleBuffer::ExtendFileMapping(int fd, std::uint64_t dataOffset, std::size_t sampleCount,
                                     std::uint64_t presentBytes) noexcept {
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (!m_fileBytes || pageSize <= 0 || sampleCount < m_size || sampleCount > kMaxSamples) return false;
  const auto page = static_cast<std::size_t>(pageSize);
  if (dataOffset % page != m_mapOffset) return false;
  const std::size_t inPage = m_mapOffset;
  const std::size_t bytes = sampleCount * sizeof(std::int16_t);
  const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(presentBytes, bytes));
  const std::size_t total = std::max(roundUp(inPage + bytes, page), m_mappedBytes);
  const std::size_t fileBytes = roundUp(inPage + present, page);
  if (fileBytes < m_fileBytes) return false;
  char* const base = reinterpret_cast<char*>(m_data) - inPage;
  const auto fileAt = static_cast<off_t>(dataOffset - inPage);
  // The file's new pages go after the old ones: over the store's own zero
  // pages where it has room, else in a larger reservation that the old
  // pages then move into.
  char* const into = total == m_mappedBytes ? base : static_cast<char*>(MapFresh(total));
  if (!into) return false;
  if (fileBytes > m_fileBytes &&
      ::mmap(into + m_fileBytes, fileBytes - m_fileBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd,
             fileAt + static_cast<off_t>(m_fileBytes)) == MAP_FAILED) {
    if (into != base) ::munmap(into, total);
    // Where the store keeps its room, the pages that could not be mapped
    // are still its zero pages or were never replaced.
    return false;
  }
  if (into == base) {
    // The guarded range grows with the file's part; in between, nothing
    // touches the store (this thread is the one that reads it).
    UnregisterMappedRange(base);
    if (!RegisterMappedRange(base, fileBytes)) {
      // Without its guard the store would fault past a cut: the new pages
      // go back to zero pages and the old range is guarded again.
      ::mmap(base + m_fileBytes, fileBytes - m_fileBytes, PROT_READ | PROT_WRITE,
             MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      RegisterMappedRange(base, m_fileBytes);
      return false;
    }
  } else {
    if (!RegisterMappedRange(into, fileBytes)) {
      ::munmap(into, total);
      return false;
    }
    if (::mremap(base, m_fileBytes, m_fileBytes, MREMAP_MAYMOVE | MREMAP_FIXED, into) == MAP_FAILED) {
      UnregisterMappedRange(into);
      ::munmap(into, total);
      return false;
    }
    UnregisterMappedRange(base);
    // What is left of the old reservation: its zero pages past the file.
    if (m_mappedBytes > m_fileBytes) ::munmap(base + m_fileBytes, m_mappedBytes - m_fileBytes);
    m_data = reinterpret_cast<std::int16_t*>(into + inPage);
    m_mappedBytes = total;
    m_capacity = (total - inPage) / sizeof(std::int16_t);
  }
  m_fileBytes = fileBytes;
  m_size = sampleCount;
  // As at adoption: the zeros begin where the file ends inside the store.
  m_pristineFrom = present < bytes ? (present + 1) / sizeof(std::int16_t) : (fileBytes - inPage) / sizeof(std::int16_t);
  return true;
}

void SampleBuffer::CutFileAt(std::size_t from) noexcept {
  if (!m_fileBytes) return;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  char* const base = reinterpret_cast<char*>(m_data) - m_mapOffset;
  const std::size_t at = std::min(m_mapOffset + from, m_fileBytes);
  const std::size_t boundary = std::min(roundUp(at, page), m_fileBytes);
  // The rest of the page the cut falls in is written (a private copy of
  // that page), the pages after it replaced.
  if (boundary > at) std::memset(base + at, 0, boundary - at);
  if (m_fileBytes > boundary &&
      ::mmap(base + boundary, m_fileBytes - boundary, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS,
             -1, 0) == MAP_FAILED) {
    // No fresh pages to be had: the same zeros, written.
    std::memset(base + boundary, 0, m_fileBytes - boundary);
  }
  m_pristineFrom = std::min(m_pristineFrom, (from + 1) / sizeof(std::int16_t));
}
