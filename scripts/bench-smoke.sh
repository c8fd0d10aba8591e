#!/usr/bin/env bash
# Runs every benchmark once, briefly, so that they keep compiling and
# running. Times are not judged here.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in build/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" --benchmark_min_time=0.01 >/dev/null
done
