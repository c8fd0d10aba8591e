// The PNG writer's pictures read back pixel for pixel, deflated in one band
// of rows or in several side by side (whose streams must join into one with
// the right checksum).

#include <gtest/gtest.h>

#include <QImage>

#include <zlib.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/view/paint_picture.h"
#include "tools/render/png_writer.h"

namespace {

std::uint32_t Get32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// What a strict reader checks beyond a decoder that stops once it has the
// rows: every chunk's CRC and the zlib stream's own checksum. Returns the
// inflated rows, or why not.
std::string InflatedRows(const std::string& path, std::vector<unsigned char>& rows, std::size_t expected) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<unsigned char> stream;
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::uint32_t length = Get32(&file[at]);
    if (at + 12 + length > file.size()) return "a chunk runs past the end";
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (crc32(0, &file[at + 4], length + 4) != Get32(&file[at + 8 + length])) return type + " has a wrong CRC";
    if (type == "IDAT") stream.insert(stream.end(), &file[at + 8], &file[at + 8 + length]);
    at += 12 + length;
  }
  if (at != file.size()) return "bytes after the last chunk";
  rows.assign(expected + 1, 0);
  uLongf size = static_cast<uLongf>(rows.size());
  if (uncompress(rows.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
    return "the image data is no valid zlib stream";
  rows.resize(size);
  return "";
}

TEST(PngWriter, EveryPixelReadsBackWhateverTheBands) {
  fixture::TempDir dir;
  std::mt19937 rng(4242);
  struct Size {
    int width, height;
  };
  // One pixel; a row; a column; a picture that divides unevenly among the
  // bands; a wide one with fewer rows than bands.
  const Size sizes[] = {{1, 1}, {700, 1}, {1, 300}, {333, 2001}, {5000, 3}};
  for (const Size& size : sizes) {
    // Runs of one colour with noise between them, as a waveform on a plain
    // background gives, so that matches cross the bands' edges.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    for (std::size_t i = 0; i < pixels.size();) {
      const std::uint32_t colour = 0xFF000000u | (rng() & 0xFFFFFFu);
      const std::size_t run = rng() % 3 ? 1 : 1 + rng() % 5000;
      for (std::size_t k = 0; k < run && i < pixels.size(); ++k, ++i) pixels[i] = colour;
    }
    for (const int bands : {1, 2, 3, 4, 0}) {
      const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height) + ", " +
                               (bands ? std::to_string(bands) + " bands" : std::string("bands by processors"));
      const std::string path = (dir.path() / "picture.png").string();
      ASSERT_EQ(WritePng(path, pixels.data(), size.width, size.height, bands), "") << name;
      std::vector<unsigned char> rows, expected;
      for (int y = 0; y < size.height; ++y) {
        expected.push_back(0);
        for (int x = 0; x < size.width; ++x) {
          const std::uint32_t v = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) + x];
          expected.insert(expected.end(), {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                           static_cast<unsigned char>(v)});
        }
      }
      ASSERT_EQ(InflatedRows(path, rows, expected.size()), "") << name;
      ASSERT_TRUE(rows == expected) << name;
      QImage image;
      ASSERT_TRUE(image.load(QString::fromStdString(path), "PNG")) << name;
      ASSERT_EQ(image.width(), size.width) << name;
      ASSERT_EQ(image.height(), size.height) << name;
      image = image.convertToFormat(QImage::Format_RGB32);
      for (int y = 0; y < size.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < size.width; ++x) {
          ASSERT_EQ(row[x], pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) + x])
              << name << ", pixel " << x << "," << y;
        }
      }
    }
  }
}

// A write ended by a signal takes its scratch file with it, and the
// signal still ends the process.
TEST(PngWriter, ASignalRemovesTheScratchFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    fixture::TempDir dir;
    const std::string out = (dir.path() / "out.png").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      RemoveScratchFilesOnSignals();
      ScratchFile scratch(out);
      const char made = scratch.Fd() >= 0 ? 'y' : 'n';
      if (::write(ready[1], &made, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char made = 0;
    ASSERT_EQ(::read(ready[0], &made, 1), 1) << sig;
    ::close(ready[0]);
    EXPECT_EQ(made, 'y') << sig;
    std::vector<std::string> during;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) during.push_back(entry.path().filename().string());
    ASSERT_EQ(during.size(), 1u) << sig;
    EXPECT_EQ(during[0].rfind("out.png.", 0), 0u) << during[0];
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ", status " << status;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << sig;
  }
}

// The picture takes the mode of the file it replaces, or the one the umask
// gives a new file, never the scratch file's private 0600.
TEST(PngWriter, APictureHasTheModeOfTheFileItReplacesOrOfANewFile) {
  struct Row {
    const char* name;
    mode_t umask;
    mode_t existing;  // 0: no file yet
    mode_t mode;
  };
  const Row rows[] = {
      {"new, umask 022", 022, 0, 0644},
      {"new, umask 027", 027, 0, 0640},
      {"replacing 0644 under umask 077", 077, 0644, 0644},
      {"replacing 0604 under umask 022", 022, 0604, 0604},
  };
  const std::vector<unsigned char> bytes = {'p', 'n', 'g'};
  for (const Row& r : rows) {
    fixture::TempDir dir;
    const std::string path = (dir.path() / "out.png").string();
    if (r.existing) {
      dir.Write("out.png", std::vector<char>{'o', 'l', 'd'});
      ASSERT_EQ(::chmod(path.c_str(), r.existing), 0) << r.name;
    }
    const mode_t before = ::umask(r.umask);
    const std::string why = WriteFileReplacing(path, bytes);
    ::umask(before);
    ASSERT_EQ(why, "") << r.name;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << r.name;
    EXPECT_EQ(st.st_mode & 07777, r.mode) << r.name << ": " << std::oct << (st.st_mode & 07777);
  }
}

}  // namespace
