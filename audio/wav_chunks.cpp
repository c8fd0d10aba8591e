#include "audio/wav_chunks.h"

#include <cstring>

namespace {

constexpr std::uint64_t kFirstChunk = 12;
constexpr std::uint64_t kChunkHeader = 8;
constexpr std::uint32_t kFormatBytes = 16;  // audioFormat .. bitsPerSample
constexpr std::size_t kFormatField = 20;    // where they stand in the header
constexpr std::uint32_t kCanonicalRiffSize = 36;  // "WAVE" and the two chunk headers with 16 format bytes

std::uint32_t LittleEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

std::optional<WavChunks> FindWavChunks(const WAVHeader& first44, ByteSource& file, std::uint64_t fileSize) {
  unsigned char format[kFormatBytes];
  bool haveFormat = false;
  bool haveData = false;
  std::uint32_t dataSize = 0;
  std::uint64_t dataOffset = 0;

  // Offsets are 64-bit: a 32-bit size added to an offset below 2^32 cannot
  // wrap, so a size near 2^32 only points past the end.
  std::uint64_t at = kFirstChunk;
  for (int examined = 0; examined < kMaxChunks && !(haveFormat && haveData); ++examined) {
    if (at > fileSize || fileSize - at < kChunkHeader) break;
    unsigned char head[kChunkHeader];
    if (file.ReadAt(head, sizeof head, at) != sizeof head) break;
    const std::uint32_t size = LittleEndian32(head + 4);
    const std::uint64_t payload = at + kChunkHeader;

    if (!haveData && std::memcmp(head, "data", 4) == 0) {
      // Taken as it stands: a payload shorter than its size gives zeros
      // for the samples it lacks.
      haveData = true;
      dataSize = size;
      dataOffset = payload;
    } else if (!haveFormat && size >= kFormatBytes && std::memcmp(head, "fmt ", 4) == 0) {
      if (file.ReadAt(format, sizeof format, payload) != sizeof format) break;
      haveFormat = true;
    }
    at = payload + size + (size & 1u);
  }
  if (!(haveFormat && haveData)) return std::nullopt;

  WavChunks found{};
  found.header = first44;
  std::memcpy(found.header.fmtId, "fmt ", 4);
  found.header.fmtSize = kFormatBytes;
  std::memcpy(reinterpret_cast<unsigned char*>(&found.header) + kFormatField, format, sizeof format);
  std::memcpy(found.header.dataId, "data", 4);
  found.header.dataSize = dataSize;
  found.header.riffSize = kCanonicalRiffSize + dataSize;  // wraps as a 32-bit field does
  found.dataOffset = dataOffset;
  return found;
}
