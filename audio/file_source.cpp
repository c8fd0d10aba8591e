/*
 * Reads a regular file by offset with pread, stamps a file's identity and state from stat, probes
 * the page cache, and advises the kernel on mapped pages. A FileSource either opens a path itself
 * and owns the descriptor, or wraps a given descriptor from a start offset. A move hands the
 * descriptor over and leaves the source closed, and Close closes only an owned descriptor. The
 * madvise helpers first widen their range to whole pages.
 */
#include "audio/file_source.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <utility>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14; older kernels refuse it, which costs nothing
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Ties the literal in the header to this platform's off_t: the build fails if half the largest
// off_t differs from it.
static_assert(FileSource::kMaxOffset == static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() / 2));

FileSource::FileSource(const char* path) noexcept {
  // O_NONBLOCK keeps a FIFO from blocking the open; anything that is not a
  // regular file is closed again. A regular file is then read blocking, so
  // a file system that honours the flag cannot cut the read short with
  // EAGAIN.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  // On any failed check the descriptor is closed and m_fd stays -1, so is_open() is false;
  // clearing O_NONBLOCK keeps the other flags as they were read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return;
  }
  m_fd = fd;
  m_owned = true;
  m_size = static_cast<std::uint64_t>(st.st_size);
}

namespace {
FileStamp StampFrom(const struct stat& st) noexcept {
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  // Seconds and nanoseconds are joined into one count, e.g. 2 s and 500 ns give 2000000500.
  s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}
}  // namespace

bool LooksInPageCache(int fd, std::uint64_t offset, std::uint64_t bytes) noexcept {
  if (bytes == 0) return true;
  constexpr int kPlaces = 16;
  for (int k = 0; k < kPlaces; ++k) {
    char byte;
    iovec v{&byte, 1};
    // Probes step by bytes/16, rounded down: for 1600 bytes at offset 0 they read bytes 0, 100,
    // ..., 1500; for fewer than 16 bytes every probe reads offset itself. A probe past the largest
    // off_t cannot be asked, so the answer is true.
    const std::uint64_t at = offset + bytes / kPlaces * static_cast<std::uint64_t>(k);
    if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return true;
    const ssize_t got = ::preadv2(fd, &v, 1, static_cast<off_t>(at), RWF_NOWAIT);
    // Under RWF_NOWAIT, EAGAIN means the byte would need the disk, so one such probe is enough to
    // answer no.
    if (got < 0 && errno == EAGAIN) return false;
    // Anything else (no such flag, an error, the end of the file): no answer.
  }
  return true;
}

bool StampOf(int fd, FileStamp& stamp) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  stamp = StampFrom(st);
  return true;
}

bool StampOf(const char* path, FileStamp& stamp) noexcept {
  struct stat st {};
  if (::stat(path, &st) != 0) return false;
  stamp = StampFrom(st);
  return true;
}

FileSource::FileSource(int fd, Ownership ownership, std::uint64_t start, std::uint64_t size) noexcept
    : m_fd(fd), m_owned(ownership == Ownership::kOwned), m_start(start), m_size(size) {}

FileSource::FileSource(FileSource&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_owned(std::exchange(other.m_owned, false)),
      m_start(std::exchange(other.m_start, 0)),
      m_size(std::exchange(other.m_size, 0)) {}

FileSource& FileSource::operator=(FileSource&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = std::exchange(other.m_fd, -1);
    m_owned = std::exchange(other.m_owned, false);
    m_start = std::exchange(other.m_start, 0);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

void FileSource::Close() noexcept {
  if (m_fd >= 0 && m_owned) ::close(m_fd);
  m_fd = -1;
  m_owned = false;
}

bool FileSource::SizeNow(std::uint64_t& size) const noexcept {
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return false;
  const auto whole = static_cast<std::uint64_t>(st.st_size);
  // A file cut below the start gives 0 instead of wrapping around.
  size = whole > m_start ? whole - m_start : 0;
  return true;
}

std::size_t FileSource::ReadAt(void* dst, std::size_t count, std::uint64_t offset) {
  if (offset > kMaxOffset) return 0;
  auto* p = static_cast<char*>(dst);
  const std::uint64_t at = m_start + offset;
  std::size_t total = 0;
  while (total < count) {
    const ssize_t n = ::pread(m_fd, p + total, count - total, static_cast<off_t>(at + total));
    // An interrupted read is retried; 0 (end of file) or any other error stops the loop with what
    // has arrived.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

namespace {

// The run of whole pages that holds [begin, begin + bytes).
std::pair<void*, std::size_t> PagesOf(const void* begin, std::size_t bytes) noexcept {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Rounds begin down to a page boundary, and the length runs to the range's end, so the kernel
  // covers the page holding the last byte: with 4096-byte pages, begin 5000 and 100 bytes give
  // start 4096 and length 1004.
  const auto from = reinterpret_cast<std::uintptr_t>(begin) / page * page;
  const auto to = reinterpret_cast<std::uintptr_t>(begin) + bytes;
  return {reinterpret_cast<void*>(from), to - from};
}

}  // namespace

bool PopulateFilePages(const void* begin, std::size_t bytes) noexcept {
  const auto [from, length] = PagesOf(begin, bytes);
  // This is the only helper that reports madvise's result; the others ignore it.
  return ::madvise(from, length, MADV_POPULATE_READ) == 0;
}

void AdviseScatteredReads(const void* begin, std::size_t bytes) noexcept {
  const auto [from, length] = PagesOf(begin, bytes);
  ::madvise(from, length, MADV_RANDOM);
}

void PrefetchFilePages(const void* begin, std::size_t bytes) noexcept {
  const auto [from, length] = PagesOf(begin, bytes);
  ::madvise(from, length, MADV_WILLNEED);
}

void PopulateFreshPages(void* begin, std::size_t bytes) noexcept {
  const auto [from, length] = PagesOf(begin, bytes);
  ::madvise(from, length, MADV_POPULATE_WRITE);
}
