// The view keeps a file's peak summaries when a load ends, and the next
// open of the same file, unchanged, draws from them: the same pixels as a
// load that reads every sample, at zoom 1 and zoomed, while reading only
// the pages the picture needs. A changed file is read again.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/seam.h"
#include "tests/support/page_cache.h"
#include "tests/support/wav_fixture.h"
#include "tests/view/paint_picture.h"
#include "view/tessival_view.h"

using fixture::MakeWav;
using fixture::TempDir;
using fixture::Wide;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

CDocument g_document;

// A cache folder of the test's own; the setting is put back after.
class CacheHome {
 public:
  explicit CacheHome(const std::filesystem::path& home) {
    std::filesystem::create_directory(home);
    if (const char* v = std::getenv("XDG_CACHE_HOME")) m_before = v, m_had = true;
    ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
    ::unsetenv("TESSIVAL_NO_CACHE");
  }
  ~CacheHome() {
    if (m_had) ::setenv("XDG_CACHE_HOME", m_before.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
  }

 private:
  std::string m_before;
  bool m_had = false;
};

std::size_t Entries(const std::filesystem::path& home) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(home / "tessival", ec))
    if (e.path().filename().string().rfind("peaks-", 0) == 0) ++n;
  return n;
}

// A noisy signal whose blocks all differ, so that a summary taken for the
// wrong block or channel shows.
std::vector<std::int16_t> Signal(std::size_t n, unsigned seed) {
  std::vector<std::int16_t> s(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    const int envelope = static_cast<int>((i / 5000) % 60) * 500;
    s[i] = static_cast<std::int16_t>(static_cast<int>(x >> 16) % (envelope + 1) - envelope / 2);
  }
  return s;
}

struct Shown {
  CTessivalView view;
  explicit Shown(const std::filesystem::path& path) {
    g_document.AddView(&view);
    ScopedScriptedSeam scripted;
    EXPECT_TRUE(view.LoadWavFile(Wide(path)));
  }
  picture::Picture At(double zoom, int offsetX) {
    view.m_zoomFactor = zoom;
    view.m_offsetX = offsetX;
    return picture::Paint(view, kWidth, kHeight);
  }
};

TEST(KeptSummaries, AReopenDrawsFromThemTheSamePicture) {
  TempDir dir;
  const CacheHome home(dir.path() / "cache");
  struct Row {
    const char* name;
    std::uint16_t channels;
    std::size_t samples;
    bool claimsMore;  // the header claims more data than the file holds
  };
  const Row rows[] = {
      {"stereo", 2, 1'500'001, false},
      {"mono", 1, 1'200'000, false},
      {"stereo, header claims more", 2, 1'300'000, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fixture::WavSpec spec;
    spec.numChannels = r.channels;
    if (r.claimsMore) {
      spec.explicitDataSize = true;
      spec.dataSize = static_cast<std::uint32_t>(r.samples * 4);
    }
    const auto path = dir.Write(std::string(r.name) + ".wav", MakeWav(spec, Signal(r.samples, r.channels)));
    const std::size_t before = Entries(dir.path() / "cache");
    Shown first(path);
    ASSERT_FALSE(first.view.m_storeOnDisk) << "the first open reads the file";
    ASSERT_EQ(Entries(dir.path() / "cache"), before + 1) << "its summaries are kept";
    Shown again(path);
    ASSERT_TRUE(again.view.m_storeOnDisk) << "the reopen draws from the kept summaries";
    for (const auto& [zoom, offsetX] : {std::pair{1.0, 0}, {3.5, -517}, {41.0, -9000}, {2000.0, -400000}}) {
      EXPECT_TRUE(picture::SamePicture(again.At(zoom, offsetX), first.At(zoom, offsetX)))
          << "zoom " << zoom << " at " << offsetX;
    }
  }
}

TEST(KeptSummaries, AReopenReadsOnlyWhatThePictureNeeds) {
  TempDir dir;
  const CacheHome home(dir.path() / "cache");
  const auto path = dir.Write("long.wav", MakeWav(2, 44100, Signal(std::size_t{16} << 20, 9)));  // 32 MiB
  { Shown first(path); }
  fixture::EvictFromPageCache(path);
  if (fixture::ShareInPageCache(path) > 0.1) GTEST_SKIP() << "the file system keeps the file in memory";
  Shown again(path);
  ASSERT_TRUE(again.view.m_storeOnDisk);
  again.At(1.0, 0);
  EXPECT_LT(fixture::ShareInPageCache(path), 0.25) << "of the file read for the overview";
}

TEST(KeptSummaries, AFileChangedSinceIsReadAgain) {
  TempDir dir;
  const CacheHome home(dir.path() / "cache");
  const auto path = dir.Write("f.wav", MakeWav(2, 44100, Signal(1'200'000, 3)));
  { Shown first(path); }
  // Rewritten in place, the same size, its modification time put back.
  const std::vector<char> other = MakeWav(2, 44100, Signal(1'200'000, 4));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
  Shown again(path);
  EXPECT_FALSE(again.view.m_storeOnDisk);
  TempDir fresh;
  const auto copy = fresh.Write("f.wav", other);
  ::setenv("TESSIVAL_NO_CACHE", "1", 1);
  Shown reference(copy);
  ::unsetenv("TESSIVAL_NO_CACHE");
  EXPECT_TRUE(picture::SamePicture(again.At(1.0, 0), reference.At(1.0, 0)));
  EXPECT_TRUE(picture::SamePicture(again.At(30.0, -2000), reference.At(30.0, -2000)));
}

}  // namespace
