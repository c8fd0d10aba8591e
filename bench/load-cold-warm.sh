#!/usr/bin/env bash
# Times the viewer's load of one file side by side for several builds:
#
#   bash bench/load-cold-warm.sh FILE BUILD_DIR [BUILD_DIR...]
#
# Each round runs every build's load-once on FILE in turn, first cold (after
# IDLE seconds, default 5, with nothing running, so that the memory the run
# before freed has gone cold) and then warm (right after the run before).
# ROUNDS (default 5) rounds; prints each build's median load time and peak
# memory, cold and warm. Times on a shared machine are rough; compare builds
# only within one run.
set -euo pipefail
# The programs' kept peak summaries are left out (the figures are those of
# a first read of each file); KEPT=1 lets them be used.
[ "${KEPT:-0}" = 1 ] || export TESSIVAL_NO_CACHE=1
file=$1
shift
rounds=${ROUNDS:-5}
idle=${IDLE:-5}
for b in "$@"; do
  if [ ! -x "$b/bench/load-once" ]; then
    echo "load-cold-warm: $b/bench/load-once is missing; build it: cmake --build $b --target load-once" >&2
    exit 2
  fi
done
cat "$file" >/dev/null  # in the page cache for every run
declare -A times
for ((r = 0; r < rounds; r++)); do
  for b in "$@"; do
    sleep "$idle"
    read -r ms mb < <("$b/bench/load-once" "$file")
    times[$b,cold]+="$ms "
    read -r ms mb < <("$b/bench/load-once" "$file")
    times[$b,warm]+="$ms "
    times[$b,mb]=$mb
  done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
printf '%-30s %10s %10s %8s\n' build cold_ms warm_ms peak_MB
for b in "$@"; do
  printf '%-30s %10s %10s %8s\n' "$b" "$(echo "${times[$b,cold]}" | median)" "$(echo "${times[$b,warm]}" | median)" \
    "${times[$b,mb]}"
done
