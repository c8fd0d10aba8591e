#!/usr/bin/env bash
# Times the viewer from launch to waveform: the wall time from starting
# build/app/tessival FILE until the trace is on screen, on the benchmarks'
# 44.1 kHz stereo files (by default 60 s and 1 h; the 1 h file should show
# within 0.5 s). The viewer runs under a bare Xvfb (no window manager) and
# launch-probe reads the screen back from the X server every ~2 ms until
# the trace's colour shows in the trace's shape (see bench/launch_probe.cpp),
# then stops the viewer; the load message box that comes up over the
# picture does not count.
#
#   bash bench/launch-to-waveform.sh [BUILD_DIR]      (default: build)
#
# RUNS (default 5) sets the timed runs per file, after one untimed run that
# puts the file in the page cache; SECONDS_LIST (default "60 3600") the file
# lengths. The files are made once by the benchmarks' own generator and kept
# in the temporary folder. The viewer gets a profile folder of its own
# (XDG_CONFIG_HOME), so the runs leave the user's recent files alone.
#
# Needs xvfb-run (Debian: apt-get install xvfb), which is for benchmarks only
# and no build dependency.
set -euo pipefail

build=${1:-build}
runs=${RUNS:-5}
seconds_list=${SECONDS_LIST:-"60 3600"}
viewer="$build/app/tessival"
helper="$build/bench/compare-peers-helper"
probe="$build/bench/launch-probe"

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

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $runs runs each after one untimed run, medians; Xvfb 1280x800x24, no window manager"
echo "command: bash bench/launch-to-waveform.sh $build"
echo
results=()
for seconds in $seconds_list; do
  if ! wav=$("$helper" wav 2 "$seconds"); then
    echo "launch-to-waveform: could not make the ${seconds} s file" >&2
    exit 1
  fi
  size_mb=$(awk -v b="$(stat -c %s "$wav")" 'BEGIN { printf "%.1f MB", b / 1e6 }')
  echo "== $(label "$seconds") file ($size_mb)"
  if ! output=$(env -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$profile" \
      xvfb-run -a -s '-screen 0 1280x800x24' "$probe" --runs "$runs" "$viewer" "$wav"); then
    echo "launch-to-waveform: the run on the $(label "$seconds") file failed" >&2
    exit 1
  fi
  echo "$output"
  median=$(awk '/^median/ { print $(NF - 1) }' <<<"$output")
  if [ -z "$median" ]; then
    echo "launch-to-waveform: the probe printed no median" >&2
    exit 1
  fi
  results+=("$(label "$seconds")|$size_mb|$median")
done

echo
printf '| %-6s | %9s | %18s | %13s |\n' "file" "size" "launch to waveform" "target"
printf '|%s|%s|%s|%s|\n' "--------" "-----------" "--------------------" "---------------"
for r in "${results[@]}"; do
  IFS='|' read -r name size ms <<<"$r"
  if [ "$name" = "1 h" ]; then
    target=$(awk -v m="$ms" 'BEGIN { printf "<= 0.5 s %s", (m <= 500) ? "ok" : "over" }')
  else
    target="-"
  fi
  printf '| %-6s | %9s | %18s | %13s |\n' "$name" "$size" "$(awk -v m="$ms" 'BEGIN { printf "%.3f s", m / 1000 }')" "$target"
done
