#pragma once
// A load in the background: one file's samples read (or mapped and paged
// in) and summarised on a thread of their own, into a store that belongs to
// the job, never to the view. The view hands the store over once the job
// has ended; meanwhile the window stays live and draws what is read.
//
// Threads: the job's worker (and the second reader of a large file, see
// split_read.h) write the job's store. The UI thread sets the store up
// before the worker starts, reads of it while the worker runs only the
// samples and the fine summary blocks below Ready(), and takes the rest
// once Finish() has joined the worker.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/file_source.h"
#include "audio/peak_summary.h"
#include "audio/sample_buffer.h"
#include "audio/sample_channel.h"
#include "audio/summary_cache.h"
#include "audio/wav_header.h"
#include "audio/wav_layout.h"
#include "platform/core/cstring.h"
#include "view/trace_feed.h"

// The pieces of one store: the samples, the header they are read by, the
// channels read in place from the samples, and the channels' summaries.
struct StoreParts {
  SampleBuffer& audio;
  WAVHeader& header;
  SampleChannel& left;
  SampleChannel& right;
  PeakSummary& leftPeaks;
  PeakSummary& rightPeaks;
};

// Summaries of a store (store.cpp): Begin sets the channels for the header
// and starts the summaries for `samples` samples; Summarise takes samples
// [0, upTo) of the storage as final; Finish ends them once the store holds
// its samples.
void BeginSummaries(const StoreParts& s, std::size_t samples) noexcept;
// The channels alone, for the header, read from the samples.
void SetChannels(const StoreParts& s) noexcept;
void SummariseStretch(const StoreParts& s, std::size_t upTo) noexcept;
void FinishSummaries(const StoreParts& s) noexcept;

// What a reader in the background is told and tells (loader.cpp).
struct LoadSignals {
  // Set by anyone: the reader reads no further (a read asked after it
  // delivers nothing, as at the end of the file).
  std::atomic<bool> stop{false};
  // Samples [0, ready) are read and summarised (release; readers acquire).
  std::atomic<std::size_t> ready{0};
  // The reader has ended.
  std::atomic<bool> ended{false};
  // Bytes of samples that have arrived, by every reading thread, in any
  // order: for the progress shown, never for what is drawn.
  std::atomic<std::uint64_t> arrived{0};
  // Reads that would end past holdBytes wait until it is raised or stop is
  // set: a test steps a load this way. Without a hold, none wait.
  std::mutex mutex;
  std::condition_variable moved;
  std::size_t holdBytes = static_cast<std::size_t>(-1);
  // Waits while bytes [0, end) are held; false once stopped.
  bool Admit(std::size_t end);
  // Samples [0, n) are read and summarised.
  void Publish(std::size_t n);
};

// Setting a store up for the samples of a file of fileSize bytes laid out
// as layout says, and filling it (loader.cpp). PrepareStore maps the
// samples (mapFd, the open file, >= 0 and the file holds enough to be worth
// it) or makes room to read them, and begins the summaries; it returns the
// descriptor mapped, or -1 for a read. It throws std::bad_alloc, with
// nothing changed, when the room cannot be had. FillStore brings the
// samples in and summarises them, watching progress when given; FinishStore
// ends the summaries.
int PrepareStore(const StoreParts& s, std::uint64_t fileSize, const WavLayout& layout, int mapFd);
bool MapStore(const StoreParts& s, int fd, std::uint64_t fileSize, const WavLayout& layout);
void FillStore(const StoreParts& s, ByteSource& file, std::uint64_t fileSize, const WavLayout& layout, int mappedFd,
               LoadSignals* progress);

class LoadJob {
 public:
  // file: open, its layout read and accepted, stamp taken when it was
  // opened (with the size the read goes by). path: the name it was opened by.
  LoadJob(FileSource file, const WavLayout& layout, const FileStamp& stamp, std::string path);
  // Stops the worker and waits for it.
  ~LoadJob();
  LoadJob(const LoadJob&) = delete;
  LoadJob& operator=(const LoadJob&) = delete;

  // Sets the store up on this thread (std::bad_alloc leaves before any
  // thread), then starts the worker; where no thread can be had, the work
  // runs here and the job is done on return.
  void Start(bool map);
  // Whether the worker has ended; WaitFor waits at most that long for it.
  bool Done() const;
  bool WaitFor(std::chrono::milliseconds wait);
  void Wait();
  // Tells the worker to read no further.
  void Stop();
  // Holds the reads at `bytes` of samples (tests: a load driven by hand);
  // Release lets them go on to the end.
  void Hold(std::size_t bytes);
  void Release() { Hold(static_cast<std::size_t>(-1)); }
  // Waits until samples [0, n) are ready or the worker has ended.
  void WaitReady(std::size_t n);

  // Samples [0, Ready()) of the store are final and summarised.
  std::size_t Ready() const { return m_signals.ready.load(std::memory_order_acquire); }
  // Bytes of samples read so far, by every reading thread.
  std::uint64_t BytesRead() const { return m_signals.arrived.load(std::memory_order_relaxed); }
  // All samples the store will hold, and the bytes of them the file holds.
  std::size_t Samples() const { return m_samples; }
  std::uint64_t Bytes() const { return m_fillable; }
  std::chrono::steady_clock::time_point Began() const { return m_began; }

  // Once Done: joins the worker, rethrows what it threw, ends the
  // summaries. Changed: the file's stamp after the read was not the one it
  // was opened with (written, cut or replaced meanwhile).
  void Finish();
  bool Changed() const { return m_changed; }
  // The summaries came from the user's kept summaries of the file (see
  // audio/summary_cache.h): nothing was read but what they are checked by,
  // and the store maps the file with its pages left on disk.
  bool FromKept() const { return m_fromKept; }
  // The worker looks for kept summaries before it reads (a mapped store and
  // a cache to look in).
  bool TriesKept() const { return m_triesKept; }
  // Once Finish has run: keeps the summaries for the next open of the file,
  // unless they came from there, the file changed while it was read, or the
  // store was read rather than mapped (a small file). Failures cost nothing.
  void KeepSummaries();
  // The file, open until the job goes, and the layout it was read by.
  FileSource& File() { return m_file; }
  const WavLayout& Layout() const { return m_layout; }

  const std::string& Path() const { return m_path; }
  const FileStamp& Stamp() const { return m_stamp; }
  const WAVHeader& Header() const { return m_header; }

  // The store, the view's to take after Finish.
  SampleBuffer m_audio;
  WAVHeader m_header{};
  SampleChannel m_left;
  SampleChannel m_right;
  PeakSummary m_leftPeaks;
  PeakSummary m_rightPeaks;
  StoreParts Parts() { return {m_audio, m_header, m_left, m_right, m_leftPeaks, m_rightPeaks}; }

 private:
  void Work() noexcept;

  FileSource m_file;
  WavLayout m_layout;
  FileStamp m_stamp;
  std::string m_path;
  std::size_t m_samples = 0;
  std::uint64_t m_fillable = 0;
  int m_mappedFd = -1;
  SummaryCache m_cache;
  std::chrono::steady_clock::time_point m_began;
  LoadSignals m_signals;
  std::thread m_worker;
  mutable std::mutex m_doneMutex;
  std::condition_variable m_doneMoved;
  bool m_done = false;
  std::exception_ptr m_error;
  bool m_changed = false;
  bool m_finished = false;
  bool m_fromKept = false;  // the worker's until it has ended
  bool m_triesKept = false;
  PeakSummary m_keptPeaks[2];
};

// The samples of a job under way as the paint pass reads them: only those
// below the count ready when the feed was made, the rest taken as zero and
// never touched. Column records come from the fine summary blocks below
// that count and from the samples. Used on the UI thread; Refresh takes the
// count anew (at the start of each paint, so one picture reads one count).
class ProgressFeed final : public TraceFeed {
 public:
  explicit ProgressFeed(const LoadJob& job);
  void Refresh();
  std::size_t Samples() const override { return m_samples; }
  bool GivesColumns(int) const override { return true; }
  void Fill(std::vector<TraceJob>& jobs) override;
  // The frames (every channel) all of whose samples are ready.
  std::size_t ReadyFrames() const { return m_readyFrames; }

 private:
  // Sample i of a channel (0 past what is ready).
  std::int16_t At(int channel, std::size_t i) const;
  PeakSummary::Extremes Extremes(int channel, std::size_t first, std::size_t last) const;

  const LoadJob& m_job;
  std::size_t m_samples;
  unsigned m_channels;
  const std::int16_t* m_data;
  std::size_t m_ready[2];  // per channel
  std::size_t m_readyFrames;
  const std::int16_t* m_fineMin[2];
  const std::int16_t* m_fineMax[2];
};

// A load the view has under way, and what the view showed before it: put
// back when the load is dropped.
struct PendingLoad {
  int kind = 0;          // the view's LoadKind
  bool again = false;    // the second read of a file that changed
  bool shown = false;    // the view shows the load as it goes
  bool paced = false;    // its timer is back to the usual pace after a look for kept summaries
  CString path;
  CString docPath;       // the document's name before the load
  CString docTitle;
  TraceFeed* feedBefore = nullptr;
  WAVHeader headerBefore{};
  double zoomBefore = 1.0;
  int offsetBefore = 0;
  std::unique_ptr<LoadJob> job;
  std::unique_ptr<ProgressFeed> feed;  // declared after job: goes first
};
