#!/usr/bin/env bash
# The viewer's load under address-space limits: load-once shows a short
# file, then opens the hour-long stereo file under `ulimit -v` for a range
# of limits. Every run must either load the hour (exit 0) or say "Out of
# memory." with the short file still shown (exit 1); a run that cannot even
# start (the system's loader fails before main, or the room runs out before
# the short file is shown) is counted apart; anything else is counted and
# listed.
#
#   bash bench/viewer-memory-sweep.sh [BUILD_DIR]
#
# LIMITS_MB overrides the limits tried (default: 1 to 64 MB one by one, then
# 72 to 1400 MB in steps of 8). Not part of CI: several hundred runs.
set -u
build=${1:-build}
load="$build/bench/load-once"
helper="$build/bench/compare-peers-helper"
for exe in "$load" "$helper"; do
  [ -x "$exe" ] || { echo "missing $exe: cmake --build $build --target load-once compare-peers-helper" >&2; exit 1; }
done
hour=$("$helper" wav 2 3600) || exit 1
short=$("$helper" wav 2 1) || exit 1
out=$(mktemp)
trap 'rm -f "$out"' EXIT

limits=${LIMITS_MB:-"$(seq 1 64) $(seq 72 8 1400)"}
loaded=0 oom=0 nostart=0 other=0 total=0
others=""
for mb in $limits; do
  total=$((total + 1))
  ( ulimit -v $((mb * 1024)); exec "$load" "$hour" "$short" ) >"$out" 2>&1
  status=$?
  if [ $status -eq 0 ]; then
    loaded=$((loaded + 1))
  elif [ $status -eq 1 ] && grep -q "Out of memory." "$out"; then
    oom=$((oom + 1))
  elif { [ $status -eq 127 ] && grep -q "error while loading shared libraries" "$out"; } || [ $status -eq 4 ]; then
    nostart=$((nostart + 1))
  else
    other=$((other + 1))
    others="$others ${mb}MB:status=$status:$(head -c 120 "$out" | tr '\n' ' ')"$'\n'
  fi
done
echo "limits tried: $total; loaded: $loaded; out of memory, short file kept (exit 1): $oom;" \
  "could not start: $nostart; anything else: $other"
[ -n "$others" ] && printf '%s' "$others"
[ $other -eq 0 ]
