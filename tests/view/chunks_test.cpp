// WAV files as tools write them: extra chunks, longer format chunks, chunks
// in any order. Each is loaded through the view's loader and compared with
// a canonical copy of the same samples.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/view/paint_picture.h"

using fixture::Chunk;
using fixture::DataChunk;
using fixture::FmtChunk;
using fixture::MakeRiff;
using fixture::MakeWav;
using fixture::TempDir;
using fixture::TextChunk;
using fixture::Wide;

namespace {

const std::wstring kNot16BitPcm = L"只支持16位PCM格式的WAV文件";

// Two seconds of stereo at 4 frames a second.
const std::vector<std::int16_t> kSamples = {1000, -1000, 20000, -20000, 32767, -32768, 5, -5,
                                            -300, 300,   12000, -6000,  0,     0,      77, -77};
const std::wstring kLoaded = L"已加载: 立体声道, 4Hz, 2.00秒";

std::vector<std::int16_t> Samples(const SampleBuffer& b) { return {b.begin(), b.end()}; }

std::vector<std::int16_t> Then(std::vector<std::int16_t> head, std::size_t zeros) {
  head.resize(head.size() + zeros, 0);
  return head;
}

std::vector<char> Zeros(std::size_t n) { return std::vector<char>(n, 0); }

class ChunkTest : public ::testing::Test {
 protected:
  ChunkTest() { document.AddView(&view); }
  ~ChunkTest() override { document.RemoveView(&view); }

  std::wstring Load(const std::vector<char>& bytes, bool* accepted) {
    scripted.seam.Clear();
    *accepted = view.LoadWavFile(Wide(dir.Write("in.wav", bytes)));
    const auto msgs = scripted.seam.MessageTexts();
    return msgs.size() == 1 ? msgs[0].str() : L"<" + std::to_wstring(msgs.size()) + L" messages>";
  }

  ScopedScriptedSeam scripted;
  TempDir dir;
  CDocument document;
  CTessivalView view;
};

TEST_F(ChunkTest, LayoutsAsToolsWriteThem) {
  const Chunk fmt = FmtChunk(1, 2, 4, 16);
  const Chunk data = DataChunk(kSamples);
  // What ffmpeg puts between the format and the data.
  const Chunk list = TextChunk("LIST", std::string("INFOISFT\x0e\0\0\0Lavf60.16.100\0", 26));
  Chunk noteOdd = TextChunk("note", "hello");  // 5 bytes and a pad byte
  Chunk shortFmt{"fmt ", Zeros(14)};
  Chunk pastTheEnd = DataChunk({7, 8});
  pastTheEnd.id = "LIST";
  pastTheEnd.explicitSize = true;
  pastTheEnd.size = 1000;
  Chunk listOfSamples = DataChunk({7, 8, 9, 10});
  listOfSamples.id = "LIST";
  Chunk longData = data;
  longData.explicitSize = true;
  longData.size = 1000;
  Chunk noteUnpadded = noteOdd;
  noteUnpadded.omitPad = true;

  struct Row {
    const char* name;
    std::vector<char> bytes;
    std::wstring message;
    std::vector<std::int16_t> samples;
  };
  const std::vector<Row> rows = {
      {"canonical", MakeRiff({fmt, data}), kLoaded, kSamples},
      {"LIST before data", MakeRiff({fmt, list, data}), kLoaded, kSamples},
      {"bext and JUNK before fmt", MakeRiff({{"bext", Zeros(602)}, {"JUNK", Zeros(28)}, fmt, data}), kLoaded, kSamples},
      {"fmt of 18 bytes and a fact chunk", MakeRiff({FmtChunk(1, 2, 4, 16, 2), {"fact", Zeros(4)}, data}), kLoaded,
       kSamples},
      {"fmt of 40 bytes with the PCM tag", MakeRiff({FmtChunk(1, 2, 4, 16, 24), data}), kLoaded, kSamples},
      {"an odd-sized chunk and its pad byte", MakeRiff({fmt, noteOdd, data}), kLoaded, kSamples},
      // A byte after the format chunk's header, "mt \x10" is no chunk id, so
      // the walk goes on from the header. (A byte after a data chunk of 32
      // bytes, "ata " would be one, and be taken.)
      {"an odd-sized chunk without its pad byte", MakeRiff({noteUnpadded, fmt, data}), kLoaded, kSamples},
      {"an odd-sized chunk without its pad byte after data", MakeRiff({data, noteUnpadded, fmt}), kLoaded, kSamples},
      {"an empty data chunk after LIST ends the file", MakeRiff({fmt, list, DataChunk({})}),
       L"已加载: 立体声道, 4Hz, 0.00秒", {}},
      {"data before fmt", MakeRiff({data, fmt}), kLoaded, kSamples},
      {"a short fmt chunk before the real one", MakeRiff({shortFmt, fmt, data}), kLoaded, kSamples},
      {"a data size larger than the file", MakeRiff({fmt, list, longData}), L"已加载: 立体声道, 4Hz, 62.50秒",
       Then(kSamples, 500 - kSamples.size())},
      {"the extensible tag", MakeRiff({FmtChunk(0xFFFE, 2, 4, 16, 24), data}), kNot16BitPcm, {}},
      {"8 bits in an 18-byte fmt", MakeRiff({list, FmtChunk(1, 2, 4, 8, 2), data}), kNot16BitPcm, {}},
      // Without both chunks the first 44 bytes are the header, as in a
      // canonical file: here bytes 36..43 are the LIST chunk's id and size.
      {"no data chunk", MakeRiff({fmt, listOfSamples}),
       L"已加载: 立体声道, 4Hz, 0.50秒", {7, 8, 9, 10}},
      // A chunk that points past the end hides the data chunk after it; the
      // samples start at byte 44 and run on into the data chunk's header.
      {"a chunk size past the end", MakeRiff({fmt, pastTheEnd, DataChunk({1, 2})}), L"已加载: 立体声道, 4Hz, 62.50秒",
       Then({7, 8, 0x6164 /* "da" */, 0x6174 /* "ta" */, 4, 0, 1, 2}, 492)},
  };

  // A canonical copy of the samples, for the picture and the header.
  CDocument canonicalDocument;
  CTessivalView canonical;
  canonicalDocument.AddView(&canonical);
  picture::Load(canonical, 2, 4, kSamples);
  const picture::Picture expected = picture::Paint(canonical, 240, 160);

  for (const Row& r : rows) {
    picture::Load(view, 1, 8000, {3, 1, 4, 1, 5});  // an earlier file
    bool accepted = false;
    EXPECT_EQ(Load(r.bytes, &accepted), r.message) << r.name;
    EXPECT_EQ(accepted, r.message != kNot16BitPcm) << r.name;
    if (!accepted) {
      EXPECT_EQ(Samples(view.m_audioData), (std::vector<std::int16_t>{3, 1, 4, 1, 5})) << r.name;
      EXPECT_EQ(view.m_wavHeader.sampleRate, 8000u) << r.name;
      continue;
    }
    EXPECT_EQ(Samples(view.m_audioData), r.samples) << r.name;
    if (r.samples != kSamples) continue;
    EXPECT_EQ(std::memcmp(&view.m_wavHeader, &canonical.m_wavHeader, sizeof(WAVHeader)), 0) << r.name;
    EXPECT_TRUE(picture::SamePicture(picture::Paint(view, 240, 160), expected)) << r.name;
  }
  canonicalDocument.RemoveView(&canonical);
}

TEST_F(ChunkTest, StreamedFilesShowTheSamplesTheyHold) {
  // Writers that cannot seek back to the header leave placeholders in the
  // RIFF and data sizes; a recorder stopped before it finished leaves the
  // same. The samples run to the end of the file, wherever it was cut.
  const auto layout = [](std::uint32_t riffSize, std::vector<Chunk> chunks, std::uint32_t dataSize) {
    chunks.back().explicitSize = true;
    chunks.back().size = dataSize;
    std::vector<char> bytes = MakeRiff(chunks);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(riffSize >> (8 * i));
    return bytes;
  };
  const Chunk fmt = FmtChunk(1, 2, 4, 16);
  const Chunk data = DataChunk(kSamples);
  const Chunk ffmpegList = TextChunk("LIST", std::string("INFOISFT\x0e\0\0\0Lavf59.27.100\0", 26));
  const Chunk list = TextChunk("LIST", std::string("INFOINAM\x02\0\0\0x\0", 14));
  struct Row {
    const char* name;
    std::vector<char> bytes;  // all of kSamples after the header
  };
  const std::vector<Row> rows = {
      {"ffmpeg", layout(0xFFFFFFFFu, {fmt, ffmpegList, data}, 0xFFFFFFFFu)},
      {"ffmpeg without LIST", layout(0xFFFFFFFFu, {fmt, data}, 0xFFFFFFFFu)},
      {"sox", layout(0x7FFFF024u, {fmt, data}, 0x7FFFF000u)},
      {"sox with LIST", layout(0x7FFFF024u, {fmt, list, data}, 0x7FFFF000u)},
      {"GStreamer", layout(0x7FFF0024u, {fmt, data}, 0x7FFF0000u)},
      {"GStreamer with LIST", layout(0x7FFF0024u, {fmt, list, data}, 0x7FFF0000u)},
      {"others", layout(0x7FFFFFFFu, {fmt, list, data}, 0x7FFFFFFFu)},
  };
  struct Cut {
    std::size_t dataBytes;  // of the 32 the writer wrote
    const wchar_t* message;
  };
  // 4 frames a second of 2 samples: 8 samples, 16 bytes, a second. An odd
  // last byte is left out.
  const Cut cuts[] = {{32, L"已加载: 立体声道, 4Hz, 2.00秒"},
                      {31, L"已加载: 立体声道, 4Hz, 1.88秒"},
                      {8, L"已加载: 立体声道, 4Hz, 0.50秒"},
                      {0, L"已加载: 立体声道, 4Hz, 0.00秒"}};
  for (const Row& r : rows) {
    for (const Cut& c : cuts) {
      std::vector<char> bytes = r.bytes;
      bytes.resize(bytes.size() - 32 + c.dataBytes);
      bool accepted = false;
      EXPECT_EQ(Load(bytes, &accepted), c.message) << r.name << ", " << c.dataBytes << " bytes";
      EXPECT_TRUE(accepted);
      EXPECT_EQ(view.m_wavHeader.dataSize, c.dataBytes) << r.name << ", " << c.dataBytes << " bytes";
      EXPECT_EQ(Samples(view.m_audioData),
                std::vector<std::int16_t>(kSamples.begin(), kSamples.begin() + c.dataBytes / 2))
          << r.name << ", " << c.dataBytes << " bytes";
    }
  }
}

}  // namespace
