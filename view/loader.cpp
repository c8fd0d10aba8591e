// Opening a WAV file: the open command, the header checks, the bulk read.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/wav_layout.h"
#include "platform/core/filedialog.h"
#include "platform/core/message_box.h"
#include "view/split_behind.h"
#include "view/tessival_view.h"

namespace {

// The file stream of one load: open for reading only, closed when the load
// returns, on every path. Other programs keep full access to the file.
class InputFile final : public ByteSource {
 public:
  explicit InputFile(const CString& path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; anything that is not a
    // regular file cannot be opened as a WAV file. A regular file is then
    // read blocking, so a file system that honours the flag cannot cut the
    // read short with EAGAIN.
    m_fd = ::open(path.ToUtf8().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) return;
    struct stat st {};
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      close();
      return;
    }
    m_size = static_cast<std::uint64_t>(st.st_size);
  }
  ~InputFile() { close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool is_open() const { return m_fd >= 0; }
  void close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  // The size when the file was opened.
  std::uint64_t size() const { return m_size; }
  // Reads up to count bytes at offset; returns how many arrived (a short
  // count at the end of the file or on a read error).
  std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(kMaxOffset)) return 0;
    auto* p = static_cast<char*>(dst);
    std::size_t total = 0;
    while (total < count) {
      ssize_t n = ::pread(m_fd, p + total, count - total, static_cast<off_t>(offset + total));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    return total;
  }

 private:
  static constexpr off_t kMaxOffset = std::numeric_limits<off_t>::max() / 2;
  int m_fd = -1;
  std::uint64_t m_size = 0;
};

// Below this much sample data a helper thread costs more than it saves,
// the more so as the font is being found on the other core meanwhile.
constexpr std::size_t kWorthAThread = std::size_t{32} << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it, which costs nothing
#endif

// Fresh storage is most of what a first load of a long file costs: the
// system clears every new page as it is first touched. While the load
// reads, splits and summarises, another thread touches the storage ahead
// of it, a part of every range in turn in the order the load fills
// them, so that the clearing moves to the other core. Touching leaves the
// pages zero, as fresh storage is. Short loads do without (kWorthAThread).
class Prefault {
 public:
  Prefault() = default;
  Prefault(const Prefault&) = delete;
  Prefault& operator=(const Prefault&) = delete;
  ~Prefault() {
    if (m_thread.joinable()) m_thread.join();
  }

  // The whole pages inside [p, p + bytes).
  void Add(void* p, std::size_t bytes) {
    const std::uintptr_t page = m_page;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + bytes) / page * page;
    if (last > first) {
      m_ranges.push_back({reinterpret_cast<void*>(first), last - first});
      m_total += last - first;
    }
  }

  void Start() {
    if (m_total < kWorthAThread) return;
    try {
      m_thread = std::thread([ranges = m_ranges, page = m_page] {
        constexpr std::size_t kParts = 64;
        for (std::size_t part = 0; part < kParts; ++part) {
          for (const Range& r : ranges) {
            const std::size_t pages = r.bytes / page;
            const std::size_t from = pages * part / kParts * page;
            const std::size_t to = pages * (part + 1) / kParts * page;
            if (to > from) ::madvise(static_cast<char*>(r.start) + from, to - from, MADV_POPULATE_WRITE);
          }
        }
      });
    } catch (const std::system_error&) {
      // No thread: the loading thread touches the pages itself.
    }
  }

 private:
  struct Range {
    void* start;
    std::size_t bytes;
  };
  std::vector<Range> m_ranges;
  std::size_t m_total = 0;
  std::size_t m_page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::thread m_thread;
};

}  // namespace

CString LoadReport(const WAVHeader& header, std::size_t sampleCount) {
  // With numChannels or sampleRate 0 the duration has no finite value; the
  // message then shows 0.00 seconds.
  double duration = static_cast<double>(sampleCount) / static_cast<double>(header.numChannels) /
                    static_cast<double>(header.sampleRate);
  if (!std::isfinite(duration)) duration = 0.0;
  CString message;
  message.Format(L"已加载: %s声道, %dHz, %.2f秒", header.numChannels == 1 ? L"单" : L"立体",
                 static_cast<int>(header.sampleRate), duration);
  return message;
}

void CTessivalView::OnFileOpen() {
  CFileDialog dialog(TRUE, L"wav", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                     L"WAV Files (*.wav)|*.wav|All Files (*.*)|*.*||", nullptr, 0, TRUE);
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  CString report;
  if (!LoadWavFile(path, &report)) return;
  if (CDocument* pDoc = GetDocument()) pDoc->SetPathName(path);
  AfxMessageBox(report, MB_OK);
}

bool CTessivalView::LoadWavFile(const CString& path, CString* pHeldReport) {
  InputFile file(path);
  if (!file.is_open()) {
    AfxMessageBox(kCannotOpenText, MB_OK);
    return false;
  }

  // The header, the chunks and the format, checked as the render tool's
  // stream checks them.
  const WavLayout layout = ReadWavLayout(file, file.size());
  if (layout.refusal) {
    AfxMessageBox(layout.refusal, MB_OK);
    file.close();
    return false;
  }
  const WAVHeader& header = layout.header;
  const std::uint64_t dataOffset = layout.dataOffset;

  // All the room the load needs is had first: an allocation failure leaves
  // the command before anything changed, and the framework reports it.
  const std::size_t sampleCount = WavSampleCount(layout, file.size());
  StoreRoom room;
  ReserveStore(header.numChannels, sampleCount, room);

  m_wavHeader = header;
  TakeRoom(header.numChannels, room);
  // Emptied first, so that giving back storage far too large copies nothing.
  m_audioData.clear();
  m_audioData.Fit(sampleCount);
  BeginSplit(sampleCount);
  // Only what the file can fill: a header that claims more than the file
  // holds leaves the rest untouched, costing neither time nor memory.
  Prefault prefault;
  const std::uint64_t present = file.size() > dataOffset ? file.size() - dataOffset : 0;
  const std::size_t filled = static_cast<std::size_t>(std::min<std::uint64_t>(sampleCount, present / 2));
  prefault.Add(m_audioData.RawStorage(), filled * sizeof(std::int16_t));
  if (header.numChannels == 2) {
    prefault.Add(m_leftChannel.RawStorage(), filled / 2 * sizeof(std::int16_t));
    prefault.Add(m_rightChannel.RawStorage(), filled / 2 * sizeof(std::int16_t));
  }
  prefault.Start();

  // The samples a stretch at a time, each split by channel and summarised
  // right after it is read, while it is still in the cache. Whatever the
  // file does not deliver (a data section shorter than dataSize, or a file
  // truncated while it is read) is zero: storage never written since the
  // system handed it out already is, and PrepareOverwrite clears the rest.
  char* const bytes = reinterpret_cast<char*>(m_audioData.RawStorage());
  const std::size_t wanted = sampleCount * sizeof(std::int16_t);
  constexpr std::size_t kStretchBytes = kStretchSamples * sizeof(std::int16_t);
  std::size_t got = 0;
  {
    SplitBehind split([this](std::size_t from, std::size_t to) { SplitStretch(from, to); }, kStretchSamples,
                      filled * sizeof(std::int16_t) >= kWorthAThread);
    while (got < wanted) {
      const std::size_t ask = std::min(kStretchBytes, wanted - got);
      const std::size_t arrived = file.ReadAt(bytes + got, ask, dataOffset + got);
      got += arrived;
      split.Arrived(got / sizeof(std::int16_t));
      if (arrived < ask) break;
    }
  }
  file.close();
  // An odd count leaves the last sample its low byte.
  if (got % sizeof(std::int16_t)) {
    bytes[got] = 0;
    SplitStretch(got / sizeof(std::int16_t), got / sizeof(std::int16_t) + 1);
  }
  const std::size_t written = (got + 1) / sizeof(std::int16_t);
  m_audioData.PrepareOverwrite(sampleCount, written);
  FinishSplit(written);

  ResetView();
  InvalidateRect(nullptr, TRUE);

  const CString message = LoadReport(m_wavHeader, sampleCount);
  if (pHeldReport) *pHeldReport = message;
  else AfxMessageBox(message, MB_OK);
  return true;
}
