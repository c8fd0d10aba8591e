#include "audio/wav_chunks.h"

#include <cstring>

namespace {

constexpr std::uint64_t kFirstChunk = 12;
constexpr std::uint64_t kChunkHeader = 8;
constexpr std::uint32_t kFormatBytes = 16;  // audioFormat .. bitsPerSample
constexpr std::size_t kFormatField = 20;    // where they stand in the header
constexpr std::uint32_t kCanonicalRiffSize = 36;  // "WAVE" and the two chunk headers with 16 format bytes

// A chunk id is four printable ASCII characters.
bool IsChunkId(const unsigned char* p) {
  for (int i = 0; i < 4; ++i)
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  return true;
}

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
  bool afterOddSize = false;  // the chunk before at had an odd size
  int examined = 0;
  unsigned char head[kChunkHeader];
  const auto readHeader = [&](std::uint64_t where) {
    if (where > fileSize || fileSize - where < kChunkHeader) return false;
    ++examined;
    return file.ReadAt(head, sizeof head, where) == sizeof head;
  };
  while (examined < kMaxChunks && !(haveFormat && haveData)) {
    bool found = readHeader(at);
    // Some writers leave out the pad byte after a chunk of odd size. When
    // no chunk header stands where the pad puts the next chunk and one
    // stands a byte earlier, the walk goes on from there.
    if (afterOddSize && !(found && IsChunkId(head)) && examined < kMaxChunks) {
      unsigned char padded[kChunkHeader];
      std::memcpy(padded, head, sizeof head);
      if (readHeader(at - 1) && IsChunkId(head)) {
        --at;
        found = true;
      } else {
        std::memcpy(head, padded, sizeof head);
      }
    }
    if (!found) break;
    const std::uint32_t size = LittleEndian32(head + 4);
    const std::uint64_t payload = at + kChunkHeader;

    if (!haveData && std::memcmp(head, "data", 4) == 0) {
      haveData = true;
      dataOffset = payload;
      // A writer that cannot seek back to the header (one writing to a
      // pipe, or one stopped before it finished) leaves a placeholder for
      // the size; the samples then run to the end of the file. Any other
      // size is taken as it stands: a payload shorter than its size gives
      // zeros for the samples it lacks.
      dataSize = size >= kPlaceholderDataSizes && fileSize - payload < size ? static_cast<std::uint32_t>(fileSize - payload) : size;
    } else if (!haveFormat && size >= kFormatBytes && std::memcmp(head, "fmt ", 4) == 0) {
      if (file.ReadAt(format, sizeof format, payload) != sizeof format) break;
      haveFormat = true;
    }
    afterOddSize = size & 1u;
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
