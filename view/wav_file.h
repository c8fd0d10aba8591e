#pragma once
// The steps of a load that need no view: where a file's samples are and
// how they are laid out, and the message that reports a load. Reading the
// samples into the store is the view's (CTessivalView::ReadSamples).

#include <cstdint>

#include "audio/wav_chunks.h"
#include "audio/wav_header.h"
#include "platform/core/cstring.h"

// The header a load takes and where its samples begin.
struct WavLayout {
  WAVHeader header{};
  std::uint64_t dataOffset = 44;
};

enum class LayoutCheck {
  Ok,
  NotWav,    // no "RIFF" at byte 0 or no "WAVE" at byte 8
  NotPcm16,  // a format other than 16-bit PCM
};

// Reads the first 44 bytes of a file of fileSize bytes (missing ones are
// zero) and walks its chunks. The format and the samples are where the
// chunks say; when the walk does not find both, the first 44 bytes are the
// header and the samples start at byte 44. Sets layout only when Ok.
LayoutCheck FindWavLayout(ByteSource& file, std::uint64_t fileSize, WavLayout& layout);

// "Loaded: mono/stereo, rate, seconds" for a header whose dataSize / 2
// samples were loaded. The duration has no finite value with numChannels or
// sampleRate 0; the message then shows 0.00 seconds. Any layout but mono
// reads as stereo.
CString LoadedMessage(const WAVHeader& header);
