// Following the file on screen when another program changes it.

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/file_source.h"
#include "audio/wav_layout.h"
#include "platform/wnd/frame.h"
#include "view/tessival_view.h"

namespace {

// The status bar's texts about the file on screen.
constexpr const wchar_t* kReloadedText = L"文件已更改，已重新加载";
constexpr const wchar_t* kGoneText = L"文件已删除，仍显示删除前的内容";
// Followed by the reason, as the load's message box words it.
constexpr const wchar_t* kUnshowableText = L"文件已更改，无法显示: ";
constexpr const wchar_t* kNoRoomText = L"内存不足";

// A recording grows by appending; a program that writes another file over
// it differs in the header, or in what was read before, at the start (after
// a silence both files may share), in the middle or where the read ended.
// Those three blocks of samples and the header are compared: a few small
// reads from the page cache, where the writer's pages are.
constexpr std::size_t kBlockSamples = 2048;
// The header's bytes compared; the chunk walk's result is compared whole.
constexpr std::size_t kHeadBytes = 4096;

// Where the compared blocks of the first `samples` samples start: the
// start, the middle and the end (overlapping where the run is short).
std::size_t BlockStart(std::size_t samples, int block) {
  const std::size_t length = std::min(samples, kBlockSamples);
  switch (block) {
    case 0: return 0;
    case 1: return (samples - length) / 2;
    default: return samples - length;
  }
}

// The bytes before the samples as far as they are compared, with the two
// sizes a writer updates as it goes (the RIFF size and the data chunk's)
// zeroed.
std::vector<unsigned char> HeadOf(ByteSource& file, std::uint64_t dataOffset) {
  std::vector<unsigned char> head(static_cast<std::size_t>(std::min<std::uint64_t>(dataOffset, kHeadBytes)));
  head.resize(file.ReadAt(head.data(), head.size(), 0));
  const auto zero = [&head](std::uint64_t at) {
    for (std::uint64_t i = at; i < at + 4 && i < head.size(); ++i) head[static_cast<std::size_t>(i)] = 0;
  };
  zero(4);
  if (dataOffset >= 8) zero(dataOffset - 4);
  return head;
}

// The header with the sizes left out: what stays while a recording grows.
WAVHeader WithoutSizes(WAVHeader h) {
  h.riffSize = 0;
  h.dataSize = 0;
  return h;
}

}  // namespace

void CTessivalView::RecordShownRead(ByteSource& file, const WavLayout& layout, std::uint64_t fileSize) {
  ShownRead& r = m_shownRead;
  r.dataOffset = layout.dataOffset;
  r.header = WithoutSizes(layout.header);
  const std::uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
  r.samples = static_cast<std::size_t>(std::min<std::uint64_t>(m_audioData.size(), present / sizeof(std::int16_t)));
  r.head = HeadOf(file, layout.dataOffset);
  // From the store: what the summaries were made from.
  r.blocks.clear();
  const std::size_t length = std::min(r.samples, kBlockSamples);
  for (int b = 0; b < 3; ++b) {
    const std::int16_t* from = m_audioData.begin() + BlockStart(r.samples, b);
    r.blocks.insert(r.blocks.end(), from, from + length);
  }
}

bool CTessivalView::GrewOnly(ByteSource& file, const WavLayout& layout, std::uint64_t fileSize) const {
  const ShownRead& r = m_shownRead;
  if (m_audioData.empty() || layout.refusal || layout.dataOffset != r.dataOffset) return false;
  const WAVHeader header = WithoutSizes(layout.header);
  if (std::memcmp(&header, &r.header, sizeof header) != 0) return false;
  // Neither fewer samples nor less of the file than the store has read.
  const std::uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
  if (WavSampleCount(layout, fileSize) < m_audioData.size() || present / sizeof(std::int16_t) < r.samples) return false;
  if (HeadOf(file, layout.dataOffset) != r.head) return false;
  const std::size_t length = std::min(r.samples, kBlockSamples);
  std::vector<std::int16_t> now(length);
  for (int b = 0; b < 3; ++b) {
    const std::size_t bytes = length * sizeof(std::int16_t);
    if (file.ReadAt(now.data(), bytes, layout.dataOffset + BlockStart(r.samples, b) * sizeof(std::int16_t)) != bytes ||
        !std::equal(now.begin(), now.end(), r.blocks.begin() + static_cast<std::ptrdiff_t>(b * length)))
      return false;
  }
  return true;
}

bool CTessivalView::ExtendShownFile(FileSource& file, const WavLayout& layout, std::uint64_t fileSize) {
  const std::size_t count = WavSampleCount(layout, fileSize);
  const std::size_t kept = m_shownRead.samples;
  const std::uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
  if (m_audioData.MapsFile()) {
    // The pages already mapped stay; the file's new pages follow them.
    if (!m_audioData.ExtendFileMapping(file.fd(), layout.dataOffset, count, present)) return false;
  } else {
    // Room first (an allocation failure leaves the store as it was), then
    // the new bytes only, from the first sample not wholly read.
    m_audioData.reserve(count);
    char* const bytes = reinterpret_cast<char*>(m_audioData.RawStorage());
    const std::size_t from = kept * sizeof(std::int16_t);
    const std::size_t fillable = static_cast<std::size_t>(std::min<std::uint64_t>(count * sizeof(std::int16_t), present));
    const std::size_t got = from + (fillable > from ? file.ReadAt(bytes + from, fillable - from, layout.dataOffset + from) : 0);
    m_audioData.PrepareOverwrite(count, EndSampleRun(bytes, got));
  }
  m_wavHeader = layout.header;
  ContinueSummaries(kept, count);
  const std::size_t z = m_audioData.ZeroTailStart();
  for (std::size_t at = kept; at < z;) {
    at = std::min(z, at + kStretchSamples);
    SummariseStretch(at);
  }
  FinishSummaries();
  return true;
}

void CTessivalView::WatchFile(const CString& path, const FileStamp& stamp, ByteSource& file, const WavLayout& layout) {
  RecordShownRead(file, layout, stamp.size);
  m_shownPath = path;
  m_shownStamp = stamp;
  m_shownGone = false;
  m_ticksToLetPass = 0;
  // Without an event loop (a window not created) the file is looked at only
  // when asked (CheckShownFile).
  SetTimer(kWatchTimer, kWatchMilliseconds);
}

void CTessivalView::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kLoadTimer) {
    PumpLoad();
    return;
  }
  if (nIDEvent != kWatchTimer) {
    Default();
    return;
  }
  if (m_ticksToLetPass > 0) --m_ticksToLetPass;
  else CheckShownFile();
}

void CTessivalView::CheckShownFile() {
  // A load under way looks at the file itself when it ends.
  if (m_shownPath.IsEmpty() || m_pending) return;
  FileStamp now;
  if (!StampOf(m_shownPath.ToUtf8().c_str(), now)) {
    // Gone from its name: the store still holds what is shown (a mapping
    // keeps the file's pages), so the picture stays.
    if (!m_shownGone) {
      m_shownGone = true;
      ShowFileStatus(kGoneText);
    }
    return;
  }
  if (!m_shownGone && now == m_shownStamp) return;
  FollowShownFile();
}

bool CTessivalView::ShownFileIntact() {
  // Nothing of a file drawn (or the render tool's stream, which watches
  // nothing). A load under way draws its own store, and looks at its file
  // itself when it ends.
  if (m_shownPath.IsEmpty() || m_audioData.empty() || m_pending) return true;
  FileStamp now;
  // Gone from its name: the store keeps the pages it had.
  if (!StampOf(m_shownPath.ToUtf8().c_str(), now) || now == m_shownStamp) return true;
  // A recording that grew: the store still holds one version of the file,
  // a shorter one. A file of the same length has been written, not grown.
  if (now.device != m_shownStamp.device || now.inode != m_shownStamp.inode || now.size <= m_shownStamp.size)
    return false;
  FileSource file(m_shownPath.ToUtf8().c_str());
  return file.is_open() && GrewOnly(file, ReadWavLayout(file, file.size()), file.size());
}

bool CTessivalView::FollowShownFileNow() {
  if (m_ticksToLetPass > 0) return false;
  FollowShownFile();
  return true;
}

void CTessivalView::FollowShownFile() {
  m_shownGone = false;
  m_ticksToLetPass = 1;
  const FileStamp shown = m_shownStamp;
  {
    // A recording that grew (the same file, longer, what was read
    // unchanged) is extended in place: only its new samples are read.
    FileSource file(m_shownPath.ToUtf8().c_str());
    FileStamp stamp;
    if (file.is_open() && StampOf(file.fd(), stamp)) {
      stamp.size = file.size();
      const WavLayout layout = ReadWavLayout(file, file.size());
      try {
        if (!layout.refusal && stamp.device == shown.device && stamp.inode == shown.inode && stamp.size > shown.size &&
            GrewOnly(file, layout, file.size()) && ExtendShownFile(file, layout, file.size())) {
          m_shownStamp = stamp;
          RecordShownRead(file, layout, file.size());
          InvalidateRect(nullptr, TRUE);
          ShowFileStatus(kReloadedText);
          return;
        }
      } catch (const std::bad_alloc&) {
        EmptyView();
        ShowFileStatus(CString(kUnshowableText) + kNoRoomText);
        return;
      }
    }
  }
  // Anything else is loaded afresh. The zoom and the place stay as they
  // are: the mapping of samples to x scales with the file's length, so the
  // same share of it stays in view.
  try {
    LoadFromName(m_shownPath, LoadKind::kFollow, nullptr, false);
  } catch (const std::bad_alloc&) {
    // The earlier samples are no longer the file's: they are not shown.
    EmptyView();
    ShowFileStatus(CString(kUnshowableText) + kNoRoomText);
  }
}

void CTessivalView::FollowRefused(const CString& reason) {
  // The name leads to something that cannot be read: looked at again only
  // once it changes.
  if (reason == kCannotOpenText) StampOf(m_shownPath.ToUtf8().c_str(), m_shownStamp);
  EmptyView();
  ShowFileStatus(CString(kUnshowableText) + reason);
}

void CTessivalView::FollowLoaded(const FileStamp& stamp) {
  m_shownStamp = stamp;
  m_shownGone = false;
  m_ticksToLetPass = 1;
  InvalidateRect(nullptr, TRUE);
  ShowFileStatus(kReloadedText);
}

void CTessivalView::EmptyView() {
  // The store and its mapping go; the channels and summaries describe none.
  m_audioData = SampleBuffer();
  m_storeOnDisk = false;
  m_shownRead = ShownRead();
  std::memset(&m_wavHeader, 0, sizeof m_wavHeader);
  BeginSummaries(0);
  FinishSummaries();
  m_bDragging = FALSE;
  m_bSelecting = FALSE;
  ResetView();
  InvalidateRect(nullptr, TRUE);
}

void CTessivalView::ShowFileStatus(const CString& text) {
  m_fileStatus = text;
  if (CFrameWnd* frame = GetParentFrame())
    frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
}
