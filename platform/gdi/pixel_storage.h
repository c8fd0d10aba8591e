#pragma once
// Where a surface's pixels live.
//
// Small buffers come from the heap. From 1 MiB on, storage comes straight
// from the system in 2 MiB-aligned blocks marked for huge pages: a 1000 x
// 600 picture then costs two page faults instead of six hundred, which on a
// virtual machine is a large part of a first paint. The block a surface
// releases last is kept for the next surface that fits in it (as the heap
// keeps a freed block), so the paints of one window reuse memory that is
// already mapped in instead of faulting it in again each time.

#include <cstddef>
#include <cstdint>

namespace raster {

class PixelStorage {
 public:
  PixelStorage() = default;
  // Room for pixels 32-bit values, contents unspecified. Throws
  // std::bad_alloc when the system refuses the memory.
  explicit PixelStorage(std::size_t pixels);
  ~PixelStorage();
  PixelStorage(PixelStorage&& other) noexcept;
  PixelStorage& operator=(PixelStorage&& other) noexcept;
  PixelStorage(const PixelStorage&) = delete;
  PixelStorage& operator=(const PixelStorage&) = delete;

  std::uint32_t* get() const { return m_bits; }

 private:
  void Release() noexcept;

  std::uint32_t* m_bits = nullptr;
  std::size_t m_mappedBytes = 0;
};

}  // namespace raster
