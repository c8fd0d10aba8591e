#!/usr/bin/env bash
# Runs every benchmark once, briefly, so that they keep compiling and
# running. Times are not judged here; benchmarks that read
# TESSIVAL_BENCH_SMOKE use small files.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in build/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $b"
  TESSIVAL_BENCH_SMOKE=1 "$b" --benchmark_min_time=0.01 >/dev/null
done
# The peer comparison on a one-second file, one pair per series and no idle
# time before the cold one: the script and its helpers keep working.
echo "== bench/compare-peers.sh"
SECONDS_LIST=1 RUNS=1 IDLE=0 bash bench/compare-peers.sh build >/dev/null
# Launch to waveform on the one-second file, once, where a virtual X server
# can be had (xvfb-run is for benchmarks only, not a build dependency).
if command -v xvfb-run >/dev/null 2>&1; then
  echo "== bench/launch-to-waveform.sh"
  SECONDS_LIST=1 RUNS=1 IDLE=0 bash bench/launch-to-waveform.sh build >/dev/null
else
  echo "== bench/launch-to-waveform.sh skipped: xvfb-run is missing (apt-get install xvfb)"
fi
