#include "tools/render/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// What went wrong: libpng's message, and the system's reason when a write
// failed.
struct PngError {
  char text[256] = {};
  int systemError = 0;
  std::FILE* file = nullptr;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, std::size_t length) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  if (std::fwrite(data, 1, length, error->file) != length) {
    error->systemError = errno;
    png_error(png, "write failed");
  }
}

void OnPngFlush(png_structp) {}

// The encoding proper. libpng leaves by longjmp on an error, so nothing in
// here may need a destructor.
bool Encode(std::FILE* file, const std::uint32_t* pixels, int width, int height, PngError& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(error.text, sizeof error.text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(error.text, sizeof error.text, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  error.file = file;
  png_set_write_fn(png, &error, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_write_info(png, info);
  // In memory a pixel is the bytes B, G, R, 0xFF (little-endian hosts only:
  // the build refuses others); the file wants R, G, B.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string Why(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

}  // namespace

std::string WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height) {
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
  PngError error;
  const bool encoded = Encode(file, pixels, width, height, error);
  // A full disk may show only when the last bytes leave the buffer.
  const bool flushed = std::fflush(file) == 0;
  const int flushErr = errno;
  const bool closed = std::fclose(file) == 0;
  const int closeErr = errno;

  std::string why;
  if (!encoded && error.systemError != 0) why = Why("cannot write", error.systemError);
  else if (!encoded) why = std::string("cannot write: ") + error.text;
  else if (!flushed) why = Why("cannot write", flushErr);
  else if (!closed) why = Why("cannot write", closeErr);
  else if (!inPlace && ::rename(target.c_str(), path.c_str()) != 0) why = Why("cannot replace the file", errno);
  if (!why.empty() && !inPlace) ::unlink(target.c_str());
  return why;
}
