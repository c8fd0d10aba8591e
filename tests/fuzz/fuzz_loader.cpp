// libFuzzer target: bytes -> a temporary file -> LoadWavFile with the
// scripted seam -> a paint of the loaded view.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/command_runner.h"
#include "platform/core/seam.h"
#include "tests/fuzz/fuzz_paint.h"
#include "view/tessival_view.h"

namespace {

std::string TempPath() {
  static std::string path = [] {
    char pattern[] = "/tmp/tessival-fuzz-XXXXXX";
    int fd = ::mkstemp(pattern);
    if (fd >= 0) ::close(fd);
    return std::string(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScopedScriptedSeam* scripted = new ScopedScriptedSeam;
  // One view for the whole run, as in the program: every load reuses the
  // storage of the one before.
  static CTessivalView* view = new CTessivalView;
  scripted->seam.Clear();

  // Keep each input quick: a header may claim up to 4 GiB of samples, which
  // the loader accepts (zeros past what the file holds) and a paint then
  // walks. Claims beyond 64 KiB are cut to 64 KiB here, in the fuzzer only:
  // the size at byte 40 and the size after every "data" id, wherever the
  // chunk walk may find one.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto capSizeAt = [&](std::size_t at) {
    if (at + 4 > bytes.size()) return;
    std::uint32_t dataSize;
    std::memcpy(&dataSize, bytes.data() + at, 4);
    if (dataSize > (1u << 16)) {
      dataSize = 1u << 16;
      std::memcpy(bytes.data() + at, &dataSize, 4);
    }
  };
  capSizeAt(40);
  for (std::size_t at = bytes.find("data"); at != std::string::npos; at = bytes.find("data", at + 1)) capSizeAt(at + 4);

  const std::string path = TempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  bool accepted = false;
  AfxRunCommandHandler([&] { accepted = view->LoadWavFile(CString::FromUtf8(path)); });
  if (scripted->seam.MessageTexts().size() != 1) std::abort();  // exactly one outcome shown
  if (accepted) FuzzPaint(*view, data, size);
  return 0;
}
