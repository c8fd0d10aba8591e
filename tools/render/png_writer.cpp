#include "tools/render/png_writer.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
// most 2^31 - 1 bytes in all); false with errno set when a write failed.
struct Piece {
  const unsigned char* data;
  std::size_t size;
};
bool WriteChunk(std::FILE* file, const char* type, std::initializer_list<Piece> pieces) {
  std::size_t length = 0;
  for (const Piece& piece : pieces) length += piece.size;
  unsigned char head[8];
  Put32(head, static_cast<std::uint32_t>(length));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (std::fwrite(head, 1, 8, file) != 8) return false;
  for (const Piece& piece : pieces) {
    if (piece.size == 0) continue;
    crc = crc32(crc, piece.data, static_cast<uInt>(piece.size));
    if (std::fwrite(piece.data, 1, piece.size, file) != piece.size) return false;
  }
  unsigned char tail[4];
  Put32(tail, static_cast<std::uint32_t>(crc));
  return std::fwrite(tail, 1, 4, file) == 4;
}

// The encoding proper: "" when written, otherwise why not.
std::string Encode(std::FILE* file, const std::uint32_t* pixels, int width, int height, int most) {
  if (width < 1 || height < 1) return "cannot write: a PNG has at least one pixel";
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
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const Band& band = bands[i];
    if (!band.deflated) return "cannot write: out of memory";
    adler = i == 0 ? band.adler : adler32_combine(adler, band.adler, static_cast<z_off_t>(band.rawBytes));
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
  bool ok = std::fwrite(kSignature, 1, sizeof kSignature, file) == sizeof kSignature &&
            WriteChunk(file, "IHDR", {{header, sizeof header}}) &&
            WriteChunk(file, "IDAT", {{kZlibHeader, sizeof kZlibHeader}});
  // A chunk holds less than 2 GiB: long bands go in several.
  constexpr std::size_t kChunkBytes = std::size_t{1} << 30;
  for (const Band& band : bands) {
    for (std::size_t at = 0; ok && at < band.bytes.size(); at += kChunkBytes)
      ok = WriteChunk(file, "IDAT", {{band.bytes.data() + at, std::min(kChunkBytes, band.bytes.size() - at)}});
  }
  ok = ok && WriteChunk(file, "IDAT", {{check, sizeof check}}) && WriteChunk(file, "IEND", {});
  return ok ? std::string() : Why("cannot write", errno);
}

}  // namespace

std::string WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height, int bands) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  bool inPlace = exists && !S_ISREG(existing.st_mode);

  std::string target = path;
  int fd = -1;
  if (!inPlace) {
    target = path + ".XXXXXX";
    fd = ::mkstemp(target.data());
    if (fd >= 0) {
      // mkstemp makes the file private; give it the mode a new file gets.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd, 0666 & ~mask);
    } else if (exists && (errno == EACCES || errno == EPERM)) {
      // A file we may write in a folder we may not: write it in place.
      inPlace = true;
      target = path;
    } else {
      return Why("cannot create the file", errno);
    }
  }
  if (inPlace) {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return Why("cannot open the file", errno);
  }

  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int err = errno;
    ::close(fd);
    if (!inPlace) ::unlink(target.c_str());
    return Why("cannot write", err);
  }
  const std::string encoded = Encode(file, pixels, width, height, bands);
  // A full disk may show only when the last bytes leave the buffer.
  const bool flushed = std::fflush(file) == 0;
  const int flushErr = errno;
  const bool closed = std::fclose(file) == 0;
  const int closeErr = errno;

  std::string why = encoded;
  if (why.empty() && !flushed) why = Why("cannot write", flushErr);
  else if (why.empty() && !closed) why = Why("cannot write", closeErr);
  else if (why.empty() && !inPlace && ::rename(target.c_str(), path.c_str()) != 0) why = Why("cannot replace the file", errno);
  if (!why.empty() && !inPlace) ::unlink(target.c_str());
  return why;
}
