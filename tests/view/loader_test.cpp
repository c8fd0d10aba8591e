/*
 * Tests CTessivalView::LoadWavFile through a fixture that scripts the dialogs, records every
 * message shown, and writes WAV bytes into a temporary directory. An accepted file must replace
 * the sample store and both channel splits, reset zoom and horizontal offset, and request one
 * repaint before its single message. A rejected or unopenable file must show one message and leave
 * every field a Snapshot captures unchanged. Further cases cover how the header's data size sets
 * the sample count, short files, storage reused across loads, running out of memory in a forked
 * child, and agreement between mapped and read loads.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/command_runner.h"
#include "platform/core/seam.h"
#include "tests/support/wav_fixture.h"
#include "view/tessival_view.h"

using fixture::MakeWav;
using fixture::TempDir;
using fixture::WavSpec;
using fixture::Wide;

namespace {

// Expected texts for a path that cannot be opened, a bad RIFF/WAVE tag, a format or bit depth
// other than 16-bit PCM, and a channel count other than one or two, matched against the rows that
// use them.
const wchar_t* const kCannotOpen = L"无法打开文件";
const wchar_t* const kNotWav = L"不是有效的WAV文件";
const wchar_t* const kNot16BitPcm = L"只支持16位PCM格式的WAV文件";
const wchar_t* const kNotMonoStereo = L"只支持单声道和立体声的WAV文件";

// Copies element by element through size() and operator[], so the comparison does not depend on
// how the channel stores its samples.
std::vector<std::int16_t> Vec(const SampleChannel& c) {
  std::vector<std::int16_t> v;
  for (std::size_t i = 0; i < c.size(); ++i) v.push_back(c[i]);
  return v;
}

// Everything a load may change, to prove that a failed one changed nothing.
struct Snapshot {
  // The first 44 raw bytes of m_wavHeader, so any header write by a failed load shows up as a
  // difference.
  std::vector<char> header;
  std::vector<std::int16_t> all, left, right;
  double zoom;
  int offsetX, offsetY;
  BOOL toggle, dragging, selecting;
  CPoint selStart, selEnd, lastMouse;
  // The view's repaint request count, so a failed load that still requests a repaint breaks
  // equality.
  int invalidates;

  explicit Snapshot(const CTessivalView& v)
      : header(reinterpret_cast<const char*>(&v.m_wavHeader), reinterpret_cast<const char*>(&v.m_wavHeader) + 44),
        all(Vec(v.m_audioData)),
        left(Vec(v.m_leftChannel)),
        right(Vec(v.m_rightChannel)),
        zoom(v.m_zoomFactor),
        offsetX(v.m_offsetX),
        offsetY(v.m_offsetY),
        toggle(v.m_bChannelToggle),
        dragging(v.m_bDragging),
        selecting(v.m_bSelecting),
        selStart(v.m_selStart),
        selEnd(v.m_selEnd),
        lastMouse(v.m_lastMousePos),
        invalidates(v.InvalidateCount()) {}
  // The defaulted comparison checks every field at once, letting one EXPECT_TRUE cover the whole
  // view state.
  bool operator==(const Snapshot&) const = default;
};

class LoaderTest : public ::testing::Test {
 protected:
  // Declared first, so it is constructed before the view and destroyed after it.
  ScopedScriptedSeam scripted;
  TempDir dir;
  CTessivalView view;

  std::vector<CString> Messages() const { return scripted.seam.MessageTexts(); }
  // Writes the bytes under the given name, widens the path and returns LoadWavFile's result;
  // reusing a name overwrites the earlier file.
  bool Load(const std::vector<char>& bytes, const std::string& name = "f.wav") {
    return view.LoadWavFile(Wide(dir.Write(name, bytes)));
  }
  // A stereo file on screen, zoomed and panned, with a selection state.
  void LoadEarlierFile() {
    // Seven samples in stereo, an odd count. An ASSERT failure here returns only from this helper,
    // so callers go on with whatever state it left.
    ASSERT_TRUE(Load(MakeWav(2, 22050, {1, -1, 2, -2, 3, -3, 4}), "earlier.wav"));
    view.m_zoomFactor = 2.25;
    view.m_offsetX = -250;
    view.m_bChannelToggle = FALSE;
    view.m_bSelecting = TRUE;
    view.m_selStart = CPoint(3, 4);
    // Clears the recorded messages so that later counts see only the load under test.
    scripted.seam.Clear();
  }
};

TEST_F(LoaderTest, SuccessMessages) {
  struct Row {
    WavSpec spec;
    std::size_t samples;
    const wchar_t* message;
  };
  auto spec = [](std::uint16_t ch, std::uint32_t rate) {
    WavSpec s;
    s.numChannels = ch;
    s.sampleRate = rate;
    return s;
  };
  // Each duration is samples / channels / rate: 88200 / 2 / 44100 gives 1.00 s and 20000 / 1 /
  // 8000 gives 2.50 s. A rate of 0 gives 0.00 s, and 0xFFFFFFFF is expected to print as -1Hz.
  const Row rows[] = {
      {spec(2, 44100), 88200, L"已加载: 立体声道, 44100Hz, 1.00秒"},
      {spec(1, 8000), 20000, L"已加载: 单声道, 8000Hz, 2.50秒"},
      {spec(1, 44100), 0, L"已加载: 单声道, 44100Hz, 0.00秒"},
      {spec(2, 0), 9, L"已加载: 立体声道, 0Hz, 0.00秒"},  // no finite duration
      {spec(1, 0xFFFFFFFFu), 4, L"已加载: 单声道, -1Hz, 0.00秒"},
  };
  for (const auto& r : rows) {
    scripted.seam.Clear();
    std::vector<std::int16_t> samples(r.samples, 3);
    EXPECT_TRUE(Load(MakeWav(r.spec, samples)));
    // Exactly one message per load, with the caption checked just below.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].str(), std::wstring(r.message));
    EXPECT_EQ(scripted.seam.shown[0].caption.str(), L"Tessival");
    EXPECT_EQ(view.m_audioData.size(), r.samples);
  }
}

TEST_F(LoaderTest, AcceptedFileReplacesStoreResetsViewportAndRequestsOneRepaint) {
  LoadEarlierFile();
  const int before = view.InvalidateCount();
  bool paintedWhileBoxUp = false;
  // Runs while the message box is up; it is true only if exactly one repaint had been requested by
  // then.
  scripted.seam.whileShown = [&] { paintedWhileBoxUp = view.InvalidateCount() == before + 1; };
  EXPECT_TRUE(Load(MakeWav(1, 8000, {5, -7, 32767, -32768})));
  EXPECT_TRUE(paintedWhileBoxUp);  // the repaint is requested before the message
  EXPECT_EQ(view.InvalidateCount(), before + 1);
  EXPECT_EQ(Vec(view.m_audioData), (std::vector<std::int16_t>{5, -7, 32767, -32768}));
  EXPECT_EQ(Vec(view.m_leftChannel), (std::vector<std::int16_t>{5, -7, 32767, -32768}));
  EXPECT_TRUE(view.m_rightChannel.empty());
  // Zoom and horizontal offset go back to their defaults, while the toggle, selection flag and
  // selection start set by LoadEarlierFile are kept.
  EXPECT_EQ(view.m_zoomFactor, 1.0);
  EXPECT_EQ(view.m_offsetX, 0);
  // The interaction state survives a load.
  EXPECT_EQ(view.m_bChannelToggle, FALSE);
  EXPECT_EQ(view.m_bSelecting, TRUE);
  EXPECT_EQ(view.m_selStart, CPoint(3, 4));
}

TEST_F(LoaderTest, RejectedFilesChangeNothing) {
  auto with = [](auto change) {
    WavSpec s;
    change(s);
    return MakeWav(s, {1, 2, 3, 4});
  };
  // Overwrites four bytes of a valid mono file: offset 0 holds the RIFF tag and offset 8 the WAVE
  // tag.
  auto bytesWith = [](std::size_t at, const char* what) {
    auto b = MakeWav(1, 44100, {1, 2});
    std::memcpy(b.data() + at, what, 4);
    return b;
  };
  struct Row {
    const char* name;
    std::vector<char> bytes;
    const wchar_t* message;
  };
  // The last row breaks both the channel count and the bit depth and expects the PCM message, so
  // the format check must come before the channel check.
  const std::vector<Row> rows = {
      {"riff lower case", bytesWith(0, "riff"), kNotWav},
      {"RIFX", bytesWith(0, "RIFX"), kNotWav},
      {"not WAVE", bytesWith(8, "AVI "), kNotWav},
      {"empty file", {}, kNotWav},
      {"only RIFF", {'R', 'I', 'F', 'F'}, kNotWav},
      {"format 0", with([](WavSpec& s) { s.audioFormat = 0; }), kNot16BitPcm},
      {"format 3 float", with([](WavSpec& s) { s.audioFormat = 3; }), kNot16BitPcm},
      {"format extensible", with([](WavSpec& s) { s.audioFormat = 0xFFFE; }), kNot16BitPcm},
      {"8 bits", with([](WavSpec& s) { s.bitsPerSample = 8; }), kNot16BitPcm},
      {"24 bits", with([](WavSpec& s) { s.bitsPerSample = 24; }), kNot16BitPcm},
      {"32 bits", with([](WavSpec& s) { s.bitsPerSample = 32; }), kNot16BitPcm},
      {"no channels", with([](WavSpec& s) { s.numChannels = 0; }), kNotMonoStereo},
      {"three channels", with([](WavSpec& s) { s.numChannels = 3; }), kNotMonoStereo},
      {"65535 channels", with([](WavSpec& s) { s.numChannels = 65535; }), kNotMonoStereo},
      {"three channels of 8 bits", with([](WavSpec& s) { s.numChannels = 3, s.bitsPerSample = 8; }), kNot16BitPcm},
  };
  LoadEarlierFile();
  // Taken once; every rejected row is compared against this same state, so a row that leaves a
  // change behind also fails every row after it.
  const Snapshot before(view);
  for (const auto& r : rows) {
    scripted.seam.Clear();
    EXPECT_FALSE(Load(r.bytes, "bad.wav")) << r.name;
    ASSERT_EQ(Messages().size(), 1u) << r.name;
    EXPECT_EQ(Messages()[0].str(), std::wstring(r.message)) << r.name;
    EXPECT_TRUE(Snapshot(view) == before) << r.name;
  }
}

TEST_F(LoaderTest, PathsThatCannotBeOpened) {
  LoadEarlierFile();
  const Snapshot before(view);
  // A FIFO with no writer: opening it to read must not wait for one.
  const std::filesystem::path fifo = dir.path() / "fifo.wav";
  // A FIFO with nobody writing to it: a blocking open for reading would wait here indefinitely.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Should the open wait for a writer after all, one comes after a while,
  // so that the test fails instead of hanging.
  std::atomic<bool> loaded{false}, writerNeeded{false};
  std::thread writer([&] {
    // Waits up to 1000 × 10 ms, about ten seconds, and stops early once the loads are done.
    for (int i = 0; i < 1000 && !loaded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (loaded) return;
    writerNeeded = true;
    // Opening the write end lets a reader stuck in open continue; writerNeeded records that this
    // rescue was needed.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  // A missing file, a directory, /dev/null and the FIFO all expect the cannot-open message.
  const std::vector<std::filesystem::path> paths = {dir.path() / "missing.wav", dir.path(), "/dev/null", fifo};
  for (const auto& p : paths) {
    scripted.seam.Clear();
    EXPECT_FALSE(view.LoadWavFile(Wide(p))) << p;
    EXPECT_EQ(Messages().size(), 1u) << p;
    // Guarded so that a wrong message count reports the failure instead of indexing past the end.
    if (Messages().size() == 1) {
      EXPECT_EQ(Messages()[0].str(), std::wstring(kCannotOpen)) << p;
    }
    EXPECT_TRUE(Snapshot(view) == before) << p;
  }
  loaded = true;
  writer.join();
  EXPECT_FALSE(writerNeeded) << "the load waited for a writer to open the FIFO";
}

TEST_F(LoaderTest, UnreadableFile) {
  // Root ignores the missing read permission, so the open would succeed and the test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which reads files without read permission";
  auto p = dir.Write("secret.wav", MakeWav(1, 8000, {1}));
  std::filesystem::permissions(p, std::filesystem::perms::none);
  EXPECT_FALSE(view.LoadWavFile(Wide(p)));
  EXPECT_EQ(Messages().at(0).str(), std::wstring(kCannotOpen));
}

TEST_F(LoaderTest, DataSizeDecidesTheSampleCount) {
  struct Row {
    std::uint32_t dataSize;
    std::vector<std::int16_t> expected;
  };
  // The file holds 4 samples after the header.
  const Row rows[] = {
      {8, {10, 20, 30, 40}},
      {7, {10, 20, 30}},          // odd: the last byte is not read
      {1, {}},
      {0, {}},
      {14, {10, 20, 30, 40, 0, 0, 0}},  // short data section: the rest is zero
  };
  for (const auto& r : rows) {
    WavSpec s;
    s.explicitDataSize = true;
    s.dataSize = r.dataSize;
    EXPECT_TRUE(Load(MakeWav(s, {10, 20, 30, 40})));
    EXPECT_EQ(Vec(view.m_audioData), r.expected) << r.dataSize;
  }
}

TEST_F(LoaderTest, ExtraChunksAreNotWalked) {
  // A format chunk of 18 bytes: the four bytes at offset 40 are taken as
  // dataSize and the samples are read from byte 44, whatever they are.
  auto bytes = MakeWav(1, 8000, {0x0102, 0x0304, 0x0506});
  std::uint32_t fmtSize = 18;
  // Bytes 16 to 19 hold the format chunk size, set here to 18 instead of 16.
  std::memcpy(bytes.data() + 16, &fmtSize, 4);
  std::uint32_t dataSize = 4;
  std::memcpy(bytes.data() + 40, &dataSize, 4);
  EXPECT_TRUE(Load(bytes));
  // Only the 4 bytes set at offset 40 count, giving two samples from byte 44, so the header is
  // read as a fixed 44-byte layout whatever the chunk sizes say.
  EXPECT_EQ(Vec(view.m_audioData), (std::vector<std::int16_t>{0x0102, 0x0304}));
}

TEST_F(LoaderTest, SmallerFileAfterLargerHoldsOnlyTheNewSamples) {
  std::vector<std::int16_t> big(100000, 77);
  ASSERT_TRUE(Load(MakeWav(2, 44100, big), "big.wav"));
  ASSERT_TRUE(Load(MakeWav(2, 44100, big), "big-again.wav"));
  // After two 100000-sample loads, the three-sample load must hold only its own samples and no
  // stale tail.
  ASSERT_TRUE(Load(MakeWav(1, 44100, {1, 2, 3}), "small.wav"));
  EXPECT_EQ(Vec(view.m_audioData), (std::vector<std::int16_t>{1, 2, 3}));
  EXPECT_EQ(Vec(view.m_leftChannel), (std::vector<std::int16_t>{1, 2, 3}));
  EXPECT_TRUE(view.m_rightChannel.empty());
  // Growing again into the reused storage with a short data section: zeros,
  // never the earlier file's samples.
  WavSpec s;
  s.numChannels = 2;
  s.explicitDataSize = true;
  // 200000 bytes claim 100000 stereo samples, but only 3 are present. Left takes the even indices
  // (9, 7) and right the odd ones (8), and everything else must be zero.
  s.dataSize = 200000;
  ASSERT_TRUE(Load(MakeWav(s, {9, 8, 7}), "lying.wav"));
  const CTessivalView& v = view;
  ASSERT_EQ(v.m_audioData.size(), 100000u);
  std::vector<std::int16_t> all(100000, 0);
  all[0] = 9, all[1] = 8, all[2] = 7;
  EXPECT_EQ(Vec(v.m_audioData), all);
  std::vector<std::int16_t> left(50000, 0), right(50000, 0);
  left[0] = 9, left[1] = 7, right[0] = 8;
  EXPECT_EQ(Vec(v.m_leftChannel), left);
  EXPECT_EQ(Vec(v.m_rightChannel), right);
}

TEST_F(LoaderTest, LongFilesCutAnywhereLoadInTheSameStorage) {
  // Files longer than one read, cut at any byte, one after another into the
  // same view: the bytes the file holds, split by channel, then zeros (an
  // odd count leaves the last sample its low byte), never a sample of an
  // earlier file.
  struct Row {
    const char* name;
    std::uint16_t channels;
    std::size_t claimed;    // samples the header claims
    std::size_t delivered;  // bytes of samples the file holds
  };
  const Row rows[] = {
      {"stereo, odd count", 2, 300'001, 600'002},
      {"stereo cut at an odd byte", 2, 300'000, 4 * 65'536 + 3},
      {"mono cut inside the second read", 1, 200'000, 2 * 65'541},
      {"stereo cut after a few samples", 2, 250'000, 200},
      {"mono", 1, 131'073, 2 * 131'073},
      {"stereo after mono, cut at an odd byte", 2, 140'001, 4 * 65'536 + 1},
      {"mono cut at an odd byte", 1, 70'000, 2 * 65'536 + 1},
      // Long enough to be split on a thread of its own while it is read.
      {"long stereo cut at an odd byte", 2, 17'000'001, 34'000'001},
      {"long mono", 1, 17'000'000, 34'000'000},
  };
  for (const Row& r : rows) {
    std::vector<std::int16_t> samples(r.claimed);
    // Multiplying by 7919 makes neighbouring samples differ, so a shifted or swapped sample is
    // caught.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7919 + 1);
    auto bytes = MakeWav(r.channels, 44100, samples);
    // Truncates the file to the header plus the given number of sample bytes.
    bytes.resize(44 + r.delivered);
    ASSERT_TRUE(Load(bytes, "long.wav")) << r.name;

    std::vector<std::int16_t> all(r.claimed, 0), left, right;
    // The expected store is zero-filled and then overlaid with the bytes present. An odd byte
    // count fills only the low byte of the last sample on a little-endian host.
    std::memcpy(all.data(), bytes.data() + 44, r.delivered);
    // In stereo, odd indices go to the right channel and even ones to the left; in mono everything
    // goes to the left.
    for (std::size_t i = 0; i < all.size(); ++i) (r.channels == 2 && i % 2 ? right : left).push_back(all[i]);
    const CTessivalView& v = view;
    EXPECT_EQ(Vec(v.m_audioData), all) << r.name;
    EXPECT_EQ(Vec(v.m_leftChannel), left) << r.name;
    EXPECT_EQ(Vec(v.m_rightChannel), right) << r.name;
  }
}

TEST_F(LoaderTest, OpenCommandUsesTheWavDialog) {
  // With no answer queued, the scripted dialog returns as if cancelled.
  view.OnFileOpen();  // nothing queued: the dialog is cancelled
  ASSERT_EQ(scripted.seam.shown.size(), 1u);
  const auto& request = scripted.seam.shown[0].file;
  EXPECT_EQ(scripted.seam.shown[0].kind, ScriptedSeam::Kind::FileDialog);
  EXPECT_TRUE(request.openFileDialog);
  EXPECT_EQ(request.defaultExt.str(), L"wav");
  // The exact open-dialog flags the view passes.
  EXPECT_EQ(request.flags, 0x1004u);
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_TRUE(Messages().empty());  // cancelling shows nothing

  auto p = dir.Write("picked.wav", MakeWav(1, 8000, {1, 2}));
  // Queues this path as the answer to the next file dialog.
  scripted.seam.AnswerPath(Wide(p));
  view.OnFileOpen();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(view.m_audioData.size(), 2u);
}

TEST_F(LoaderTest, HugeDataSizeUnderAMemoryLimitReportsOutOfMemoryAndChangesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than a memory limit allows";
#else
  LoadEarlierFile();
  // The largest size that is not a streaming writer's placeholder; a file
  // that holds two samples of it (read) or 2 MiB (mapped, where the mapping
  // is refused first).
  WavSpec s;
  s.explicitDataSize = true;
  // 0x7FFEFFFE bytes claim 0x3FFF7FFF samples, about 2 GiB of samples, plus as much again for the
  // channel split.
  s.dataSize = 0x7FFEFFFEu;
  for (const std::size_t held : {std::size_t{2}, std::size_t{1} << 20}) {
  auto p = dir.Write("huge.wav", MakeWav(s, std::vector<std::int16_t>(held, 1)));
  // The memory limit and the failed allocation stay in the child; the parent only reads its exit
  // status.
  pid_t pid = ::fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    // Room for what the process already has, not for the 4 GiB the
    // samples and their split by channel take.
    rlimit limit{};
    // RLIMIT_AS caps the child's address space at 2 GiB, below what the claimed size needs.
    limit.rlim_cur = limit.rlim_max = rlim_t{1} << 31;
    ::setrlimit(RLIMIT_AS, &limit);
    const Snapshot before(view);
    scripted.seam.Clear();
    // The load must not complete; the handler shows "Out of memory.", and the view must be exactly
    // as before.
    bool completed = AfxRunCommandHandler([&] { view.LoadWavFile(Wide(p)); });
    auto msgs = scripted.seam.MessageTexts();
    bool ok = !completed && msgs.size() == 1 && msgs[0] == L"Out of memory." && Snapshot(view) == before;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << held;
  EXPECT_EQ(WEXITSTATUS(status), 0) << held;
  }
#endif
}

// Restores the loader's choice to map files.
struct MapFiles {
  explicit MapFiles(bool on) { CTessivalView::s_mapFiles = on; }
  ~MapFiles() { CTessivalView::s_mapFiles = true; }
};

TEST_F(LoaderTest, MappedAndReadLoadsAgree) {
  // Files of 1 MiB of samples or more are mapped unless the data starts at
  // an odd offset; each is loaded both ways into a view that showed a
  // mapped file before.
  struct Row {
    const char* name;
    std::uint16_t channels;
    std::size_t claimed;    // samples the header claims
    std::size_t delivered;  // bytes of samples the file holds
    bool oddOffset;
    bool mapped;
  };
  const Row rows[] = {
      {"stereo, whole", 2, 600'001, 1'200'002, false, true},
      {"mono cut at an odd byte", 1, 2'000'000, 3 * 65'536 * 8 + 1, false, true},
      {"stereo, the header claims four times what the file holds", 2, 2'000'000, 1'000'000, false, false},
      {"stereo, 4 MiB, the header claims more", 2, 5'000'000, 4'194'304, false, true},
      {"stereo at an odd offset", 2, 800'000, 1'600'000, true, false},
      {"mono under 1 MiB", 1, 400'000, 800'000, false, false},
  };
  std::vector<char> earlier = MakeWav(2, 8000, std::vector<std::int16_t>(1'000'000, 5));
  for (const Row& r : rows) {
    std::vector<std::int16_t> samples(r.claimed);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7919 + 1);
    // A LIST chunk with 3 bytes of text and no pad byte puts the data at an odd offset; with 4
    // bytes it stays even.
    fixture::Chunk lead = fixture::TextChunk("LIST", r.oddOffset ? "abc" : "abcd");
    lead.omitPad = true;
    WavSpec spec;
    spec.numChannels = r.channels;
    std::vector<char> bytes = fixture::MakeRiff({lead, fixture::FmtChunk(1, r.channels, 44100, 16), fixture::DataChunk(samples)});
    // The data chunk is last, so its samples start at the file size minus the sample bytes.
    const std::size_t dataOffset = bytes.size() - samples.size() * 2;
    bytes.resize(dataOffset + r.delivered);

    std::vector<std::vector<std::int16_t>> stores;
    std::vector<CString> messages;
    std::vector<PeakSummary::Extremes> peaks;
    for (const bool map : {false, true}) {
      MapFiles mapping(map);
      // Reloads the large stereo file each time, so every load under test replaces a view that
      // held that file.
      ASSERT_TRUE(Load(earlier, "earlier.wav")) << r.name;
      CString report;
      ASSERT_TRUE(view.LoadWavFile(Wide(dir.Write("f.wav", bytes)), &report)) << r.name;
      // A store may map the file only when mapping is on and the row expects it.
      EXPECT_EQ(view.m_audioData.MapsFile(), map && r.mapped) << r.name;
      const CTessivalView& v = view;
      stores.push_back(Vec(v.m_audioData));
      messages.push_back(report);
      // Peaks over the first sample, a third and all of the left channel. Indices 0 to 2 come from
      // the read load and 3 to 5 from the mapped load.
      for (const std::size_t n : {std::size_t{1}, v.m_leftChannel.size() / 3, v.m_leftChannel.size()})
        peaks.push_back(view.LeftPeaks().MinMax(0, n));
    }
    std::vector<std::int16_t> expected(r.claimed, 0);
    std::memcpy(expected.data(), bytes.data() + dataOffset, r.delivered);
    EXPECT_EQ(stores[0], expected) << r.name;
    EXPECT_EQ(stores[1], expected) << r.name;
    EXPECT_EQ(messages[0], messages[1]) << r.name;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(peaks[i].min, peaks[i + 3].min) << r.name;
      EXPECT_EQ(peaks[i].max, peaks[i + 3].max) << r.name;
    }
  }
}

TEST_F(LoaderTest, ANextLoadUnmapsTheFileBefore) {
  auto mapped = [](const std::filesystem::path& p) {
    // Each line of /proc/self/maps names the file behind a mapping, so finding the path means the
    // file is still mapped.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
      if (line.find(p.string()) != std::string::npos) return true;
    return false;
  };
  const std::vector<char> bytes = MakeWav(2, 44100, std::vector<std::int16_t>(1'000'000, 3));
  const auto first = dir.Write("first.wav", bytes), second = dir.Write("second.wav", bytes);
  ASSERT_TRUE(view.LoadWavFile(Wide(first)));
  EXPECT_TRUE(mapped(first));
  ASSERT_TRUE(view.LoadWavFile(Wide(second)));
  // Loading the second file must release the mapping of the first.
  EXPECT_FALSE(mapped(first));
  EXPECT_TRUE(mapped(second));
  {
    // The inner block restores mapping as soon as the read-mode load is done.
    MapFiles reading(false);
    ASSERT_TRUE(view.LoadWavFile(Wide(first)));
  }
  EXPECT_FALSE(mapped(first));
  // A read load drops the previous mapping too, and its samples are still all 3.
  EXPECT_FALSE(mapped(second));
  EXPECT_EQ(Vec(view.m_audioData), std::vector<std::int16_t>(1'000'000, 3));
}

}  // namespace
