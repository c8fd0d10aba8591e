// Loads in the background, driven by hand: the job's hand-over of what it
// has read, the picture drawn while a file is read, cancelling, and a file
// that changes while it is read.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/file_source.h"
#include "audio/wav_layout.h"
#include "platform/core/seam.h"
#include "tests/support/wav_fixture.h"
#include "tests/view/paint_picture.h"
#include "view/load_job.h"
#include "view/tessival_view.h"

using fixture::MakeWav;
using fixture::TempDir;
using fixture::Wide;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
// The load reads and summarises this many bytes at a time; a hold at a
// multiple of it is where the ready count stops.
constexpr std::size_t kStretchBytes = std::size_t{128} << 10;

CDocument g_document;

// Loads start held, and the store is mapped or read, for one test.
struct HeldLoads {
  bool mapped;
  explicit HeldLoads(bool map = true) : mapped(CTessivalView::s_mapFiles) {
    CTessivalView::s_holdLoads = true;
    CTessivalView::s_mapFiles = map;
  }
  ~HeldLoads() {
    CTessivalView::s_holdLoads = false;
    CTessivalView::s_mapFiles = mapped;
  }
};

// Samples that differ visibly column by column: noise whose loudness
// follows a slow sawtooth.
std::vector<std::int16_t> Shaped(std::size_t n, std::uint32_t seed) {
  std::vector<std::int16_t> s = fixture::Noise(n, seed);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<std::int16_t>(std::int64_t{s[i]} * static_cast<std::int64_t>(i % 90001) / 90001);
  return s;
}

// A fresh view (with the tests' document) that loads path to the end.
picture::Picture FinalPicture(const std::string& path, double zoom, int offsetX) {
  ScopedScriptedSeam scripted;
  CTessivalView view;
  g_document.AddView(&view);
  EXPECT_TRUE(view.LoadWavFile(Wide(path)));
  view.m_zoomFactor = zoom;
  view.m_offsetX = offsetX;
  return picture::Paint(view, kWidth, kHeight);
}

// Pixels of a and b agree in columns [x0, x1); the first that does not is
// named.
::testing::AssertionResult SameColumns(const picture::Picture& a, const picture::Picture& b, int x0, int x1) {
  for (int y = 0; y < a.height; ++y)
    for (int x = x0; x < x1; ++x)
      if (a.At(x, y) != b.At(x, y))
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << std::hex << a.At(x, y)
                                             << ", expected " << b.At(x, y);
  return ::testing::AssertionSuccess();
}

}  // namespace

// The job hands the UI thread samples and fine summary blocks only once
// they are read and summarised: what Ready() counts is the file's, and the
// blocks below it hold their samples' extremes. Driven stretch by stretch
// on a file large enough to be read on two threads.
TEST(LoadJob, WhatIsReadyIsReadAndSummarised) {
  for (const bool map : {true, false}) {
    SCOPED_TRACE(map ? "mapped" : "read");
    TempDir dir;
    const std::vector<std::int16_t> samples = Shaped(3000000, 11);  // 6 MB: two reading threads
    const std::string path = dir.Write("job.wav", MakeWav(1, 44100, samples));
    FileSource file(path.c_str());
    ASSERT_TRUE(file.is_open());
    const WavLayout layout = ReadWavLayout(file, file.size());
    ASSERT_EQ(layout.refusal, nullptr);
    FileStamp stamp;
    ASSERT_TRUE(StampOf(file.fd(), stamp));
    stamp.size = file.size();
    LoadJob job(std::move(file), layout, stamp, path);
    job.Hold(0);
    job.Start(map);
    EXPECT_EQ(job.Ready(), 0u);
    for (const std::size_t stretches : {std::size_t{3}, std::size_t{25}, std::size_t{40}}) {
      job.Hold(stretches * kStretchBytes);
      const std::size_t want = stretches * kStretchBytes / 2;
      job.WaitReady(want);
      const std::size_t ready = job.Ready();
      ASSERT_EQ(ready, want);
      EXPECT_FALSE(job.Done());
      const std::int16_t* got = job.m_audio.begin();
      ASSERT_EQ(std::memcmp(got, samples.data(), ready * 2), 0);
      const std::int16_t* mins = job.m_leftPeaks.FineMinima();
      const std::int16_t* maxs = job.m_leftPeaks.FineMaxima();
      ASSERT_NE(mins, nullptr);
      for (std::size_t b = 0; (b + 1) * PeakSummary::kFineBlock <= ready; ++b) {
        const auto [lo, hi] = std::minmax_element(samples.begin() + static_cast<long>(b * PeakSummary::kFineBlock),
                                                  samples.begin() + static_cast<long>((b + 1) * PeakSummary::kFineBlock));
        ASSERT_EQ(mins[b], *lo) << "block " << b;
        ASSERT_EQ(maxs[b], *hi) << "block " << b;
      }
    }
    job.Release();
    job.Finish();
    EXPECT_TRUE(job.Done());
    EXPECT_FALSE(job.Changed());
    EXPECT_EQ(job.Ready(), samples.size());
    ASSERT_EQ(job.m_audio.size(), samples.size());
    EXPECT_EQ(std::memcmp(job.m_audio.begin(), samples.data(), samples.size() * 2), 0);
  }
}

// While a file is read, the view draws it as far as it is read exactly as
// it will be drawn once the load ends, and beyond that only what it draws
// before any sample is read (background, grid and axes). At zoom 1 (the
// traces from summary columns) and zoomed in about where the read stands
// (the traces walked sample by sample).
TEST(BackgroundLoad, ThePictureAsItIsReadIsTheFinalPictureAsFarAsItIsRead) {
  struct Row {
    const char* name;
    std::uint16_t channels;
    bool map;
    double zoom;
  };
  const Row rows[] = {
      {"mono, mapped, zoom 1", 1, true, 1.0},
      {"mono, read, zoom 1", 1, false, 1.0},
      {"stereo, mapped, zoom 1", 2, true, 1.0},
      {"stereo, read, zoom 1", 2, false, 1.0},
      {"mono, mapped, zoomed in", 1, true, 2000.0},
      {"stereo, read, zoomed in", 2, false, 2000.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HeldLoads held(row.map);
    TempDir dir;
    const std::size_t frames = 700000;
    const std::string path = dir.Write("read.wav", MakeWav(row.channels, 44100, Shaped(frames * row.channels, 5)));
    const std::size_t stretchFrames = kStretchBytes / 2 / row.channels;

    ScopedScriptedSeam scripted;
    CTessivalView view;
    g_document.AddView(&view);
    ASSERT_EQ(view.OpenWavFile(Wide(path)), CTessivalView::LoadOutcome::kLoading);
    LoadJob* job = view.PendingLoadJob();
    ASSERT_NE(job, nullptr);
    // Zoomed in, the view starts 300 frames before the end of the third
    // stretch.
    view.m_zoomFactor = row.zoom;
    view.m_offsetX = 0;
    picture::Paint(view, kWidth, kHeight);
    if (row.zoom != 1.0) view.m_offsetX = -view.SampleToX(static_cast<int>(3 * stretchFrames - 300));
    const picture::Picture final = FinalPicture(path, view.m_zoomFactor, view.m_offsetX);
    const picture::Picture nothingRead = picture::Paint(view, kWidth, kHeight);
    ASSERT_FALSE(picture::SamePicture(nothingRead, final));

    bool partial = false;
    for (const std::size_t stretches : {1, 2, 3, 4, 7, 12}) {
      SCOPED_TRACE("stretches read: " + std::to_string(stretches));
      job->Hold(stretches * kStretchBytes);
      job->WaitReady(stretches * kStretchBytes / 2);
      const picture::Picture now = picture::Paint(view, kWidth, kHeight);
      // The column of the last frame read and all right of it wait.
      const std::size_t read = std::min(stretches * stretchFrames, frames);
      const int clip = std::clamp(view.SampleToX(static_cast<int>(read - 1)), 0, kWidth);
      EXPECT_TRUE(SameColumns(now, final, 0, clip));
      EXPECT_TRUE(SameColumns(now, nothingRead, clip, kWidth));
      partial = partial || (clip > 0 && clip < kWidth);
    }
    EXPECT_TRUE(partial) << "some step shows part of the file";

    job->Release();
    CString report;
    EXPECT_EQ(view.FinishLoad(&report), CTessivalView::LoadOutcome::kLoaded);
    EXPECT_EQ(view.PendingLoadJob(), nullptr);
    EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), final));
    EXPECT_EQ(report.ToUtf8(), LoadReport(view.m_wavHeader, frames * row.channels).ToUtf8());
  }
}

// A load under way shows its progress on the timer's tick and ends there:
// the store is taken over, the message box shown once.
TEST(BackgroundLoad, TheTickShowsTheProgressAndTakesOverTheEndedLoad) {
  HeldLoads held;
  TempDir dir;
  const std::size_t samples = 40 * kStretchBytes / 2;
  const std::string path = dir.Write("tick.wav", MakeWav(1, 8000, Shaped(samples, 3)));
  ScopedScriptedSeam scripted;
  CTessivalView view;
  g_document.AddView(&view);
  ASSERT_EQ(view.OpenWavFile(Wide(path)), CTessivalView::LoadOutcome::kLoading);
  view.PendingLoadJob()->Hold(10 * kStretchBytes);
  view.PendingLoadJob()->WaitReady(10 * kStretchBytes / 2);
  view.PumpLoad();
  const std::string status = view.FileStatus().ToUtf8();
  EXPECT_EQ(status.rfind("正在加载 25% (1/5 MB)，剩余约 ", 0), 0u) << status;
  EXPECT_NE(status.find("秒，按 Esc 取消"), std::string::npos) << status;
  EXPECT_TRUE(scripted.seam.MessageTexts().empty());

  view.PendingLoadJob()->Release();
  view.PendingLoadJob()->WaitReady(samples);
  while (view.PendingLoadJob() && !view.PendingLoadJob()->Done()) std::this_thread::yield();
  view.PumpLoad();
  EXPECT_EQ(view.PendingLoadJob(), nullptr);
  ASSERT_EQ(scripted.seam.MessageTexts().size(), 1u);
  EXPECT_EQ(scripted.seam.MessageTexts()[0].ToUtf8(), LoadReport(view.m_wavHeader, samples).ToUtf8());
  EXPECT_EQ(view.m_audioData.size(), samples);
  EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FinalPicture(path, 1.0, 0)));
}

// Esc, and another open, drop a load under way: the earlier file stays
// shown as it was, at its zoom and place, with its name.
TEST(BackgroundLoad, ACancelledLoadLeavesTheEarlierFileShown) {
  TempDir dir;
  const std::string earlier = dir.Write("earlier.wav", MakeWav(2, 44100, Shaped(200000, 1)));
  const std::string later = dir.Write("later.wav", MakeWav(1, 22050, Shaped(900000, 2)));
  const std::string third = dir.Write("third.wav", MakeWav(1, 8000, Shaped(600000, 4)));
  ScopedScriptedSeam scripted;
  CDocument& doc = g_document;
  CTessivalView* view = new CTessivalView;
  ASSERT_TRUE(view->CreateEx(0, nullptr, L"", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, 0));
  doc.AddView(view);
  ASSERT_TRUE(view->LoadWavFile(Wide(earlier)));
  doc.SetPathName(Wide(earlier), FALSE);
  picture::Paint(*view, kWidth, kHeight);
  view->ZoomInAt(100);
  const picture::Picture before = picture::Paint(*view, kWidth, kHeight);
  const double zoom = view->m_zoomFactor;
  const int offsetX = view->m_offsetX;
  {
    HeldLoads held;
    ASSERT_EQ(view->OpenWavFile(Wide(later)), CTessivalView::LoadOutcome::kLoading);
    doc.SetPathName(Wide(later), FALSE);
    view->PendingLoadJob()->Hold(4 * kStretchBytes);
    view->PendingLoadJob()->WaitReady(4 * kStretchBytes / 2);
    EXPECT_FALSE(picture::SamePicture(picture::Paint(*view, kWidth, kHeight), before));
    view->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  }
  EXPECT_EQ(view->PendingLoadJob(), nullptr);
  EXPECT_EQ(view->FileStatus().ToUtf8(), "已取消加载");
  EXPECT_EQ(doc.GetPathName().ToUtf8(), Wide(earlier).ToUtf8());
  EXPECT_EQ(view->m_zoomFactor, zoom);
  EXPECT_EQ(view->m_offsetX, offsetX);
  EXPECT_TRUE(picture::SamePicture(picture::Paint(*view, kWidth, kHeight), before));

  // Another open while a load is under way: the first gives way.
  {
    HeldLoads held;
    ASSERT_EQ(view->OpenWavFile(Wide(later)), CTessivalView::LoadOutcome::kLoading);
    ASSERT_EQ(view->OpenWavFile(Wide(third)), CTessivalView::LoadOutcome::kLoading);
    EXPECT_EQ(view->PendingLoadJob()->Path(), third);
  }
  CString report;
  EXPECT_EQ(view->FinishLoad(&report), CTessivalView::LoadOutcome::kLoaded);
  EXPECT_EQ(view->m_wavHeader.sampleRate, 8000u);
  EXPECT_TRUE(picture::SamePicture(picture::Paint(*view, kWidth, kHeight), FinalPicture(third, 1.0, 0)));

  // Closing the window with a load under way stops and waits for it.
  {
    HeldLoads held;
    ASSERT_EQ(view->OpenWavFile(Wide(later)), CTessivalView::LoadOutcome::kLoading);
  }
  view->DestroyWindow();
}

// A file that another program changes while it is read is read again from
// the start: the view then shows the file as it now is, never a mix of the
// part read before the change and the part read after it.
TEST(BackgroundLoad, AFileChangedWhileItIsReadIsReadAgainWhole) {
  struct Row {
    const char* name;
    std::function<void(const std::string& path, TempDir& dir)> change;
  };
  const std::size_t frames = 300000;
  const std::vector<char> other = MakeWav(2, 44100, Shaped(2 * frames, 9));
  const auto writeAt = [](const std::string& path, const std::vector<char>& bytes, off_t at, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  };
  const Row rows[] = {
      {"overwritten in place like cp", [&](const std::string& path, TempDir&) { writeAt(path, other, 0, O_TRUNC); }},
      {"dd conv=notrunc over the start",
       [&](const std::string& path, TempDir&) {
         writeAt(path, std::vector<char>(other.begin() + 44, other.begin() + 44 + 400000), 44, 0);
       }},
      {"cut", [&](const std::string& path, TempDir&) { ASSERT_EQ(::truncate(path.c_str(), 44 + 300000), 0); }},
      {"replaced by rename",
       [&](const std::string& path, TempDir& dir) {
         const auto tmp = dir.Write("saving.tmp", MakeWav(1, 8000, Shaped(frames, 12)));
         ASSERT_EQ(std::rename(tmp.c_str(), path.c_str()), 0);
       }},
  };
  for (const bool map : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (map ? ", mapped" : ", read"));
      HeldLoads held(map);
      TempDir dir;
      const std::string path = dir.Write("changing.wav", MakeWav(2, 44100, Shaped(2 * frames, 8)));
      ScopedScriptedSeam scripted;
      CTessivalView view;
      g_document.AddView(&view);
      ASSERT_EQ(view.OpenWavFile(Wide(path)), CTessivalView::LoadOutcome::kLoading);
      view.PendingLoadJob()->Hold(4 * kStretchBytes);
      view.PendingLoadJob()->WaitReady(4 * kStretchBytes / 2);
      // The file's times move by the clock's tick.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      row.change(path, dir);
      CString report;
      EXPECT_EQ(view.FinishLoad(&report), CTessivalView::LoadOutcome::kLoaded);
      EXPECT_EQ(view.PendingLoadJob(), nullptr);
      EXPECT_TRUE(picture::SamePicture(picture::Paint(view, kWidth, kHeight), FinalPicture(path, 1.0, 0)));
      EXPECT_EQ(report.ToUtf8(), LoadReport(view.m_wavHeader, view.m_audioData.size()).ToUtf8());
    }
  }
}
