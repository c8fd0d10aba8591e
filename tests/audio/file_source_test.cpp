/*
 * Tests FileSource, which opens a regular file by path or wraps a given descriptor over a window
 * of start and length, and reads at offsets within that window. It also tests two free helpers,
 * PopulateFilePages and EndSampleRun. Each test writes patterned bytes to a TempFile, reads them
 * back through FileSource and compares them with what was written. The tests cover reads clipped
 * at the end, refusal of anything but a regular file, and a borrowed descriptor left open where an
 * owned one is closed. They also cover SizeNow following a later truncation and several threads
 * reading one source at once.
 */
#include "audio/file_source.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/wav_layout.h"

namespace {

// A temporary file holding bytes, removed with the fixture.
class TempFile {
 public:
  explicit TempFile(const std::vector<char>& bytes) {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset and falls back to /tmp; mkstemp fills in the XXXXXX inside
    // m_path's own buffer, so m_path ends up naming the created file.
    m_path = std::string(dir && *dir ? dir : "/tmp") + "/tessival-source-XXXXXX";
    const int fd = ::mkstemp(m_path.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  ~TempFile() { ::unlink(m_path.c_str()); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Byte i is i * 7 + i / 251: no two stretches of a few bytes alike.
std::vector<char> Pattern(std::size_t n) {
  std::vector<char> bytes(n);
  // The i / 251 term shifts the repeating i * 7 byte sequence every 251 bytes; for example, byte
  // 251 is (1757 + 1) mod 256 = 222.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileSource, ReadsWhereAskedAndStopsAtTheEnd) {
  const std::vector<char> bytes = Pattern(100'000);
  TempFile file(bytes);
  FileSource source(file.path().c_str());
  ASSERT_TRUE(source.is_open());
  EXPECT_EQ(source.size(), bytes.size());
  struct Row {
    const char* name;
    std::uint64_t offset;
    std::size_t count, expected;
  };
  // Across the end, offset 99 990 asks for 100 bytes of a 100 000-byte file, and only 10 are
  // returned; the bytes past the returned count must stay 'x', so ReadAt writes nothing beyond
  // what it reports.
  const Row rows[] = {
      {"the start", 0, 44, 44},
      {"inside", 12'345, 70'000, 70'000},
      {"across the end", 99'990, 100, 10},
      {"at the end", 100'000, 16, 0},
      {"past the end", 1'000'000, 16, 0},
  };
  for (const Row& r : rows) {
    std::vector<char> got(r.count, 'x');
    ASSERT_EQ(source.ReadAt(got.data(), r.count, r.offset), r.expected) << r.name;
    for (std::size_t i = 0; i < r.expected; ++i)
      ASSERT_EQ(got[i], bytes[static_cast<std::size_t>(r.offset) + i]) << r.name << ", byte " << i;
    for (std::size_t i = r.expected; i < r.count; ++i) ASSERT_EQ(got[i], 'x') << r.name << ", byte " << i;
  }
}

TEST(FileSource, RefusesWhatIsNotARegularFile) {
  TempFile file(Pattern(10));
  const std::string folder = file.path().substr(0, file.path().rfind('/'));
  for (const std::string& path : {folder, std::string("/dev/null"), file.path() + ".missing"}) {
    FileSource source(path.c_str());
    EXPECT_FALSE(source.is_open()) << path;
    EXPECT_EQ(source.fd(), -1) << path;
  }
}

TEST(FileSource, ADescriptorIsReadFromItsStartAndClosedOnlyWhenOwned) {
  const std::vector<char> bytes = Pattern(1000);
  TempFile file(bytes);
  for (const auto ownership : {FileSource::Ownership::kBorrowed, FileSource::Ownership::kOwned}) {
    const bool owned = ownership == FileSource::Ownership::kOwned;
    const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
      // Offsets are taken from start 300, so offset 0 reads file byte 300; offset 696 with 8 bytes
      // crosses the window's length of 700 and yields 4.
      FileSource source(fd, ownership, 300, 700);
      char got[8] = {};
      ASSERT_EQ(source.ReadAt(got, sizeof got, 0), sizeof got) << owned;
      EXPECT_EQ(std::memcmp(got, bytes.data() + 300, sizeof got), 0) << owned;
      EXPECT_EQ(source.ReadAt(got, sizeof got, 696), 4u) << owned;
      // Offsets far past any file read nothing, however they add up with
      // the start.
      EXPECT_EQ(source.ReadAt(got, sizeof got, FileSource::kMaxOffset + 1), 0u) << owned;
      // Added to start 300, this offset wraps past UINT64_MAX; the expected 0 rules out a read at
      // the small wrapped offset.
      EXPECT_EQ(source.ReadAt(got, sizeof got, UINT64_MAX - 100), 0u) << owned;
      std::uint64_t now = 0;
      ASSERT_TRUE(source.SizeNow(now)) << owned;
      // SizeNow gives the window length 700, not the 1000 bytes the file holds.
      EXPECT_EQ(now, 700u) << owned;
      // Moved: the new holder reads and closes; the old one holds nothing.
      FileSource moved(std::move(source));
      EXPECT_FALSE(source.is_open()) << owned;
      EXPECT_EQ(moved.ReadAt(got, 1, 699), 1u) << owned;
      // Closing the moved-from source must leave the descriptor alone whether or not it was owned,
      // since the moved-to source now holds it.
      source.Close();
      EXPECT_TRUE(IsOpenDescriptor(fd)) << owned;
    }
    // Only the moved-to source's destructor, at the end of the scope above, decides; it closes an
    // owned descriptor and leaves a borrowed one open.
    EXPECT_EQ(IsOpenDescriptor(fd), !owned);
    if (!owned) ::close(fd);
  }
}

TEST(FileSource, SizeNowFollowsTheFile) {
  TempFile file(Pattern(5000));
  FileSource source(file.path().c_str());
  ASSERT_TRUE(source.is_open());
  // Truncating by path changes the very file the source has open, so SizeNow sees 1234 while
  // size() keeps 5000 from the time of opening.
  ASSERT_EQ(::truncate(file.path().c_str(), 1234), 0);
  std::uint64_t now = 0;
  ASSERT_TRUE(source.SizeNow(now));
  EXPECT_EQ(now, 1234u);
  EXPECT_EQ(source.size(), 5000u);  // as opened
  char got[16];
  EXPECT_EQ(source.ReadAt(got, sizeof got, 1230), 4u);
  // A default-constructed FileSource holds no file, so SizeNow reports failure.
  EXPECT_FALSE(FileSource().SizeNow(now));
}

TEST(FileSource, ReadsFromSeveralThreadsAtOnce) {
  // Each thread reads the whole file in stretches that start where the
  // others' do not, over and over: a read that moved a shared position
  // would land other threads' bytes in the wrong place.
  const std::vector<char> bytes = Pattern(1 << 20);
  TempFile file(bytes);
  FileSource source(file.path().c_str());
  ASSERT_TRUE(source.is_open());
  constexpr int kThreads = 4;
  // Each thread counts its mismatches in its own slot, so no two threads write the same int.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<char> got(4093);
      for (int round = 0; round < 8; ++round)
        for (std::size_t at = static_cast<std::size_t>(t) * 1013; at < bytes.size(); at += got.size()) {
          const std::size_t n = source.ReadAt(got.data(), got.size(), at);
          if (n != std::min(got.size(), bytes.size() - at) || std::memcmp(got.data(), bytes.data() + at, n) != 0)
            ++wrong[static_cast<std::size_t>(t)];
        }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

TEST(FileSource, FilePagesAreHadUpToTheEndOfTheFileOnly) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto pageBytes = static_cast<std::size_t>(page);
  // The file is one page plus 10 bytes, so it ends 10 bytes into the second of the four mapped
  // pages.
  TempFile file(Pattern(pageBytes + 10));
  const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Four pages mapped; the file reaches into the second.
  void* map = ::mmap(nullptr, 4 * pageBytes, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(map, MAP_FAILED);
  const char* base = static_cast<const char*>(map);
  // From inside a page (the request starts at its boundary) to the file's end.
  EXPECT_TRUE(PopulateFilePages(base + 100, pageBytes)) << std::strerror(errno);
  // This range starts past the file's end and runs into pages the file never reaches; the one
  // below lies wholly beyond it.
  EXPECT_FALSE(PopulateFilePages(base + pageBytes + 20, 2 * pageBytes));
  EXPECT_FALSE(PopulateFilePages(base + 3 * pageBytes, 1));
  ::munmap(map, 4 * pageBytes);
}

// With an odd count, the byte at index `bytes` is set to zero: index 1 for 1 byte and index 3 for
// 3 bytes. The returned count is (bytes + 1) / 2, and byte 4 is never touched.
TEST(EndSampleRun, AnOddCountKeepsTheLastSamplesLowByte) {
  struct Row {
    std::size_t bytes;
    std::size_t samples;
    std::vector<unsigned char> after;  // the first four bytes afterwards
  };
  const Row rows[] = {
      {0, 0, {0xAB, 0xAB, 0xAB, 0xAB}},
      {1, 1, {0xAB, 0x00, 0xAB, 0xAB}},
      {2, 1, {0xAB, 0xAB, 0xAB, 0xAB}},
      {3, 2, {0xAB, 0xAB, 0xAB, 0x00}},
      {4, 2, {0xAB, 0xAB, 0xAB, 0xAB}},
  };
  for (const Row& r : rows) {
    std::int16_t samples[3];
    std::memset(samples, 0xAB, sizeof samples);
    EXPECT_EQ(EndSampleRun(samples, r.bytes), r.samples) << r.bytes << " bytes";
    const auto* b = reinterpret_cast<const unsigned char*>(samples);
    EXPECT_EQ(std::vector<unsigned char>(b, b + 4), r.after) << r.bytes << " bytes";
    EXPECT_EQ(b[4], 0xAB) << r.bytes << " bytes";
  }
}

}  // namespace
