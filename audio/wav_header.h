#pragma once
// The canonical 44-byte header of a WAV file, in the file's byte image:
// little-endian unsigned integers, every field at a multiple of its width.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct WAVHeader {
  char riffId[4];               // "RIFF"
  std::uint32_t riffSize;       // not read
  char waveId[4];               // "WAVE"
  char fmtId[4];                // "fmt " in a canonical file; not read
  std::uint32_t fmtSize;        // 16 in a canonical file; not read
  std::uint16_t audioFormat;    // 1 = PCM
  std::uint16_t numChannels;    // 1 mono, 2 stereo; the loader refuses any other value (it would draw no trace)
  std::uint32_t sampleRate;     // frames per second; may be 0
  std::uint32_t byteRate;       // not read
  std::uint16_t blockAlign;     // not read
  std::uint16_t bitsPerSample;  // must be 16
  char dataId[4];               // "data" in a canonical file; not read
  std::uint32_t dataSize;       // byte count of the samples that follow at byte 44
};

static_assert(sizeof(WAVHeader) == 44);
static_assert(std::is_standard_layout_v<WAVHeader> && std::is_trivially_copyable_v<WAVHeader>);
static_assert(offsetof(WAVHeader, riffId) == 0);
static_assert(offsetof(WAVHeader, riffSize) == 4);
static_assert(offsetof(WAVHeader, waveId) == 8);
static_assert(offsetof(WAVHeader, fmtId) == 12);
static_assert(offsetof(WAVHeader, fmtSize) == 16);
static_assert(offsetof(WAVHeader, audioFormat) == 20);
static_assert(offsetof(WAVHeader, numChannels) == 22);
static_assert(offsetof(WAVHeader, sampleRate) == 24);
static_assert(offsetof(WAVHeader, byteRate) == 28);
static_assert(offsetof(WAVHeader, blockAlign) == 32);
static_assert(offsetof(WAVHeader, bitsPerSample) == 34);
static_assert(offsetof(WAVHeader, dataId) == 36);
static_assert(offsetof(WAVHeader, dataSize) == 40);

// The header's integers and the samples are used in place: a big-endian
// host would misread them.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "WAV data is little-endian and is read in place; this host is not little-endian"
#endif
