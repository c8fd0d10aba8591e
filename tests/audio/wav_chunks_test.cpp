// The chunk walk on its own: what it finds and what it costs whatever the
// sizes claim. The loader's table of real layouts is in the view's tests.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "audio/wav_chunks.h"

namespace {

// A file of any length that is zero except where bytes are placed, and
// counts its reads.
class SparseFile final : public ByteSource {
 public:
  explicit SparseFile(std::uint64_t size) : m_size(size) {}
  void Put(std::uint64_t at, const std::vector<unsigned char>& bytes) { m_bytes[at] = bytes; }
  // A chunk header at at: id and a little-endian size.
  void PutChunk(std::uint64_t at, const char* id, std::uint32_t size) {
    std::vector<unsigned char> h(id, id + 4);
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<unsigned char>(size >> (8 * i)));
    Put(at, h);
  }
  std::uint64_t size() const { return m_size; }
  int reads = 0;

  std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) override {
    ++reads;
    if (offset >= m_size) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
    auto* out = static_cast<unsigned char*>(dst);
    std::memset(out, 0, n);
    for (const auto& [at, bytes] : m_bytes)
      for (std::size_t i = 0; i < bytes.size(); ++i)
        if (at + i >= offset && at + i < offset + n) out[at + i - offset] = bytes[i];
    return n;
  }

 private:
  std::uint64_t m_size;
  std::map<std::uint64_t, std::vector<unsigned char>> m_bytes;
};

WAVHeader First44() {
  WAVHeader h{};
  std::memcpy(h.riffId, "RIFF", 4);
  std::memcpy(h.waveId, "WAVE", 4);
  return h;
}

const std::vector<unsigned char> kPcmFormat = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};

TEST(WavChunks, OffsetsBeyondFourGigabytesDoNotWrap) {
  // A chunk of 0xFFFFFFFF bytes (odd, so padded) in a file larger than
  // 4 GiB: the next chunk is at 2^32 + 20, not at 20.
  SparseFile file(std::uint64_t{1} << 33);
  file.PutChunk(12, "JUNK", 0xFFFFFFFFu);
  file.PutChunk(20, "data", 2);  // where a 32-bit sum would land
  const std::uint64_t next = (std::uint64_t{1} << 32) + 20;
  file.PutChunk(next, "fmt ", 16);
  file.Put(next + 8, kPcmFormat);
  file.PutChunk(next + 24, "data", 0x123456);
  const auto found = FindWavChunks(First44(), file, file.size());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->dataOffset, next + 32);
  EXPECT_EQ(found->header.dataSize, 0x123456u);
  EXPECT_EQ(found->header.numChannels, 2);
  EXPECT_EQ(found->header.sampleRate, 44100u);
}

// A file of any length whose bytes from 12 on repeat one tile, and counts
// its reads.
class TiledFile final : public ByteSource {
 public:
  TiledFile(std::uint64_t size, std::vector<unsigned char> tile) : m_size(size), m_tile(std::move(tile)) {}
  int reads = 0;
  std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) override {
    ++reads;
    auto* out = static_cast<unsigned char*>(dst);
    std::size_t n = 0;
    for (; n < count && offset + n < m_size; ++n)
      out[n] = offset + n < 12 ? 0 : m_tile[(offset + n - 12) % m_tile.size()];
    return n;
  }

 private:
  std::uint64_t m_size;
  std::vector<unsigned char> m_tile;
};

TEST(WavChunks, TheWalkIsBoundedWhateverTheSizesClaim) {
  struct Row {
    const char* name;
    std::vector<unsigned char> tile;
  };
  // A gigabyte of chunks of 8 or 10 bytes is over a hundred million.
  const Row rows[] = {
      {"zero-sized chunks", {'J', 'U', 'N', 'K', 0, 0, 0, 0}},
      {"zero-sized chunks with no id", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"one-byte chunks with their pad", {'L', 'I', 'S', 'T', 1, 0, 0, 0, 'x', 0}},
      {"format chunks but never data", {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 16, 0}},
      // Each pad position holds no id, so the byte before is read as well.
      {"one-byte chunks without their pad", {'L', 'I', 'S', 'T', 1, 0, 0, 0, 'x'}},
  };
  for (const Row& r : rows) {
    TiledFile file(std::uint64_t{1} << 30, r.tile);
    EXPECT_FALSE(FindWavChunks(First44(), file, std::uint64_t{1} << 30)) << r.name;
    // A header read per chunk, and one format read.
    EXPECT_LE(file.reads, kMaxChunks + 1) << r.name;
  }
}

TEST(WavChunks, WhatStopsTheWalk) {
  struct Row {
    const char* name;
    std::uint64_t fileSize;
    std::vector<std::pair<std::uint64_t, std::pair<const char*, std::uint32_t>>> chunks;
    bool found;
  };
  const std::vector<Row> rows = {
      {"format and data", 100, {{12, {"fmt ", 16}}, {36, {"data", 56}}}, true},
      {"data first, then format", 100, {{12, {"data", 4}}, {24, {"fmt ", 16}}}, true},
      {"a format chunk under 16 bytes is passed over", 100,
       {{12, {"fmt ", 14}}, {34, {"fmt ", 16}}, {58, {"data", 0}}}, true},
      {"a chunk pointing past the end hides what follows", 100,
       {{12, {"fmt ", 16}}, {36, {"LIST", 0xFFFFFFF0u}}, {44, {"data", 4}}}, false},
      {"a data header cut by the end of the file", 42, {{12, {"fmt ", 16}}, {36, {"data", 4}}}, false},
      {"a format chunk cut by the end of the file", 30, {{12, {"data", 0}}, {20, {"fmt ", 16}}}, false},
      {"no data chunk", 100, {{12, {"fmt ", 16}}, {36, {"LIST", 56}}}, false},
      {"an empty data chunk ends the file", 60, {{12, {"fmt ", 16}}, {36, {"LIST", 8}}, {52, {"data", 0}}}, true},
      // A 5-byte chunk at 36 whose pad byte is missing: the next header is
      // at 49, not 50.
      {"a missing pad byte", 100, {{12, {"fmt ", 16}}, {36, {"note", 5}}, {49, {"data", 4}}}, true},
      {"a missing pad byte before an empty data chunk that ends the file", 57,
       {{12, {"fmt ", 16}}, {36, {"note", 5}}, {49, {"data", 0}}}, true},
      {"a missing pad byte before data, then format", 100,
       {{12, {"note", 5}}, {25, {"data", 4}}, {37, {"fmt ", 16}}}, true},
      // At 50 "ataA" reads as a chunk id: the padded position is taken, as
      // it is whenever it holds one, and no data is found.
      {"a missing pad byte where the pad position holds an id", 200,
       {{12, {"fmt ", 16}}, {36, {"note", 5}}, {49, {"data", 0x41}}}, false},
      {"neither position holds an id", 100, {{12, {"fmt ", 16}}, {36, {"note", 5}}, {49, {"\x01" "ata", 4}}}, false},
  };
  for (const Row& r : rows) {
    SparseFile file(r.fileSize);
    for (const auto& [at, chunk] : r.chunks) {
      file.PutChunk(at, chunk.first, chunk.second);
      if (std::strcmp(chunk.first, "fmt ") == 0 && chunk.second >= 16) file.Put(at + 8, kPcmFormat);
    }
    EXPECT_EQ(FindWavChunks(First44(), file, file.size()).has_value(), r.found) << r.name;
  }
}

TEST(WavChunks, APlaceholderDataSizeRunsToTheEndOfTheFile) {
  // Writers that cannot seek back leave a placeholder in the data size:
  // from 0x7FFF0000 up, when the chunk runs past the end of the file, the
  // samples are the bytes up to the end. Any other size stands.
  struct Row {
    const char* name;
    std::uint32_t claimed;
    std::uint64_t present;  // payload bytes in the file
    std::uint32_t dataSize;
  };
  const Row rows[] = {
      {"0xFFFFFFFF", 0xFFFFFFFFu, 1001, 1001},
      {"0x7FFFFFFF", 0x7FFFFFFFu, 1000, 1000},
      {"0x7FFFF000", 0x7FFFF000u, 0, 0},
      {"0x7FFF0000", 0x7FFF0000u, 7, 7},
      {"just under the placeholders", 0x7FFEFFFFu, 1000, 0x7FFEFFFFu},
      {"a short file", 1000, 10, 1000},
      {"3 GB the file holds", 3'000'000'000u, 3'000'000'000u, 3'000'000'000u},
      {"a placeholder the file holds, and more", 0x7FFF0000u, 0x7FFF0000u + 100, 0x7FFF0000u},
      {"3 GB one byte short", 3'000'000'000u, 2'999'999'999u, 2'999'999'999u},
  };
  for (const Row& r : rows) {
    SparseFile file(44 + r.present);
    file.PutChunk(12, "fmt ", 16);
    file.Put(20, kPcmFormat);
    file.PutChunk(36, "data", r.claimed);
    const auto found = FindWavChunks(First44(), file, file.size());
    ASSERT_TRUE(found) << r.name;
    EXPECT_EQ(found->dataOffset, 44u) << r.name;
    EXPECT_EQ(found->header.dataSize, r.dataSize) << r.name;
    EXPECT_EQ(found->header.riffSize, 36 + r.dataSize) << r.name;
  }
}

}  // namespace
