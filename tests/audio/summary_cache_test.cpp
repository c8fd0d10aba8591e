// The kept summaries: used for the same file unchanged and nothing else,
// refused when damaged, never needed, bounded.

#include "audio/summary_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/unprivileged.h"
#include "tests/support/wav_fixture.h"

namespace fs = std::filesystem;
using fixture::MakeWav;
using fixture::Noise;
using fixture::TempDir;

namespace {

// A file open as the viewer opens it: its stamp taken at the open, its
// layout read, its samples mapped and summarised (when it is taken).
struct Opened {
  FileSource file;
  FileStamp stamp;
  WavLayout layout{};
  SampleBuffer samples;
  SampleChannel channels[2];
  PeakSummary peaks[2];

  explicit Opened(const fs::path& path) : file(path.c_str()) {
    if (!file.is_open() || !StampOf(file.fd(), stamp)) return;
    layout = ReadWavLayout(file, stamp.size);
    const std::size_t n = WavSampleCount(layout, stamp.size);
    if (layout.refusal || n == 0) return;
    const std::uint64_t present = stamp.size > layout.dataOffset ? stamp.size - layout.dataOffset : 0;
    if (!samples.AdoptFileMapping(file.fd(), layout.dataOffset, n, present)) return;
    if (layout.header.numChannels == 1) {
      channels[0] = SampleChannel(samples);
    } else {
      channels[0] = SampleChannel(samples, 0, 2);
      channels[1] = SampleChannel(samples, 1, 2);
    }
  }
  unsigned Count() const { return layout.header.numChannels; }
  void Build() {
    for (unsigned c = 0; c < Count(); ++c) peaks[c].Build(channels[c]);
  }
  bool Load(const SummaryCache& cache) {
    const SampleChannel* ch[2] = {&channels[0], &channels[1]};
    PeakSummary* pk[2] = {&peaks[0], &peaks[1]};
    return cache.Load(file, stamp, layout, ch, pk);
  }
  void Store(const SummaryCache& cache, const fs::path& path) {
    const PeakSummary* pk[2] = {&peaks[0], &peaks[1]};
    cache.Store(file, stamp, layout, pk, path.string());
  }
};

// Whether a's summaries answer as b's, on random ranges and at the ends.
::testing::AssertionResult SameAnswers(const Opened& a, const Opened& b) {
  if (a.Count() != b.Count()) return ::testing::AssertionFailure() << "channel counts differ";
  std::mt19937 rng(5);
  for (unsigned c = 0; c < a.Count(); ++c) {
    const std::size_t n = b.channels[c].size();
    if (a.channels[c].size() != n) return ::testing::AssertionFailure() << "lengths differ";
    if (!a.peaks[c].Describes(a.channels[c])) return ::testing::AssertionFailure() << "channel " << c << " unsummarised";
    for (int k = 0; k < 300; ++k) {
      std::size_t first = k == 0 ? 0 : rng() % n;
      std::size_t last = k == 0 ? n : first + 1 + rng() % (n - first);
      const auto x = a.peaks[c].MinMax(first, last);
      const auto y = b.peaks[c].MinMax(first, last);
      const std::int16_t v = b.channels[c][last - 1];
      if (x.min != y.min || x.max != y.max ||
          a.peaks[c].RunStart(first, last, v, v) != b.peaks[c].RunStart(first, last, v, v))
        return ::testing::AssertionFailure() << "channel " << c << " differs on [" << first << ", " << last << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// A stereo file long enough that its entry is kept (about 0.8% of it).
std::vector<char> Recording(std::uint32_t seed, std::size_t frames = 300'000) {
  return MakeWav(2, 44100, Noise(2 * frames, seed));
}

// Waits for the file system's clock to move on (it advances a tick of a
// few milliseconds at a time), so that a change made next has a change time
// of its own.
void NextClockTick() {
  struct timespec start {};
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
  do ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
}

void SetModified(const fs::path& p, const struct timespec& t) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

struct timespec ModifiedOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtim;
}

fs::path EntryOf(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind("peaks-", 0) == 0) return e.path();
  return {};
}

std::size_t EntriesIn(const fs::path& folder) {
  if (!fs::is_directory(folder)) return 0;
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().rfind("peaks-", 0) == 0;
  return n;
}

// Writes bytes over the file at offset, in place (the inode stays).
void Overwrite(const fs::path& p, std::uint64_t offset, const std::vector<char>& bytes) {
  const int fd = ::open(p.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

TEST(SummaryCache, ANextOpenRestoresTheSummariesAndKeepsThemSmall) {
  TempDir dir;
  const SummaryCache cache((dir.path() / "cache").string());
  struct Row {
    const char* name;
    std::vector<char> bytes;
  };
  fixture::WavSpec lying;  // a header that claims more than the file holds
  lying.explicitDataSize = true;
  lying.dataSize = 4'000'001;
  std::vector<char> odd = MakeWav(lying, Noise(300'001, 3));
  odd.pop_back();  // the last sample's high byte missing
  const Row rows[] = {
      {"stereo", Recording(1)},
      {"mono", MakeWav(1, 8000, Noise(400'000, 2))},
      {"claimed beyond the end, odd byte count", odd},
  };
  for (const Row& r : rows) {
    const fs::path wav = dir.Write(std::string(r.name) + ".wav", r.bytes);
    Opened first(wav);
    ASSERT_GT(first.Count(), 0u) << r.name;
    EXPECT_FALSE(first.Load(cache)) << r.name;
    first.Build();
    first.Store(cache, wav);

    Opened next(wav);
    ASSERT_TRUE(next.Load(cache)) << r.name;
    EXPECT_TRUE(SameAnswers(next, first)) << r.name;
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "cache").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  std::uint64_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path() / "cache")) {
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << e.path();
    EXPECT_EQ(e.path().filename().string().find("stereo"), std::string::npos) << "named after the path";
    entries += static_cast<std::uint64_t>(st.st_size);
  }
  std::uint64_t files = 0;
  for (const Row& r : rows) files += r.bytes.size();
  EXPECT_EQ(EntriesIn(dir.path() / "cache"), 3u);
  EXPECT_LE(entries * 100, files * SummaryCache::kMaxEntryPercent);

  // A file so short that its entry would pass 2% of it is not kept.
  const fs::path shortWav = dir.Write("short.wav", MakeWav(1, 8000, Noise(2000)));
  Opened little(shortWav);
  little.Build();
  little.Store(cache, shortWav);
  EXPECT_EQ(EntriesIn(dir.path() / "cache"), 3u);
}

// Between two opens the file changes; each time the kept entry is refused
// and the summaries a fresh open makes are the file's as it is now.
TEST(SummaryCache, AChangedFileIsNeverGivenItsOldSummaries) {
  struct Row {
    const char* name;
    void (*change)(const fs::path& wav, const fs::path& dir);
    bool keepStamp;  // the second open is given the first's stamp
  };
  const Row rows[] = {
      {"rewritten, same size",
       [](const fs::path& wav, const fs::path&) { Overwrite(wav, 44 + 400'000, std::vector<char>(4096, 9)); }, false},
      {"rewritten, modification time put back",
       [](const fs::path& wav, const fs::path&) {
         const struct timespec before = ModifiedOf(wav);
         Overwrite(wav, 44 + 400'000, std::vector<char>(4096, 9));
         SetModified(wav, before);
       }, false},
      {"cut", [](const fs::path& wav, const fs::path&) { fs::resize_file(wav, 44 + 600'000); }, false},
      {"extended", [](const fs::path& wav, const fs::path&) { fs::resize_file(wav, fs::file_size(wav) + 80'000); }, false},
      {"replaced by rename",
       [](const fs::path& wav, const fs::path& dir) {
         const fs::path other = dir / "other.wav";
         std::ofstream(other, std::ios::binary).write(Recording(9).data(), static_cast<std::streamsize>(Recording(9).size()));
         fs::rename(other, wav);
       }, false},
      {"touched", [](const fs::path& wav, const fs::path&) { SetModified(wav, {12345, 678}); }, false},
      // A file system whose times did not move: only the kept checksums
      // of the bytes tell. The first and last stretch of the samples, and
      // the header.
      {"same stamp, first samples rewritten",
       [](const fs::path& wav, const fs::path&) { Overwrite(wav, 44 + 100, std::vector<char>(64, 3)); }, true},
      {"same stamp, last samples rewritten",
       [](const fs::path& wav, const fs::path&) { Overwrite(wav, fs::file_size(wav) - 64, std::vector<char>(64, 3)); },
       true},
      {"same stamp, header rewritten",
       [](const fs::path& wav, const fs::path&) { Overwrite(wav, 4, std::vector<char>(4, 1)); }, true},
  };
  for (const Row& r : rows) {
    TempDir dir;
    const SummaryCache cache((dir.path() / "cache").string());
    const fs::path wav = dir.Write("take.wav", Recording(1));
    FileStamp stampBefore;
    {
      Opened first(wav);
      first.Build();
      first.Store(cache, wav);
      stampBefore = first.stamp;
      ASSERT_TRUE(Opened(wav).Load(cache)) << r.name;
    }
    NextClockTick();
    r.change(wav, dir.path());

    Opened next(wav);
    ASSERT_GT(next.Count(), 0u) << r.name;
    if (r.keepStamp) next.stamp = stampBefore;
    EXPECT_FALSE(next.Load(cache)) << r.name;
    EXPECT_FALSE(next.peaks[0].Describes(next.channels[0])) << r.name;
    // What the view then shows: the summaries of the file as it is, kept
    // for the open after.
    next.Build();
    Opened truth(wav);
    truth.Build();
    EXPECT_TRUE(SameAnswers(next, truth)) << r.name;
    if (!r.keepStamp) {
      next.Store(cache, wav);
      Opened after(wav);
      ASSERT_TRUE(after.Load(cache)) << r.name;
      EXPECT_TRUE(SameAnswers(after, truth)) << r.name;
    }
  }
}

// A damaged, truncated, foreign or other-version entry is not used, and
// the next store replaces it.
TEST(SummaryCache, ADamagedEntryIsIgnoredAndRewritten) {
  struct Row {
    const char* name;
    void (*damage)(const fs::path& entry, const fs::path& foreign);
  };
  const Row rows[] = {
      {"a byte of the summaries flipped",
       [](const fs::path& e, const fs::path&) { Overwrite(e, fs::file_size(e) / 2, {'\x5A'}); }},
      {"truncated", [](const fs::path& e, const fs::path&) { fs::resize_file(e, fs::file_size(e) - 100); }},
      {"cut inside its fixed part", [](const fs::path& e, const fs::path&) { fs::resize_file(e, 40); }},
      {"empty", [](const fs::path& e, const fs::path&) { fs::resize_file(e, 0); }},
      {"another file's entry under its name", [](const fs::path& e, const fs::path& f) { fs::copy_file(f, e, fs::copy_options::overwrite_existing); }},
      {"another format version", [](const fs::path& e, const fs::path&) { Overwrite(e, 8, {'\x63', 0, 0, 0}); }},
      {"a block count far beyond the file",
       [](const fs::path& e, const fs::path&) { Overwrite(e, 144, {0, 0, 0, 0, 0, 0, 0, '\x40'}); }},
      {"a path length beyond the limit",
       [](const fs::path& e, const fs::path&) { Overwrite(e, 160, {'\xFF', '\xFF', '\xFF', '\x7F'}); }},
      {"not a regular file",
       [](const fs::path& e, const fs::path&) {
         fs::remove(e);
         fs::create_directory(e);
       }},
      {"a link to a valid entry",
       [](const fs::path& e, const fs::path&) {
         fs::rename(e, e.parent_path() / "elsewhere");
         fs::create_symlink(e.parent_path() / "elsewhere", e);
       }},
  };
  for (const Row& r : rows) {
    TempDir dir;
    const fs::path folder = dir.path() / "cache";
    const SummaryCache cache(folder.string());
    const fs::path wav = dir.Write("take.wav", Recording(1));
    const fs::path otherWav = dir.Write("other.wav", Recording(2));
    Opened other(otherWav);
    other.Build();
    other.Store(cache, otherWav);
    const fs::path foreign = dir.path() / "foreign-entry";
    fs::copy_file(EntryOf(folder), foreign);
    fs::remove(EntryOf(folder));

    Opened first(wav);
    first.Build();
    first.Store(cache, wav);
    const fs::path entry = EntryOf(folder);
    ASSERT_FALSE(entry.empty());
    r.damage(entry, foreign);

    Opened next(wav);
    EXPECT_FALSE(next.Load(cache)) << r.name;
    EXPECT_FALSE(next.peaks[0].Describes(next.channels[0])) << r.name;
    std::error_code ec;
    if (fs::is_directory(entry, ec)) fs::remove(entry);  // a rename does not replace a folder
    next.Build();
    next.Store(cache, wav);
    Opened after(wav);
    ASSERT_TRUE(after.Load(cache)) << r.name << ": not rewritten";
    EXPECT_TRUE(SameAnswers(after, first)) << r.name;
  }
}

// A folder that cannot be used changes nothing but the speed: nothing is
// written into it or through it, nothing is read from it.
TEST(SummaryCache, AFolderThatIsNotPrivatelyOursIsNotUsed) {
  struct Row {
    const char* name;
    // Makes the cache folder (or what stands at its name) under root.
    void (*make)(const fs::path& root);
    bool needsRoot;
  };
  const Row rows[] = {
      {"a link to a folder", [](const fs::path& root) {
         fs::create_directory(root / "real");
         fs::permissions(root / "real", fs::perms::owner_all);
         fs::create_directory_symlink(root / "real", root / "cache");
       }, false},
      {"writable by the group", [](const fs::path& root) {
         fs::create_directory(root / "cache");
         fs::permissions(root / "cache", fs::perms::owner_all | fs::perms::group_all);
       }, false},
      {"writable by others", [](const fs::path& root) {
         fs::create_directory(root / "cache");
         fs::permissions(root / "cache", fs::perms::owner_all | fs::perms::others_all);
       }, false},
      {"under a parent writable by others", [](const fs::path& root) {
         fs::permissions(root, fs::perms::all);
       }, false},
      {"under a parent that is a link", [](const fs::path& root) {
         fs::create_directory(root / "cache");
         fs::permissions(root / "cache", fs::perms::owner_all);
       }, false},
      {"a file", [](const fs::path& root) { std::ofstream(root / "cache") << "x"; }, false},
      {"owned by someone else", [](const fs::path& root) {
         fs::create_directory(root / "cache");
         fs::permissions(root / "cache", fs::perms::owner_all);
         ASSERT_EQ(::chown((root / "cache").c_str(), fixture::kNobodyUid, fixture::kNobodyGid), 0);
       }, true},
  };
  for (const Row& r : rows) {
    if (r.needsRoot && ::geteuid() != 0) continue;  // only the superuser can give a folder away
    TempDir dir;
    const fs::path root = dir.path() / "root";
    fs::create_directory(root);
    fs::permissions(root, fs::perms::owner_all);
    r.make(root);
    fs::path folder = root / "cache";
    if (std::string(r.name) == "under a parent that is a link") {
      fs::create_directory_symlink(root, dir.path() / "linked");
      folder = dir.path() / "linked" / "cache";
    }
    const SummaryCache cache(folder.string());
    const fs::path wav = dir.Write("take.wav", Recording(1));
    Opened first(wav);
    first.Build();
    first.Store(cache, wav);
    EXPECT_EQ(EntriesIn(root / "cache") + EntriesIn(root / "real"), 0u) << r.name;
    // An entry put there by whoever controls the folder is not read.
    if (fs::is_directory(root / "cache") && !fs::is_symlink(root / "cache")) {
      const SummaryCache good((dir.path() / "good").string());
      first.Store(good, wav);
      fs::copy_file(EntryOf(dir.path() / "good"), root / "cache" / EntryOf(dir.path() / "good").filename());
      ASSERT_TRUE(Opened(wav).Load(good));
    }
    Opened next(wav);
    EXPECT_FALSE(next.Load(cache)) << r.name;
  }
}

TEST(SummaryCache, TheCacheIsNeverNeeded) {
  TempDir dir;
  const fs::path wav = dir.Write("take.wav", Recording(1));
  // Off, a folder that cannot be made (its parent is a file, or missing),
  // a relative name.
  std::ofstream(dir.path() / "file") << "x";
  const SummaryCache caches[] = {SummaryCache(), SummaryCache((dir.path() / "file" / "cache").string()),
                                 SummaryCache((dir.path() / "missing" / "cache").string()), SummaryCache("cache")};
  for (const SummaryCache& cache : caches) {
    Opened first(wav);
    first.Build();
    first.Store(cache, wav);
    cache.Trim();
    EXPECT_FALSE(Opened(wav).Load(cache)) << cache.Folder();
  }
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  EXPECT_FALSE(fs::exists("cache"));
}

TEST(SummaryCache, AFolderTheUserCannotWriteToIsNeverNeeded) {
  if (::geteuid() != 0 || !fixture::OthersCanReach(fs::temp_directory_path())) GTEST_SKIP() << "needs to run as nobody";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const fs::path wav = dir.Write("take.wav", Recording(1));
  fs::permissions(wav, fs::perms::owner_all | fs::perms::others_read);
  fs::create_directory(dir.path() / "root");
  ASSERT_EQ(::chown((dir.path() / "root").c_str(), fixture::kNobodyUid, fixture::kNobodyGid), 0);
  fs::permissions(dir.path() / "root", fs::perms::owner_read | fs::perms::owner_exec);  // 0500, nobody's
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!fixture::BecomeNobody()) ::_exit(3);
    const SummaryCache cache((dir.path() / "root" / "cache").string());
    Opened first(wav);
    first.Build();
    first.Store(cache, wav);
    ::_exit(Opened(wav).Load(cache) || fs::exists(dir.path() / "root" / "cache") ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The cap holds, the least recently used going first; entries of files that
// are gone go at the next trim; other files in the folder stay.
TEST(SummaryCache, TrimmingKeepsTheCapAndDropsEntriesOfGoneFiles) {
  TempDir dir;
  const fs::path folder = dir.path() / "cache";
  std::vector<fs::path> wavs;
  for (std::uint32_t k = 0; k < 4; ++k) wavs.push_back(dir.Write("take" + std::to_string(k) + ".wav", Recording(k)));
  const SummaryCache unbounded(folder.string());
  for (const fs::path& w : wavs) {
    Opened o(w);
    o.Build();
    o.Store(unbounded, w);
  }
  std::ofstream(folder / "fonts-tessival") << "not an entry\n";
  ASSERT_EQ(EntriesIn(folder), 4u);
  const std::uint64_t one = fs::file_size(EntryOf(folder));
  // Uses, oldest first: take2, take0, take3, take1. Each use sets its
  // entry's time to now; here it is then set back to a second apart.
  auto recent = [&folder] {
    for (const auto& e : fs::directory_iterator(folder)) {
      struct stat st {};
      if (e.path().filename().string().rfind("peaks-", 0) == 0 && ::stat(e.path().c_str(), &st) == 0 &&
          st.st_mtim.tv_sec > 1'000'000)
        return e.path();
    }
    return fs::path();
  };
  for (fs::path e = recent(); !e.empty(); e = recent()) SetModified(e, {50, 0});
  const int order[] = {2, 0, 3, 1};
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(Opened(wavs[static_cast<std::size_t>(order[k])]).Load(unbounded));
    const fs::path used = recent();
    ASSERT_FALSE(used.empty());
    SetModified(used, {100 + k, 0});
  }
  // Three entries fit under the cap; trimming drops the least recently used.
  const SummaryCache bounded(folder.string(), 3 * one + one / 2);
  bounded.Trim();
  EXPECT_EQ(EntriesIn(folder), 3u);
  EXPECT_FALSE(Opened(wavs[2]).Load(bounded));
  for (int k : {0, 1, 3}) EXPECT_TRUE(Opened(wavs[static_cast<std::size_t>(k)]).Load(bounded)) << k;
  // A file removed, another replaced by another file under its name.
  fs::remove(wavs[0]);
  const fs::path other = dir.Write("new.wav", Recording(7));
  fs::rename(other, wavs[1]);
  unbounded.Trim();
  EXPECT_EQ(EntriesIn(folder), 1u);
  EXPECT_TRUE(Opened(wavs[3]).Load(unbounded));
  EXPECT_TRUE(fs::exists(folder / "fonts-tessival"));
}

TEST(SummaryCache, TheUsersCacheIsUnderXdgCacheHomeUnlessTurnedOff) {
  TempDir dir;
  const char* had = std::getenv("XDG_CACHE_HOME");
  const std::string saved = had ? had : "";
  ::setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
  ::unsetenv("TESSIVAL_NO_CACHE");
  EXPECT_EQ(SummaryCache::ForUser().Folder(), (dir.path() / "tessival").string());
  ::setenv("TESSIVAL_NO_CACHE", "1", 1);
  EXPECT_TRUE(SummaryCache::ForUser().IsOff());
  ::unsetenv("TESSIVAL_NO_CACHE");
  if (had) ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
