#!/usr/bin/env bash
# tessival-render under address-space limits: runs the tool on a generated
# 1-hour stereo file under `ulimit -v` for a range of limits and counts the
# outcomes. Every run must either draw (exit 0, a PNG) or say
# "Out of memory." (or "not enough memory", "cannot write: out of memory")
# with exit 1; a signal or any other
# outcome is counted and listed.
#
#   bash bench/memory-limit-sweep.sh [BUILD_DIR]
#
# LIMITS_MB overrides the limits tried (default: 1 to 64 MB one by one, then
# 72 to 1400 MB in steps of 8). Not part of CI: several hundred runs.
set -u
build=${1:-build}
render="$build/tools/tessival-render"
helper="$build/bench/compare-peers-helper"
for exe in "$render" "$helper"; do
  [ -x "$exe" ] || { echo "missing $exe: cmake --build $build --target tessival-render compare-peers-helper" >&2; exit 1; }
done
wav=$("$helper" wav 2 3600) || exit 1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

limits=${LIMITS_MB:-"$(seq 1 64) $(seq 72 8 1400)"}
drawn=0 oom=0 other=0 total=0
others=""
for mb in $limits; do
  total=$((total + 1))
  ( ulimit -v $((mb * 1024)); exec "$render" -o "$out/p.png" "$wav" ) >"$out/stdout" 2>"$out/stderr"
  status=$?
  if [ $status -eq 0 ] && [ -s "$out/p.png" ]; then
    drawn=$((drawn + 1))
  elif [ $status -eq 1 ] && grep -q -i -e "Out of memory" -e "not enough memory" "$out/stderr"; then
    oom=$((oom + 1))
  else
    other=$((other + 1))
    others="$others ${mb}MB:status=$status:$(head -c 120 "$out/stderr" | tr '\n' ' ')"$'\n'
  fi
  rm -f "$out/p.png"
done
echo "limits tried: $total; drawn: $drawn; out of memory (exit 1): $oom; anything else: $other"
[ -n "$others" ] && printf '%s' "$others"
[ $other -eq 0 ]
