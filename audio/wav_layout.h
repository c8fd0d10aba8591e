#pragma once
// Where a WAV file's format and samples are, or why it is refused: the
// checks the viewer's loader and the render tool's stream share, with the
// texts they show.

#include <cstddef>
#include <cstdint>

#include "audio/wav_chunks.h"
#include "audio/wav_header.h"

// The refusals, as the viewer shows them.
inline constexpr const wchar_t* kCannotOpenText = L"无法打开文件";
inline constexpr const wchar_t* kNotWavText = L"不是有效的WAV文件";
inline constexpr const wchar_t* kNotPcm16Text = L"只支持16位PCM格式的WAV文件";
// In the words of the empty view's prompt: mono and stereo are shown.
inline constexpr const wchar_t* kNotMonoStereoText = L"只支持单声道和立体声的WAV文件";

struct WavLayout {
  // The canonical header image of what was found (see WavChunks), or the
  // first 44 bytes where the chunk walk did not find both chunks.
  WAVHeader header;
  // Where the samples begin.
  std::uint64_t dataOffset;
  // Null for a file that is taken; otherwise the text it is refused with.
  const wchar_t* refusal;
};

// Reads the header of a file of fileSize bytes: "RIFF" and "WAVE" first,
// then the chunks (the samples at byte 44 when the walk does not find a
// format and a data chunk), then 16-bit PCM, then one or two channels (a
// file of 0 or 3 and more channels would load and show nothing). A file shorter than the header
// reads as zeros where it ends, which fails the first check.
WavLayout ReadWavLayout(ByteSource& file, std::uint64_t fileSize);

// The samples of the data section, every channel, however many of them the
// file holds: those it does not are zero.
std::size_t WavSampleCount(const WavLayout& layout, std::uint64_t fileSize);

// Ends a run of 16-bit samples of which `bytes` bytes arrived at samples.
// An odd count ends inside a sample: it keeps the low byte the file gave it
// and its high byte, which the file did not, becomes zero. Returns the
// samples the bytes reach, that last one included.
std::size_t EndSampleRun(void* samples, std::size_t bytes) noexcept;
