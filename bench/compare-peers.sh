#!/usr/bin/env bash
# Times tessival-render (load, paint, PNG at 1000x600, both channels, whole
# file) beside its peers on the same 44.1 kHz stereo files of 1 s, 60 s,
# 10 min and 1 h, and prints one table that can be pasted into the README.
#
#   bash bench/compare-peers.sh [BUILD_DIR]      (default: build)
#
# The peers, each timed where it is present:
# - audiowaveform, at $AUDIOWAVEFORM or else /tmp/peers/audiowaveform (build
#   it with: bash ../shared/peers/build-audiowaveform.sh), run as
#   audiowaveform -i FILE.wav -o OUT.png -w 1000 -h 600 --split-channels -z auto -q
# - ffmpeg's showwavespic filter, when ffmpeg is on the PATH.
# With neither, tessival-render is timed alone.
#
# Our runs never follow each other: for each file and peer, the two run
# alternately (ours, peer, ours, peer, ...) for RUNS pairs (default 5), and
# the ratio reported is the median of the pairs' ratios (the peer's time /
# ours: above 1, we are faster), beside each one's median time. Each pairing
# is timed twice:
# - cold: IDLE seconds (default 5) of sleep before every run, as a user's
#   first run after a pause meets memory that nothing has just freed;
# - warm: back to back, each run finding the memory the one before freed.
# The file is in the page cache in both: each command runs once untimed on
# it before its pairs. Peak memory is the largest resident size of any of
# the row's runs.
#
# The last row is the native start-up floor (compare-peers-native-floor:
# libpng, FreeType and fontconfig loaded, "Arial" matched, one 14 px label
# drawn into a white 1000x600 picture, written through libpng on one thread
# in tessival-render's PNG format and deflate level): the least a plain
# native program doing tessival-render's work pays. It alternates with
# tessival-render on the 1 s file, and its ratio is ours / the floor.
# Below the table, the Qt floor (compare-peers-qt-floor: libraries,
# offscreen application, one line of text, nothing read or written) and
# ffmpeg's time on the first file of 60 s or more as a multiple of it.
#
# SECONDS_LIST (default "1 60 600 3600") sets the file lengths; VERBOSE=1
# prints every pair's times on standard error as it goes. The files
# (1.3 GB in all) are made once by the benchmarks' own generator and kept in
# the temporary folder. A failed run stops the script with status 1.
set -euo pipefail
# The programs' kept peak summaries are left out (the figures are those of
# a first read of each file); KEPT=1 lets them be used.
[ "${KEPT:-0}" = 1 ] || export TESSIVAL_NO_CACHE=1

build=${1:-build}
runs=${RUNS:-5}
idle=${IDLE:-5}
seconds_list=${SECONDS_LIST:-"1 60 600 3600"}
verbose=${VERBOSE:-0}
render="$build/tools/tessival-render"
helper="$build/bench/compare-peers-helper"
qt_floor="$build/bench/compare-peers-qt-floor"
native_floor="$build/bench/compare-peers-native-floor"

if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "compare-peers: RUNS must be a whole number of at least 1 (got '$runs')" >&2
  exit 2
fi
if ! [[ "$idle" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
  echo "compare-peers: IDLE must be a number of seconds (got '$idle')" >&2
  exit 2
fi
for exe in "$render" "$helper" "$qt_floor" "$native_floor"; do
  if [ ! -x "$exe" ]; then
    echo "compare-peers: $exe is missing; build first: cmake --build $build" >&2
    exit 2
  fi
done
audiowaveform=${AUDIOWAVEFORM:-/tmp/peers/audiowaveform}
have_aw=0
if [ -x "$audiowaveform" ]; then have_aw=1; fi
have_ffmpeg=0
if command -v ffmpeg >/dev/null 2>&1; then have_ffmpeg=1; fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Sets run_ms (wall time) and run_kb (peak resident memory) from one run of
# the command. Called in the script's own shell, never inside $(...), so
# that a failed run (of the command or of the helper) stops the script.
run_ms=""
run_kb=""
run_once() {
  local line status
  if ! line=$("$helper" run "$@"); then
    echo "compare-peers: could not run '$*'" >&2
    exit 1
  fi
  read -r run_ms run_kb status <<<"$line"
  if [ "$status" != 0 ]; then
    echo "compare-peers: '$*' failed (exit status $status)" >&2
    exit 1
  fi
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

largest() {
  printf '%s\n' "$@" | sort -g | tail -n 1
}

# One series of RUNS pairs of ours_cmd and peer_cmd (ours alone when
# peer_cmd is empty), with IDLE_S seconds of sleep before every run. Sets
# s_ours_ms and s_peer_ms (the medians), s_ratio (the median of the pairs'
# peer / ours, or ours / peer when ratio_inverted is 1) and adds the runs'
# peaks to ours_peaks and peer_peaks.
ours_cmd=()
peer_cmd=()
ratio_inverted=0
ours_peaks=()
peer_peaks=()
s_ours_ms=""
s_peer_ms=""
s_ratio=""
series() {
  local idle_s=$1 r o_ms
  local ours_times=() peer_times=() ratios=()
  for ((r = 0; r < runs; r++)); do
    sleep "$idle_s"
    run_once "${ours_cmd[@]}"
    o_ms=$run_ms
    ours_times+=("$run_ms")
    ours_peaks+=("$run_kb")
    if [ ${#peer_cmd[@]} -eq 0 ]; then
      if [ "$verbose" = 1 ]; then echo "  run $((r + 1)) after ${idle_s} s idle: ours $o_ms ms" >&2; fi
      continue
    fi
    sleep "$idle_s"
    run_once "${peer_cmd[@]}"
    peer_times+=("$run_ms")
    peer_peaks+=("$run_kb")
    ratios+=("$(awk -v o="$o_ms" -v p="$run_ms" -v inv="$ratio_inverted" 'BEGIN { printf "%.6f", inv ? o / p : p / o }')")
    if [ "$verbose" = 1 ]; then
      echo "  pair $((r + 1)) after ${idle_s} s idle: ours $o_ms ms, peer $run_ms ms, ratio ${ratios[-1]}" >&2
    fi
  done
  s_ours_ms=$(median "${ours_times[@]}")
  if [ ${#peer_cmd[@]} -eq 0 ]; then
    s_peer_ms=""
    s_ratio=""
  else
    s_peer_ms=$(median "${peer_times[@]}")
    s_ratio=$(median "${ratios[@]}")
  fi
}

seconds_text() {
  if [ -z "$1" ]; then echo "-"; else awk -v m="$1" 'BEGIN { printf "%.3f s", m / 1000 }'; fi
}

mb_text() {
  if [ -z "$1" ]; then echo "-"; else awk -v k="$1" 'BEGIN { printf "%.1f MB", k * 1024 / 1e6 }'; fi
}

label() {
  case "$1" in
    60) echo "60 s" ;;
    600) echo "10 min" ;;
    3600) echo "1 h" ;;
    *) echo "$1 s" ;;
  esac
}

# The ratio peer / tessival-render that the file's length aims at against
# the peer, or nothing when none is set.
ratio_target() {
  case "$1:$2" in
    audiowaveform:60) echo 1 ;;
    audiowaveform:600) echo 1.5 ;;
    audiowaveform:3600) echo 2 ;;
    ffmpeg:60 | ffmpeg:600 | ffmpeg:3600) echo 10 ;;
    *) echo "" ;;
  esac
}

peak_budget_kb=$((40 * 1000 * 1000 / 1024))  # 40 MB

# The ratio with its verdict against the target: "at least" unless
# ratio_inverted, where the ratio is ours / the floor and "at most".
ratio_text() {
  local ratio=$1 want=$2
  if [ -z "$ratio" ]; then echo "-"; return; fi
  awk -v r="$ratio" -v w="$want" -v inv="$ratio_inverted" 'BEGIN {
    printf "%.2fx", r
    if (w != "") printf " %s", inv ? (r <= w ? "ok" : "over") : (r >= w ? "ok" : "below")
  }'
}

row() {
  printf '| %-6s | %9s | %-13s | %10s | %8s | %11s | %10s | %8s | %11s | %8s | %14s | %9s |\n' "$@"
}

# Times one row: the cold series, then the warm one, after one untimed run
# of each command; prints the row.
timed_row() {
  local file=$1 size=$2 peer=$3 want=$4 target peak peer_peak=""
  local cold_ours cold_peer cold_ratio
  ours_peaks=()
  peer_peaks=()
  if [ "$verbose" = 1 ]; then echo "$file, $peer:" >&2; fi
  run_once "${ours_cmd[@]}"
  if [ ${#peer_cmd[@]} -gt 0 ]; then run_once "${peer_cmd[@]}"; fi
  series "$idle"
  cold_ours=$s_ours_ms
  cold_peer=$s_peer_ms
  cold_ratio=$s_ratio
  series 0
  if [ -z "$want" ]; then
    target="-"
  elif [ "$ratio_inverted" = 1 ]; then
    target="<= ${want}x"
  else
    target=">= ${want}x"
  fi
  peak=$(largest "${ours_peaks[@]}")
  if [ ${#peer_peaks[@]} -gt 0 ]; then peer_peak=$(largest "${peer_peaks[@]}"); fi
  row "$file" "$size" "$peer" \
    "$(seconds_text "$cold_ours")" "$(seconds_text "$cold_peer")" "$(ratio_text "$cold_ratio" "$want")" \
    "$(seconds_text "$s_ours_ms")" "$(seconds_text "$s_peer_ms")" "$(ratio_text "$s_ratio" "$want")" \
    "$target" "$(mb_text "$peak") $( ((peak <= peak_budget_kb)) && echo ok || echo over)" \
    "$(mb_text "$peer_peak")"
}

make_wav() {
  if ! wav=$("$helper" wav 2 "$1"); then
    echo "compare-peers: could not make the $1 s file" >&2
    exit 1
  fi
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores; 1000x600, both channels, whole file; stereo 16-bit 44.1 kHz"
echo "pairs per row: $runs, alternating (ours, peer, ...), medians; cold: ${idle} s idle before each run; warm: back to back"
echo "command: RUNS=$runs IDLE=$idle bash bench/compare-peers.sh $build"
if [ "$have_aw" = 1 ]; then
  echo "audiowaveform: $audiowaveform ($("$audiowaveform" --version 2>&1 | head -n 1))"
fi
if [ "$have_ffmpeg" = 1 ]; then
  echo "ffmpeg: $(ffmpeg -version 2>&1 | head -n 1)"
fi
echo
row "file" "size" "peer" "cold: ours" "peer" "ratio" "warm: ours" "peer" "ratio" "target" "our peak" "peer peak"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' "--------" "-----------" "---------------" "------------" "----------" \
  "-------------" "------------" "----------" "-------------" "----------" "----------------" "-----------"
qt_label=""
qt_ffmpeg_ms=""
for seconds in $seconds_list; do
  make_wav "$seconds"
  size_mb=$(awk -v b="$(stat -c %s "$wav")" 'BEGIN { printf "%.1f MB", b / 1e6 }')
  ours_cmd=("$render" --size 1000x600 -o "$out/tessival.png" "$wav")
  ratio_inverted=0
  timed_any=0
  if [ "$have_aw" = 1 ]; then
    peer_cmd=("$audiowaveform" -i "$wav" -o "$out/audiowaveform.png" -w 1000 -h 600 --split-channels -z auto -q)
    timed_row "$(label "$seconds")" "$size_mb" "audiowaveform" "$(ratio_target audiowaveform "$seconds")"
    timed_any=1
  fi
  if [ "$have_ffmpeg" = 1 ]; then
    peer_cmd=(ffmpeg -nostdin -v error -y -i "$wav"
      -filter_complex showwavespic=s=1000x600:split_channels=1 -frames:v 1 "$out/ffmpeg.png")
    timed_row "$(label "$seconds")" "$size_mb" "ffmpeg" "$(ratio_target ffmpeg "$seconds")"
    timed_any=1
    if [ -z "$qt_label" ] && [ "$seconds" -ge 60 ]; then
      qt_label=$(label "$seconds")
      qt_ffmpeg_ms=$s_peer_ms
    fi
  fi
  if [ "$timed_any" = 0 ]; then
    peer_cmd=()
    timed_row "$(label "$seconds")" "$size_mb" "(none)" ""
  fi
done

make_wav 1
ours_cmd=("$render" --size 1000x600 -o "$out/tessival.png" "$wav")
peer_cmd=("$native_floor" "$out/floor.png")
ratio_inverted=1
timed_row "1 s" "-" "native floor" 1.5
ratio_inverted=0

echo
echo "ours, peer: median wall times of tessival-render and of the peer; ratio: median of the pairs' peer / ours (above 1: we are faster), with its verdict against the target;"
echo "native floor row: tessival-render on the 1 s file / the floor (fontconfig, FreeType, one 14 px label, 1000x600 PNG written, no WAV read)."
echo "our peak: the largest resident size of tessival-render in the row's runs, against 40 MB; peer peak: the peer's."

ours_cmd=("$qt_floor")
peer_cmd=()
ours_peaks=()
if [ "$verbose" = 1 ]; then echo "Qt floor:" >&2; fi
run_once "${ours_cmd[@]}"
series "$idle"
q_cold=$s_ours_ms
series 0
q_warm=$s_ours_ms
echo
awk -v c="$q_cold" -v w="$q_warm" -v k="$(largest "${ours_peaks[@]}")" 'BEGIN { printf "Qt start-up floor (offscreen application, one line of text, nothing read or written): %.3f s cold, %.3f s warm, peak %.0f MB\n", c / 1000, w / 1000, k * 1024 / 1e6 }'
if [ -n "$qt_label" ]; then
  awk -v f="$qt_ffmpeg_ms" -v m="$q_warm" -v l="$qt_label" 'BEGIN { printf "ffmpeg on the %s file (warm) / the Qt floor (warm): %.1fx, the best ratio a program that draws its text with Qt can reach there\n", l, f / m }'
fi
if [ "$have_aw" = 0 ]; then
  echo
  echo "(audiowaveform is not at $audiowaveform: build it with bash ../shared/peers/build-audiowaveform.sh, or set AUDIOWAVEFORM)"
fi
if [ "$have_ffmpeg" = 0 ]; then
  echo
  echo "(ffmpeg is not installed)"
fi
if [ "$have_aw" = 0 ] && [ "$have_ffmpeg" = 0 ]; then
  echo "(no peer: tessival-render was timed alone)"
fi
