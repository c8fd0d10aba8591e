// The view follows its file when another program changes it while it is
// shown: after the change and one tick of the watch, the picture is that of
// a fresh load of the file as it now is (at zoom 1 and zoomed), never a mix
// of the two versions, and the status text says what happened.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/seam.h"
#include "platform/wnd/window_headless.h"
#include "tests/support/wav_fixture.h"
#include "tests/view/paint_picture.h"
#include "view/tessival_view.h"

using fixture::MakeWav;
using fixture::TempDir;
using fixture::Wide;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

const wchar_t* const kReloaded = L"文件已更改，已重新加载";
const wchar_t* const kGone = L"文件已删除，仍显示删除前的内容";
const wchar_t* const kUnshowableNotWav = L"文件已更改，无法显示: 不是有效的WAV文件";

// A sawtooth of the given amplitude, stereo (the second channel inverted),
// `frames` frames: versions of a file differ visibly at every zoom.
std::vector<std::int16_t> Saw(std::size_t frames, int amplitude, std::size_t period = 997) {
  std::vector<std::int16_t> s(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const int v = static_cast<int>((2 * (i % period) * static_cast<std::size_t>(amplitude)) / period) - amplitude;
    s[2 * i] = static_cast<std::int16_t>(v);
    s[2 * i + 1] = static_cast<std::int16_t>(-v);
  }
  return s;
}

std::vector<char> Bytes(const std::vector<std::int16_t>& samples) {
  std::vector<char> b(samples.size() * 2);
  std::memcpy(b.data(), samples.data(), b.size());
  return b;
}

void WriteAt(const std::string& path, const std::vector<char>& bytes, off_t at, int flags = 0) {
  const int fd = ::open(path.c_str(), O_WRONLY | flags);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

void Append(const std::string& path, const std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The views' document, as the framework attaches one (a view without one
// draws nothing).
CDocument g_document;

// Two ticks of the watch: after it has followed a change, the view lets the
// next tick pass.
void ASecondPasses() {
  AfxFireTimers();
  AfxFireTimers();
}

// A view window (headless: its timers fire on AfxFireTimers), destroyed
// with the object.
struct ShownView {
  CTessivalView* view = new CTessivalView;
  ShownView() {
    EXPECT_TRUE(view->CreateEx(0, nullptr, L"", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, 0));
    g_document.AddView(view);
  }
  ~ShownView() { view->DestroyWindow(); }
};

// What a view that has just loaded path shows at the given zoom and place;
// with no path, what a view without a file shows.
picture::Picture FreshPicture(const std::string& path, double zoom, int offsetX) {
  ScopedScriptedSeam scripted;
  CTessivalView fresh;
  g_document.AddView(&fresh);
  if (!path.empty()) {
    EXPECT_TRUE(fresh.LoadWavFile(Wide(path)));
  }
  fresh.m_zoomFactor = zoom;
  fresh.m_offsetX = offsetX;
  return picture::Paint(fresh, kWidth, kHeight);
}

struct Change {
  const char* name;
  std::size_t frames;  // of the file first shown
  // Changes the file at path, as another program would.
  std::function<void(const std::string& path, TempDir& dir)> apply;
  // What the view then shows: the file as it now is, the picture from
  // before the change, or nothing.
  enum class Shows { kFileNow, kEarlierPicture, kNothing } shows;
  const wchar_t* status;
  // The file first shown has a writer's placeholder for its data size.
  bool recording = false;
};

// Large enough that the store maps the file, small enough that it is read.
constexpr std::size_t kMapped = 400000;
constexpr std::size_t kRead = 30000;

std::vector<Change> Changes() {
  std::vector<Change> rows;
  for (const std::size_t frames : {kMapped, kRead}) {
    const auto other = MakeWav(2, 44100, Saw(frames * 2 / 3, 20000, 1500));
    rows.push_back({"overwrite like cp", frames,
                    [other](const std::string& path, TempDir&) { WriteAt(path, other, 0, O_TRUNC); },
                    Change::Shows::kFileNow, kReloaded});
    rows.push_back({"dd conv=notrunc over the middle", frames,
                    [frames](const std::string& path, TempDir&) {
                      WriteAt(path, Bytes(std::vector<std::int16_t>(frames / 2, 0)),
                              static_cast<off_t>(44 + frames / 2 * 2));
                    },
                    Change::Shows::kFileNow, kReloaded});
    rows.push_back({"cut with truncate", frames,
                    [frames](const std::string& path, TempDir&) {
                      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(44 + frames / 3 * 4)), 0);
                    },
                    Change::Shows::kFileNow, kReloaded});
    rows.push_back({"extended, sizes updated", frames,
                    [frames](const std::string& path, TempDir&) {
                      Append(path, Bytes(Saw(frames / 2, 30000, 300)));
                      const auto longer = MakeWav(2, 44100, Saw(frames + frames / 2, 0));
                      WriteAt(path, std::vector<char>(longer.begin(), longer.begin() + 44), 0);
                    },
                    Change::Shows::kFileNow, kReloaded});
    rows.push_back({"replaced by rename, another rate and mono", frames,
                    [frames](const std::string& path, TempDir& dir) {
                      const std::vector<std::int16_t> mono = Saw(frames, 25000, 4000);
                      const auto tmp = dir.Write("saving.tmp", MakeWav(1, 8000, mono));
                      ASSERT_EQ(std::rename(tmp.c_str(), path.c_str()), 0);
                    },
                    Change::Shows::kFileNow, kReloaded});
    rows.push_back({"same size rewritten, times put back (touch -r)", frames,
                    [frames](const std::string& path, TempDir&) {
                      struct stat before {};
                      ASSERT_EQ(::stat(path.c_str(), &before), 0);
                      WriteAt(path, Bytes(Saw(frames, 3000, 200)), 44);
                      const struct timespec times[2] = {before.st_atim, before.st_mtim};
                      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                      struct stat after {};
                      ASSERT_EQ(::stat(path.c_str(), &after), 0);
                      ASSERT_EQ(after.st_size, before.st_size);
                      ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
                    },
                    Change::Shows::kFileNow, kReloaded});
    rows.push_back({"a recording grows", frames,
                    [frames](const std::string& path, TempDir&) { Append(path, Bytes(Saw(frames / 3, 12000))); },
                    Change::Shows::kFileNow, kReloaded, true});
    rows.push_back({"deleted", frames,
                    [](const std::string& path, TempDir&) { ASSERT_EQ(::unlink(path.c_str()), 0); },
                    Change::Shows::kEarlierPicture, kGone});
    rows.push_back({"no longer a WAV file", frames,
                    [](const std::string& path, TempDir&) {
                      WriteAt(path, std::vector<char>(4096, 'x'), 0, O_TRUNC);
                    },
                    Change::Shows::kNothing, kUnshowableNotWav});
  }
  return rows;
}

TEST(FollowFile, TheViewShowsTheFileAsItNowIsAfterEachChange) {
  for (const Change& row : Changes()) {
    SCOPED_TRACE(std::string(row.name) + (row.frames == kMapped ? ", mapped" : ", read"));
    ScopedScriptedSeam scripted;
    TempDir dir;
    fixture::WavSpec spec;
    spec.numChannels = 2;
    spec.explicitDataSize = row.recording;
    spec.dataSize = 0xFFFFFFFF;
    const std::string path = dir.Write("shown.wav", MakeWav(spec, Saw(row.frames, 12000)));
    ShownView shown;
    CTessivalView& view = *shown.view;
    ASSERT_TRUE(view.LoadWavFile(Wide(path)));
    const std::size_t boxes = scripted.seam.MessageTexts().size();
    // Zoomed in about a point right of the middle, then panned.
    picture::Paint(view, kWidth, kHeight);
    for (int i = 0; i < 4; ++i) view.ZoomInAt(260);
    view.PanBy(-37);
    const double zoom = view.m_zoomFactor;
    const int offsetX = view.m_offsetX;
    const picture::Picture before = picture::Paint(view, kWidth, kHeight);
    const picture::Picture beforeWhole = FreshPicture(path, 1.0, 0);
    ASSERT_FALSE(picture::SamePicture(before, FreshPicture("", 1.0, 0))) << "the file is drawn";

    // The file's times move by the clock's tick: a change within the tick
    // of the load would leave them as they were.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    row.apply(path, dir);
    if (::testing::Test::HasFatalFailure()) return;
    // Painted before the watch looks: whatever the store shows meanwhile,
    // the next tick puts the file on screen as it is.
    picture::Paint(view, kWidth, kHeight);
    ASSERT_GE(AfxFireTimers(), 1);

    EXPECT_EQ(view.FileStatus().ToUtf8(), CString(row.status).ToUtf8());
    EXPECT_EQ(scripted.seam.MessageTexts().size(), boxes) << "no message box while following";
    EXPECT_EQ(view.m_zoomFactor, row.shows == Change::Shows::kNothing ? 1.0 : zoom);
    switch (row.shows) {
      case Change::Shows::kFileNow:
        EXPECT_EQ(view.m_offsetX, offsetX);
        EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FreshPicture(path, zoom, offsetX)));
        view.ResetView();
        EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FreshPicture(path, 1.0, 0)));
        break;
      case Change::Shows::kEarlierPicture:
        EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), before));
        view.ResetView();
        EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), beforeWhole));
        break;
      case Change::Shows::kNothing:
        EXPECT_EQ(view.m_audioData.size(), 0u);
        EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FreshPicture("", 1.0, 0)));
        break;
    }
    // Nothing changed since: the next tick changes nothing.
    const CString status = view.FileStatus();
    const picture::Picture settled = picture::Paint(view, kWidth, kHeight);
    const int repaints = view.InvalidateCount();
    ASecondPasses();
    EXPECT_EQ(view.InvalidateCount(), repaints);
    EXPECT_EQ(view.FileStatus().ToUtf8(), status.ToUtf8());
    EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), settled));
  }
}

// A file that was put in place again after it could not be shown, or after
// it was gone, is shown again.
TEST(FollowFile, AFileThatCanBeShownAgainIsShownAgain) {
  ScopedScriptedSeam scripted;
  TempDir dir;
  const auto good = MakeWav(2, 44100, Saw(kMapped, 9000));
  const std::string path = dir.Write("shown.wav", good);
  ShownView shown;
  CTessivalView& view = *shown.view;
  ASSERT_TRUE(view.LoadWavFile(Wide(path)));

  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASecondPasses();
  EXPECT_EQ(view.FileStatus().ToUtf8(), CString(kGone).ToUtf8());
  dir.Write("shown.wav", MakeWav(1, 22050, Saw(kRead, 30000, 50)));
  ASecondPasses();
  EXPECT_EQ(view.FileStatus().ToUtf8(), CString(kReloaded).ToUtf8());
  EXPECT_EQ(view.m_wavHeader.numChannels, 1);
  EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FreshPicture(path, 1.0, 0)));

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteAt(path, std::vector<char>(100, 'x'), 0, O_TRUNC);
  ASecondPasses();
  EXPECT_EQ(view.FileStatus().ToUtf8(), CString(kUnshowableNotWav).ToUtf8());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteAt(path, good, 0, O_TRUNC);
  ASecondPasses();
  EXPECT_EQ(view.FileStatus().ToUtf8(), CString(kReloaded).ToUtf8());
  EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FreshPicture(path, 1.0, 0)));
}

// A recording being written: a placeholder size, the file growing between
// ticks; each tick shows all that is there.
TEST(FollowFile, AGrowingRecordingGrowsInTheView) {
  ScopedScriptedSeam scripted;
  TempDir dir;
  fixture::WavSpec spec;
  spec.numChannels = 2;
  spec.explicitDataSize = true;
  spec.dataSize = 0xFFFFFFFF;
  const std::vector<std::int16_t> all = Saw(3 * kMapped, 15000, 5000);
  const std::size_t third = all.size() / 3;
  const std::string path =
      dir.Write("recording.wav", MakeWav(spec, std::vector<std::int16_t>(all.begin(), all.begin() + third)));
  ShownView shown;
  CTessivalView& view = *shown.view;
  ASSERT_TRUE(view.LoadWavFile(Wide(path)));
  const auto grow = [&](int step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<std::int16_t> more(all.begin() + (step - 1) * third, all.begin() + step * third);
    Append(path, Bytes(more));
  };
  const auto showsAll = [&](int step) {
    EXPECT_EQ(view.m_audioData.size(), step * third);
    EXPECT_EQ(view.FileStatus().ToUtf8(), CString(kReloaded).ToUtf8());
    EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FreshPicture(path, 1.0, 0)));
  };
  grow(2);
  AfxFireTimers();
  showsAll(2);
  // Grown again at once: the tick after a load lets it be, the next shows it.
  grow(3);
  AfxFireTimers();
  EXPECT_EQ(view.m_audioData.size(), 2 * third);
  AfxFireTimers();
  showsAll(3);
}

// The three ways a file changes under the store that maps it, each made
// between the load and a paint, with no tick of the watch in between. The
// paint never shows the earlier samples' summaries over the new samples:
// at a deep zoom (drawn from the samples) and at zoom 1 (drawn from the
// summaries) alike, the picture is the file's as it now is.
TEST(FollowFile, APaintAfterAChangeShowsTheFileAsItNowIs) {
  const std::size_t frames = kMapped;
  struct Row {
    const char* name;
    std::function<void(const std::string& path)> apply;
  };
  const Row rows[] = {
      {"dd conv=notrunc over the middle",
       [](const std::string& path) {
         WriteAt(path, Bytes(Saw(frames / 4, 25000, 300)), static_cast<off_t>(44 + frames / 2 * 4));
       }},
      {"dd conv=notrunc over a stretch between the start and the middle",
       [](const std::string& path) {
         WriteAt(path, Bytes(Saw(frames / 8, 30000, 2000)), static_cast<off_t>(44 + frames / 8 * 4));
       }},
      {"overwrite like cp, same length",
       [](const std::string& path) { WriteAt(path, MakeWav(2, 44100, Saw(frames, 4000, 7000)), 0, O_TRUNC); }},
      {"cut with truncate",
       [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(44 + frames * 2)), 0); }},
  };
  for (const Row& row : rows)
    for (const bool deepFirst : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (deepFirst ? ", deep zoom first" : ", zoom 1 first"));
      ScopedScriptedSeam scripted;
      TempDir dir;
      const std::string path = dir.Write("shown.wav", MakeWav(2, 44100, Saw(frames, 12000)));
      ShownView shown;
      CTessivalView& view = *shown.view;
      ASSERT_TRUE(view.LoadWavFile(Wide(path)));
      ASSERT_TRUE(view.m_audioData.MapsFile());
      const picture::Picture before = picture::Paint(view, kWidth, kHeight);
      for (int i = 0; i < 14; ++i) view.ZoomInAt(kWidth / 2 + 7);
      const double zoom = view.m_zoomFactor;
      const int offsetX = view.m_offsetX;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      row.apply(path);
      if (::testing::Test::HasFatalFailure()) return;
      const picture::Picture wholeNow = FreshPicture(path, 1.0, 0);
      ASSERT_FALSE(picture::SamePicture(wholeNow, before)) << "the change shows at zoom 1";
      const auto deep = [&] {
        view.m_zoomFactor = zoom;
        view.m_offsetX = offsetX;
        EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FreshPicture(path, zoom, offsetX)));
      };
      const auto whole = [&] {
        view.ResetView();
        EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), wholeNow));
      };
      if (deepFirst) deep(), whole();
      else whole(), deep();
      EXPECT_EQ(view.FileStatus().ToUtf8(), CString(kReloaded).ToUtf8());
    }
}

// A write that lands while the traces are drawn: a page of the store that
// the traces reach partway through is made unreadable, and the first read
// of it writes new samples over the whole file, as another program would at
// that moment, then lets the read go on. Part of the picture is then drawn
// from the earlier samples and part from the new: that picture is not
// shown; the one shown is the file's as it now is.
struct MidPaintWrite {
  static inline int fd = -1;
  static inline const char* bytes = nullptr;
  static inline std::size_t count = 0;
  static inline char* page = nullptr;
  static inline std::size_t length = 0;
  static inline volatile sig_atomic_t written = 0;
  static void OnFault(int, siginfo_t* info, void*) {
    char* at = static_cast<char*>(info->si_addr);
    if (written || at < page || at >= page + length) {
      ::signal(SIGSEGV, SIG_DFL);  // not ours: the fault comes again and ends the test
      return;
    }
    written = ::pwrite(fd, bytes, count, 44) == static_cast<ssize_t>(count);
    ::mprotect(page, length, PROT_READ | PROT_WRITE);
  }
};

TEST(FollowFile, APictureDrawnWhileTheFileIsWrittenIsNotShown) {
  ScopedScriptedSeam scripted;
  TempDir dir;
  const std::string path = dir.Write("shown.wav", MakeWav(2, 44100, Saw(kMapped, 12000)));
  ShownView shown;
  CTessivalView& view = *shown.view;
  ASSERT_TRUE(view.LoadWavFile(Wide(path)));
  ASSERT_TRUE(view.m_audioData.MapsFile());
  const picture::Picture before = picture::Paint(view, kWidth, kHeight);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  const std::vector<char> next = Bytes(Saw(kMapped, 30000, 450));
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  const auto at = reinterpret_cast<std::uintptr_t>(view.m_audioData.begin() + view.m_audioData.size() * 7 / 10);
  MidPaintWrite::fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(MidPaintWrite::fd, 0);
  MidPaintWrite::bytes = next.data();
  MidPaintWrite::count = next.size();
  MidPaintWrite::page = reinterpret_cast<char*>(at / static_cast<std::uintptr_t>(pageSize) * static_cast<std::uintptr_t>(pageSize));
  MidPaintWrite::length = 3 * static_cast<std::size_t>(pageSize);  // holds a column's end sample
  MidPaintWrite::written = 0;
  struct sigaction action {}, previous {};
  action.sa_sigaction = MidPaintWrite::OnFault;
  action.sa_flags = SA_SIGINFO;
  ::sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGSEGV, &action, &previous), 0);
  ASSERT_EQ(::mprotect(MidPaintWrite::page, MidPaintWrite::length, PROT_NONE), 0);
  const picture::Picture painted = picture::Paint(view, kWidth, kHeight);
  ::sigaction(SIGSEGV, &previous, nullptr);
  ::close(MidPaintWrite::fd);
  ASSERT_TRUE(MidPaintWrite::written) << "the traces never read the page";

  const picture::Picture now = FreshPicture(path, 1.0, 0);
  ASSERT_FALSE(picture::SamePicture(now, before));
  EXPECT_TRUE(picture::SamePicture(painted, now));
  EXPECT_EQ(view.FileStatus().ToUtf8(), CString(kReloaded).ToUtf8());
}

// A file that changes again within a tick of the paint that followed it:
// the next paint draws the view without the waveform rather than follow it
// again at once or draw what the store now mixes, and the watch's next
// look puts the file on screen.
TEST(FollowFile, AFileThatKeepsChangingIsDrawnWithoutItsWaveformUntilTheWatchFollows) {
  ScopedScriptedSeam scripted;
  TempDir dir;
  const std::string path = dir.Write("shown.wav", MakeWav(1, 44100, Saw(kMapped, 12000)));
  ShownView shown;
  CTessivalView& view = *shown.view;
  ASSERT_TRUE(view.LoadWavFile(Wide(path)));
  ASSERT_TRUE(view.m_audioData.MapsFile());
  const auto tracePixels = [](const picture::Picture& p) {
    return std::count(p.pixels.begin(), p.pixels.end(), RGB(0, 100, 200));
  };
  for (int change = 1; change <= 2; ++change) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WriteAt(path, Bytes(Saw(kMapped / 2, 4000 * change, 300 * change)), 44 + kMapped / 2);
    const picture::Picture p = picture::Paint(view, kWidth, kHeight);
    if (change == 1) {
      EXPECT_TRUE(picture::SamePicture(p, FreshPicture(path, 1.0, 0)));
    } else {
      EXPECT_GT(tracePixels(FreshPicture(path, 1.0, 0)), 0);
      EXPECT_EQ(tracePixels(p), 0);
    }
  }
  ASecondPasses();
  EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FreshPicture(path, 1.0, 0)));
}

// A recording being written, grown by its writer in steps and looked at
// after each: the view shows the file as a fresh load does, with the zoom
// and the place kept, and the samples it had are neither read again (a
// mark put in the store stays) nor summarised again. A rewrite that only
// looks like growth (the same header, longer, but what was read differs)
// is loaded afresh.
TEST(FollowFile, ARecordingThatGrowsIsExtendedWithoutReadingItsStartAgain) {
  enum class Header { kPlaceholder, kSizesUpdated };
  enum class Rewrite { kNone, kFirstBlock, kMiddle, kLastRead, kRate };
  struct Row {
    const char* name;
    std::size_t step;  // frames a step adds
    Header header;
    Rewrite rewrite;  // made instead of the third step
  };
  const Row rows[] = {
      {"mapped, placeholder size", kMapped, Header::kPlaceholder, Rewrite::kNone},
      {"mapped, sizes updated", kMapped, Header::kSizesUpdated, Rewrite::kNone},
      {"read, placeholder size", kRead, Header::kPlaceholder, Rewrite::kNone},
      {"read, sizes updated, steps not whole blocks", kRead + 77, Header::kSizesUpdated, Rewrite::kNone},
      {"rewritten at the start", kMapped, Header::kPlaceholder, Rewrite::kFirstBlock},
      {"rewritten in the middle", kMapped, Header::kSizesUpdated, Rewrite::kMiddle},
      {"rewritten where the read ended", kRead, Header::kPlaceholder, Rewrite::kLastRead},
      {"another rate", kMapped, Header::kPlaceholder, Rewrite::kRate},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedScriptedSeam scripted;
    TempDir dir;
    const std::vector<std::int16_t> all = Saw(3 * row.step, 15000, 5000);
    fixture::WavSpec spec;
    spec.numChannels = 2;
    spec.explicitDataSize = row.header == Header::kPlaceholder;
    spec.dataSize = 0xFFFFFFFF;
    const auto headerOf = [&](std::size_t samples, std::uint32_t rate) {
      fixture::WavSpec s = spec;
      s.sampleRate = rate;
      const auto h = fixture::MakeHeader(s, static_cast<std::uint32_t>(samples * 2));
      const char* p = reinterpret_cast<const char*>(&h);
      return std::vector<char>(p, p + sizeof h);
    };
    const std::size_t part = 2 * row.step;  // samples a step adds; the file starts with one step
    const std::string path =
        dir.Write("recording.wav", MakeWav(spec, std::vector<std::int16_t>(all.begin(), all.begin() + part)));
    ShownView shown;
    CTessivalView& view = *shown.view;
    ASSERT_TRUE(view.LoadWavFile(Wide(path)));
    ASSERT_EQ(view.m_audioData.MapsFile(), row.step == kMapped);
    const std::size_t boxes = scripted.seam.MessageTexts().size();
    picture::Paint(view, kWidth, kHeight);
    for (int i = 0; i < 3; ++i) view.ZoomInAt(120);
    view.PanBy(25);
    const double zoom = view.m_zoomFactor;
    const int offsetX = view.m_offsetX;

    // A sample outside the blocks the check compares, marked in the store.
    const std::size_t marked = part / 4 + 1;
    const std::int16_t markValue = INT16_MIN;  // below every sample of the file
    view.m_audioData.RawStorage()[marked] = markValue;
    const PeakSummary::Extremes summarised = view.RightPeaks().MinMax(0, part / 2);
    for (int step = 2; step <= 3; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const std::size_t now = step * part;  // samples after the step
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const bool rewrite = step == 3 && row.rewrite != Rewrite::kNone;
      if (!rewrite) {
        Append(path, Bytes(std::vector<std::int16_t>(all.begin() + static_cast<std::ptrdiff_t>(now - part),
                                                     all.begin() + static_cast<std::ptrdiff_t>(now))));
        if (row.header == Header::kSizesUpdated) WriteAt(path, headerOf(now, 44100), 0);
      } else {
        // Longer, but with samples that are not those read, or (the rate
        // row) those samples under another header.
        std::vector<std::int16_t> other(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(now));
        const std::size_t read = now - part;
        if (row.rewrite != Rewrite::kRate) {
          const std::size_t at = row.rewrite == Rewrite::kFirstBlock ? 3
                                 : row.rewrite == Rewrite::kMiddle  ? read / 2 + 5
                                                                    : read - 11;
          std::fill(other.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    std::int16_t{30000});
        }
        std::vector<char> bytes = headerOf(now, row.rewrite == Rewrite::kRate ? 48000 : 44100);
        const std::vector<char> samples = Bytes(other);
        bytes.insert(bytes.end(), samples.begin(), samples.end());
        WriteAt(path, bytes, 0);  // in place, over the samples read
      }
      view.CheckShownFile();
      EXPECT_EQ(view.m_audioData.size(), now);
      EXPECT_EQ(view.FileStatus().ToUtf8(), CString(kReloaded).ToUtf8());
      EXPECT_EQ(scripted.seam.MessageTexts().size(), boxes) << "no message box";
      EXPECT_EQ(view.m_zoomFactor, zoom);
      EXPECT_EQ(view.m_offsetX, offsetX);
      if (!rewrite) {
        // Neither read nor summarised again.
        EXPECT_EQ(view.m_audioData[marked], markValue) << "the samples already read were read again";
        EXPECT_EQ(view.RightPeaks().MinMax(0, part / 2).min, summarised.min);
        view.m_audioData.RawStorage()[marked] = all[marked];
      } else {
        EXPECT_EQ(view.m_audioData[marked], all[marked]) << "a rewrite is read afresh";
      }
      EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FreshPicture(path, zoom, offsetX)));
      view.m_audioData.RawStorage()[marked] = markValue;
    }
  }
}

}  // namespace
