#include "view/prefetching_feed.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "audio/file_source.h"

void PrefetchingFeed::Fill(std::vector<TraceJob>& jobs) {
  constexpr std::size_t kBlock = PeakSummary::kFineBlock;
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The pages of the samples [first, last) of each channel that the store
  // reads, as runs of whole pages.
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> runs;
  auto want = [&](const SampleChannel& s, std::size_t first, std::size_t last) {
    last = std::min(last, s.size());
    if (first >= last) return;
    const auto from = reinterpret_cast<std::uintptr_t>(s.data() + first * s.stride());
    const auto to = reinterpret_cast<std::uintptr_t>(s.data() + (last - 1) * s.stride() + 1);
    runs.emplace_back(from / page, (to + page - 1) / page);
  };
  for (const TraceJob& job : jobs) {
    const SampleChannel& s = *m_channels[job.channel];
    const TracePlan& plan = job.plan;
    if (plan.kind == TracePlan::Kind::Walk) {
      want(s, static_cast<std::size_t>(plan.ReadFirst()), static_cast<std::size_t>(plan.ReadStop()));
    } else if (plan.kind == TracePlan::Kind::Columns) {
      if (plan.lead >= 0) want(s, static_cast<std::size_t>(plan.lead), static_cast<std::size_t>(plan.lead) + 1);
      if (plan.tail >= 0) want(s, static_cast<std::size_t>(plan.tail), static_cast<std::size_t>(plan.tail) + 1);
      auto i = static_cast<std::size_t>(plan.first);
      for (const int end : plan.ends) {
        const auto t = static_cast<std::size_t>(end);
        // The column's first sample and those up to its first whole
        // block, and its last sample and those from its last whole block on.
        want(s, i, std::max(i + 1, std::min(t, (i + kBlock - 1) / kBlock * kBlock)));
        want(s, std::max(i, std::min(t - 1, t / kBlock * kBlock)), t);
        i = t;
      }
    }
  }
  std::sort(runs.begin(), runs.end());
  std::size_t merged = 0;
  for (std::size_t k = 0; k < runs.size();) {
    const std::uintptr_t from = runs[k].first;
    std::uintptr_t to = runs[k].second;
    for (++k; k < runs.size() && runs[k].first <= to; ++k) to = std::max(to, runs[k].second);
    runs[merged++] = {from, to};
  }
  runs.resize(merged);
  // All the reads asked for first, so that they run side by side; then
  // each run mapped in one call, which costs far less than a fault at each
  // page.
  for (const auto& [from, to] : runs) PrefetchFilePages(reinterpret_cast<const void*>(from * page), (to - from) * page);
  for (const auto& [from, to] : runs) PopulateFilePages(reinterpret_cast<const void*>(from * page), (to - from) * page);
  m_store.Fill(jobs);
}
