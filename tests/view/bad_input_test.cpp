// Whatever files people have: truncated downloads, other formats renamed,
// extra chunks, headers that lie about their size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/core/seam.h"
#include "platform/gdi/dc.h"
#include "tests/support/wav_fixture.h"
#include "view/tessival_view.h"

using fixture::MakeWav;
using fixture::TempDir;
using fixture::WavSpec;
using fixture::Wide;

namespace {

// The process's resident memory in kB.
long ResidentKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

const std::wstring kNotWav = L"不是有效的WAV文件";
const std::wstring kNot16BitPcm = L"只支持16位PCM格式的WAV文件";

// Paints the view on a client area inside a larger surface whose margin
// holds a colour the picture never uses, at a few sizes, zooms and offsets;
// the paint must end and leave the margin alone.
::testing::AssertionResult PaintStaysInside(CTessivalView& view) {
  constexpr COLORREF kSentinel = RGB(1, 2, 3);
  constexpr int kMargin = 9;
  const int sizes[][2] = {{64, 48}, {1, 1}, {7, 300}, {300, 7}};
  const std::pair<double, int> views[] = {{1.0, 0}, {7.59375, -100}, {0.1, 30}, {1.5, 2147483600}};
  const double zoom = view.m_zoomFactor;
  const int offset = view.m_offsetX;
  for (const auto& wh : sizes) {
    for (const auto& [z, off] : views) {
      CDC dc;
      CBitmap bitmap;
      dc.CreateCompatibleDC(nullptr);
      bitmap.CreateCompatibleBitmap(&dc, wh[0] + kMargin, wh[1] + kMargin);
      CBitmap* kept = dc.SelectObject(&bitmap);
      dc.FillSolidRect(0, 0, wh[0] + kMargin, wh[1] + kMargin, kSentinel);
      view.SetHeadlessClientSize(wh[0], wh[1]);
      view.m_zoomFactor = z;
      view.m_offsetX = off;
      view.OnDraw(&dc);
      for (int y = 0; y < wh[1] + kMargin; ++y)
        for (int x = 0; x < wh[0] + kMargin; ++x) {
          const bool inside = x < wh[0] && y < wh[1];
          const bool untouched = dc.GetPixel(x, y) == kSentinel;
          if (inside == untouched) {
            dc.SelectObject(kept);
            return ::testing::AssertionFailure()
                   << "client " << wh[0] << "x" << wh[1] << " zoom " << z << " offset " << off << ": pixel (" << x
                   << ", " << y << ") " << (inside ? "left unpainted" : "painted outside the picture");
          }
        }
      dc.SelectObject(kept);
    }
  }
  view.m_zoomFactor = zoom;
  view.m_offsetX = offset;
  return ::testing::AssertionSuccess();
}

class BadInputTest : public ::testing::Test {
 protected:
  BadInputTest() { document.AddView(&view); }
  ~BadInputTest() override { document.RemoveView(&view); }

  ScopedScriptedSeam scripted;
  TempDir dir;
  CDocument document;
  CTessivalView view;

  // Loads bytes; returns the one message shown.
  std::wstring Load(const std::vector<char>& bytes, bool* accepted = nullptr) {
    scripted.seam.Clear();
    bool ok = view.LoadWavFile(Wide(dir.Write("in.wav", bytes)));
    if (accepted) *accepted = ok;
    auto msgs = scripted.seam.MessageTexts();
    return msgs.size() == 1 ? msgs[0].str() : L"<" + std::to_wstring(msgs.size()) + L" messages>";
  }
  // A stereo file on screen that a rejected file must leave in place.
  void LoadEarlier() {
    ASSERT_EQ(Load(MakeWav(2, 48000, {100, -100, 200, -200, 300})).substr(0, 3), L"已加载");
    view.m_zoomFactor = 1.5;
    view.m_offsetX = -37;
  }
  void ExpectEarlierInPlace(const std::string& what) {
    EXPECT_EQ(view.m_wavHeader.numChannels, 2) << what;
    EXPECT_EQ(view.m_wavHeader.sampleRate, 48000u) << what;
    ASSERT_EQ(view.m_audioData.size(), 5u) << what;
    EXPECT_EQ(view.m_audioData[4], 300) << what;
    ASSERT_EQ(view.m_leftChannel.size(), 3u) << what;
    ASSERT_EQ(view.m_rightChannel.size(), 2u) << what;
    EXPECT_EQ(view.m_rightChannel[1], -200) << what;
    EXPECT_EQ(view.m_zoomFactor, 1.5) << what;
    EXPECT_EQ(view.m_offsetX, -37) << what;
  }
};

TEST_F(BadInputTest, EveryTruncationOfAValidFile) {
  const std::vector<std::int16_t> samples = {11, -22, 33, -44, 55, -66};
  const auto full = MakeWav(1, 8000, samples);
  LoadEarlier();
  for (std::size_t len = 0; len <= full.size(); ++len) {
    std::vector<char> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
    bool accepted = false;
    std::wstring msg = Load(cut, &accepted);
    const std::string what = "truncated to " + std::to_string(len) + " bytes";
    // Missing header bytes read as zero: without all of "RIFF"/"WAVE" the
    // file is not a WAV file; without the low bytes of the format tag and the
    // bit depth it is not 16-bit PCM.
    if (len < 12) {
      EXPECT_EQ(msg, kNotWav) << what;
    } else if (len < 35) {
      EXPECT_EQ(msg, kNot16BitPcm) << what;
    } else {
      ASSERT_TRUE(accepted) << what;
      // dataSize comes from whatever of bytes 40..43 arrived; every sample the
      // file does not deliver is zero.
      const std::size_t s = len < 41 ? 0 : samples.size();
      ASSERT_EQ(view.m_audioData.size(), s) << what;
      // The bytes that arrived, copied unchanged (an odd count leaves the
      // last sample its low byte), then zeros.
      std::vector<char> bytes(s * 2, 0);
      if (len > 44) std::memcpy(bytes.data(), full.data() + 44, std::min(len - 44, bytes.size()));
      for (std::size_t i = 0; i < s; ++i) {
        std::int16_t expected;
        std::memcpy(&expected, bytes.data() + 2 * i, 2);
        EXPECT_EQ(view.m_audioData[i], expected) << what << " sample " << i;
      }
      EXPECT_TRUE(PaintStaysInside(view)) << what;
      LoadEarlier();
      continue;
    }
    ExpectEarlierInPlace(what);
  }
}

TEST_F(BadInputTest, HeaderFieldsTheLoaderDoesNotCheck) {
  struct Row {
    const char* name;
    std::uint16_t channels;
    std::uint32_t rate;
    std::size_t left, right;
  };
  const Row rows[] = {
      {"rate 0", 2, 0, 3, 3},
      {"rate 0xFFFFFFFF", 1, 0xFFFFFFFFu, 6, 0},
  };
  for (const auto& r : rows) {
    bool accepted = false;
    Load(MakeWav(r.channels, r.rate, {1, 2, 3, 4, 5, 6}), &accepted);
    EXPECT_TRUE(accepted) << r.name;
    EXPECT_EQ(view.m_leftChannel.size(), r.left) << r.name;
    EXPECT_EQ(view.m_rightChannel.size(), r.right) << r.name;
    EXPECT_TRUE(PaintStaysInside(view)) << r.name;
  }
}

TEST_F(BadInputTest, ListChunkWithNoDataChunkIsReadAsSamples) {
  // RIFF, WAVE, a canonical format chunk, then "LIST" where "data" belongs
  // and no data chunk anywhere: the four bytes at offset 40 are the LIST
  // chunk's size and the samples start at byte 44 regardless.
  auto bytes = MakeWav(1, 8000, {0x1111, 0x2222, 0x3333, 0x4444});
  std::memcpy(bytes.data() + 36, "LIST", 4);
  std::uint32_t listSize = 4;
  std::memcpy(bytes.data() + 40, &listSize, 4);
  bool accepted = false;
  Load(bytes, &accepted);
  ASSERT_TRUE(accepted);
  ASSERT_EQ(view.m_audioData.size(), 2u);
  EXPECT_EQ(view.m_audioData[0], 0x1111);
  EXPECT_EQ(view.m_audioData[1], 0x2222);
  EXPECT_TRUE(PaintStaysInside(view));
}

TEST_F(BadInputTest, HeaderClaimingTwoGigabytesLoadsAsZeros) {
  // The data section is 4 bytes long; the header claims 0x7FFEFFFE, the
  // largest size that is not a streaming writer's placeholder. The samples
  // the file does not deliver are zero.
  WavSpec s;
  s.numChannels = 2;
  s.explicitDataSize = true;
  s.dataSize = 0x7FFEFFFEu;
  bool accepted = false;
  const long before = ResidentKb();
  std::wstring msg = Load(MakeWav(s, {7, -7}), &accepted);
  ASSERT_TRUE(accepted);
  // The samples the file does not deliver cost no memory (2 GiB if touched).
  EXPECT_LT(ResidentKb() - before, 64 * 1024);
  EXPECT_EQ(msg, L"已加载: 立体声道, 44100Hz, 12173.57秒");
  ASSERT_EQ(view.m_audioData.size(), 1073709055u);
  EXPECT_EQ(view.m_leftChannel.size(), 536854528u);
  EXPECT_EQ(view.m_rightChannel.size(), 536854527u);
  EXPECT_EQ(view.m_leftChannel[0], 7);
  EXPECT_EQ(view.m_rightChannel[0], -7);
  EXPECT_EQ(view.m_leftChannel[536854527], 0);
  EXPECT_EQ(view.m_rightChannel[536854526], 0);
}

TEST_F(BadInputTest, FileTruncatedWhileItIsRead) {
  // Another program cuts the file down while the samples are being read:
  // the read comes up short and the rest reads as zeros.
  constexpr std::size_t kSamples = std::size_t{64} << 20;  // 128 MB of data
  std::vector<std::int16_t> samples(kSamples);
  for (std::size_t i = 0; i < kSamples; ++i) samples[i] = static_cast<std::int16_t>(i % 1000 + 1);
  const auto path = dir.Write("shrinking.wav", MakeWav(1, 44100, samples));
  std::thread cutter([&] { ::truncate(path.c_str(), 44 + 2000); });
  scripted.seam.Clear();
  const bool accepted = view.LoadWavFile(Wide(path));
  cutter.join();
  ASSERT_TRUE(accepted);
  const CTessivalView& v = view;
  ASSERT_EQ(v.m_audioData.size(), kSamples);
  // Whatever arrived is the file's own data; the rest is zero. (Pages cut
  // in the middle of a read can come back as zeros before later data.)
  std::size_t zeros = 0;
  for (std::size_t i = 0; i < kSamples; ++i) {
    if (v.m_audioData[i] == 0) {
      ++zeros;
      continue;
    }
    ASSERT_EQ(v.m_audioData[i], samples[i]) << "sample " << i << " of a cut file";
  }
  EXPECT_LE(zeros, kSamples - 1000);
}

}  // namespace
