// Opening a WAV file: the open command, the header checks, the bulk read.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/file_source.h"
#include "audio/wav_layout.h"
#include "platform/core/filedialog.h"
#include "platform/core/message_box.h"
#include "view/split_read.h"
#include "view/tessival_view.h"

namespace {

// The system hands out the store's fresh pages this much at a time ahead
// of the read, in one call, instead of one fault per page as the read
// first writes each (about a fifth less time for the hour, cold or warm).
constexpr std::size_t kPopulateBytes = std::size_t{1} << 20;

// Files with this many bytes of samples or more are read on two threads
// (from here on the first thread's part is a populate step or more; a
// 3 MiB file loads a fifth faster so, 100 MB about 40%); the first thread
// reads this many sixteenths of them, as it also summarises all.
constexpr std::size_t kSplitFrom = std::size_t{4} << 20;
constexpr std::size_t kSplitSixteenths = 7;

// Files that hold this many bytes of samples or more are mapped rather than
// read, where the system allows: the store then holds the page cache's own
// pages, which costs neither clearing fresh memory nor copying into it.
// Below, a read costs next to nothing, and the store is the program's own:
// a small file rewritten in place by another program while it is shown
// leaves the picture as it was loaded.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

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

bool CTessivalView::MapSamples(int fd, std::uint64_t fileSize, const WavLayout& layout) {
  const std::size_t sampleCount = WavSampleCount(layout, fileSize);
  const std::uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
  if (layout.dataOffset % sizeof(std::int16_t) ||
      !m_audioData.AdoptFileMapping(fd, layout.dataOffset, sampleCount, present))
    return false;
  m_wavHeader = layout.header;
  BeginSummaries(sampleCount);
  // The file's pages are asked for a stretch at a time, each summarised
  // right after, while it is in the cache; the pages are the page cache's
  // own, shared until something writes to them. A file that another program
  // cuts meanwhile ends where the system finds no more of it: from there on
  // the store is zero, as a read would have left it.
  char* const bytes = reinterpret_cast<char*>(m_audioData.RawStorage());
  const std::size_t wanted = sampleCount * sizeof(std::int16_t);
  const std::size_t fillable = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, present));
  constexpr std::size_t kStretchBytes = kStretchSamples * sizeof(std::int16_t);
  // As for a read (see ReadSamples): two threads from kSplitFrom bytes on.
  std::size_t split = wanted;
  if (fillable >= kSplitFrom) split = fillable / 16 * kSplitSixteenths / kPopulateBytes * kPopulateBytes;
  const FileSource file(fd, FileSource::Ownership::kBorrowed, 0, fileSize);
  struct Work final : SplitReadWork {
    CTessivalView& view;
    const FileSource& file;
    char* bytes;
    std::uint64_t dataOffset;
    std::size_t fillable;
    Work(CTessivalView& v, const FileSource& f, char* b, std::uint64_t o, std::size_t fill)
        : view(v), file(f), bytes(b), dataOffset(o), fillable(fill) {}
    std::size_t Read(std::size_t at, std::size_t count) override {
      if (at >= fillable) return 0;
      count = std::min(count, fillable - at);
      if (PopulateFilePages(bytes + at, count)) return count;
      // Refused: the file may have been cut since it was opened (or the
      // system does not know the request). What it holds now decides.
      std::uint64_t size = 0;
      if (!file.SizeNow(size)) return 0;
      const std::uint64_t holds = size > dataOffset + at ? size - dataOffset - at : 0;
      return static_cast<std::size_t>(std::min<std::uint64_t>(holds, count));
    }
    void Summarise(std::size_t upTo) override { view.SummariseStretch(upTo / sizeof(std::int16_t)); }
    // Whatever lies past where the data ended becomes zero after the read.
    void Clear(std::size_t, std::size_t) override {}
  } work(*this, file, bytes, layout.dataOffset, fillable);
  const std::size_t got = ReadInTwo(wanted, split, kStretchBytes, work);
  if (got < fillable) {
    m_audioData.CutFileAt(got);
    // The read's summaries end with the last whole sample; a sample the
    // cut falls inside joins them (its high byte is zero from the cut on).
    SummariseStretch(EndSampleRun(bytes, got));
  }
  FinishSummaries();
  return true;
}

void CTessivalView::ReadSamples(ByteSource& file, std::uint64_t fileSize, const WavLayout& layout, int mapFd) {
  const std::size_t sampleCount = WavSampleCount(layout, fileSize);
  const std::uint64_t held = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
  if (mapFd >= 0 && std::min<std::uint64_t>(held, sampleCount * sizeof(std::int16_t)) >= kMapFrom &&
      MapSamples(mapFd, fileSize, layout))
    return;
  // A file's mapping is never reused: fresh storage for the read.
  if (m_audioData.MapsFile()) {
    SampleBuffer fresh;
    fresh.reserve(sampleCount);
    m_audioData = std::move(fresh);
  }
  // All the room the load needs is had first: an allocation failure leaves
  // before anything changed. Room only: storage is touched as the samples
  // arrive, so a header that claims more than the file holds costs for the
  // rest neither time nor memory.
  m_audioData.reserve(sampleCount);
  m_wavHeader = layout.header;
  // Emptied first, so that giving back storage far too large copies nothing.
  m_audioData.clear();
  m_audioData.Fit(sampleCount);
  BeginSummaries(sampleCount);

  // The samples land in the store a stretch at a time, each summarised
  // right after it is read, while it is still in the cache. Whatever the
  // file does not deliver (a data section shorter than dataSize, or a file
  // truncated while it is read) is zero: storage never written since the
  // system handed it out already is, and PrepareOverwrite clears the rest.
  char* const bytes = reinterpret_cast<char*>(m_audioData.RawStorage());
  const std::size_t wanted = sampleCount * sizeof(std::int16_t);
  constexpr std::size_t kStretchBytes = kStretchSamples * sizeof(std::int16_t);
  // Only what the file can fill has its pages handed out ahead: a header
  // that claims more than the file holds leaves the rest untouched.
  const std::uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
  const std::size_t fillable = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, present));
  // From kSplitFrom bytes on, a second thread reads the later part of the
  // file into its place while this one reads and summarises the earlier
  // part, then summarises what the second has read; the earlier part is
  // the smaller, as this thread also summarises. Split at a whole number of
  // populate steps, so that each thread hands out its own pages.
  std::size_t split = wanted;
  if (fillable >= kSplitFrom) split = fillable / 16 * kSplitSixteenths / kPopulateBytes * kPopulateBytes;
  struct Work final : SplitReadWork {
    CTessivalView& view;
    ByteSource& file;
    char* bytes;
    std::uint64_t dataOffset;
    std::size_t wanted, fillable;
    Work(CTessivalView& v, ByteSource& f, char* b, std::uint64_t o, std::size_t w, std::size_t fill)
        : view(v), file(f), bytes(b), dataOffset(o), wanted(w), fillable(fill) {}
    std::size_t Read(std::size_t at, std::size_t count) override {
      // Page-aligned: storage of this size is mapped whole pages.
      if (wanted >= kPopulateBytes && at % kPopulateBytes == 0 && at < fillable)
        PopulateFreshPages(bytes + at, std::min(kPopulateBytes, fillable - at));
      return file.ReadAt(bytes + at, count, dataOffset + at);
    }
    void Summarise(std::size_t upTo) override { view.SummariseStretch(upTo / sizeof(std::int16_t)); }
    void Clear(std::size_t from, std::size_t to) override { std::memset(bytes + from, 0, to - from); }
  } work(*this, file, bytes, layout.dataOffset, wanted, fillable);
  const std::size_t got = ReadInTwo(wanted, split, kStretchBytes, work);
  // The read's summaries end with the last whole sample; a sample the data
  // ends inside joins them.
  const std::size_t reached = EndSampleRun(bytes, got);
  SummariseStretch(reached);
  m_audioData.PrepareOverwrite(sampleCount, reached);
  FinishSummaries();
}

bool CTessivalView::LoadWavFile(const CString& path, CString* pHeldReport) {
  FileSource file(path.ToUtf8().c_str());
  if (!file.is_open()) {
    AfxMessageBox(kCannotOpenText, MB_OK);
    return false;
  }
  // The header, the chunks and the format, checked as the render tool's
  // stream checks them.
  const WavLayout layout = ReadWavLayout(file, file.size());
  if (layout.refusal) {
    AfxMessageBox(layout.refusal, MB_OK);
    file.Close();
    return false;
  }
  // The size is the one the read goes by: a file that grew since it was
  // opened is then seen to differ at the next look.
  FileStamp stamp;
  StampOf(file.fd(), stamp);
  stamp.size = file.size();
  // An allocation failure leaves here with the earlier file kept, and the
  // framework reports it.
  ReadSamples(file, file.size(), layout, s_mapFiles ? file.fd() : -1);
  WatchFile(path, stamp, file, layout);
  file.Close();

  ResetView();
  InvalidateRect(nullptr, TRUE);
  const CString message = LoadReport(m_wavHeader, m_audioData.size());
  if (pHeldReport) *pHeldReport = message;
  else AfxMessageBox(message, MB_OK);
  return true;
}
