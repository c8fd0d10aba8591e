// The steps of a load one at a time: finding the layout, then reading the
// samples into the store (the message has its table in loader_test).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/wav_fixture.h"
#include "view/tessival_view.h"
#include "audio/wav_layout.h"

using fixture::Chunk;
using fixture::DataChunk;
using fixture::FmtChunk;
using fixture::MakeRiff;
using fixture::MakeWav;
using fixture::Noise;
using fixture::TextChunk;

namespace {

// A file's bytes, of which the first `present` can be read (a file cut
// short, or truncated while it is read).
class Bytes final : public ByteSource {
 public:
  explicit Bytes(std::vector<char> bytes, std::size_t present = SIZE_MAX)
      : m_bytes(std::move(bytes)), m_present(std::min(present, m_bytes.size())) {}
  std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) override {
    if (offset >= m_present) return 0;
    const std::size_t n = std::min<std::uint64_t>(count, m_present - offset);
    std::memcpy(dst, m_bytes.data() + offset, n);
    return n;
  }
  std::uint64_t size() const { return m_present; }

 private:
  std::vector<char> m_bytes;
  std::size_t m_present;
};

TEST(ReadWavLayout, RefusesOrFindsTheSamples) {
  std::vector<char> shortFile = MakeWav(1, 8000, {1, 2});
  shortFile.resize(10);
  std::vector<char> notRiff = MakeWav(2, 44100, {1, 2});
  notRiff[3] = 'X';
  std::vector<char> notWave = MakeWav(2, 44100, {1, 2});
  notWave[8] = 'w';
  fixture::WavSpec floats;
  floats.audioFormat = 3;
  fixture::WavSpec eightBit;
  eightBit.bitsPerSample = 8;
  // A chunk walk that finds no data chunk: the first 44 bytes are taken
  // as the header.
  std::vector<char> noData = MakeRiff({FmtChunk(1, 1, 8000, 16), TextChunk("LIST", std::string(20, 'x'))});
  struct Row {
    const char* name;
    std::vector<char> bytes;
    const wchar_t* refusal;
    std::uint16_t channels;
    std::uint32_t dataSize;
    std::uint64_t dataOffset;
  };
  const Row rows[] = {
      {"canonical", MakeWav(2, 22050, {1, 2, 3, 4}), nullptr, 2, 8, 44},
      {"shorter than a header", shortFile, kNotWavText, 0, 0, 0},
      {"not RIFF", notRiff, kNotWavText, 0, 0, 0},
      {"not WAVE", notWave, kNotWavText, 0, 0, 0},
      {"float samples", MakeWav(floats, {1, 2}), kNotPcm16Text, 0, 0, 0},
      {"8-bit samples", MakeWav(eightBit, {1, 2}), kNotPcm16Text, 0, 0, 0},
      // 12 + LIST (8 + 6) + fmt (8 + 18) + the data chunk's header.
      {"LIST first, 18-byte format", MakeRiff({TextChunk("LIST", "abcdef"), FmtChunk(1, 1, 8000, 16, 2),
                                               DataChunk({5, 6, 7})}),
       nullptr, 1, 6, 60},
      {"data before fmt", MakeRiff({DataChunk({5, 6}), FmtChunk(1, 2, 8000, 16)}), nullptr, 2, 4, 20},
      // Bytes 40..43 are then the LIST chunk's size.
      {"no data chunk", noData, nullptr, 1, 20, 44},
  };
  for (const Row& r : rows) {
    Bytes file(r.bytes);
    const WavLayout layout = ReadWavLayout(file, file.size());
    // Compared as text: the same literal may stand at other addresses in
    // other translation units.
    auto text = [](const wchar_t* t) { return t ? std::wstring(t) : std::wstring(L"(accepted)"); };
    ASSERT_EQ(text(layout.refusal), text(r.refusal)) << r.name;
    if (r.refusal) continue;
    EXPECT_EQ(layout.header.numChannels, r.channels) << r.name;
    EXPECT_EQ(layout.header.dataSize, r.dataSize) << r.name;
    EXPECT_EQ(layout.dataOffset, r.dataOffset) << r.name;
  }
}

std::vector<std::int16_t> Channel(const SampleChannel& c) {
  std::vector<std::int16_t> v;
  for (std::size_t i = 0; i < c.size(); ++i) v.push_back(c[i]);
  return v;
}

// Range ends that start and end on and around the summaries' block edges,
// and at the ends of a channel of n samples.
std::vector<std::size_t> SummaryEdges(std::size_t n) {
  std::vector<std::size_t> edges = {0, 1, n / 3, n / 2, n - 1, n};
  for (std::size_t at = PeakSummary::kFineBlock; at < n; at += PeakSummary::kFineBlock * 37)
    edges.insert(edges.end(), {at - 1, at, at + 1});
  return edges;
}

// The summary against a plain loop over the channel, on ranges that start
// and end on and around block edges.
void ExpectSummaryOf(const PeakSummary& peaks, const SampleChannel& channel, const std::string& where) {
  ASSERT_TRUE(peaks.Describes(channel)) << where;
  const std::vector<std::int16_t> v = Channel(channel);
  const std::size_t n = v.size();
  const std::vector<std::size_t> edges = SummaryEdges(n);
  for (std::size_t first : edges)
    for (std::size_t last : edges) {
      if (first >= last || last > n) continue;
      const auto [lo, hi] = std::minmax_element(v.begin() + first, v.begin() + last);
      const PeakSummary::Extremes e = peaks.MinMax(first, last);
      ASSERT_EQ(e.min, *lo) << where << " [" << first << ", " << last << ")";
      ASSERT_EQ(e.max, *hi) << where << " [" << first << ", " << last << ")";
    }
}

TEST(ReadSamples, WhatArrivesLandsInTheStoreTheRestIsZeroAndTheSummariesFollow) {
  // An odd count; a file that ends after `present` bytes of samples: inside
  // a frame, on and around summary blocks (256 frames, 1024 bytes of
  // stereo) and the loader's 128 KiB stretches, or not at all.
  const std::vector<std::int16_t> samples = Noise(200'003, 11);
  const std::size_t all = samples.size() * 2;
  const std::size_t cuts[] = {0, 1, 2, 3, 1023, 1024, 1025, 1027, 131071, 131072, 131073, 262150, all - 1, all};
  for (const std::uint16_t channels : {1, 2})
    for (const std::size_t present : cuts) {
      const std::string where = std::to_string(channels) + " channels, " + std::to_string(present) + " bytes";
      CTessivalView view;
      // An earlier, longer file of other samples: its storage is reused
      // and must not show through.
      Bytes earlier(MakeWav(channels, 8000, Noise(300'000, 5)));
      const WavLayout earlierLayout = ReadWavLayout(earlier, earlier.size());
      ASSERT_EQ(earlierLayout.refusal, nullptr);
      view.ReadSamples(earlier, earlier.size(), earlierLayout);

      Bytes file(MakeWav(channels, 44100, samples), 44 + present);
      const WavLayout layout = ReadWavLayout(file, file.size());
      ASSERT_EQ(layout.refusal, nullptr) << where;
      view.ReadSamples(file, file.size(), layout);

      std::vector<std::int16_t> expected(samples.size(), 0);
      std::copy_n(samples.begin(), present / 2, expected.begin());
      if (present % 2) expected[present / 2] = static_cast<std::int16_t>(samples[present / 2] & 0xFF);
      ASSERT_EQ(std::vector<std::int16_t>(view.m_audioData.begin(), view.m_audioData.end()), expected) << where;
      EXPECT_EQ(view.m_wavHeader.sampleRate, 44100u) << where;

      std::vector<std::int16_t> left, right;
      for (std::size_t i = 0; i < expected.size(); ++i) (channels == 1 || i % 2 == 0 ? left : right).push_back(expected[i]);
      ASSERT_EQ(Channel(view.m_leftChannel), left) << where;
      ASSERT_EQ(Channel(view.m_rightChannel), right) << where;
      ExpectSummaryOf(view.LeftPeaks(), view.m_leftChannel, where + ", first channel");
      if (channels == 2) ExpectSummaryOf(view.RightPeaks(), view.m_rightChannel, where + ", second channel");
    }
}

}  // namespace

namespace {

void ExpectSameSummary(const PeakSummary& peaks, const PeakSummary& readPeaks, const SampleChannel& channel,
                       const std::string& where) {
  ASSERT_TRUE(peaks.Describes(channel)) << where;
  const std::size_t n = channel.size();
  const std::vector<std::size_t> edges = SummaryEdges(n);
  for (std::size_t first : edges)
    for (std::size_t last : edges) {
      if (first >= last || last > n) continue;
      const PeakSummary::Extremes e = peaks.MinMax(first, last), r = readPeaks.MinMax(first, last);
      ASSERT_TRUE(e.min == r.min && e.max == r.max) << where << " [" << first << ", " << last << ")";
    }
}

TEST(MapSamples, GivesTheStoreZeroTailAndSummariesOfARead) {
  // The cut points of the read above, with the data at the canonical 44
  // and behind a LIST chunk (another in-page offset); the view held a
  // mapped file before.
  const std::vector<std::int16_t> samples = Noise(200'003, 11);
  const std::size_t all = samples.size() * 2;
  const std::size_t cuts[] = {0, 1, 2, 3, 1023, 1024, 1025, 131071, 131072, 131073, 262150, all - 1, all};
  fixture::TempDir dir;
  for (const std::uint16_t channels : {1, 2})
    for (const bool behindList : {false, true})
      for (const std::size_t present : cuts) {
        const std::string where = std::to_string(channels) + " channels, " + (behindList ? "behind LIST, " : "") +
                                  std::to_string(present) + " bytes";
        std::vector<char> bytes = behindList ? MakeRiff({TextChunk("LIST", std::string(1000, 'x')),
                                                         FmtChunk(1, channels, 44100, 16), DataChunk(samples)})
                                             : MakeWav(channels, 44100, samples);
        Bytes whole(bytes);
        const WavLayout layout = ReadWavLayout(whole, whole.size());
        ASSERT_EQ(layout.refusal, nullptr) << where;
        bytes.resize(layout.dataOffset + present);
        Bytes source(bytes);

        CTessivalView read;
        read.ReadSamples(source, source.size(), layout);

        const std::vector<char> earlierBytes = MakeWav(channels, 8000, Noise(300'000, 5));
        const int earlierFd = ::open(dir.Write("earlier.wav", earlierBytes).c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = ::open(dir.Write("cut.wav", bytes).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(earlierFd >= 0 && fd >= 0) << where;
        CTessivalView mapped;
        Bytes earlier(earlierBytes);
        ASSERT_TRUE(mapped.MapSamples(earlierFd, earlier.size(), ReadWavLayout(earlier, earlier.size())));
        ASSERT_TRUE(mapped.MapSamples(fd, bytes.size(), layout)) << where;
        ::close(earlierFd);
        ::close(fd);
        EXPECT_EQ(mapped.m_audioData.MapsFile(), present > 0) << where;

        const auto Vec = [](const SampleBuffer& b) { return std::vector<std::int16_t>(b.begin(), b.end()); };
        ASSERT_EQ(Vec(mapped.m_audioData), Vec(read.m_audioData)) << where;
        // The read's storage here is heap memory, not known to be zero: its
        // zero tail starts at the end. The mapping knows where the file ended.
        EXPECT_EQ(mapped.m_audioData.ZeroTailStart(), (present + 1) / 2) << where;
        EXPECT_EQ(mapped.m_wavHeader.sampleRate, 44100u) << where;
        ASSERT_EQ(Channel(mapped.m_leftChannel), Channel(read.m_leftChannel)) << where;
        ASSERT_EQ(Channel(mapped.m_rightChannel), Channel(read.m_rightChannel)) << where;
        // The read's summaries are checked against plain loops above; these
        // must answer as they do, on and around block edges.
        ExpectSameSummary(mapped.LeftPeaks(), read.LeftPeaks(), mapped.m_leftChannel, where + ", first channel");
        if (channels == 2)
          ExpectSameSummary(mapped.RightPeaks(), read.RightPeaks(), mapped.m_rightChannel, where + ", second channel");
      }
}

TEST(MapSamples, AFileCutDuringTheLoadThatGrowsAgainStaysZeroPastTheCut) {
  // The file is cut after its size was taken, so the load meets its end
  // early, inside a page; then it grows back to that size with other
  // samples. The store keeps zeros past the cut, under summaries of zeros,
  // as a read of the cut file has them.
  const std::vector<std::int16_t> samples = Noise(200'003, 11);
  const std::vector<char> bytes = MakeWav(1, 44100, samples);
  Bytes whole(bytes);
  const WavLayout layout = ReadWavLayout(whole, whole.size());
  ASSERT_EQ(layout.refusal, nullptr);
  const std::size_t kept = 131073;
  fixture::TempDir dir;
  const std::string path = dir.Write("cut.wav", bytes).string();
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(layout.dataOffset + kept)), 0);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  CTessivalView mapped;
  ASSERT_TRUE(mapped.MapSamples(fd, bytes.size(), layout));
  ::close(fd);

  const std::vector<char> other = MakeWav(1, 44100, Noise(200'003, 12));
  const int w = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(w, 0);
  const std::size_t from = layout.dataOffset + kept;
  ASSERT_EQ(::pwrite(w, other.data() + from, other.size() - from, static_cast<off_t>(from)),
            static_cast<ssize_t>(other.size() - from));
  ::close(w);
  Bytes cut(bytes, layout.dataOffset + kept);
  CTessivalView read;
  read.ReadSamples(cut, bytes.size(), layout);
  std::vector<std::int16_t> expected(samples.size(), 0);
  std::memcpy(expected.data(), samples.data(), kept);
  ASSERT_EQ(std::vector<std::int16_t>(mapped.m_audioData.begin(), mapped.m_audioData.end()), expected);
  ExpectSameSummary(mapped.LeftPeaks(), read.LeftPeaks(), mapped.m_leftChannel, "grown again");
}

TEST(MapSamples, DataAtAnOddOffsetIsNotMapped) {
  fixture::Chunk odd = TextChunk("LIST", "abc");
  odd.omitPad = true;
  const std::vector<char> bytes = MakeRiff({odd, FmtChunk(1, 2, 44100, 16), DataChunk(Noise(1000, 3))});
  Bytes source(bytes);
  const WavLayout layout = ReadWavLayout(source, source.size());
  ASSERT_EQ(layout.refusal, nullptr);
  ASSERT_EQ(layout.dataOffset % 2, 1u);
  fixture::TempDir dir;
  const int fd = ::open(dir.Write("odd.wav", bytes).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  CTessivalView view;
  EXPECT_FALSE(view.MapSamples(fd, bytes.size(), layout));
  EXPECT_TRUE(view.m_audioData.empty());
  ::close(fd);
}

}  // namespace
