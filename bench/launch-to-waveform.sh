#!/usr/bin/env bash
# Times the viewer from launch to waveform: the wall time from starting
# build/app/tessival FILE until the trace is on screen, on the benchmarks'
# 44.1 kHz stereo files (by default 60 s and 1 h). The viewer runs under a
# bare Xvfb (no window manager) and launch-probe reads the screen back from
# the X server every ~2 ms until the trace's colour shows in the trace's
# shape (see bench/launch_probe.cpp), then stops the viewer; the load
# message box that comes up over the picture does not count.
#
#   bash bench/launch-to-waveform.sh [BUILD_DIR]      (default: build)
#
# Each file is timed twice, RUNS runs each (default 5), after one untimed
# run that puts the file in the page cache:
# - cold: IDLE seconds (default 5) of sleep before every run, as a user who
#   opens a file after a pause meets memory that nothing has just freed
#   (the 1 h file should show within 0.5 s);
# - warm: back to back (the 1 h file within 0.3 s).
# It prints every run, then a table of the medians. SECONDS_LIST (default
# "60 3600") sets the file lengths. The files are made once by the
# benchmarks' own generator and kept in the temporary folder. The viewer
# gets a profile folder of its own (XDG_CONFIG_HOME), so the runs leave the
# user's recent files alone.
#
# Needs xvfb-run (Debian: apt-get install xvfb), which is for benchmarks only
# and no build dependency.
set -euo pipefail
# The programs' kept peak summaries are left out (the figures are those of
# a first read of each file); KEPT=1 lets them be used.
[ "${KEPT:-0}" = 1 ] || export TESSIVAL_NO_CACHE=1

build=${1:-build}
runs=${RUNS:-5}
idle=${IDLE:-5}
seconds_list=${SECONDS_LIST:-"60 3600"}
viewer="$build/app/tessival"
helper="$build/bench/compare-peers-helper"
probe="$build/bench/launch-probe"

if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "launch-to-waveform: RUNS must be a whole number of at least 1 (got '$runs')" >&2
  exit 2
fi
if ! [[ "$idle" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
  echo "launch-to-waveform: IDLE must be a number of seconds (got '$idle')" >&2
  exit 2
fi
for exe in "$viewer" "$helper" "$probe"; do
  if [ ! -x "$exe" ]; then
    echo "launch-to-waveform: $exe is missing; build first: cmake --build $build --target tessival compare-peers-helper launch-probe" >&2
    exit 2
  fi
done
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "launch-to-waveform: xvfb-run is missing; install it with: apt-get install xvfb" >&2
  exit 2
fi

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT

label() {
  case "$1" in
    60) echo "60 s" ;;
    600) echo "10 min" ;;
    3600) echo "1 h" ;;
    *) echo "$1 s" ;;
  esac
}

# Runs the probe on the file with IDLE_S seconds before each timed run,
# prints its output and sets probe_median (milliseconds).
probe_median=""
probe() {
  local wav=$1 name=$2 idle_s=$3 output
  if ! output=$(env -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$profile" \
      xvfb-run -a -s '-screen 0 1280x800x24' "$probe" --runs "$runs" --idle "$idle_s" "$viewer" "$wav"); then
    echo "launch-to-waveform: the run on the $name file failed" >&2
    exit 1
  fi
  echo "$output"
  probe_median=$(awk '/^median/ { print $(NF - 1) }' <<<"$output")
  if [ -z "$probe_median" ]; then
    echo "launch-to-waveform: the probe printed no median" >&2
    exit 1
  fi
}

seconds_text() {
  awk -v m="$1" 'BEGIN { printf "%.3f s", m / 1000 }'
}

# The median with its verdict where the file's length has a target.
verdict() {
  local name=$1 ms=$2 limit_ms=$3
  if [ "$name" = "1 h" ]; then
    awk -v m="$ms" -v l="$limit_ms" 'BEGIN { printf "%.3f s %s", m / 1000, (m <= l) ? "ok" : "over" }'
  else
    seconds_text "$ms"
  fi
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $runs runs each after one untimed run, medians; cold: ${idle} s idle before each run; warm: back to back; Xvfb 1280x800x24, no window manager"
echo "command: RUNS=$runs IDLE=$idle bash bench/launch-to-waveform.sh $build"
echo
results=()
for seconds in $seconds_list; do
  if ! wav=$("$helper" wav 2 "$seconds"); then
    echo "launch-to-waveform: could not make the ${seconds} s file" >&2
    exit 1
  fi
  name=$(label "$seconds")
  size_mb=$(awk -v b="$(stat -c %s "$wav")" 'BEGIN { printf "%.1f MB", b / 1e6 }')
  echo "== $name file ($size_mb), cold"
  probe "$wav" "$name" "$idle"
  cold=$probe_median
  echo "== $name file ($size_mb), warm"
  probe "$wav" "$name" 0
  results+=("$name|$size_mb|$cold|$probe_median")
done

echo
printf '| %-6s | %9s | %15s | %15s |\n' "file" "size" "cold" "warm"
printf '|%s|%s|%s|%s|\n' "--------" "-----------" "-----------------" "-----------------"
for r in "${results[@]}"; do
  IFS='|' read -r name size cold warm <<<"$r"
  printf '| %-6s | %9s | %15s | %15s |\n' "$name" "$size" "$(verdict "$name" "$cold" 500)" "$(verdict "$name" "$warm" 300)"
done
echo
echo "cold, warm: median time from launch until the waveform is on screen; targets on the 1 h file: cold 0.5 s, warm 0.3 s."
