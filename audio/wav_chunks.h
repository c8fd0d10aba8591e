#pragma once
// Finding the format and the samples in a WAV file that carries more chunks
// than the canonical four: LIST, bext, JUNK, fact or cue chunks anywhere, a
// format chunk of 18 or 40 bytes, "data" before "fmt ".
//
// A RIFF file is a list of chunks from byte 12 on: a 4-byte id, a 32-bit
// little-endian payload size, the payload, and one pad byte when the size is
// odd. The walk reads only chunk headers and the first 16 bytes of the
// format chunk, so it costs a few small reads per chunk whatever the sizes
// claim, and never more than kMaxChunks chunks.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "audio/wav_header.h"

// Reads up to count bytes at offset into dst; returns how many arrived (fewer
// at the end of the file or on a read error).
class ByteSource {
 public:
  virtual std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) = 0;

 protected:
  ~ByteSource() = default;
};

// The "data" sizes writers put in the header when they cannot come back to
// write the real one: 0xFFFFFFFF, or a size just under 2^31 (0x7FFFF000,
// 0x7FFF0000 and 0x7FFFFFFF are all in use). This is the least of them.
inline constexpr std::uint32_t kPlaceholderDataSizes = 0x7FFF0000u;

struct WavChunks {
  // The canonical image of what was found: "RIFF" and "WAVE", the first 16
  // bytes of the format chunk at 20..35 under "fmt " with size 16, "data"
  // with the data chunk's size, and the RIFF size a canonical file of that
  // data has (36 + dataSize). It is the header of a canonical file holding
  // the same samples. The data chunk's size is its own, except where it is
  // a writer's placeholder (0x7FFF0000 or more) and points past the end of
  // the file: then it is the bytes from the payload to the end.
  WAVHeader header;
  // Where the data chunk's payload begins in the file.
  std::uint64_t dataOffset;
};

// Headers examined before the walk gives up. Real files carry a handful of
// chunks; a file of millions of tiny chunks costs at most this many reads.
inline constexpr int kMaxChunks = 4096;

// Walks the chunks from byte 12 of a file of fileSize bytes whose first 44
// bytes are first44 (zero where the file is shorter). Takes the first "fmt "
// chunk of at least 16 bytes (all 16 present in the file) and the first
// "data" chunk whose 8-byte header is present, in either order. Returns
// nothing when it does not find both: the walk ends at the end of the file,
// at a chunk whose size points past it, or after kMaxChunks headers. After a
// chunk of odd size whose pad byte is missing (no chunk id, four printable
// ASCII characters, where the pad puts the next header, and one a byte
// earlier) the walk goes on from the earlier position.
std::optional<WavChunks> FindWavChunks(const WAVHeader& first44, ByteSource& file, std::uint64_t fileSize);
