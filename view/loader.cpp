// Opening a WAV file: the open command, the header checks, the bulk read.

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "audio/file_source.h"
#include "audio/wav_layout.h"
#include "platform/core/filedialog.h"
#include "platform/core/message_box.h"
#include "platform/wnd/doctempl.h"
#include "view/load_job.h"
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

// Samples read and summarised at a time (128 KiB): the summaries take each
// stretch while it is still in the cache.
constexpr std::size_t kStretchSamples = std::size_t{64} << 10;

// Files with fewer bytes of samples than this are read to the end before
// the open returns (at 100 MB/s, about the time of kQuietLoadMs).
constexpr std::uint64_t kWaitWholeBytes = std::uint64_t{16} << 20;

// The status bar's texts about a load under way: percentage, megabytes
// read of the whole, seconds left.
constexpr const wchar_t* kLoadProgressText = L"正在加载 %d%% (%d/%d MB)，剩余约 %d 秒，按 Esc 取消";
constexpr const wchar_t* kLoadStartText = L"正在加载 0%% (0/%d MB)，按 Esc 取消";
constexpr const wchar_t* kLoadCancelledText = L"已取消加载";
constexpr const wchar_t* kLoadNoRoomText = L"无法加载: 内存不足";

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
  const LoadOutcome outcome = OpenWavFile(path, &report);
  if (outcome == LoadOutcome::kRefused) return;
  if (CDocument* pDoc = GetDocument()) pDoc->SetPathName(path);
  // A load still under way shows its message when it ends.
  if (outcome == LoadOutcome::kLoaded) AfxMessageBox(report, MB_OK);
}

bool LoadSignals::Admit(std::size_t end) {
  std::unique_lock<std::mutex> lock(mutex);
  moved.wait(lock, [&] { return end <= holdBytes || stop.load(std::memory_order_relaxed); });
  return !stop.load(std::memory_order_relaxed);
}

void LoadSignals::Publish(std::size_t n) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    ready.store(n, std::memory_order_release);
  }
  moved.notify_all();
}

bool MapStore(const StoreParts& s, int fd, std::uint64_t fileSize, const WavLayout& layout) {
  const std::size_t sampleCount = WavSampleCount(layout, fileSize);
  const std::uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
  if (layout.dataOffset % sizeof(std::int16_t) || !s.audio.AdoptFileMapping(fd, layout.dataOffset, sampleCount, present))
    return false;
  s.header = layout.header;
  BeginSummaries(s, sampleCount);
  return true;
}

int PrepareStore(const StoreParts& s, std::uint64_t fileSize, const WavLayout& layout, int mapFd) {
  const std::size_t sampleCount = WavSampleCount(layout, fileSize);
  const std::uint64_t held = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
  if (mapFd >= 0 && std::min<std::uint64_t>(held, sampleCount * sizeof(std::int16_t)) >= kMapFrom &&
      MapStore(s, mapFd, fileSize, layout))
    return mapFd;
  // A file's mapping is never reused: fresh storage for the read.
  if (s.audio.MapsFile()) {
    SampleBuffer fresh;
    fresh.reserve(sampleCount);
    s.audio = std::move(fresh);
  }
  // All the room the load needs is had first: an allocation failure leaves
  // before anything changed. Room only: storage is touched as the samples
  // arrive, so a header that claims more than the file holds costs for the
  // rest neither time nor memory.
  s.audio.reserve(sampleCount);
  s.header = layout.header;
  // Emptied first, so that giving back storage far too large copies nothing.
  s.audio.clear();
  s.audio.Fit(sampleCount);
  BeginSummaries(s, sampleCount);
  return -1;
}

namespace {

// The samples of a mapped store paged in a stretch at a time, each
// summarised right after, while it is in the cache; the pages are the page
// cache's own, shared until something writes to them. A file that another
// program cuts meanwhile ends where the system finds no more of it: from
// there on the store is zero, as a read would have left it.
void FillMapped(const StoreParts& s, int fd, std::uint64_t fileSize, const WavLayout& layout, LoadSignals* progress) {
  const std::size_t sampleCount = WavSampleCount(layout, fileSize);
  const std::uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
  char* const bytes = reinterpret_cast<char*>(s.audio.RawStorage());
  const std::size_t wanted = sampleCount * sizeof(std::int16_t);
  const std::size_t fillable = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, present));
  constexpr std::size_t kStretchBytes = kStretchSamples * sizeof(std::int16_t);
  // As for a read (see FillRead): two threads from kSplitFrom bytes on,
  // when the file is in memory.
  std::size_t split = wanted;
  if (fillable >= kSplitFrom && LooksInPageCache(fd, layout.dataOffset, fillable))
    split = fillable / 16 * kSplitSixteenths / kPopulateBytes * kPopulateBytes;
  const FileSource file(fd, FileSource::Ownership::kBorrowed, 0, fileSize);
  struct Work final : SplitReadWork {
    const StoreParts& s;
    const FileSource& file;
    char* bytes;
    std::uint64_t dataOffset;
    std::size_t fillable;
    LoadSignals* progress;
    Work(const StoreParts& parts, const FileSource& f, char* b, std::uint64_t o, std::size_t fill, LoadSignals* sig)
        : s(parts), file(f), bytes(b), dataOffset(o), fillable(fill), progress(sig) {}
    std::size_t Read(std::size_t at, std::size_t count) override {
      if (at >= fillable) return 0;
      count = std::min(count, fillable - at);
      if (progress && !progress->Admit(at + count)) return 0;
      const std::size_t got = Populate(at, count);
      if (progress) progress->arrived.fetch_add(got, std::memory_order_relaxed);
      return got;
    }
    std::size_t Populate(std::size_t at, std::size_t count) {
      if (PopulateFilePages(bytes + at, count)) return count;
      // Refused: the file may have been cut since it was opened (or the
      // system does not know the request). What it holds now decides.
      std::uint64_t size = 0;
      if (!file.SizeNow(size)) return 0;
      const std::uint64_t holds = size > dataOffset + at ? size - dataOffset - at : 0;
      return static_cast<std::size_t>(std::min<std::uint64_t>(holds, count));
    }
    void Summarise(std::size_t upTo) override {
      SummariseStretch(s, upTo / sizeof(std::int16_t));
      if (progress) progress->Publish(upTo / sizeof(std::int16_t));
    }
    // Whatever lies past where the data ended becomes zero after the read.
    void Clear(std::size_t, std::size_t) override {}
  } work(s, file, bytes, layout.dataOffset, fillable, progress);
  const std::size_t got = ReadInTwo(wanted, split, kStretchBytes, work);
  if (got < fillable) {
    s.audio.CutFileAt(got);
    // The read's summaries end with the last whole sample; a sample the
    // cut falls inside joins them (its high byte is zero from the cut on).
    SummariseStretch(s, EndSampleRun(bytes, got));
  }
}

// The samples land in the store a stretch at a time, each summarised right
// after it is read, while it is still in the cache. Whatever the file does
// not deliver (a data section shorter than dataSize, or a file truncated
// while it is read) is zero: storage never written since the system handed
// it out already is, and PrepareOverwrite clears the rest.
void FillRead(const StoreParts& s, ByteSource& file, std::uint64_t fileSize, const WavLayout& layout,
              LoadSignals* progress) {
  const std::size_t sampleCount = WavSampleCount(layout, fileSize);
  char* const bytes = reinterpret_cast<char*>(s.audio.RawStorage());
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
  // A file read from a disk rather than from memory is read on one thread:
  // no faster on two, and its start (drawn as it arrives) comes first.
  std::size_t split = wanted;
  const auto* regular = dynamic_cast<const FileSource*>(&file);
  if (fillable >= kSplitFrom && (!regular || LooksInPageCache(regular->fd(), layout.dataOffset, fillable)))
    split = fillable / 16 * kSplitSixteenths / kPopulateBytes * kPopulateBytes;
  struct Work final : SplitReadWork {
    const StoreParts& s;
    ByteSource& file;
    char* bytes;
    std::uint64_t dataOffset;
    std::size_t wanted, fillable;
    LoadSignals* progress;
    Work(const StoreParts& parts, ByteSource& f, char* b, std::uint64_t o, std::size_t w, std::size_t fill,
         LoadSignals* sig)
        : s(parts), file(f), bytes(b), dataOffset(o), wanted(w), fillable(fill), progress(sig) {}
    std::size_t Read(std::size_t at, std::size_t count) override {
      if (progress && !progress->Admit(std::min(at + count, std::max(fillable, at)))) return 0;
      // Page-aligned: storage of this size is mapped whole pages.
      if (wanted >= kPopulateBytes && at % kPopulateBytes == 0 && at < fillable)
        PopulateFreshPages(bytes + at, std::min(kPopulateBytes, fillable - at));
      const std::size_t got = file.ReadAt(bytes + at, count, dataOffset + at);
      if (progress) progress->arrived.fetch_add(got, std::memory_order_relaxed);
      return got;
    }
    void Summarise(std::size_t upTo) override {
      SummariseStretch(s, upTo / sizeof(std::int16_t));
      if (progress) progress->Publish(upTo / sizeof(std::int16_t));
    }
    void Clear(std::size_t from, std::size_t to) override { std::memset(bytes + from, 0, to - from); }
  } work(s, file, bytes, layout.dataOffset, wanted, fillable, progress);
  const std::size_t got = ReadInTwo(wanted, split, kStretchBytes, work);
  // The read's summaries end with the last whole sample; a sample the data
  // ends inside joins them.
  const std::size_t reached = EndSampleRun(bytes, got);
  SummariseStretch(s, reached);
  s.audio.PrepareOverwrite(sampleCount, reached);
}

}  // namespace

void FillStore(const StoreParts& s, ByteSource& file, std::uint64_t fileSize, const WavLayout& layout, int mappedFd,
               LoadSignals* progress) {
  if (mappedFd >= 0) FillMapped(s, mappedFd, fileSize, layout, progress);
  else FillRead(s, file, fileSize, layout, progress);
}

bool CTessivalView::MapSamples(int fd, std::uint64_t fileSize, const WavLayout& layout) {
  const StoreParts s = Parts();
  if (!MapStore(s, fd, fileSize, layout)) return false;
  m_storeOnDisk = false;
  FileSource unused;
  FillStore(s, unused, fileSize, layout, fd, nullptr);
  ::FinishSummaries(s);
  return true;
}

void CTessivalView::ReadSamples(ByteSource& file, std::uint64_t fileSize, const WavLayout& layout, int mapFd) {
  const StoreParts s = Parts();
  const int mapped = PrepareStore(s, fileSize, layout, mapFd);
  m_storeOnDisk = false;
  FillStore(s, file, fileSize, layout, mapped, nullptr);
  ::FinishSummaries(s);
}

bool CTessivalView::LoadWavFile(const CString& path, CString* pHeldReport) {
  CString report;
  LoadOutcome outcome = OpenWavFile(path, &report);
  if (outcome == LoadOutcome::kLoading) outcome = FinishLoad(&report);
  if (outcome == LoadOutcome::kRefused) return false;
  if (pHeldReport) *pHeldReport = report;
  else AfxMessageBox(report, MB_OK);
  return true;
}

CTessivalView::LoadOutcome CTessivalView::OpenWavFile(const CString& path, CString* pHeldReport) {
  return LoadFromName(path, LoadKind::kOpen, pHeldReport, false);
}

CTessivalView::LoadOutcome CTessivalView::LoadFromName(const CString& path, LoadKind kind, CString* pHeldReport,
                                                       bool again) {
  FileSource file(path.ToUtf8().c_str());
  FileStamp stamp;
  if (!file.is_open() || !StampOf(file.fd(), stamp)) {
    if (kind == LoadKind::kFollow) FollowRefused(kCannotOpenText);
    else AfxMessageBox(kCannotOpenText, MB_OK);
    return LoadOutcome::kRefused;
  }
  // The size is the one the read goes by: a file that grew since it was
  // opened is then seen to differ at the next look.
  stamp.size = file.size();
  // The header, the chunks and the format, checked as the render tool's
  // stream checks them.
  const WavLayout layout = ReadWavLayout(file, file.size());
  if (layout.refusal) {
    if (kind == LoadKind::kFollow) {
      m_shownStamp = stamp;
      FollowRefused(layout.refusal);
    } else {
      AfxMessageBox(layout.refusal, MB_OK);
    }
    return LoadOutcome::kRefused;
  }
  return StartLoad(std::move(file), layout, stamp, path, kind, pHeldReport, again);
}

CTessivalView::LoadOutcome CTessivalView::StartLoad(FileSource file, const WavLayout& layout, const FileStamp& stamp,
                                                    const CString& path, LoadKind kind, CString* pHeldReport,
                                                    bool again) {
  // A load under way gives way to this one.
  DropLoad();
  auto pending = std::make_unique<PendingLoad>();
  pending->kind = static_cast<int>(kind);
  pending->again = again;
  pending->path = path;
  if (CDocument* pDoc = GetDocument()) {
    pending->docPath = pDoc->GetPathName();
    pending->docTitle = pDoc->GetTitle();
  }
  pending->job = std::make_unique<LoadJob>(std::move(file), layout, stamp, path.ToUtf8());
  if (s_holdLoads) pending->job->Hold(0);
  // An allocation failure leaves here with the earlier file kept, and the
  // framework reports it.
  pending->job->Start(s_mapFiles);
  m_pending = std::move(pending);
  if (!s_holdLoads) {
    // A small file is always waited for: however slow the machine, it
    // shows as it always did, without a progress flash.
    if (m_pending->job->Bytes() < kWaitWholeBytes) m_pending->job->Wait();
    // A window not yet on screen (the program starting with a file) is not
    // kept from the screen by the wait: it shows at once, with the load.
    const unsigned quietMs = IsWindowVisible() ? kQuietLoadMs : 0;
    if (m_pending->job->WaitFor(std::chrono::milliseconds(quietMs))) return CompleteLoad(pHeldReport);
  }
  ShowLoadUnderWay();
  return LoadOutcome::kLoading;
}

void CTessivalView::ShowLoadUnderWay() {
  PendingLoad& p = *m_pending;
  p.shown = true;
  p.feedBefore = m_traceFeed;
  p.headerBefore = m_wavHeader;
  p.zoomBefore = m_zoomFactor;
  p.offsetBefore = m_offsetX;
  p.feed = std::make_unique<ProgressFeed>(*p.job);
  m_traceFeed = p.feed.get();
  m_wavHeader = p.job->Header();
  if (p.kind == static_cast<int>(LoadKind::kOpen)) ResetView();
  m_bDragging = FALSE;
  m_bSelecting = FALSE;
  // While the load looks for kept summaries (found, it ends within tens of
  // milliseconds) it is looked at more often, so the picture follows at once.
  SetTimer(kLoadTimer, p.job->TriesKept() ? kKeptLookMilliseconds : kLoadMilliseconds);
  ShowFileStatus(ProgressText());
  InvalidateRect(nullptr, TRUE);
}

CTessivalView::LoadOutcome CTessivalView::CompleteLoad(CString* pHeldReport) {
  PendingLoad& p = *m_pending;
  try {
    p.job->Finish();
  } catch (...) {
    DropLoad();
    throw;
  }
  const LoadKind kind = static_cast<LoadKind>(p.kind);
  if (p.job->Changed() && !p.again) {
    // Another program changed the file while it was read: what was read may
    // mix two versions of it, so it is read again, whole, as it now is.
    // The document keeps the new name meanwhile; the earlier one is what a
    // cancel gives back.
    const CString path = p.path;
    const CString docPath = p.docPath;
    const CString docTitle = p.docTitle;
    DropLoad(DocumentName::kKeep);
    const LoadOutcome again = LoadFromName(path, kind, pHeldReport, true);
    if (m_pending) {
      m_pending->docPath = docPath;
      m_pending->docTitle = docTitle;
    } else if (again == LoadOutcome::kRefused && kind == LoadKind::kOpen) {
      GiveBackDocumentName(docPath, docTitle);
    }
    return again;
  }
  KillTimer(kLoadTimer);
  std::unique_ptr<PendingLoad> done = std::move(m_pending);
  LoadJob& job = *done->job;
  job.KeepSummaries();
  m_storeOnDisk = job.FromKept();
  done->feed.reset();
  m_traceFeed = done->feedBefore;
  // The load's store becomes the view's: the samples keep their storage, so
  // the summaries still describe the channels read from them.
  m_audioData = std::move(job.m_audio);
  m_wavHeader = job.m_header;
  m_leftPeaks = std::move(job.m_leftPeaks);
  m_rightPeaks = std::move(job.m_rightPeaks);
  SetChannels(Parts());
  if (kind == LoadKind::kFollow) {
    RecordShownRead(job.File(), job.Layout(), job.Stamp().size);
    FollowLoaded(job.Stamp());
    return LoadOutcome::kLoaded;
  }
  WatchFile(done->path, job.Stamp(), job.File(), job.Layout());
  // A view that showed the load keeps the place the user gave it meanwhile.
  if (!done->shown) ResetView();
  InvalidateRect(nullptr, TRUE);
  if (done->shown) ShowFileStatus(CString());
  const CString message = LoadReport(m_wavHeader, m_audioData.size());
  if (pHeldReport) *pHeldReport = message;
  else AfxMessageBox(message, MB_OK);
  return LoadOutcome::kLoaded;
}

void CTessivalView::DropLoad(DocumentName name) {
  if (!m_pending) return;
  std::unique_ptr<PendingLoad> p = std::move(m_pending);
  p->job->Stop();
  if (p->shown) {
    KillTimer(kLoadTimer);
    m_traceFeed = p->feedBefore;
    m_wavHeader = p->headerBefore;
    m_zoomFactor = p->zoomBefore;
    m_offsetX = p->offsetBefore;
    m_bDragging = FALSE;
    m_bSelecting = FALSE;
    InvalidateRect(nullptr, TRUE);
    // The document's name goes back to the file shown.
    if (p->kind == static_cast<int>(LoadKind::kOpen) && name == DocumentName::kGiveBack)
      GiveBackDocumentName(p->docPath, p->docTitle);
  }
  // The worker is waited for here (the job's end).
}

void CTessivalView::GiveBackDocumentName(const CString& path, const CString& title) {
  CDocument* pDoc = GetDocument();
  if (!pDoc) return;
  pDoc->SetPathName(path, FALSE);
  if (!title.IsEmpty()) pDoc->SetTitle(title);
  else if (CDocTemplate* pTemplate = pDoc->GetDocTemplate()) pTemplate->SetDefaultTitle(pDoc);
}

void CTessivalView::CancelLoad() {
  if (!m_pending) return;
  const bool follow = m_pending->kind == static_cast<int>(LoadKind::kFollow);
  const FileStamp stamp = m_pending->job->Stamp();
  DropLoad();
  if (follow) {
    // The earlier samples are no longer the file's: they are not shown, and
    // the file is looked at again once it changes.
    m_shownStamp = stamp;
    EmptyView();
  }
  ShowFileStatus(kLoadCancelledText);
}

CTessivalView::LoadOutcome CTessivalView::FinishLoad(CString* pHeldReport) {
  // A file read again because it changed is waited for too.
  LoadOutcome outcome = LoadOutcome::kLoaded;
  CString report;
  while (m_pending) {
    m_pending->job->Release();
    outcome = CompleteLoad(&report);
  }
  if (pHeldReport) *pHeldReport = report;
  return outcome;
}

void CTessivalView::PumpLoad() {
  if (!m_pending) return;
  if (!m_pending->job->Done()) {
    if (m_pending->job->TriesKept()) {
      // Nothing read yet: nothing new to draw.
      if (m_pending->job->BytesRead() == 0) return;
      // The file is being read: the usual pace from here on.
      if (!m_pending->paced) {
        m_pending->paced = true;
        SetTimer(kLoadTimer, kLoadMilliseconds);
      }
    }
    ShowFileStatus(ProgressText());
    InvalidateRect(nullptr, TRUE);
    return;
  }
  const bool follow = m_pending->kind == static_cast<int>(LoadKind::kFollow);
  try {
    CompleteLoad(nullptr);
  } catch (const std::bad_alloc&) {
    if (follow) EmptyView();
    ShowFileStatus(kLoadNoRoomText);
  }
}

LoadJob* CTessivalView::PendingLoadJob() const { return m_pending ? m_pending->job.get() : nullptr; }

ProgressFeed* CTessivalView::ShownLoadFeed() const {
  return m_pending && m_pending->shown && m_traceFeed == m_pending->feed.get() ? m_pending->feed.get() : nullptr;
}

CString CTessivalView::ProgressText() const {
  const LoadJob& job = *m_pending->job;
  const double total = static_cast<double>(job.Bytes());
  const double done = std::min(total, static_cast<double>(job.BytesRead()));
  const double share = total > 0 ? done / total : 0.0;
  CString text;
  if (share > 0.0) {
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - job.Began()).count();
    const double left = spent * (1.0 - share) / share;
    text.Format(kLoadProgressText, static_cast<int>(share * 100.0), static_cast<int>(done / 1e6),
                static_cast<int>(total / 1e6), static_cast<int>(std::ceil(left)));
  } else {
    text.Format(kLoadStartText, static_cast<int>(total / 1e6));
  }
  return text;
}
