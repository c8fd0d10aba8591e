#pragma once
// The WAV files the view benchmarks load: 44.1 kHz, a 440 Hz tone at half
// scale plus noise (about 10 pixels of trace per sample at 600 rows: audio
// that is busy but not white noise). Generated once, outside any timed
// region, and kept in the temporary folder for the next run.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/wav_header.h"
#include "tests/support/wav_fixture.h"

namespace bench_wav {

constexpr std::uint32_t kRate = 44100;

// The path of the file with this many channels and seconds, made if missing.
inline std::string ToneFile(int channels, int seconds) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tessival-paint-bench-" + std::to_string(channels) + "ch-" + std::to_string(seconds) + "s.wav"))
                               .string();
  const std::size_t samples = std::size_t{kRate} * static_cast<std::size_t>(channels) * static_cast<std::size_t>(seconds);
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == 44 + samples * 2) return path;
  fixture::WavSpec spec;
  spec.numChannels = static_cast<std::uint16_t>(channels);
  spec.sampleRate = kRate;
  const WAVHeader h = fixture::MakeHeader(spec, static_cast<std::uint32_t>(samples * 2));
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    std::vector<std::int16_t> chunk(1 << 20);
    std::uint32_t noise = 12345;
    const double step = 2.0 * 3.14159265358979323846 * 440.0 / kRate;
    for (std::size_t done = 0; done < samples;) {
      const std::size_t n = std::min(chunk.size(), samples - done);
      for (std::size_t i = 0; i < n; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const std::size_t frame = (done + i) / static_cast<std::size_t>(channels);
        const double tone = 16384.0 * std::sin(step * static_cast<double>(frame));
        const int jitter = static_cast<int>(noise >> 20) - 2048;  // -2048 .. 2047
        chunk[i] = static_cast<std::int16_t>(static_cast<int>(tone) + jitter);
      }
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n * 2));
      done += n;
    }
  }
  std::filesystem::rename(partial, path);
  return path;
}

}  // namespace bench_wav
