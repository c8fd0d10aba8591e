#include "view/load_job.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

LoadJob::LoadJob(FileSource file, const WavLayout& layout, const FileStamp& stamp, std::string path)
    : m_file(std::move(file)), m_layout(layout), m_stamp(stamp), m_path(std::move(path)) {
  m_samples = WavSampleCount(m_layout, m_file.size());
  const std::uint64_t present = m_file.size() > m_layout.dataOffset ? m_file.size() - m_layout.dataOffset : 0;
  m_fillable = std::min<std::uint64_t>(present, std::uint64_t{m_samples} * sizeof(std::int16_t));
}

LoadJob::~LoadJob() {
  Stop();
  if (m_worker.joinable()) m_worker.join();
}

void LoadJob::Start(bool map) {
  m_began = std::chrono::steady_clock::now();
  m_mappedFd = PrepareStore(Parts(), m_file.size(), m_layout, map ? m_file.fd() : -1);
  // Summaries kept from an earlier open of the same file, unchanged, take
  // the place of the read (the worker looks for them first): the mapping's
  // pages stay on disk until the picture asks for them, a few at a time.
  if (m_mappedFd >= 0) {
    m_cache = SummaryCache::ForUser();
    m_triesKept = !m_cache.IsOff();
  }
  try {
    m_worker = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to be had: the work runs here, to the end.
    Work();
  }
}

void LoadJob::Work() noexcept {
  try {
    // Restored into summaries of the worker's own: the view reads the
    // store's (nothing of them is ready meanwhile) until Finish.
    const SampleChannel* channels[2] = {&m_left, &m_right};
    PeakSummary* kept[2] = {&m_keptPeaks[0], &m_keptPeaks[1]};
    if (m_triesKept && m_cache.Load(m_file, m_stamp, m_layout, channels, kept)) {
      m_fromKept = true;
      AdviseScatteredReads(m_audio.begin(), m_audio.size() * sizeof(std::int16_t));
    } else {
      FillStore(Parts(), m_file, m_file.size(), m_layout, m_mappedFd, &m_signals);
    }
  } catch (...) {
    m_error = std::current_exception();
  }
  // The name leads to the file as it was opened, unchanged, or the load
  // read a mix of two versions.
  if (!m_signals.stop.load(std::memory_order_relaxed)) {
    FileStamp now;
    m_changed = !StampOf(m_path.c_str(), now) || !(now == m_stamp);
  }
  {
    std::lock_guard<std::mutex> lock(m_doneMutex);
    m_done = true;
  }
  m_doneMoved.notify_all();
  {
    // A test waiting for samples that will never come is let go.
    std::lock_guard<std::mutex> lock(m_signals.mutex);
    m_signals.ended.store(true, std::memory_order_relaxed);
  }
  m_signals.moved.notify_all();
}

bool LoadJob::Done() const {
  std::lock_guard<std::mutex> lock(m_doneMutex);
  return m_done;
}

bool LoadJob::WaitFor(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(m_doneMutex);
  return m_doneMoved.wait_for(lock, wait, [&] { return m_done; });
}

void LoadJob::Wait() {
  std::unique_lock<std::mutex> lock(m_doneMutex);
  m_doneMoved.wait(lock, [&] { return m_done; });
}

void LoadJob::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_signals.mutex);
    m_signals.stop.store(true, std::memory_order_relaxed);
  }
  m_signals.moved.notify_all();
}

void LoadJob::Hold(std::size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(m_signals.mutex);
    m_signals.holdBytes = bytes;
  }
  m_signals.moved.notify_all();
}

void LoadJob::WaitReady(std::size_t n) {
  std::unique_lock<std::mutex> lock(m_signals.mutex);
  m_signals.moved.wait(lock, [&] { return Ready() >= n || m_signals.ended.load(std::memory_order_relaxed); });
}

void LoadJob::Finish() {
  if (m_finished) return;
  Wait();
  if (m_worker.joinable()) m_worker.join();
  m_finished = true;
  if (m_error) std::rethrow_exception(m_error);
  if (m_fromKept) {
    // Finished already.
    m_leftPeaks = std::move(m_keptPeaks[0]);
    m_rightPeaks = std::move(m_keptPeaks[1]);
  } else {
    FinishSummaries(Parts());
  }
}

void LoadJob::KeepSummaries() {
  if (!m_finished || m_fromKept || m_changed || m_mappedFd < 0 || m_cache.IsOff()) return;
  const PeakSummary* peaks[2] = {&m_leftPeaks, &m_rightPeaks};
  m_cache.Store(m_file, m_stamp, m_layout, peaks, m_path);
}

ProgressFeed::ProgressFeed(const LoadJob& job)
    : m_job(job),
      m_samples(job.Samples()),
      m_channels(job.Header().numChannels),
      m_data(job.m_audio.begin()),
      m_ready{0, 0},
      m_readyFrames(0),
      m_fineMin{job.m_leftPeaks.FineMinima(), job.m_rightPeaks.FineMinima()},
      m_fineMax{job.m_leftPeaks.FineMaxima(), job.m_rightPeaks.FineMaxima()} {
  Refresh();
}

void ProgressFeed::Refresh() {
  const std::size_t ready = std::min(m_job.Ready(), m_samples);
  if (m_channels == 2) {
    m_ready[0] = (ready + 1) / 2;
    m_ready[1] = ready / 2;
    m_readyFrames = ready / 2;
  } else {
    m_ready[0] = ready;
    m_ready[1] = 0;
    m_readyFrames = ready;
  }
}

std::int16_t ProgressFeed::At(int channel, std::size_t i) const {
  if (i >= m_ready[channel]) return 0;
  return m_channels == 2 ? m_data[2 * i + static_cast<std::size_t>(channel)] : m_data[i];
}

PeakSummary::Extremes ProgressFeed::Extremes(int channel, std::size_t first, std::size_t last) const {
  // Past what is ready every sample counts as zero.
  PeakSummary::Extremes e{INT16_MAX, INT16_MIN};
  if (last > m_ready[channel]) {
    e = {0, 0};
    last = m_ready[channel];
  }
  constexpr std::size_t kBlock = PeakSummary::kFineBlock;
  const std::int16_t* fineMin = m_fineMin[channel];
  const std::int16_t* fineMax = m_fineMax[channel];
  std::size_t i = first;
  while (i < last) {
    if (fineMin && i % kBlock == 0 && i + kBlock <= last) {
      const std::size_t b = i / kBlock;
      e = {std::min(e.min, fineMin[b]), std::max(e.max, fineMax[b])};
      i += kBlock;
    } else {
      const std::int16_t v = At(channel, i);
      e = {std::min(e.min, v), std::max(e.max, v)};
      ++i;
    }
  }
  return e;
}

void ProgressFeed::Fill(std::vector<TraceJob>& jobs) {
  for (TraceJob& job : jobs) {
    const TracePlan& plan = job.plan;
    const int ch = job.channel;
    if (plan.kind == TracePlan::Kind::Walk) {
      for (int i = plan.ReadFirst(); i < plan.ReadStop(); ++i) {
        const std::int16_t v = At(ch, static_cast<std::size_t>(i));
        job.walker->Take(i, &v, 1, 1);
      }
    } else if (plan.kind == TracePlan::Kind::Columns) {
      job.columns.reserve(plan.ends.size());
      int i = plan.first;
      for (std::size_t k = 0; k < plan.ends.size(); ++k) {
        const int t = plan.ends[k];
        TraceColumn c{plan.xs[k], 0, 0, At(ch, static_cast<std::size_t>(i)), At(ch, static_cast<std::size_t>(t - 1)),
                      true};
        std::size_t bodyEnd = static_cast<std::size_t>(t);
        if (k + 1 == plan.ends.size() && plan.tail < 0) {
          // The last column of the file: its samples before the run of
          // final vertices on the last row.
          const ValueSpan v = ValuesOnRow(job.rows, c.last);
          while (bodyEnd > static_cast<std::size_t>(i)) {
            const std::int16_t s = At(ch, bodyEnd - 1);
            if (s < v.lo || s > v.hi) break;
            --bodyEnd;
          }
          c.body = bodyEnd > static_cast<std::size_t>(i);
        }
        if (c.body) {
          const PeakSummary::Extremes e = Extremes(ch, static_cast<std::size_t>(i), bodyEnd);
          c.lo = e.min;
          c.hi = e.max;
        }
        job.columns.push_back(c);
        i = t;
      }
      if (plan.lead >= 0) job.leadValue = At(ch, static_cast<std::size_t>(plan.lead));
      if (plan.tail >= 0) job.tailValue = At(ch, static_cast<std::size_t>(plan.tail));
    }
  }
}
