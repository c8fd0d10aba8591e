// The document commands with the program's empty document: a save never
// touches an existing file; opening a file as a document takes its name.

// Before any Qt header, which makes macros of some plain words.
#include "view/load_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/app/app_fixture.h"

namespace {

using fixture::MakeWav;
using fixture::TempDir;
using fixture::Wide;

std::vector<char> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(AppTest, SavingOverAWavFileLeavesItByteForByte) {
  TempDir dir;
  const std::vector<char> bytes = MakeWav(2, 44100, {1, -1, 300, -300, 32767, -32768});
  auto wav = dir.Write("keep.wav", bytes);
  struct stat before {};
  ASSERT_EQ(::stat(wav.c_str(), &before), 0);

  for (UINT command : {ID_FILE_SAVE, ID_FILE_SAVE_AS}) {
    seam.seam.Clear();
    seam.seam.AnswerPath(Wide(wav));
    Command(command);
    // The save dialog offers only "All Files (*.*)" and adds no extension.
    ASSERT_EQ(seam.seam.shown.size(), 1u) << command;
    const FileDialogRequest& request = seam.seam.shown[0].file;
    EXPECT_FALSE(request.openFileDialog);
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].first, CString(L"All Files (*.*)"));
    EXPECT_TRUE(request.defaultExt.IsEmpty());
    EXPECT_EQ(Caption(), CString(L"keep.wav - Tessival"));
  }
  // Save again now that the document has a path: no dialog either.
  seam.seam.Clear();
  Command(ID_FILE_SAVE);
  EXPECT_TRUE(seam.seam.shown.empty());

  EXPECT_EQ(app.recentFiles, std::vector<CString>({Wide(wav), Wide(wav), Wide(wav)}));
  EXPECT_EQ(ReadAll(wav), bytes);
  struct stat after {};
  ASSERT_EQ(::stat(wav.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// What a view shows of a loaded file, to tell "unchanged" from "reloaded".
struct Shown {
  std::vector<std::int16_t> samples;
  std::uint32_t rate;
  double zoom;
  int offsetX;
  bool operator==(const Shown&) const = default;
};
Shown ShownBy(const CTessivalView& v) {
  return {std::vector<std::int16_t>(v.m_audioData.begin(), v.m_audioData.end()), v.m_wavHeader.sampleRate,
          v.m_zoomFactor, v.m_offsetX};
}

TEST_F(AppTest, OpeningAFileAsDocumentLoadsItIntoTheViewAndARefusedOneChangesNothing) {
  TempDir dir;
  auto shown = dir.Write("shown.wav", MakeWav(1, 8000, {5, 6, 7, 8}));
  auto text = dir.Write("other file.txt", {'x'});
  auto eightBit = [&] {
    fixture::WavSpec spec;
    spec.bitsPerSample = 8;
    return dir.Write("eight.wav", MakeWav(spec, {1, 2}));
  }();
  view->m_zoomFactor = 2.25;
  const int repaints = view->InvalidateCount();

  CDocument* doc = app.OpenDocumentFile(Wide(shown));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Caption(), CString(L"shown.wav - Tessival"));
  EXPECT_EQ(app.recentFiles, std::vector<CString>({Wide(shown)}));
  EXPECT_EQ(ShownBy(*view), (Shown{{5, 6, 7, 8}, 8000, 1.0, 0}));
  EXPECT_GT(view->InvalidateCount(), repaints);
  // The success message waits for whoever puts the picture on screen.
  EXPECT_TRUE(seam.seam.shown.empty());
  auto* tessivalDoc = dynamic_cast<CTessivalDoc*>(doc);
  ASSERT_NE(tessivalDoc, nullptr);
  EXPECT_EQ(tessivalDoc->TakeLoadReport(), CString(L"已加载: 单声道, 8000Hz, 0.00秒"));
  EXPECT_TRUE(tessivalDoc->TakeLoadReport().IsEmpty());  // once

  // Refused by the loader, or not opened at all: one message (the loader's
  // or the framework's), and title, list and picture stay.
  struct Refusal {
    std::filesystem::path path;
    const wchar_t* message;  // nullptr: the framework's, naming the file
  };
  const Refusal refusals[] = {
      {text, L"不是有效的WAV文件"},
      {eightBit, L"只支持16位PCM格式的WAV文件"},
      {dir.path() / "missing.wav", nullptr},
  };
  view->m_offsetX = 17;
  const Shown before = ShownBy(*view);
  for (const Refusal& r : refusals) {
    seam.seam.Clear();
    EXPECT_EQ(app.OpenDocumentFile(Wide(r.path)), nullptr) << r.path;
    ASSERT_EQ(seam.seam.MessageTexts().size(), 1u) << r.path;
    if (r.message) EXPECT_EQ(seam.seam.MessageTexts()[0], CString(r.message));
    else EXPECT_NE(seam.seam.MessageTexts()[0].Find(Wide(r.path)), -1);
    EXPECT_EQ(Caption(), CString(L"shown.wav - Tessival")) << r.path;
    EXPECT_EQ(app.recentFiles.size(), 1u) << r.path;
    EXPECT_EQ(ShownBy(*view), before) << r.path;
    EXPECT_TRUE(tessivalDoc->TakeLoadReport().IsEmpty()) << r.path;
    EXPECT_EQ(app.m_pMainWnd, frame);
  }
}

TEST_F(AppTest, TheOpenCommandNamesTheDocumentBeforeItsMessageAndARefusedFileDoesNot) {
  TempDir dir;
  auto wav = dir.Write("take two.wav", MakeWav(2, 44100, std::vector<std::int16_t>(176400 / 2, 3)));
  auto text = dir.Write("readme.txt", {'h', 'i'});

  CString captionUnderBox;
  seam.seam.whileShown = [&] { captionUnderBox = Caption(); };
  seam.seam.AnswerPath(Wide(wav));
  Command(ID_FILE_OPEN);
  ASSERT_EQ(seam.seam.MessageTexts(), std::vector<CString>({L"已加载: 立体声道, 44100Hz, 1.00秒"}));
  EXPECT_EQ(captionUnderBox, CString(L"take two.wav - Tessival"));
  EXPECT_EQ(Caption(), CString(L"take two.wav - Tessival"));
  EXPECT_EQ(app.recentFiles, std::vector<CString>({Wide(wav)}));
  EXPECT_EQ(view->m_audioData.size(), 88200u);

  seam.seam.Clear();
  seam.seam.AnswerPath(Wide(text));
  Command(ID_FILE_OPEN);
  EXPECT_EQ(seam.seam.MessageTexts(), std::vector<CString>({L"不是有效的WAV文件"}));
  EXPECT_EQ(Caption(), CString(L"take two.wav - Tessival"));
  EXPECT_EQ(app.recentFiles.size(), 1u);
  EXPECT_EQ(view->m_audioData.size(), 88200u);

  // Cancelled: nothing at all.
  seam.seam.Clear();
  seam.seam.AnswerCode(IDCANCEL);
  Command(ID_FILE_OPEN);
  EXPECT_TRUE(seam.seam.MessageTexts().empty());
  EXPECT_EQ(app.recentFiles.size(), 1u);

  // New keeps the waveform and gives the untitled caption.
  Command(ID_FILE_NEW);
  EXPECT_EQ(Caption(), CString(L"Untitled - Tessival"));
  EXPECT_EQ(view->m_audioData.size(), 88200u);
}

// The frame's view follows its file on its own, from the event loop: a
// file written over by another program is shown as it now is, a deleted one
// keeps its picture; the status bar says which, no message box goes up.
TEST_F(AppTest, TheShownFileIsFollowedFromTheEventLoopAndTheStatusBarSaysSo) {
  TempDir dir;
  const auto path = dir.Write("shown.wav", MakeWav(1, 8000, {5, 6, 7, 8}));
  ASSERT_NE(app.OpenDocumentFile(Wide(path)), nullptr);
  view->m_zoomFactor = 2.25;
  view->m_offsetX = -40;
  const std::size_t boxes = seam.seam.shown.size();
  // Runs the event loop until the status bar shows text, for at most a
  // few seconds (a busy machine delays the timer).
  const auto waitForStatus = [this](const wchar_t* text) {
    QElapsedTimer clock;
    clock.start();
    while (StatusBar()->GetPaneText(0) != CString(text) && clock.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return StatusBar()->GetPaneText(0);
  };

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  dir.Write("shown.wav", MakeWav(1, 22050, {-9, 9, -9}));
  EXPECT_EQ(waitForStatus(L"文件已更改，已重新加载"), CString(L"文件已更改，已重新加载"));
  EXPECT_EQ(ShownBy(*view), (Shown{{-9, 9, -9}, 22050, 2.25, -40}));
  EXPECT_EQ(Caption(), CString(L"shown.wav - Tessival"));

  ASSERT_EQ(::unlink(path.c_str()), 0);
  const wchar_t* const gone = L"文件已删除，仍显示删除前的内容";
  EXPECT_EQ(waitForStatus(gone), CString(gone));
  EXPECT_EQ(ShownBy(*view), (Shown{{-9, 9, -9}, 22050, 2.25, -40}));
  EXPECT_EQ(seam.seam.shown.size(), boxes);
}

// A file that is still being read when its open returns: the window names
// it at once and shows the load in the status bar; the event loop's timer
// takes the load over when it ends, and only then does its message go up.
// A cancelled load gives the window its earlier name back.
TEST_F(AppTest, AFileStillBeingReadNamesTheWindowAtOnceAndItsMessageComesAtTheEnd) {
  TempDir dir;
  const auto first = dir.Write("first.wav", MakeWav(1, 8000, {1, 2, 3}));
  const auto second = dir.Write("second.wav", MakeWav(1, 22050, fixture::Noise(400000)));
  ASSERT_NE(app.OpenDocumentFile(Wide(first)), nullptr);
  const std::size_t boxes = seam.seam.shown.size();
  struct Held {
    Held() { CTessivalView::s_holdLoads = true; }
    ~Held() { CTessivalView::s_holdLoads = false; }
  } held;
  const auto waitFor = [](const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  };

  ASSERT_NE(app.OpenDocumentFile(Wide(second)), nullptr);
  ASSERT_NE(view->PendingLoadJob(), nullptr);
  EXPECT_EQ(Caption(), CString(L"second.wav - Tessival"));
  EXPECT_EQ(seam.seam.shown.size(), boxes);
  waitFor([&] { return StatusBar()->GetPaneText(0).ToUtf8().rfind("正在加载", 0) == 0; });
  EXPECT_EQ(StatusBar()->GetPaneText(0).ToUtf8().rfind("正在加载 0% (0/0 MB)，按 Esc 取消", 0), 0u)
      << StatusBar()->GetPaneText(0).ToUtf8();
  view->CancelLoad();
  EXPECT_EQ(Caption(), CString(L"first.wav - Tessival"));
  EXPECT_EQ(StatusBar()->GetPaneText(0), CString(L"已取消加载"));
  EXPECT_EQ(ShownBy(*view), (Shown{{1, 2, 3}, 8000, 1.0, 0}));

  ASSERT_NE(app.OpenDocumentFile(Wide(second)), nullptr);
  ASSERT_NE(view->PendingLoadJob(), nullptr);
  view->PendingLoadJob()->Release();
  waitFor([&] { return seam.seam.shown.size() > boxes; });
  EXPECT_EQ(view->PendingLoadJob(), nullptr);
  ASSERT_EQ(seam.seam.shown.size(), boxes + 1);
  EXPECT_EQ(seam.seam.shown.back().text, CString(L"已加载: 单声道, 22050Hz, 18.14秒"));
  EXPECT_EQ(view->m_audioData.size(), 400000u);
  EXPECT_EQ(Caption(), CString(L"second.wav - Tessival"));
}

}  // namespace
