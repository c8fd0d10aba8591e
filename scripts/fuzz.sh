#!/usr/bin/env bash
# Builds the loader fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs it for a bounded
# time (seconds, default 60) from a copy of the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/install-deps.sh clang libclang-rt-14-dev
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAL_FUZZ=ON \
  -DTESSIVAL_BUILD_TESTS=OFF -DTESSIVAL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_loader
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/* "$corpus/"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
build-fuzz/tests/fuzz/fuzz_loader -max_total_time="$seconds" -timeout=60 -rss_limit_mb=6144 \
  -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
exit "${PIPESTATUS[0]}"
