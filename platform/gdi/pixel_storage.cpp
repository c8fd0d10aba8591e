#include "platform/gdi/pixel_storage.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace raster {

namespace {

constexpr std::size_t kMapThresholdBytes = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = std::size_t{4} << 10;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// A block of bytes (a multiple of kPage) starting on a kHugePage boundary:
// map one huge page more than asked and give back the ends. The whole huge
// pages in it are served as such; the rest, less than one, in small pages,
// so the memory used is what the pixels need.
void* MapAligned(std::size_t bytes) {
  const std::size_t over = bytes + kHugePage;
  void* raw = ::mmap(nullptr, over, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = RoundUp(start, kHugePage);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = aligned + bytes;
  const std::uintptr_t mapEnd = start + over;
  if (mapEnd > end) ::munmap(reinterpret_cast<void*>(end), mapEnd - end);
  ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

// The one block kept after its surface went away. Per thread: the program
// paints on one thread, tests may run surfaces on others. A surface that
// outlives its thread's kept block (a static one at exit) gives its block
// straight back.
thread_local bool t_keptGone = false;
struct KeptBlock {
  void* bits = nullptr;
  std::size_t bytes = 0;
  ~KeptBlock() {
    t_keptGone = true;
    if (bits) ::munmap(bits, bytes);
    bits = nullptr;
  }
};
thread_local KeptBlock t_kept;

}  // namespace

PixelStorage::PixelStorage(std::size_t pixels) {
  if (pixels > PTRDIFF_MAX / sizeof(std::uint32_t)) throw std::bad_alloc();
  const std::size_t bytes = pixels * sizeof(std::uint32_t);
  if (bytes < kMapThresholdBytes) {
    m_bits = new std::uint32_t[pixels == 0 ? 1 : pixels];
    return;
  }
  const std::size_t mapBytes = RoundUp(bytes, kPage);
  // A kept block serves a surface it fits, unless it is more than twice
  // what that surface needs: the rest would lie unused for as long as the
  // surface lives.
  if (!t_keptGone && t_kept.bits && t_kept.bytes >= mapBytes && t_kept.bytes <= 2 * mapBytes) {
    m_bits = static_cast<std::uint32_t*>(std::exchange(t_kept.bits, nullptr));
    m_mappedBytes = std::exchange(t_kept.bytes, 0);
    return;
  }
  m_bits = static_cast<std::uint32_t*>(MapAligned(mapBytes));
  m_mappedBytes = mapBytes;
}

PixelStorage::~PixelStorage() { Release(); }

PixelStorage::PixelStorage(PixelStorage&& other) noexcept
    : m_bits(std::exchange(other.m_bits, nullptr)), m_mappedBytes(std::exchange(other.m_mappedBytes, 0)) {}

PixelStorage& PixelStorage::operator=(PixelStorage&& other) noexcept {
  if (this != &other) {
    Release();
    m_bits = std::exchange(other.m_bits, nullptr);
    m_mappedBytes = std::exchange(other.m_mappedBytes, 0);
  }
  return *this;
}

void PixelStorage::Release() noexcept {
  if (m_bits == nullptr) return;
  if (m_mappedBytes == 0) {
    delete[] m_bits;
  } else if (t_keptGone) {
    ::munmap(m_bits, m_mappedBytes);
  } else {
    // Keep the block released last; the one it replaces goes back.
    if (t_kept.bits) ::munmap(t_kept.bits, t_kept.bytes);
    t_kept.bits = m_bits;
    t_kept.bytes = m_mappedBytes;
  }
  m_bits = nullptr;
  m_mappedBytes = 0;
}

}  // namespace raster
