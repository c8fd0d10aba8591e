#pragma once
// WAV files built byte by byte in the tests, and temporary files for them.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "audio/wav_header.h"
#include "platform/core/cstring.h"

namespace fixture {

// A canonical 44-byte header followed by the samples.
struct WavSpec {
  std::uint16_t audioFormat = 1;
  std::uint16_t numChannels = 1;
  std::uint32_t sampleRate = 44100;
  std::uint16_t bitsPerSample = 16;
  // dataSize as written; by default the byte count of the samples.
  bool explicitDataSize = false;
  std::uint32_t dataSize = 0;
};

// The 44-byte header of a file whose samples take sampleBytes bytes.
inline WAVHeader MakeHeader(const WavSpec& spec, std::uint32_t sampleBytes) {
  WAVHeader h{};
  std::memcpy(h.riffId, "RIFF", 4);
  std::memcpy(h.waveId, "WAVE", 4);
  std::memcpy(h.fmtId, "fmt ", 4);
  std::memcpy(h.dataId, "data", 4);
  h.fmtSize = 16;
  h.audioFormat = spec.audioFormat;
  h.numChannels = spec.numChannels;
  h.sampleRate = spec.sampleRate;
  h.bitsPerSample = spec.bitsPerSample;
  h.blockAlign = static_cast<std::uint16_t>(spec.numChannels * spec.bitsPerSample / 8);
  h.byteRate = spec.sampleRate * h.blockAlign;
  h.dataSize = spec.explicitDataSize ? spec.dataSize : sampleBytes;
  h.riffSize = 36 + sampleBytes;
  return h;
}

inline std::vector<char> MakeWav(const WavSpec& spec, const std::vector<std::int16_t>& samples) {
  const WAVHeader h = MakeHeader(spec, static_cast<std::uint32_t>(samples.size() * 2));
  std::vector<char> bytes(sizeof h + samples.size() * 2);
  std::memcpy(bytes.data(), &h, sizeof h);
  if (!samples.empty()) std::memcpy(bytes.data() + sizeof h, samples.data(), samples.size() * 2);
  return bytes;
}

inline std::vector<char> MakeWav(std::uint16_t channels, std::uint32_t rate, const std::vector<std::int16_t>& samples) {
  WavSpec spec;
  spec.numChannels = channels;
  spec.sampleRate = rate;
  return MakeWav(spec, samples);
}

// RIFF files chunk by chunk, for the layouts that tools write: a LIST or
// bext chunk, JUNK, a format chunk of 18 or 40 bytes, chunks in any order.
struct Chunk {
  std::string id;              // four characters
  std::vector<char> payload;   // an odd length gets its pad byte
  bool explicitSize = false;   // write size instead of the payload's length
  std::uint32_t size = 0;
  bool omitPad = false;        // as some writers do: no pad byte after an odd length
};

inline void PutLe(std::vector<char>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A format chunk's payload: the 16 PCM bytes, then extra bytes (an 18-byte
// chunk has extra 2, its cbSize 0).
inline Chunk FmtChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                      std::size_t extra = 0) {
  Chunk c{"fmt ", {}};
  const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
  PutLe(c.payload, tag, 2);
  PutLe(c.payload, channels, 2);
  PutLe(c.payload, rate, 4);
  PutLe(c.payload, std::uint64_t{rate} * align, 4);
  PutLe(c.payload, align, 2);
  PutLe(c.payload, bits, 2);
  c.payload.resize(16 + extra, 0);
  return c;
}

inline Chunk DataChunk(const std::vector<std::int16_t>& samples) {
  Chunk c{"data", std::vector<char>(samples.size() * 2)};
  if (!samples.empty()) std::memcpy(c.payload.data(), samples.data(), c.payload.size());
  return c;
}

inline Chunk TextChunk(const std::string& id, const std::string& text) {
  return Chunk{id, std::vector<char>(text.begin(), text.end())};
}

inline std::vector<char> MakeRiff(const std::vector<Chunk>& chunks) {
  std::vector<char> body;
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    PutLe(body, c.explicitSize ? c.size : c.payload.size(), 4);
    body.insert(body.end(), c.payload.begin(), c.payload.end());
    if (c.payload.size() % 2 && !c.omitPad) body.push_back(0);
  }
  std::vector<char> out = {'R', 'I', 'F', 'F'};
  PutLe(out, 4 + body.size(), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// n samples of full-range noise, the same for the same seed.
inline std::vector<std::int16_t> Noise(std::size_t n, std::uint32_t seed = 7) {
  std::vector<std::int16_t> s(n);
  std::uint32_t x = seed;
  for (auto& v : s) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(x >> 16);
  }
  return s;
}

// A new folder of temporary files (in the temporary folder, or in parent),
// removed with the object. A folder that cannot be made throws
// std::system_error: the object never stands for a folder it did not create.
class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
  explicit TempDir(const std::filesystem::path& parent) {
    std::string pattern = (parent / "tessival-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    char* made = ::mkdtemp(buf.data());
    if (made == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    m_path = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path Write(const std::string& name, const std::vector<char>& bytes) const {
    auto p = m_path / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::filesystem::path m_path;
};

inline CString Wide(const std::filesystem::path& p) { return CString::FromUtf8(p.string()); }

}  // namespace fixture
