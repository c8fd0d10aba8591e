/*
 * Reads a WAV file's header and lets the chunk walk replace its format and data offset, then
 * refuses anything that is not 16-bit PCM mono or stereo; also counts samples and ends partly read
 * runs.
 */
#include "audio/wav_layout.h"

#include <cstring>

namespace {

constexpr std::uint64_t kCanonicalDataOffset = 44;

}  // namespace

WavLayout ReadWavLayout(ByteSource& file, std::uint64_t fileSize) {
  WavLayout layout{};
  std::memset(&layout.header, 0, sizeof layout.header);
  file.ReadAt(&layout.header, sizeof layout.header, 0);
  // Kept when the chunk walk finds nothing, as for the canonical layout.
  layout.dataOffset = kCanonicalDataOffset;
  if (std::memcmp(layout.header.riffId, "RIFF", 4) != 0 || std::memcmp(layout.header.waveId, "WAVE", 4) != 0) {
    layout.refusal = kNotWavText;
    return layout;
  }
  // Files with more chunks than the canonical four: the format and the
  // samples are where the chunks say.
  if (const auto chunks = FindWavChunks(layout.header, file, fileSize)) {
    layout.header = chunks->header;
    layout.dataOffset = chunks->dataOffset;
  }
  // Checked after the walk, so the format the chunks give decides, not the first 44 bytes.
  if (layout.header.audioFormat != 1 || layout.header.bitsPerSample != 16) {
    layout.refusal = kNotPcm16Text;
  } else if (layout.header.numChannels != 1 && layout.header.numChannels != 2) {
    layout.refusal = kNotMonoStereoText;
  }
  return layout;
}

std::size_t WavSampleCount(const WavLayout& layout, std::uint64_t /*fileSize*/) { return layout.header.dataSize / 2u; }

std::size_t EndSampleRun(void* samples, std::size_t bytes) noexcept {
  // For five bytes, byte 5, the last sample's high byte, is zeroed and 3 samples are returned.
  if (bytes % sizeof(std::int16_t)) static_cast<unsigned char*>(samples)[bytes] = 0;
  return (bytes + 1) / sizeof(std::int16_t);
}
