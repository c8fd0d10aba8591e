#!/usr/bin/env bash
# Times tessival-render (load, paint, PNG at 1000x600) beside ffmpeg's
# showwavespic on the same 44.1 kHz stereo files of 60 s, 10 min and 1 h,
# and prints one table: the median wall time of each over RUNS runs, the
# ratio of the medians (ffmpeg / tessival-render), and the peak resident
# memory of each, also as a multiple of the file's size.
#
#   bash bench/compare-peers.sh [BUILD_DIR]      (default: build)
#
# RUNS (default 5) sets the runs per tool and file; SECONDS_LIST (default
# "60 600 3600") the file lengths. Each tool runs once untimed on each file
# first, so that every timed run finds the file in the page cache. Without
# ffmpeg on the PATH only tessival-render is timed. The files (1.3 GB in
# all) are made once by the benchmarks' own generator and kept in the
# temporary folder. Last comes the start-up floor of any program that
# draws its text with Qt (compare-peers-qt-floor: libraries, offscreen
# application, one line of text, nothing read or written), and the ratio
# to ffmpeg on the first file that such a program could reach at best.
set -euo pipefail

build=${1:-build}
runs=${RUNS:-5}
seconds_list=${SECONDS_LIST:-"60 600 3600"}
render="$build/tools/tessival-render"
helper="$build/bench/compare-peers-helper"
floor="$build/bench/compare-peers-qt-floor"

for exe in "$render" "$helper" "$floor"; do
  if [ ! -x "$exe" ]; then
    echo "compare-peers: $exe is missing; build first: cmake --build $build" >&2
    exit 2
  fi
done
have_ffmpeg=0
if command -v ffmpeg >/dev/null 2>&1; then have_ffmpeg=1; fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Sets measured_ms (the median wall time) and measured_kb (the peak resident
# memory) from RUNS timed runs of the command, after one untimed run. Called
# in the script's own shell, never inside $(...), so that a failed run (of
# the command or of the helper) stops the whole script with status 1.
measured_ms=""
measured_kb=""
measure() {
  local times=() peaks=() line ms kb status r
  for ((r = -1; r < runs; r++)); do
    if ! line=$("$helper" run "$@"); then
      echo "compare-peers: could not run '$*'" >&2
      exit 1
    fi
    read -r ms kb status <<<"$line"
    if [ "$status" != 0 ]; then
      echo "compare-peers: '$*' failed (exit status $status)" >&2
      exit 1
    fi
    if ((r < 0)); then continue; fi  # the untimed run
    times+=("$ms")
    peaks+=("$kb")
  done
  measured_ms=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  measured_kb=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -n 1)
}

label() {
  case "$1" in
    60) echo "60 s" ;;
    600) echo "10 min" ;;
    3600) echo "1 h" ;;
    *) echo "$1 s" ;;
  esac
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $runs runs each, medians; 1000x600 stereo 16-bit 44.1 kHz"
echo "command: bash bench/compare-peers.sh $build"
echo
printf '| %-6s | %9s | %15s | %10s | %6s | %16s | %11s |\n' \
  "file" "size" "tessival-render" "ffmpeg" "ratio" "tessival peak" "ffmpeg peak"
printf '|%s|%s|%s|%s|%s|%s|%s|\n' "--------" "-----------" "-----------------" "------------" "--------" "------------------" "-------------"
first_label=""
first_ffmpeg_ms=""
for seconds in $seconds_list; do
  wav=$("$helper" wav 2 "$seconds")
  bytes=$(stat -c %s "$wav")
  measure "$render" --size 1000x600 -o "$out/tessival.png" "$wav"
  t_ms=$measured_ms
  t_kb=$measured_kb
  size_mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }')
  t_peak=$(awk -v k="$t_kb" -v b="$bytes" 'BEGIN { printf "%.0f MB (%.2fx)", k * 1024 / 1e6, k * 1024 / b }')
  t_time=$(awk -v m="$t_ms" 'BEGIN { printf "%.3f s", m / 1000 }')
  if [ "$have_ffmpeg" = 1 ]; then
    measure ffmpeg -nostdin -v error -y -i "$wav" \
      -filter_complex showwavespic=s=1000x600:split_channels=1 -frames:v 1 "$out/ffmpeg.png"
    f_ms=$measured_ms
    f_kb=$measured_kb
    f_time=$(awk -v m="$f_ms" 'BEGIN { printf "%.3f s", m / 1000 }')
    ratio=$(awk -v f="$f_ms" -v t="$t_ms" 'BEGIN { printf "%.1fx", f / t }')
    f_peak=$(awk -v k="$f_kb" 'BEGIN { printf "%.0f MB", k * 1024 / 1e6 }')
    if [ -z "$first_label" ]; then
      first_label=$(label "$seconds")
      first_ffmpeg_ms=$f_ms
    fi
  else
    f_time="-"
    ratio="-"
    f_peak="-"
  fi
  printf '| %-6s | %9s | %15s | %10s | %6s | %16s | %11s |\n' \
    "$(label "$seconds")" "$size_mb" "$t_time" "$f_time" "$ratio" "$t_peak" "$f_peak"
done

measure "$floor"
q_ms=$measured_ms
q_kb=$measured_kb
echo
awk -v m="$q_ms" -v k="$q_kb" 'BEGIN { printf "Qt start-up floor (offscreen application, one line of text, nothing read or written): %.3f s, peak %.0f MB\n", m / 1000, k * 1024 / 1e6 }'
if [ -n "$first_label" ]; then
  awk -v f="$first_ffmpeg_ms" -v m="$q_ms" -v l="$first_label" 'BEGIN { printf "ffmpeg on the %s file / the floor: %.1fx, the best ratio a program that draws its text with Qt can reach there\n", l, f / m }'
fi
if [ "$have_ffmpeg" = 0 ]; then
  echo
  echo "(ffmpeg is not installed: only tessival-render was timed)"
fi
