#pragma once
// CTessivalView: the view. It owns the file's header record, the samples,
// the viewport and the interaction state, and all drawing and input logic.

#include <cstddef>
#include <memory>
#include <vector>

#include "audio/file_source.h"
#include "audio/peak_summary.h"
#include "audio/sample_buffer.h"
#include "audio/sample_channel.h"
#include "audio/wav_header.h"
#include "platform/core/cstring.h"
#include "platform/wnd/view.h"
#include "view/viewport.h"

class ByteSource;
class CDC;
struct PendingLoad;
class LoadJob;
class ProgressFeed;
struct StoreParts;
class CPen;
class TraceFeed;
struct TraceJob;
struct WavLayout;

// The message of a file that loads: channels, rate and duration of
// sampleCount samples (every channel).
CString LoadReport(const WAVHeader& header, std::size_t sampleCount);

class CTessivalView : public CView {
  DECLARE_DYNCREATE(CTessivalView)

 public:
  CTessivalView();
  ~CTessivalView() override;

  // Loader (open command and file reading).
  // The open command: a file that loads also names the document (title and
  // recent-file list), before its success message goes up over the new
  // picture. A refused file changes neither.
  void OnFileOpen();
  // Reads, checks and loads the file; tells the user the outcome in a
  // message box. True when the file was accepted. With pHeldReport the
  // success message is not shown but handed back there, for a caller that
  // shows it once the picture is on screen (or, for an unattended print,
  // not at all); the refusal messages are always shown at once.
  bool LoadWavFile(const CString& path, CString* pHeldReport = nullptr);
  // The samples of a file of fileSize bytes that ReadWavLayout took, read
  // from file into the store: the header becomes m_wavHeader, the samples
  // m_audioData (WavSampleCount of them; whatever the file does not deliver
  // is zero), the channels and their summaries follow. Throws
  // std::bad_alloc, with nothing changed, when the room cannot be had.
  // A large file is read on two threads at once: file.ReadAt must allow
  // calls from both, for ranges that never overlap.
  // With mapFd, the open regular file that file reads, the store maps the
  // file's samples instead where the system allows (MapSamples) and the
  // file holds 1 MiB of them or more, and reads them otherwise.
  void ReadSamples(ByteSource& file, std::uint64_t fileSize, const WavLayout& layout, int mapFd = -1);
  // The store becomes a private mapping of the samples of fd (a file of
  // fileSize bytes when opened, laid out as layout says), summarised as a
  // read would be. False, with nothing changed, when the data does not
  // start at an even offset or the system refuses the mapping.
  bool MapSamples(int fd, std::uint64_t fileSize, const WavLayout& layout);
  // Whether LoadWavFile maps files (MapSamples); off, it reads them.
  static inline bool s_mapFiles = true;

  // Loading in the background (load_job.h). OpenWavFile is the open that
  // the program uses (command line, File > Open, the recent list): the file
  // is opened and its header checked here, and a refusal is shown at once,
  // as by LoadWavFile; the samples are then read on a thread of their own
  // into a store of the load's. When they are in within kQuietLoadMs (a
  // file of under 16 MiB of samples: whenever they are in; a view not yet
  // on screen, as when the program starts with a file, does not wait for
  // a larger one: the window shows at once) the load ends
  // as LoadWavFile's does (kLoaded, the message held or shown),
  // with nothing else to see. Otherwise (kLoading) the window goes on: the
  // view shows the new file as it is read, the part read exactly as it will
  // be drawn once the load ends, the rest background (the traces stop short
  // of the column of the last sample read); the status bar shows the
  // progress (percentage, megabytes, time left) a few times a second; when
  // the samples are in, the view takes them over and shows the load's
  // message box. Esc, another open and closing the window cancel a load
  // under way: the earlier file stays shown as it was, with the document's
  // name, and the status bar says the load was cancelled. A file that
  // changed while it was read is read once more from the start.
  // LoadWavFile is the same load, waited for to its end.
  enum class LoadOutcome { kRefused, kLoaded, kLoading };
  LoadOutcome OpenWavFile(const CString& path, CString* pHeldReport = nullptr);
  static constexpr unsigned kQuietLoadMs = 200;
  static constexpr UINT_PTR kLoadTimer = 2;
  static constexpr UINT kLoadMilliseconds = 100;
  static constexpr UINT kKeptLookMilliseconds = 15;
  // A load under way, or null.
  LoadJob* PendingLoadJob() const;
  // What the load timer does at each tick: takes over a load that has
  // ended, else shows its progress. Tests without an event loop call it.
  void PumpLoad();
  // Cancels a load under way, as Esc does.
  void CancelLoad();
  // Waits for a load under way to end and takes it over, its message held
  // in pHeldReport (printing waits so; no message box is shown).
  LoadOutcome FinishLoad(CString* pHeldReport);
  // Tests: loads start held at their first byte (PendingLoadJob()->Hold
  // lets them go on) and OpenWavFile does not wait for them.
  static inline bool s_holdLoads = false;
  // Sets the channels from m_audioData and numChannels and summarises them.
  void SeparateChannels();

  // Following the file on screen (watch.cpp). A file that loads is watched:
  // twice a second (a window timer) its name is looked at again, and when
  // the name no longer leads to the file and state that were loaded (see
  // FileStamp: written, cut, extended, or another file put under the name)
  // the view shows the file as it now is, never a mix of the two: it is
  // loaded afresh (the old store and its summaries go), with the zoom and
  // the place kept and no message box, and the status bar says so. A file
  // whose new contents cannot be shown empties the view and the status bar
  // says why; a file that is gone keeps what is shown (the store holds its
  // samples) and the status bar says it is gone. Either way the name stays
  // watched, and the file is shown again once it can be. After the view has
  // followed a change it lets one tick pass, so that a file that keeps
  // changing is followed at most once a second. A recording being written
  // (the same file grown, its format and data offset as they were, the
  // samples already read unchanged as far as cheap checks tell: the header
  // but its sizes, and blocks at the start, the middle and the end of what
  // was read) is extended in place: only the new samples are read and
  // summarised. Any other change loads the file afresh.
  // The paint pass looks at the file too, before and after it draws the
  // traces: a picture drawn while the file changed is not shown, and the
  // change is followed at once (see OnDraw).
  // Looks at the file now, as each tick that is not let pass does.
  void CheckShownFile();
  // The text the view last put in the status bar about its file (a load
  // under way or cancelled, a change followed); empty until there is one,
  // and again once a load it showed under way has ended.
  const CString& FileStatus() const { return m_fileStatus; }
  static constexpr UINT_PTR kWatchTimer = 1;
  static constexpr UINT kWatchMilliseconds = 500;

  // Viewport (the arithmetic is Viewport's, in viewport.h). N is the length
  // of m_leftChannel, W the client width from the last paint.
  Viewport viewport() const;
  int SampleToX(int i) const;
  void GetVisibleRange(int& start, int& end) const;
  void ResetView();
  void ZoomInAt(int anchorX);
  void ZoomOutAt(int anchorX);
  void PanBy(int dx);

  // Paint pass: composes the whole client area off-screen and copies it to
  // pDC in one block. Records the client rectangle first; draws nothing
  // without a document.
  void OnDraw(CDC* pDC) override;
  // Steps of the pass, each drawing on the pass's off-screen surface and
  // reading the view's members only. In order: grid, time labels,
  // amplitude labels, stereo captions, traces.
  void DrawGrid(CDC* pDC) const;
  void DrawTimeAxis(CDC* pDC) const;
  void DrawAmplitudeAxis(CDC* pDC) const;
  void DrawChannelLabels(CDC* pDC) const;
  void DrawWaveform(CDC* pDC) const;
  void DrawMonoWaveform(CDC* pDC) const;
  void DrawStereoWaveform(CDC* pDC) const;

  // Printing and preview (print.cpp): one page with the view's picture.
  BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
  void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  void OnFilePrintPreview();

  // Sample store: all samples in file order, held once; the channels read
  // them in place (a stereo file's first channel every second sample from
  // position 0, its second from position 1; a mono file's channel all of
  // them; other layouts have none).
  SampleBuffer m_audioData;
  SampleChannel m_leftChannel;
  SampleChannel m_rightChannel;
  WAVHeader m_wavHeader;

  // Viewport.
  double m_zoomFactor;  // never below 0.1
  int m_offsetX;        // x of sample 0; positive shifts the waveform right
  int m_offsetY;        // vertical shift of the centre rows; always 0
  CRect m_clientRect;   // client rectangle captured by the last paint

  // Interaction state.
  BOOL m_bChannelToggle;
  BOOL m_bDragging;
  CPoint m_lastMousePos;
  BOOL m_bSelecting;
  CPoint m_selStart;
  CPoint m_selEnd;

  // How the traces are drawn. Both ways give the same pixels; only the cost
  // differs. Walk: one vertex per sample, the reference. Peaks: per column
  // from the peak summaries wherever that is exact, the walk elsewhere.
  // Auto (what the program uses): Peaks where it is cheaper, else Walk.
  // Tests and benchmarks set the other two.
  enum class TracePath { Auto, Walk, Peaks };
  TracePath m_tracePath = TracePath::Auto;
  // The channels' peak summaries, for tests and benchmarks to read.
  const PeakSummary& LeftPeaks() const { return m_leftPeaks; }
  const PeakSummary& RightPeaks() const { return m_rightPeaks; }

  // Where the traces come from. Null: the store above. A feed of its own
  // (the render tool's stream, which reads the file as it draws) leaves
  // the store empty; the paint pass then takes the samples' count and N
  // from the feed, with the layout from m_wavHeader.
  TraceFeed* m_traceFeed = nullptr;
  // The store maps a file whose pages may still be on disk (its summaries
  // were kept from an earlier open): the paint asks for the pages it will
  // read all at once before it reads them.
  bool m_storeOnDisk = false;
  // The file's samples, every channel, and N: from the feed or the store.
  std::size_t SampleCount() const;
  std::size_t Frames() const;

 protected:
  // Input. Mouse points are client pixels with MK_ flags, except the wheel's
  // and the context menu's, which are screen pixels; the context menu's is
  // (-1, -1) when the keyboard asked for it. The handlers change state and
  // request repaints; none of them draws.
  void OnContextMenu(CWnd* pWnd, CPoint point);
  void OnRButtonUp(UINT nFlags, CPoint point);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnSize(UINT nType, int cx, int cy);
  void OnRButtonDown(UINT nFlags, CPoint point);
  void OnTimer(UINT_PTR nIDEvent);

 private:
  int clientWidth() const;
  // The traces of jobs, each with its pen, planned and fed from m_traceFeed
  // or the store.
  void DrawTraces(CDC* pDC, std::vector<TraceJob>& jobs, CPen* const* pens) const;
  // Zoom and offsets from v; the client rectangle and the samples stay.
  void setViewport(const Viewport& v);

  // The file on screen, and its stamp when its samples were read (taken
  // before the read, so that a change during the read is seen next time).
  // m_shownPath is empty when no file is watched. The file, still open,
  // is laid out as layout says, and its samples are in the store.
  void WatchFile(const CString& path, const FileStamp& stamp, ByteSource& file, const WavLayout& layout);
  // Loads the watched file as it now is, keeping the zoom and the place
  // (extends the store when the file only grew).
  void FollowShownFile();
  // True unless the file whose samples the store holds may have changed
  // under them since they were read (a file gone from its name, or that
  // only grew, keeps them).
  bool ShownFileIntact();
  // Follows the file now, unless it was followed within the last tick;
  // true when it did.
  bool FollowShownFileNow();
  // The view as with no file: no samples, no header; the name stays watched.
  void EmptyView();
  // Puts text in the frame's status bar (when there is a frame) and keeps it.
  void ShowFileStatus(const CString& text);
  // The load (load_job.h): its start from an open file, its end (the
  // store moved in, or read again when the file changed meanwhile), and the
  // view as it was before, put back when a load is dropped.
  enum class LoadKind { kOpen, kFollow };
  LoadOutcome LoadFromName(const CString& path, LoadKind kind, CString* pHeldReport, bool again);
  LoadOutcome StartLoad(FileSource file, const WavLayout& layout, const FileStamp& stamp, const CString& path,
                        LoadKind kind, CString* pHeldReport, bool again);
  LoadOutcome CompleteLoad(CString* pHeldReport);
  void ShowLoadUnderWay();
  // kGiveBack: the document takes the name it had before the load again.
  enum class DocumentName { kGiveBack, kKeep };
  void DropLoad(DocumentName name = DocumentName::kGiveBack);
  void GiveBackDocumentName(const CString& path, const CString& title);
  CString ProgressText() const;
  // The feed of a load that the view shows, or null.
  ProgressFeed* ShownLoadFeed() const;
  // watch.cpp: a followed file that cannot be shown, and one that has been
  // read again.
  void FollowRefused(const CString& reason);
  void FollowLoaded(const FileStamp& stamp);
  std::unique_ptr<PendingLoad> m_pending;

  CString m_shownPath;
  FileStamp m_shownStamp;
  bool m_shownGone = false;
  int m_ticksToLetPass = 0;
  CString m_fileStatus;
  // What the store read of the shown file, to tell a recording that grew
  // from any other change (watch.cpp). Empty: nothing to extend.
  struct ShownRead {
    std::uint64_t dataOffset = 0;
    WAVHeader header{};
    std::size_t samples = 0;  // whole samples the store has from the file
    std::vector<unsigned char> head;  // the bytes before the samples, sizes zeroed
    std::vector<std::int16_t> blocks;  // three blocks of them (see BlockStart in watch.cpp)
  };
  ShownRead m_shownRead;
  // Records what the store now holds of file (fileSize bytes, laid out so).
  void RecordShownRead(ByteSource& file, const WavLayout& layout, std::uint64_t fileSize);
  // True when file, now fileSize bytes laid out so, is what was recorded
  // with more samples after them.
  bool GrewOnly(ByteSource& file, const WavLayout& layout, std::uint64_t fileSize) const;
  // Reads and summarises the samples past those the store has; false when
  // the store cannot take them (the caller loads afresh).
  bool ExtendShownFile(FileSource& file, const WavLayout& layout, std::uint64_t fileSize);

  // The channels' summaries (store.cpp), built a stretch of m_audioData at
  // a time: the loader summarises each stretch right after reading it,
  // while it is still in the cache, so the samples pass through memory
  // once.
  static constexpr std::size_t kStretchSamples = std::size_t{64} << 10;  // 128 KiB
  // The view's own store, as the loader fills one.
  StoreParts Parts();
  // Sets the channels for the layout in m_wavHeader and starts their
  // summaries for a store of `samples` samples.
  void BeginSummaries(std::size_t samples) noexcept;
  // Samples [0, upTo) of m_audioData's storage are final.
  void SummariseStretch(std::size_t upTo) noexcept;
  // Ends the summaries once m_audioData holds its samples.
  void FinishSummaries() noexcept;
  // Reopens the summaries for a store grown to `samples`, whose first
  // `unchanged` samples are as they were: SummariseStretch then goes on
  // from there.
  void ContinueSummaries(std::size_t unchanged, std::size_t samples) noexcept;

  // Peak summaries of m_leftChannel and m_rightChannel, rebuilt with them by
  // SeparateChannels; the traces use them only while they still describe
  // the channels.
  PeakSummary m_leftPeaks;
  PeakSummary m_rightPeaks;

  DECLARE_MESSAGE_MAP()
};
