#pragma once
// The view's store as a feed: column records from the peak summaries, walks
// straight over the channels' samples. The render tool feeds its traces the
// same way from kept summaries over a mapping of the file.

#include <cstddef>
#include <vector>

#include "audio/peak_summary.h"
#include "audio/sample_channel.h"
#include "view/trace_feed.h"

class StoreFeed final : public TraceFeed {
 public:
  StoreFeed(std::size_t samples, const SampleChannel* channels[2], const PeakSummary* peaks[2])
      : m_samples(samples), m_channels{channels[0], channels[1]}, m_peaks{peaks[0], peaks[1]} {}

  std::size_t Samples() const override { return m_samples; }
  bool GivesColumns(int channel) const override { return m_peaks[channel]->Describes(*m_channels[channel]); }

  void Fill(std::vector<TraceJob>& jobs) override {
    for (TraceJob& job : jobs) {
      const SampleChannel& s = *m_channels[job.channel];
      const TracePlan& plan = job.plan;
      if (plan.kind == TracePlan::Kind::Walk) {
        const int from = plan.ReadFirst();
        const int stop = plan.ReadStop();
        if (from < stop)
          job.walker->Take(from, s.data() + static_cast<std::size_t>(from) * s.stride(),
                           static_cast<std::size_t>(stop - from), s.stride());
      } else if (plan.kind == TracePlan::Kind::Columns) {
        FillColumns(job, s, *m_peaks[job.channel]);
        if (plan.lead >= 0) job.leadValue = s[static_cast<std::size_t>(plan.lead)];
        if (plan.tail >= 0) job.tailValue = s[static_cast<std::size_t>(plan.tail)];
      }
    }
  }

 private:
  static void FillColumns(TraceJob& job, const SampleChannel& s, const PeakSummary& peaks) {
    const TracePlan& plan = job.plan;
    job.columns.reserve(plan.ends.size());
    int i = plan.first;
    for (std::size_t k = 0; k < plan.ends.size(); ++k) {
      const int t = plan.ends[k];
      TraceColumn c{plan.xs[k], 0, 0, s[i], s[t - 1], true};
      if (k + 1 < plan.ends.size() || plan.tail >= 0) {
        const PeakSummary::Extremes e = peaks.MinMax(static_cast<std::size_t>(i), static_cast<std::size_t>(t));
        c.lo = e.min;
        c.hi = e.max;
      } else {
        // The last column: its samples before the run of final vertices on
        // the last row.
        const ValueSpan v = ValuesOnRow(job.rows, s[t - 1]);
        const std::size_t j = peaks.RunStart(static_cast<std::size_t>(i), static_cast<std::size_t>(t), v.lo, v.hi);
        c.body = j > static_cast<std::size_t>(i);
        if (c.body) {
          const PeakSummary::Extremes e = peaks.MinMax(static_cast<std::size_t>(i), j);
          c.lo = e.min;
          c.hi = e.max;
        }
      }
      job.columns.push_back(c);
      i = t;
    }
  }

  std::size_t m_samples;
  const SampleChannel* m_channels[2];
  const PeakSummary* m_peaks[2];
};
