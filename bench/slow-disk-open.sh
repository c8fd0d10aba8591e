#!/usr/bin/env bash
# Times the viewer's first open and reopen of a long file met on a slow disk
# (a USB stick, a hard disk, a network share), beside the disk's own floor,
# and tessival-render beside audiowaveform on the same disk. Needs root: the
# disk is the shared slow-disk.sh (../shared/perf/slow-disk.sh beside the
# repository, or $SLOW_DISK), which drops the named files from the page
# cache and runs one command under a read-bandwidth limit.
#
#   sudo bash bench/slow-disk-open.sh [BUILD_DIR]      (default: build)
#
# The file is the benchmarks' 1-hour 44.1 kHz stereo WAV (635 MB), made once
# by their own generator and kept in the temporary folder. The viewer runs
# under one bare Xvfb for the whole script (1280x800x24, no window manager),
# timed by launch-probe --stages (see bench/launch_probe.cpp), which reports
# per run, from launch:
# - window: the main window mapped;
# - first:  the first stretch of the waveform on screen (trace in 16 columns);
# - whole:  the load's message box mapped (it comes when the load is done);
# - full:   the trace across the whole width of the window.
# The viewer gets a profile (XDG_CONFIG_HOME) and a cache (XDG_CACHE_HOME)
# of its own, both new at the start; one untimed run of the viewer and of
# tessival-render on a 60 s file puts their font answers there. A first
# open starts from a cache emptied of all else; a reopen keeps what the
# open before it left there. The cache's files are evicted with the WAV
# file before every slow run, as on the next day's open.
#
# Slow disk, MBPS (default 100) megabytes a second, the file evicted before
# every timed run (each run is its own slow-disk.sh call). RUNS rounds
# (default 3), each of them in this order, with IDLE seconds (default 5) of
# sleep before every run (cold):
#   1. the disk floor: cat FILE > /dev/null;
#   2. first open: tessival FILE, the cache emptied;
#   3. reopen: tessival FILE, the cache kept;
#   4. tessival-render --size 1000x600 FILE, the cache kept;
#   5. audiowaveform on the same file (its usual 1000x600 split-channel
#      picture), when it is at $AUDIOWAVEFORM or /tmp/peers/audiowaveform.
# Ratios are taken pair by pair within a round (first open's whole / that
# round's floor; audiowaveform / tessival-render), and the median, least
# and greatest of them printed.
#
# Page cache, nothing evicted (the file read once before): reopen with the
# cache kept, and first open with the cache emptied before every run, each
# cold (IDLE seconds before every run) and warm (back to back), RUNS runs.
#
# SECTIONS (default "slow cached") picks the sections above; "big" adds the
# reopen of a 4 GiB file (6.8 hours of the same kind, 4.3 GB, made once and
# kept in the temporary folder: check `df -h /tmp` first): an untimed first
# open in the page cache fills the cache, then RUNS reopens, evicted, under
# the limit. LENGTH (seconds, default 3600) sets the file's length for the
# other sections (a short one checks the script quickly); the targets are
# the hour's and are judged on the hour only.
#
# Prints every run as it goes (VERBOSE=0 leaves them out), then one table:
# median, least and greatest of each figure, and the target each one is
# held to. The cache's size after the first open (font answers left out)
# is given as a share of the file's size. A failed run stops the script
# with status 1. Each figure's target, judged on the median:
# - slow, first open: window 0.3 s, first trace 0.5 s, whole 1.1x the floor;
# - slow, reopen: full width 0.3 s (the 4 GiB file: 0.5 s);
# - slow: audiowaveform at least 20x tessival-render's time;
# - cached: reopen full width 0.2 s, first open full width 0.5 s.
#
# Needs xvfb-run (Debian: apt-get install xvfb), for benchmarks only.
set -euo pipefail

build=${1:-build}
runs=${RUNS:-3}
idle=${IDLE:-5}
mbps=${MBPS:-100}
sections=" ${SECTIONS:-slow cached} "
length=${LENGTH:-3600}
verbose=${VERBOSE:-1}
here=$(cd "$(dirname "$0")" && pwd)
slow=${SLOW_DISK:-$here/../../shared/perf/slow-disk.sh}
viewer="$build/app/tessival"
render="$build/tools/tessival-render"
helper="$build/bench/compare-peers-helper"
probe="$build/bench/launch-probe"
audiowaveform=${AUDIOWAVEFORM:-/tmp/peers/audiowaveform}
# 6 h 45 min 47 s of 44.1 kHz stereo: 4 294 810 844 bytes, the most a WAV
# file's sizes can say in whole seconds.
big_seconds=24347

die() {
  echo "slow-disk-open: $*" >&2
  exit 1
}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "slow-disk-open: RUNS must be a whole number of at least 1 (got '$runs')" >&2
  exit 2
fi
if ! [[ "$idle" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
  echo "slow-disk-open: IDLE must be a number of seconds (got '$idle')" >&2
  exit 2
fi
if ! [[ "$length" =~ ^[1-9][0-9]*$ ]]; then
  echo "slow-disk-open: LENGTH must be a whole number of seconds (got '$length')" >&2
  exit 2
fi
for s in $sections; do
  case "$s" in
    slow | cached | big) ;;
    *)
      echo "slow-disk-open: SECTIONS takes slow, cached and big (got '$s')" >&2
      exit 2
      ;;
  esac
done
if ! [[ "$mbps" =~ ^[1-9][0-9]*$ ]]; then
  echo "slow-disk-open: MBPS must be a whole number above 0 (got '$mbps')" >&2
  exit 2
fi
if [ "$(id -u)" != 0 ]; then
  echo "slow-disk-open: needs root (slow-disk.sh sets a cgroup limit and evicts files)" >&2
  exit 2
fi
if [ ! -f "$slow" ]; then
  echo "slow-disk-open: no slow-disk.sh at $slow (set SLOW_DISK)" >&2
  exit 2
fi
for exe in "$viewer" "$render" "$helper" "$probe"; do
  if [ ! -x "$exe" ]; then
    echo "slow-disk-open: $exe is missing; build first: cmake --build $build --target tessival tessival-render compare-peers-helper launch-probe" >&2
    exit 2
  fi
done
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "slow-disk-open: xvfb-run is missing; install it with: apt-get install xvfb" >&2
  exit 2
fi

# The whole script runs under one Xvfb, so that a run's clock holds no
# server start.
if [ -z "${SLOW_DISK_OPEN_XVFB:-}" ]; then
  exec env -u QT_QPA_PLATFORM SLOW_DISK_OPEN_XVFB=1 xvfb-run -a -s '-screen 0 1280x800x24' bash "$0" "$@"
fi

have_aw=0
if [ -x "$audiowaveform" ]; then have_aw=1; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/profile" "$work/cache" "$work/out"
export XDG_CONFIG_HOME="$work/profile" XDG_CACHE_HOME="$work/cache"

say() {
  if [ "$verbose" = 1 ]; then echo "$@" >&2; fi
}
rest() {
  if [ "$1" != 0 ]; then sleep "$1"; fi
}
# Empties the program's cache folder for a first open, all but the font
# answers (tessival/fonts-PROGRAM), which belong to the program, not to
# the file; what other libraries keep beside it stays.
empty_cache() {
  local own="$work/cache/tessival"
  [ -d "$own" ] || return 0
  find "$own" -mindepth 1 ! -type d ! -path "$own/fonts-*" -delete
  find "$own" -mindepth 1 -depth -type d -empty -delete
}
# The cache's files, evicted beside the WAV file before every slow run.
cache_files() {
  find "$work/cache" -type f
}
# The bytes of the program's cache files but the font answers.
summary_bytes() {
  find "$work/cache/tessival" -type f ! -path "$work/cache/tessival/fonts-*" -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'
}

# Sets run_ms from one run of the command (compare-peers-helper's wall time)
# under the slow disk, the file (and the cache's files) evicted first.
run_ms=""
slow_run() {
  local wav=$1 line status
  shift
  local files=("$wav")
  mapfile -t -O 1 files < <(cache_files)
  line=$(bash "$slow" --mbps "$mbps" "${files[@]}" -- "$helper" run "$@") || die "the run of $1 failed"
  read -r run_ms _ status <<<"$line"
  [ "$status" = 0 ] || die "$1 exited with status $status"
}

# Sets st_window, st_first, st_whole, st_full (milliseconds) from one probe
# run of the viewer on the file, under the slow disk when the first
# argument is "slow", else straight (the page cache as it is).
st_window="" st_first="" st_whole="" st_full=""
probe_run() {
  local how=$1 wav=$2 timeout=${3:-120} output
  local cmd=("$probe" --runs 1 --no-warmup --stages --full --columns 16 --timeout "$timeout" "$viewer" "$wav")
  if [ "$how" = slow ]; then
    local files=("$wav")
    mapfile -t -O 1 files < <(cache_files)
    output=$(bash "$slow" --mbps "$mbps" "${files[@]}" -- "${cmd[@]}") || die "the viewer's run on $wav failed"
  else
    output=$("${cmd[@]}") || die "the viewer's run on $wav failed"
  fi
  read -r st_window st_first st_whole st_full < <(awk '/^run 1:/ {
      for (i = 1; i <= NF; ++i) v[$i] = $(i + 1)
      print v["window"] + 0, v["trace"] + 0, v["box"] + 0, v["full"] + 0 }' <<<"$output")
  [ -n "$st_full" ] || die "the probe printed no times"
}

# Figures: name -> space-separated values (milliseconds, or ratios).
declare -A figures=()
order=()
add() {
  local name=$1 value=$2
  if [ -z "${figures[$name]+x}" ]; then
    order+=("$name")
    figures[$name]=""
  fi
  figures[$name]+=" $value"
}
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b > 0) ? a / b : 0 }'
}

wav=$("$helper" wav 2 "$length") || die "could not make the ${length} s file"
size=$(stat -c %s "$wav")

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -r); Xvfb 1280x800x24, no window manager"
echo "command: RUNS=$runs IDLE=$idle MBPS=$mbps SECTIONS=\"${sections:1:-1}\" LENGTH=$length bash bench/slow-disk-open.sh $build"
echo "file: $wav ($(awk -v b="$size" 'BEGIN { printf "%.1f MB", b / 1e6 }'), $length s 44.1 kHz stereo)"
if [ "$have_aw" = 1 ]; then
  echo "audiowaveform: $audiowaveform ($("$audiowaveform" --version 2>&1 | head -n 1))"
else
  echo "audiowaveform: not found at $audiowaveform (its rows are left out)"
fi
echo

# One untimed run of each program on a short file, so that their font
# answers are in the cache before the first timed run.
short_wav=$("$helper" wav 2 60) || die "could not make the 60 s file"
probe_run fast "$short_wav"
"$render" --size 1000x600 -o "$work/out/tessival.png" "$short_wav" || die "tessival-render failed on $short_wav"

cache_share=""
if [[ "$sections" == *" slow "* ]]; then
  for ((round = 1; round <= runs; ++round)); do
    rest "$idle"
    slow_run "$wav" cat "$wav"
    floor=$run_ms
    add "slow: disk floor (cat)" "$floor"
    say "round $round: floor $floor ms"

    empty_cache
    rest "$idle"
    probe_run slow "$wav"
    add "slow: first open, window" "$st_window"
    add "slow: first open, first trace" "$st_first"
    add "slow: first open, whole (box)" "$st_whole"
    add "slow: first open, full width" "$st_full"
    add "slow: first open, whole / floor" "$(ratio "$st_whole" "$floor")"
    say "round $round: first open: window $st_window, first $st_first, whole $st_whole, full $st_full ms"
    if [ -z "$cache_share" ]; then
      cache_bytes=$(summary_bytes)
      cache_share=$(awk -v c="$cache_bytes" -v s="$size" 'BEGIN { printf "%d bytes, %.2f%% of the file", c, 100 * c / s }')
    fi

    rest "$idle"
    probe_run slow "$wav"
    add "slow: reopen, window" "$st_window"
    add "slow: reopen, first trace" "$st_first"
    add "slow: reopen, whole (box)" "$st_whole"
    add "slow: reopen, full width" "$st_full"
    say "round $round: reopen: window $st_window, first $st_first, whole $st_whole, full $st_full ms"

    rest "$idle"
    slow_run "$wav" "$render" --size 1000x600 -o "$work/out/tessival.png" "$wav"
    ours=$run_ms
    add "slow: tessival-render, cache kept" "$ours"
    say "round $round: tessival-render $ours ms"
    if [ "$have_aw" = 1 ]; then
      rest "$idle"
      slow_run "$wav" "$audiowaveform" -i "$wav" -o "$work/out/audiowaveform.png" -w 1000 -h 600 --split-channels -z auto -q
      add "slow: audiowaveform" "$run_ms"
      add "slow: audiowaveform / tessival-render" "$(ratio "$run_ms" "$ours")"
      say "round $round: audiowaveform $run_ms ms"
    fi
  done
fi

if [[ "$sections" == *" cached "* ]]; then
  # The file in the page cache from here on.
  cat "$wav" >/dev/null
  for mode in cold warm; do
    pause=$idle
    if [ "$mode" = warm ]; then pause=0; fi
    # a reopen needs what an open left in the cache
    probe_run fast "$wav"
    for ((r = 1; r <= runs; ++r)); do
      rest "$pause"
      probe_run fast "$wav"
      add "cached, $mode: reopen, full width" "$st_full"
      say "cached $mode reopen: window $st_window, first $st_first, whole $st_whole, full $st_full ms"
    done
    for ((r = 1; r <= runs; ++r)); do
      empty_cache
      rest "$pause"
      probe_run fast "$wav"
      add "cached, $mode: first open, full width" "$st_full"
      say "cached $mode first open: window $st_window, first $st_first, whole $st_whole, full $st_full ms"
    done
  done
fi

big_wav=""
if [[ "$sections" == *" big "* ]]; then
  big_wav=$("$helper" wav 2 "$big_seconds") || die "could not make the 4 GiB file"
  empty_cache
  probe_run fast "$big_wav" 600
  for ((r = 1; r <= runs; ++r)); do
    rest "$idle"
    probe_run slow "$big_wav" 600
    add "slow: 4 GiB reopen, full width" "$st_full"
    say "4 GiB reopen: window $st_window, first $st_first, whole $st_whole, full $st_full ms"
  done
fi

# The target each figure is held to: "ms LIMIT", "ratio<= LIMIT",
# "ratio>= LIMIT", or nothing.
target() {
  if [ "$length" != 3600 ] && [ "$1" != "slow: 4 GiB reopen, full width" ]; then return; fi
  case "$1" in
    "slow: first open, window") echo "ms 300" ;;
    "slow: first open, first trace") echo "ms 500" ;;
    "slow: first open, whole / floor") echo "ratio<= 1.1" ;;
    "slow: reopen, full width") echo "ms 300" ;;
    "slow: 4 GiB reopen, full width") echo "ms 500" ;;
    "slow: audiowaveform / tessival-render") echo "ratio>= 20" ;;
    "cached, "*": reopen, full width") echo "ms 200" ;;
    "cached, "*": first open, full width") echo "ms 500" ;;
  esac
}

echo
printf '| %-42s | %9s | %9s | %9s | %-14s |\n' "figure" "median" "min" "max" "target"
printf '|%s|%s|%s|%s|%s|\n' "--------------------------------------------" "-----------" "-----------" "-----------" "----------------"
for name in "${order[@]}"; do
  read -r kind limit <<<"$(target "$name")"
  # shellcheck disable=SC2086
  printf '%s\n' ${figures[$name]} | sort -g | awk -v name="$name" -v kind="$kind" -v limit="$limit" '
    { v[NR] = $1 }
    END {
      n = NR
      med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      ratio = name ~ / \/ /
      fmt = ratio ? "%.2fx" : "%.3f s"
      scale = ratio ? 1 : 1000
      verdict = ""
      if (kind == "ms") verdict = sprintf("%.1f s %s", limit / 1000, (med <= limit) ? "ok" : "over")
      else if (kind == "ratio<=") verdict = sprintf("<= %.1fx %s", limit, (med <= limit) ? "ok" : "over")
      else if (kind == "ratio>=") verdict = sprintf(">= %gx %s", limit, (med >= limit) ? "ok" : "under")
      printf "| %-42s | %9s | %9s | %9s | %-14s |\n", name, sprintf(fmt, med / scale), sprintf(fmt, v[1] / scale),
        sprintf(fmt, v[n] / scale), verdict
    }'
done
echo
if [[ "$sections" == *" slow "* ]]; then
  echo "slow: the file and the cache's files evicted before every run, reads limited to $mbps MB/s, $idle s idle before every run; $runs rounds, each: floor, first open, reopen, tessival-render, audiowaveform."
fi
if [[ "$sections" == *" cached "* ]]; then
  echo "cached: the file in the page cache; cold: $idle s idle before every run, warm: back to back; $runs runs each."
fi
if [ -n "$big_wav" ]; then
  echo "4 GiB: $big_wav ($(awk -v b="$(stat -c %s "$big_wav")" 'BEGIN { printf "%.1f MB", b / 1e6 }')): one untimed first open in the page cache, then $runs reopens evicted under the limit, $idle s idle before each."
fi
echo "x / y rows: the median, least and greatest of the ratios taken run by run within a round."
echo "window: main window mapped; first trace: trace in 16 columns; whole (box): the load's message box mapped; full width: trace across the window; times from launch."
if [ -n "$cache_share" ]; then
  echo "cache after the first open of the file, font answers left out: $cache_share."
fi
