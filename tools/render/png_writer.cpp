#include "tools/render/png_writer.h"

#include <zlib.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <thread>
#include <vector>

namespace {

std::string Why(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// The picture is written as PNG's zlib stream of its rows (each a filter
// byte of 0, then R, G, B per pixel), deflated at the fastest level in bands
// of rows side by side, one band a processor: every band but the last ends
// on a byte boundary (a sync flush), so the bands' outputs joined are one
// deflate stream, and the stream's checksum is the bands' checksums
// combined. A band starts with an empty window, which costs a few bytes.

constexpr unsigned char kSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
// Deflate with a 32 KiB window, the fastest level; the pair is a multiple of 31.
constexpr unsigned char kZlibHeader[2] = {0x78, 0x01};
// Rows are converted and deflated this many bytes at a time, so that they
// are still in the cache when zlib reads them.
constexpr std::size_t kBatchBytes = std::size_t{64} << 10;
// Each band holds a deflate state of 256 KiB and its buffers: bands of at
// least this many bytes of rows keep a 1000x600 picture to two of them
// whatever the processors, so its memory does not grow with their number.
constexpr std::size_t kBandBytes = std::size_t{768} << 10;
constexpr int kMaxBands = 4;

struct Band {
  int first = 0;  // rows [first, last)
  int last = 0;
  bool final = false;  // ends the stream
  bool deflated = false;
  std::vector<unsigned char> bytes;
  uLong adler = 0;
  std::size_t rawBytes = 0;
};

// Rows [first, first + rows) as the file holds them. In memory a pixel is
// the bytes B, G, R, 0xFF (little-endian hosts only: the build refuses
// others); the file wants R, G, B.
void ConvertRows(const std::uint32_t* pixels, int width, int first, int rows, unsigned char* out) {
  for (int y = first; y < first + rows; ++y) {
    const std::uint32_t* p = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    *out++ = 0;  // no filter
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = p[x];
      out[0] = static_cast<unsigned char>(v >> 16);
      out[1] = static_cast<unsigned char>(v >> 8);
      out[2] = static_cast<unsigned char>(v);
      out += 3;
    }
  }
}

class Deflater {
 public:
  Deflater() { m_ready = deflateInit2(&m_z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflater() {
    if (m_ready) deflateEnd(&m_z);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  bool Ready() const { return m_ready; }
  // Deflates all of [in, in + n) into out; false when zlib fails.
  bool Run(const unsigned char* in, std::size_t n, int flush, std::vector<unsigned char>& out) {
    m_z.next_in = const_cast<unsigned char*>(in);
    m_z.avail_in = static_cast<uInt>(n);
    do {
      const std::size_t had = out.size();
      const std::size_t room = std::max<std::size_t>(n / 2, 4096) + 64;
      out.resize(had + room);
      m_z.next_out = out.data() + had;
      m_z.avail_out = static_cast<uInt>(room);
      const int result = deflate(&m_z, flush);
      out.resize(out.size() - m_z.avail_out);
      if (result == Z_STREAM_ERROR) return false;
    } while (m_z.avail_out == 0);
    return m_z.avail_in == 0;
  }

 private:
  z_stream m_z{};
  bool m_ready = false;
};

void DeflateBand(const std::uint32_t* pixels, int width, Band& band) noexcept {
  try {
    Deflater deflater;
    if (!deflater.Ready()) return;
    const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(width);
    const int batch = static_cast<int>(std::max<std::size_t>(1, kBatchBytes / rowBytes));
    std::vector<unsigned char> rows(rowBytes * static_cast<std::size_t>(std::min(batch, band.last - band.first)));
    band.adler = adler32(0, nullptr, 0);
    for (int y = band.first; y < band.last; y += batch) {
      const int n = std::min(batch, band.last - y);
      const std::size_t bytes = rowBytes * static_cast<std::size_t>(n);
      ConvertRows(pixels, width, y, n, rows.data());
      band.adler = adler32(band.adler, rows.data(), static_cast<uInt>(bytes));
      band.rawBytes += bytes;
      const int flush = y + n < band.last ? Z_NO_FLUSH : band.final ? Z_FINISH : Z_SYNC_FLUSH;
      if (!deflater.Run(rows.data(), bytes, flush, band.bytes)) return;
    }
    band.deflated = true;
  } catch (const std::bad_alloc&) {
    // Reported as out of memory.
  }
}

void Put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// One chunk of the given type holding the pieces one after another (at
// most 2^31 - 1 bytes in all), appended to out.
struct Piece {
  const unsigned char* data;
  std::size_t size;
};
void AppendChunk(std::vector<unsigned char>& out, const char* type, std::initializer_list<Piece> pieces) {
  std::size_t length = 0;
  for (const Piece& piece : pieces) length += piece.size;
  unsigned char head[8];
  Put32(head, static_cast<std::uint32_t>(length));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  out.insert(out.end(), head, head + 8);
  for (const Piece& piece : pieces) {
    if (piece.size == 0) continue;
    crc = crc32(crc, piece.data, static_cast<uInt>(piece.size));
    out.insert(out.end(), piece.data, piece.data + piece.size);
  }
  unsigned char tail[4];
  Put32(tail, static_cast<std::uint32_t>(crc));
  out.insert(out.end(), tail, tail + 4);
}

// Writes all of [data, data + size) to fd; false with errno set when the
// system refuses some of it.
bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, std::min<std::size_t>(size, std::size_t{1} << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The scratch file being written, for the signal handler: a name it may
// unlink, or empty. Set and cleared with the handled signals blocked.
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_scratch[4096];
volatile std::sig_atomic_t g_scratchSet = 0;

extern "C" void RemoveScratchAndDie(int sig) {
  if (g_scratchSet) ::unlink(g_scratch);
  // The handler was reset on entry: the signal, once this returns, ends the
  // process as it would have without one.
  ::raise(sig);
}

// Blocks the handled signals for its lifetime.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanedSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t m_old;
};

// The file a path names once its symbolic links are followed (a link to a
// file not there yet names that file); the path itself when it is no link.
std::string ThroughLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(n));
    if (target.empty()) return path;
    if (target[0] != '/') {
      const auto slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = target;
  }
  return path;  // a loop: the open reports it
}

}  // namespace

std::string EncodePng(const std::uint32_t* pixels, int width, int height, std::vector<unsigned char>& out, int most) {
  out.clear();
  if (width < 1 || height < 1) return "cannot write: a PNG has at least one pixel";
  try {
    int count = most;
    if (count <= 0) {
      const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(width);
      const std::size_t total = rowBytes * static_cast<std::size_t>(height);
      const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
      count = static_cast<int>(
          std::clamp<std::size_t>(total / kBandBytes, 1, static_cast<std::size_t>(std::min(processors, kMaxBands))));
    }
    count = std::min(count, height);  // no band without rows
    std::vector<Band> bands(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      Band& band = bands[static_cast<std::size_t>(i)];
      band.first = static_cast<int>(static_cast<std::int64_t>(height) * i / count);
      band.last = static_cast<int>(static_cast<std::int64_t>(height) * (i + 1) / count);
      band.final = i == count - 1;
    }
    // The first band on this thread, the others on threads of their own (or
    // here too when no thread can be had).
    std::vector<std::thread> threads;
    std::vector<Band*> here{&bands[0]};
    for (std::size_t i = 1; i < bands.size(); ++i) {
      try {
        threads.emplace_back(DeflateBand, pixels, width, std::ref(bands[i]));
      } catch (const std::exception&) {
        here.push_back(&bands[i]);
      }
    }
    for (Band* band : here) DeflateBand(pixels, width, *band);
    for (std::thread& thread : threads) thread.join();
    uLong adler = 0;
    std::size_t deflated = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
      const Band& band = bands[i];
      if (!band.deflated) return "cannot write: out of memory";
      adler = i == 0 ? band.adler : adler32_combine(adler, band.adler, static_cast<z_off_t>(band.rawBytes));
      deflated += band.bytes.size();
    }

    unsigned char header[13];
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;   // bits per channel
    header[9] = 2;   // RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filters (each row says which; all say none)
    header[12] = 0;  // not interlaced
    unsigned char check[4];
    Put32(check, static_cast<std::uint32_t>(adler));
    // A chunk holds less than 2 GiB: long bands go in several.
    constexpr std::size_t kChunkBytes = std::size_t{1} << 30;
    out.reserve(sizeof kSignature + 25 + 14 + deflated + 12 * (bands.size() + deflated / kChunkBytes) + 16 + 12);
    out.insert(out.end(), kSignature, kSignature + sizeof kSignature);
    AppendChunk(out, "IHDR", {{header, sizeof header}});
    AppendChunk(out, "IDAT", {{kZlibHeader, sizeof kZlibHeader}});
    for (Band& band : bands) {
      for (std::size_t at = 0; at < band.bytes.size(); at += kChunkBytes)
        AppendChunk(out, "IDAT", {{band.bytes.data() + at, std::min(kChunkBytes, band.bytes.size() - at)}});
      std::vector<unsigned char>().swap(band.bytes);
    }
    AppendChunk(out, "IDAT", {{check, sizeof check}});
    AppendChunk(out, "IEND", {});
    return "";
  } catch (const std::bad_alloc&) {
    out.clear();
    return "cannot write: out of memory";
  }
}

ScratchFile::ScratchFile(const std::string& beside) {
  m_name = beside + ".XXXXXX";
  SignalsHeld held;
  m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
  if (m_fd < 0) {
    m_error = errno;
    return;
  }
  if (m_name.size() < sizeof g_scratch) {
    std::memcpy(g_scratch, m_name.c_str(), m_name.size() + 1);
    g_scratchSet = 1;
  }
}

ScratchFile::~ScratchFile() {
  if (m_fd >= 0) ::close(m_fd);
  if (!m_committed && m_error == 0) {
    SignalsHeld held;
    ::unlink(m_name.c_str());
    g_scratchSet = 0;
  }
}

std::string ScratchFile::Commit(const std::string& path) {
  const int fd = m_fd;
  m_fd = -1;
  // A full disk may show only when the file is closed.
  if (::close(fd) != 0) return Why("cannot write", errno);
  SignalsHeld held;
  if (::rename(m_name.c_str(), path.c_str()) != 0) return Why("cannot replace the file", errno);
  m_committed = true;
  g_scratchSet = 0;
  return "";
}

void RemoveScratchFilesOnSignals() {
  for (int sig : kCleanedSignals) {
    struct sigaction now {};
    // A signal ignored when the program started stays ignored.
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveScratchAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &action, nullptr);
  }
}

std::string WriteFileReplacing(const std::string& path, const std::vector<unsigned char>& bytes) {
  if (path == "-") {
    if (!WriteAll(STDOUT_FILENO, bytes.data(), bytes.size())) return Why("cannot write", errno);
    return "";
  }
  // A link is written through: the file it leads to gets the picture.
  const std::string file = ThroughLinks(path);
  struct stat existing {};
  const bool exists = ::stat(file.c_str(), &existing) == 0;
  if (!exists || S_ISREG(existing.st_mode)) {
    ScratchFile scratch(file);
    if (scratch.Fd() >= 0) {
      // mkostemp makes the file private; give it the mode of the file it
      // replaces, or the mode a new file gets.
      mode_t mode = 0;
      if (exists) {
        mode = existing.st_mode & 07777;
      } else {
        mode = ::umask(0);
        ::umask(mode);
        mode = 0666 & ~mode;
      }
      ::fchmod(scratch.Fd(), mode);
      if (!WriteAll(scratch.Fd(), bytes.data(), bytes.size())) return Why("cannot write", errno);
      return scratch.Commit(file);
    }
    const int err = scratch.Error();
    // A file we may write in a folder we may not: written in place below.
    if (!exists || (err != EACCES && err != EPERM)) return Why("cannot create the file", err);
  }

  // In place: a pipe, a device, or a file in a folder that takes no new
  // one. The picture is whole before the file is touched; room for it is
  // claimed first, so a full disk or a size limit leaves the earlier
  // picture. Only a failure while the bytes go out can leave a damaged file.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Why("cannot open the file", errno);
  const bool regular = S_ISREG(existing.st_mode);
  if (regular && !bytes.empty() && ::fallocate(fd, 0, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    const int err = errno;
    ::close(fd);
    return Why("cannot write", err);
  }
  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  int err = errno;
  if (ok && regular && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  return ok ? std::string() : Why("cannot write", err);
}

std::string WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height, int bands) {
  std::vector<unsigned char> bytes;
  const std::string why = EncodePng(pixels, width, height, bytes, bands);
  if (!why.empty()) return why;
  return WriteFileReplacing(path, bytes);
}
