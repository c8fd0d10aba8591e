#!/usr/bin/env bash
# Times tessival-render (load, paint, PNG at 1000x600) beside ffmpeg's
# showwavespic on the same 44.1 kHz stereo files of 1 s, 60 s, 10 min and
# 1 h, and prints one table: per file the median wall time of each over RUNS
# runs, the ratio of the medians (ffmpeg / tessival-render) against its
# target (at least 10x on 60 s and 10 min, 8x on 1 h), the peak resident
# memory of tessival-render, also as a multiple of the file's size, against
# its budget of 2.2 x the file + 12 MB, and ffmpeg's peak.
#
#   bash bench/compare-peers.sh [BUILD_DIR]      (default: build)
#
# RUNS (default 5) sets the runs per tool and file; SECONDS_LIST (default
# "1 60 600 3600") the file lengths. Each tool runs once untimed on each
# file first, so that every timed run finds the file in the page cache.
# Without ffmpeg on the PATH only tessival-render is timed. The files (1.3 GB
# in all) are made once by the benchmarks' own generator and kept in the
# temporary folder.
#
# Two start-up floors are timed the same way:
# - the native floor, the table's last row (compare-peers-native-floor:
#   libpng, FreeType and fontconfig loaded, "Arial" matched, one 14 px label
#   drawn into a white 1000x600 picture, written through libpng on one
#   thread in tessival-render's PNG format and deflate level): the least a
#   plain native program doing
#   tessival-render's work pays. Its ratio is tessival-render on the 1 s
#   file as a multiple of it (target: 1.5x at most);
# - below the table, the Qt floor (compare-peers-qt-floor: libraries,
#   offscreen application, one line of text, nothing read or written), and
#   the ratio to ffmpeg on the first file of 60 s or more that a program
#   drawing its text with Qt could reach at best.
set -euo pipefail

build=${1:-build}
runs=${RUNS:-5}
seconds_list=${SECONDS_LIST:-"1 60 600 3600"}
render="$build/tools/tessival-render"
helper="$build/bench/compare-peers-helper"
qt_floor="$build/bench/compare-peers-qt-floor"
native_floor="$build/bench/compare-peers-native-floor"

for exe in "$render" "$helper" "$qt_floor" "$native_floor"; do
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

# The ratio ffmpeg / tessival-render that the file's length aims at, or
# nothing when none is set.
ratio_target() {
  case "$1" in
    60 | 600) echo 10 ;;
    3600) echo 8 ;;
    *) echo "" ;;
  esac
}

row() {
  printf '| %-6s | %9s | %15s | %8s | %6s | %12s | %13s | %7s | %15s | %11s |\n' "$@"
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $runs runs each, medians; 1000x600 stereo 16-bit 44.1 kHz"
echo "command: bash bench/compare-peers.sh $build"
echo
row "file" "size" "tessival-render" "ffmpeg" "ratio" "target" "tessival peak" "x file" "2.2 x file+12MB" "ffmpeg peak"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' "--------" "-----------" "-----------------" "----------" "--------" "--------------" "---------------" "---------" "-----------------" "-------------"
qt_label=""
qt_ffmpeg_ms=""
one_second_ms=""
for seconds in $seconds_list; do
  if ! wav=$("$helper" wav 2 "$seconds"); then
    echo "compare-peers: could not make the ${seconds} s file" >&2
    exit 1
  fi
  bytes=$(stat -c %s "$wav")
  measure "$render" --size 1000x600 -o "$out/tessival.png" "$wav"
  t_ms=$measured_ms
  t_kb=$measured_kb
  if [ "$seconds" = 1 ]; then one_second_ms=$t_ms; fi
  size_mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }')
  t_time=$(awk -v m="$t_ms" 'BEGIN { printf "%.3f s", m / 1000 }')
  t_peak=$(awk -v k="$t_kb" 'BEGIN { printf "%.1f MB", k * 1024 / 1e6 }')
  t_multiple=$(awk -v k="$t_kb" -v b="$bytes" 'BEGIN { printf "%.2fx", k * 1024 / b }')
  budget=$(awk -v k="$t_kb" -v b="$bytes" 'BEGIN { t = 2.2 * b + 12e6; printf "%.1f MB %s", t / 1e6, (k * 1024 <= t) ? "ok" : "over" }')
  if [ "$have_ffmpeg" = 1 ]; then
    measure ffmpeg -nostdin -v error -y -i "$wav" \
      -filter_complex showwavespic=s=1000x600:split_channels=1 -frames:v 1 "$out/ffmpeg.png"
    f_ms=$measured_ms
    f_kb=$measured_kb
    f_time=$(awk -v m="$f_ms" 'BEGIN { printf "%.3f s", m / 1000 }')
    ratio=$(awk -v f="$f_ms" -v t="$t_ms" 'BEGIN { printf "%.1fx", f / t }')
    f_peak=$(awk -v k="$f_kb" 'BEGIN { printf "%.0f MB", k * 1024 / 1e6 }')
    want=$(ratio_target "$seconds")
    if [ -n "$want" ]; then
      target=$(awk -v f="$f_ms" -v t="$t_ms" -v w="$want" 'BEGIN { printf ">= %dx %s", w, (f / t >= w) ? "ok" : "below" }')
    else
      target="-"
    fi
    if [ -z "$qt_label" ] && [ "$seconds" -ge 60 ]; then
      qt_label=$(label "$seconds")
      qt_ffmpeg_ms=$f_ms
    fi
  else
    f_time="-"
    ratio="-"
    target="-"
    f_peak="-"
  fi
  row "$(label "$seconds")" "$size_mb" "$t_time" "$f_time" "$ratio" "$target" "$t_peak" "$t_multiple" "$budget" "$f_peak"
done

measure "$native_floor" "$out/floor.png"
n_ms=$measured_ms
n_kb=$measured_kb
n_time=$(awk -v m="$n_ms" 'BEGIN { printf "%.3f s", m / 1000 }')
n_peak=$(awk -v k="$n_kb" 'BEGIN { printf "%.1f MB", k * 1024 / 1e6 }')
if [ -n "$one_second_ms" ]; then
  n_ratio=$(awk -v t="$one_second_ms" -v m="$n_ms" 'BEGIN { printf "%.2fx", t / m }')
  n_target=$(awk -v t="$one_second_ms" -v m="$n_ms" 'BEGIN { printf "<= 1.5x %s", (t / m <= 1.5) ? "ok" : "over" }')
else
  n_ratio="-"
  n_target="-"
fi
row "floor" "-" "$n_time" "-" "$n_ratio" "$n_target" "$n_peak" "-" "-" "-"

echo
echo "ratio: ffmpeg / tessival-render; on the floor row, tessival-render on the 1 s file / the floor."
echo "floor: the native start-up floor (fontconfig, FreeType, one 14 px label, 1000x600 PNG written, no WAV read)."
if [ -z "$one_second_ms" ]; then
  echo "(no 1 s file in SECONDS_LIST: no ratio to the floor)"
fi

measure "$qt_floor"
q_ms=$measured_ms
q_kb=$measured_kb
echo
awk -v m="$q_ms" -v k="$q_kb" 'BEGIN { printf "Qt start-up floor (offscreen application, one line of text, nothing read or written): %.3f s, peak %.0f MB\n", m / 1000, k * 1024 / 1e6 }'
if [ -n "$qt_label" ]; then
  awk -v f="$qt_ffmpeg_ms" -v m="$q_ms" -v l="$qt_label" 'BEGIN { printf "ffmpeg on the %s file / the Qt floor: %.1fx, the best ratio a program that draws its text with Qt can reach there\n", l, f / m }'
fi
if [ "$have_ffmpeg" = 0 ]; then
  echo
  echo "(ffmpeg is not installed: only tessival-render was timed)"
fi
