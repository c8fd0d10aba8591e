#include "view/wav_stream.h"

#include "audio/file_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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
  // Reads to the end, or up to byte upTo, keeping everything, so that
  // size() is the length. False (error() set) when it cannot be kept.
  virtual bool KeepAll(std::uint64_t /*upTo*/) { return true; }
  virtual bool kept() const { return false; }
  // Why bytes the header needed could not be kept (an errno value), or 0.
  virtual int error() const { return 0; }
  // The file opened by its name, for a regular file named by the user.
  virtual FileSource* named() { return nullptr; }
};

namespace {

// A regular file, read where asked; its size when it was opened.
class RegularInput final : public WavStream::Input {
 public:
  enum class Origin { kNamed, kStandardInput };
  RegularInput(FileSource file, Origin origin) : m_file(std::move(file)), m_origin(origin) {}
  FileSource* named() override { return m_origin == Origin::kNamed ? &m_file : nullptr; }
  std::uint64_t size() const override { return m_file.size(); }
  std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) override {
    return m_file.ReadAt(dst, count, offset);
  }

 private:
  FileSource m_file;
  Origin m_origin;
};

// A stream that cannot seek, read forward. While the header is read, and
// from KeepAll on, every byte taken from it is also kept, from where earlier
// bytes are read again; otherwise bytes before the position are gone, and
// bytes not asked for are skipped. The first kMemoryKept bytes are kept in
// memory, so a header and the chunks before the data never need a file;
// beyond, everything kept moves to an unlinked temporary file in $TMPDIR.
class PipeInput final : public WavStream::Input {
 public:
  // Kept in memory at most: far more than any header with its chunks.
  static constexpr std::uint64_t kMemoryKept = std::uint64_t{1} << 20;

  explicit PipeInput(int fd) : m_fd(fd) {}

  std::uint64_t size() const override { return m_all ? m_kept : std::numeric_limits<std::uint64_t>::max(); }
  bool kept() const override { return m_all; }
  int error() const override { return m_error; }

  void HeaderDone() override { m_keeping = false; }

  bool KeepAll(std::uint64_t upTo) override {
    m_keeping = true;
    // Everything after what was taken without keeping is still in the pipe
    // only if nothing was taken that way: the header phase kept all.
    if (!Keep(upTo)) return false;
    m_all = true;
    return true;
  }

  std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) override {
    auto* out = static_cast<char*>(dst);
    std::size_t total = 0;
    if (offset < m_kept) {
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_kept - offset));
      const std::size_t n = ReadKept(out, k, offset);
      total += n;
      if (n < k) return total;
    }
    if (total == count || m_all) return total;
    const std::uint64_t at = offset + total;
    if (m_keeping) {
      if (!Keep(at + (count - total))) return total;
      if (at >= m_kept) return total;
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(count - total, m_kept - at));
      return total + ReadKept(out + total, k, at);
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

  // Takes bytes into what is kept until upTo are kept or the pipe ends; no
  // byte past upTo is taken. False, with error() set, when they cannot be
  // kept.
  bool Keep(std::uint64_t upTo) {
    if (m_error) return false;
    if (m_taken != m_kept) return Fail(EINVAL);  // bytes were taken without keeping
    std::vector<char> block;
    while (m_kept < upTo && !m_end) {
      if (block.empty()) block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{1} << 16, upTo - m_kept)));
      const std::size_t n = Take(block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), upTo - m_kept)));
      if (!Store(block.data(), n)) return false;
    }
    return true;
  }

  // Appends n bytes to what is kept.
  bool Store(const char* bytes, std::size_t n) {
    if (!m_keep.is_open() && m_kept + n <= kMemoryKept) {
      m_memory.insert(m_memory.end(), bytes, bytes + n);
      m_kept += n;
      return true;
    }
    if (!m_keep.is_open()) {
      if (!OpenKeep()) return Fail(errno);
      if (!Write(m_memory.data(), m_memory.size(), 0)) return false;
      std::vector<char>().swap(m_memory);
    }
    if (!Write(bytes, n, m_kept)) return false;
    m_kept += n;
    return true;
  }

  bool Write(const char* bytes, std::size_t n, std::uint64_t offset) {
    std::size_t written = 0;
    while (written < n) {
      const ssize_t w = ::pwrite(m_keep.fd(), bytes + written, n - written, static_cast<off_t>(offset + written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return Fail(w == 0 ? ENOSPC : errno);
      written += static_cast<std::size_t>(w);
    }
    return true;
  }

  std::size_t ReadKept(char* dst, std::size_t count, std::uint64_t offset) {
    if (m_keep.is_open()) return m_keep.ReadAt(dst, count, offset);
    std::memcpy(dst, m_memory.data() + offset, count);
    return count;
  }

  bool Fail(int error) {
    m_error = error;
    return false;
  }

  bool OpenKeep() {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      std::string name = folder + "/tessival-render.XXXXXX";
      fd = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd < 0) return false;
      ::unlink(name.c_str());
    }
    // Read back as any file; what it holds is what was written to it.
    m_keep = FileSource(fd, FileSource::Ownership::kOwned, 0, 0);
    return true;
  }

  int m_fd;
  FileSource m_keep;           // the temporary file, once what is kept outgrows memory
  std::vector<char> m_memory;  // what is kept, until then
  int m_error = 0;            // why bytes could not be kept (an errno value)
  bool m_keeping = true;
  bool m_all = false;
  bool m_end = false;
  std::uint64_t m_taken = 0;  // bytes taken from the pipe
  std::uint64_t m_kept = 0;   // of them, the first m_kept are kept
};

}  // namespace

WavStream::WavStream(std::unique_ptr<Input> input, const WavLayout& layout, std::size_t samples)
    : m_input(std::move(input)), m_layout(layout), m_samples(samples) {}

WavStream::~WavStream() = default;

bool WavStream::spooled() const { return m_input->kept(); }

FileSource* WavStream::file() const { return m_input->named(); }

WavStream::Opened WavStream::Open(const std::string& path, std::uint64_t keepAtMost) {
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
      input = std::make_unique<RegularInput>(
          FileSource(STDIN_FILENO, FileSource::Ownership::kBorrowed, base, size > base ? size - base : 0),
          RegularInput::Origin::kStandardInput);
    } else {
      input = std::make_unique<PipeInput>(STDIN_FILENO);
    }
  } else {
    // As the loader opens: anything that is not a regular file is not taken.
    FileSource file(path.c_str());
    if (!file.is_open()) {
      result.refusal = kCannotOpenText;
      return result;
    }
    input = std::make_unique<RegularInput>(std::move(file), RegularInput::Origin::kNamed);
  }

  const auto cannotKeep = [&result](int error) {
    result.failure = std::string("standard input cannot be kept in a temporary file: ") + std::strerror(error);
    return std::move(result);
  };
  WavLayout layout = ReadWavLayout(*input, input->size());
  // A header read from bytes that could not be kept says nothing of the
  // file: the reason is that they could not be kept.
  if (input->error()) return cannotKeep(input->error());
  if (layout.refusal) {
    result.refusal = layout.refusal;
    return result;
  }
  // A pipe: where the data's size is a placeholder, its length depends on
  // where the stream ends, so the stream is kept to its end and the header
  // read again with that length; otherwise the stream is read as it comes
  // (what the header walk passed over, data before the format among it, was
  // kept as it went). Bytes past what the header's size can reach (at most
  // 4 GiB of data) are never read: the stream is kept up to there only.
  if (input->size() == std::numeric_limits<std::uint64_t>::max()) {
    if (layout.header.dataSize >= kPlaceholderDataSizes) {
      const std::uint64_t reach = layout.dataOffset + std::min<std::uint64_t>(layout.header.dataSize, keepAtMost);
      if (!input->KeepAll(reach)) return cannotKeep(input->error());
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
  return EndSampleRun(dst, m_input->ReadAt(dst, count * sizeof(std::int16_t), offset));
}
