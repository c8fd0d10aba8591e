#pragma once
// A WAV file read as a stream, for the render tool: the loader's checks on
// the header, then the samples a stretch at a time from wherever the traces
// ask, never the whole file in memory.
//
// A regular file is read where asked. Standard input that is not a regular
// file (a pipe) cannot seek: it is read forward only, skipping what is not
// asked for. Where the pipe's header leaves the length of the data to the
// end of the stream (a placeholder size), or the data comes before the
// format, the stream is kept as it is read, and the picture is drawn from
// what was kept: up to 1 MiB in memory, beyond that in an unlinked
// temporary file in $TMPDIR (default /tmp). Of a file whose size is real
// and whose data follows its format only the header and the chunks before
// the data are kept, so it needs no temporary file unless those chunks
// pass 1 MiB.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/file_source.h"
#include "audio/wav_layout.h"
#include "view/trace_stream.h"

class WavStream final : public SampleSource {
 public:
  // The outcome of Open: the stream, or the loader's text for a file that
  // cannot be opened or is refused, or a reason of the system's.
  struct Opened {
    std::unique_ptr<WavStream> stream;
    const wchar_t* refusal = nullptr;
    std::string failure;  // e.g. standard input could not be kept for a placeholder size
  };
  // A data chunk's size is a 32-bit count of bytes.
  static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFu;
  // path "-" is standard input. Throws std::bad_alloc where memory fails.
  // keepAtMost: the bytes of data a pipe with a placeholder size is kept
  // for at most, past its header (the format's own limit, unless a test
  // wants less); the rest of the stream is left unread.
  static Opened Open(const std::string& path, std::uint64_t keepAtMost = kMaxDataBytes);

  ~WavStream();
  WavStream(const WavStream&) = delete;
  WavStream& operator=(const WavStream&) = delete;

  const WAVHeader& header() const { return m_layout.header; }
  const WavLayout& layout() const { return m_layout; }
  // The file read, when it is a file opened by its name (not standard
  // input); null otherwise. For ReadAt and its descriptor only.
  FileSource* file() const;
  // Every channel's samples, as the viewer's store would hold them.
  std::size_t samples() const { return m_samples; }
  // True when standard input was kept whole (to its end or to what the
  // header's size can reach), in memory or in a temporary file.
  bool spooled() const;

  std::size_t Read(std::int16_t* dst, std::uint64_t from, std::size_t count) override;

  class Input;

 private:
  WavStream(std::unique_ptr<Input> input, const WavLayout& layout, std::size_t samples);

  std::unique_ptr<Input> m_input;
  WavLayout m_layout;
  std::size_t m_samples;
};
