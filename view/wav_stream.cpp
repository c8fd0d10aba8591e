#include "view/wav_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The bytes of the input, wherever they come from.
class WavStream::Input : public ByteSource {
 public:
  virtual ~Input() = default;
  // The length, for a regular file; for a pipe, what is known so far is not
  // a length: UINT64_MAX until the whole stream was kept.
  virtual std::uint64_t size() const = 0;
  // The header is checked: from here on the input is read for samples only.
  virtual void HeaderDone() {}
  // Reads to the end, keeping everything, so that size() is the length.
  // False (errno set) when it cannot be kept.
  virtual bool KeepAll() { return true; }
  virtual bool kept() const { return false; }
};

namespace {

// pread until count bytes or the end; returns the bytes read.
std::size_t ReadFully(int fd, void* dst, std::size_t count, std::uint64_t offset) {
  auto* p = static_cast<char*>(dst);
  std::size_t total = 0;
  while (total < count) {
    const ssize_t n = ::pread(fd, p + total, count - total, static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() / 2);

// A regular file, read where asked; its size when it was opened.
class RegularInput final : public WavStream::Input {
 public:
  RegularInput(int fd, bool owned, std::uint64_t base, std::uint64_t size)
      : m_fd(fd), m_owned(owned), m_base(base), m_size(size) {}
  ~RegularInput() override {
    if (m_owned) ::close(m_fd);
  }
  std::uint64_t size() const override { return m_size; }
  std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) override {
    if (offset > kMaxOffset) return 0;
    return ReadFully(m_fd, dst, count, m_base + offset);
  }

 private:
  int m_fd;
  bool m_owned;
  std::uint64_t m_base;
  std::uint64_t m_size;
};

// A stream that cannot seek, read forward. While the header is read, and
// from KeepAll on, every byte taken from it is also written to an unlinked
// temporary file, from which earlier bytes are read again; otherwise bytes
// before the position are gone, and bytes not asked for are skipped.
class PipeInput final : public WavStream::Input {
 public:
  explicit PipeInput(int fd) : m_fd(fd) {}
  ~PipeInput() override {
    if (m_keep >= 0) ::close(m_keep);
  }

  std::uint64_t size() const override { return m_all ? m_kept : std::numeric_limits<std::uint64_t>::max(); }
  bool kept() const override { return m_all; }

  void HeaderDone() override { m_keeping = false; }

  bool KeepAll() override {
    m_keeping = true;
    // Everything after what was taken without keeping is still in the pipe
    // only if nothing was taken that way: the header phase kept all.
    if (!Keep(std::numeric_limits<std::uint64_t>::max())) return false;
    m_all = true;
    return true;
  }

  std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) override {
    auto* out = static_cast<char*>(dst);
    std::size_t total = 0;
    if (offset < m_kept) {
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_kept - offset));
      const std::size_t n = ReadFully(m_keep, out, k, offset);
      total += n;
      if (n < k) return total;
    }
    if (total == count || m_all) return total;
    const std::uint64_t at = offset + total;
    if (m_keeping) {
      if (!Keep(at + (count - total))) return total;
      if (at >= m_kept) return total;
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(count - total, m_kept - at));
      return total + ReadFully(m_keep, out + total, k, at);
    }
    if (at < m_taken) return total;  // gone
    while (m_taken < at && !m_end) {
      char skip[1 << 16];
      const std::size_t n = Take(skip, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof skip, at - m_taken)));
      if (n == 0) break;
    }
    if (m_taken < at) return total;
    return total + Take(out + total, count - total);
  }

 private:
  // Up to count bytes from the pipe; fewer only at its end or on an error.
  std::size_t Take(char* dst, std::size_t count) {
    std::size_t total = 0;
    while (total < count && !m_end) {
      const ssize_t n = ::read(m_fd, dst + total, count - total);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        m_end = true;
        break;
      }
      total += static_cast<std::size_t>(n);
    }
    m_taken += total;
    return total;
  }

  // Takes bytes into the kept file until upTo are kept or the pipe ends.
  // False when the file cannot be had or written.
  bool Keep(std::uint64_t upTo) {
    if (m_taken != m_kept) return false;  // bytes were taken without keeping
    if (m_keep < 0 && !OpenKeep()) return false;
    std::vector<char> block(std::size_t{1} << 16);
    while (m_kept < upTo && !m_end) {
      const std::size_t n = Take(block.data(), block.size());
      std::size_t written = 0;
      while (written < n) {
        const ssize_t w = ::pwrite(m_keep, block.data() + written, n - written, static_cast<off_t>(m_kept + written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          if (w == 0) errno = ENOSPC;
          return false;
        }
        written += static_cast<std::size_t>(w);
      }
      m_kept += n;
    }
    return true;
  }

  bool OpenKeep() {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    m_keep = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_keep >= 0) return true;
    std::string name = folder + "/tessival-render.XXXXXX";
    m_keep = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_keep < 0) return false;
    ::unlink(name.c_str());
    return true;
  }

  int m_fd;
  int m_keep = -1;
  bool m_keeping = true;
  bool m_all = false;
  bool m_end = false;
  std::uint64_t m_taken = 0;  // bytes taken from the pipe
  std::uint64_t m_kept = 0;   // of them, the first m_kept are in the kept file
};

}  // namespace

WavStream::WavStream(std::unique_ptr<Input> input, const WavLayout& layout, std::size_t samples)
    : m_input(std::move(input)), m_layout(layout), m_samples(samples) {}

WavStream::~WavStream() = default;

bool WavStream::spooled() const { return m_input->kept(); }

WavStream::Opened WavStream::Open(const std::string& path) {
  Opened result;
  std::unique_ptr<Input> input;
  if (path == "-") {
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) {
      result.refusal = kCannotOpenText;
      return result;
    }
    if (S_ISREG(st.st_mode)) {
      const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
      const std::uint64_t base = at > 0 ? static_cast<std::uint64_t>(at) : 0;
      const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
      input = std::make_unique<RegularInput>(STDIN_FILENO, false, base, size > base ? size - base : 0);
    } else {
      input = std::make_unique<PipeInput>(STDIN_FILENO);
    }
  } else {
    // As the loader opens: O_NONBLOCK keeps a FIFO from blocking the open;
    // anything that is not a regular file is not taken.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      result.refusal = kCannotOpenText;
      return result;
    }
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      ::close(fd);
      result.refusal = kCannotOpenText;
      return result;
    }
    input = std::make_unique<RegularInput>(fd, true, 0, static_cast<std::uint64_t>(st.st_size));
  }

  WavLayout layout = ReadWavLayout(*input, input->size());
  if (layout.refusal) {
    result.refusal = layout.refusal;
    return result;
  }
  // A pipe: where the data's size is a placeholder, its length depends on
  // where the stream ends, so the whole stream is kept and the header read
  // again with that length; otherwise the stream is read as it comes (what
  // the header walk passed over, data before the format among it, was kept
  // as it went).
  if (input->size() == std::numeric_limits<std::uint64_t>::max()) {
    if (layout.header.dataSize >= kPlaceholderDataSizes) {
      if (!input->KeepAll()) {
        result.failure = std::string("standard input cannot be kept in a temporary file: ") + std::strerror(errno);
        return result;
      }
      layout = ReadWavLayout(*input, input->size());
    } else {
      input->HeaderDone();
    }
  }
  const std::size_t samples = WavSampleCount(layout, input->size());
  result.stream.reset(new WavStream(std::move(input), layout, samples));
  return result;
}

std::size_t WavStream::Read(std::int16_t* dst, std::uint64_t from, std::size_t count) {
  if (from >= m_samples) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_samples - from));
  const std::uint64_t offset = m_layout.dataOffset + from * sizeof(std::int16_t);
  std::size_t got = m_input->ReadAt(dst, count * sizeof(std::int16_t), offset);
  // An odd byte count leaves the last sample its low byte.
  if (got % sizeof(std::int16_t)) reinterpret_cast<char*>(dst)[got++] = 0;
  return got / sizeof(std::int16_t);
}
