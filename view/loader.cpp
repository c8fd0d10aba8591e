// Opening a WAV file: the open command, the header checks, the bulk read.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/filedialog.h"
#include "view/tessival_view.h"

namespace {

// The file stream of one load: open for reading only, closed when the load
// returns, on every path. Other programs keep full access to the file.
class InputFile {
 public:
  explicit InputFile(const CString& path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; anything that is not a
    // regular file cannot be opened as a WAV file.
    m_fd = ::open(path.ToUtf8().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) close();
  }
  ~InputFile() { close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool is_open() const { return m_fd >= 0; }
  void close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  // Reads up to count bytes at offset; returns how many arrived (a short
  // count at the end of the file or on a read error).
  std::size_t ReadAt(void* dst, std::size_t count, off_t offset) {
    auto* p = static_cast<char*>(dst);
    std::size_t total = 0;
    while (total < count) {
      ssize_t n = ::pread(m_fd, p + total, count - total, offset + static_cast<off_t>(total));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    return total;
  }

 private:
  int m_fd = -1;
};

constexpr off_t kSampleDataOffset = 44;

}  // namespace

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
    AfxMessageBox(L"无法打开文件", MB_OK);
    return false;
  }

  // A file shorter than the header leaves the missing bytes zero, which
  // fails the "RIFF" check.
  WAVHeader header;
  std::memset(&header, 0, sizeof header);
  file.ReadAt(&header, sizeof header, 0);

  if (std::memcmp(header.riffId, "RIFF", 4) != 0 || std::memcmp(header.waveId, "WAVE", 4) != 0) {
    AfxMessageBox(L"不是有效的WAV文件", MB_OK);
    file.close();
    return false;
  }
  if (header.audioFormat != 1 || header.bitsPerSample != 16) {
    AfxMessageBox(L"只支持16位PCM格式的WAV文件", MB_OK);
    file.close();
    return false;
  }

  // An allocation failure here leaves the command before anything changed;
  // the framework reports it.
  const std::size_t sampleCount = header.dataSize / 2u;
  // Samples of the earlier file that are not already zero.
  const std::size_t previousWritten = m_audioData.zero_tail_start();
  m_audioData.fit(sampleCount);
  m_audioData.resize(sampleCount);
  m_wavHeader = header;

  // One bulk read straight into the samples. Whatever the file does not
  // deliver (a data section shorter than dataSize, or a file truncated while
  // it is read) is zero: the sizing above zeroed everything past the earlier
  // file's length, so only the earlier file's written samples need clearing.
  const std::size_t wanted = sampleCount * sizeof(std::int16_t);
  const std::size_t got = file.ReadAt(m_audioData.raw_storage(), wanted, kSampleDataOffset);
  m_audioData.note_written((got + 1) / sizeof(std::int16_t));
  const std::size_t stale = std::min(wanted, previousWritten * sizeof(std::int16_t));
  if (got < stale) std::memset(reinterpret_cast<char*>(m_audioData.raw_storage()) + got, 0, stale - got);
  file.close();

  SeparateChannels();

  ResetView();
  InvalidateRect(nullptr, TRUE);

  // With numChannels or sampleRate 0 the duration has no finite value; the
  // message then shows 0.00 seconds.
  double duration = static_cast<double>(sampleCount) / static_cast<double>(m_wavHeader.numChannels) /
                    static_cast<double>(m_wavHeader.sampleRate);
  if (!std::isfinite(duration)) duration = 0.0;
  CString message;
  message.Format(L"已加载: %s声道, %dHz, %.2f秒", m_wavHeader.numChannels == 1 ? L"单" : L"立体",
                 static_cast<int>(m_wavHeader.sampleRate), duration);
  if (pHeldReport) *pHeldReport = message;
  else AfxMessageBox(message, MB_OK);
  return true;
}
