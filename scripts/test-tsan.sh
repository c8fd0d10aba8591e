#!/usr/bin/env bash
# Builds the tests of the code that runs threads with ThreadSanitizer into
# build-tsan/ and runs them; any report fails the run. The threads: the
# PNG writer's deflate bands (render_tests, and tessival-render as
# render_tests runs it: a report there fails the test that ran it) and the
# viewer's load, which reads or maps a file on a thread of its own, a large
# one on two (split_read_tests, and view_tests' loads of real files, in the
# background and followed); gdi_tests draw
# text from several threads at once.
# Only those targets are built, to keep the run short.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAL_TSAN=ON \
  -DTESSIVAL_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --target gdi_tests render_tests tessival-render split_read_tests view_tests
export QT_QPA_PLATFORM=offscreen
# The loads keep files' peak summaries in the build's folder, not the user's.
export XDG_CACHE_HOME="$PWD/build-tsan/test-cache"
mkdir -p "$XDG_CACHE_HOME"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
build-tsan/tests/gdi_tests
build-tsan/tests/split_read_tests
build-tsan/tests/view_tests \
  --gtest_filter='LoaderTest.*:BadInputTest.FileTruncatedWhileItIsRead:ReadSamples.*:MapSamples.*:LoadJob.*:BackgroundLoad.*:FollowFile.*:KeptSummaries.*:-LoaderTest.HugeDataSizeUnderAMemoryLimit*'
# Left out (the ordinary build runs them): the tool's runs and the view's
# load under an address-space limit, which the sanitizer's own reservations do not fit
# under, and the signal test, whose forked child waiting in pause() for
# the signal never ended under the sanitizer here.
build-tsan/tests/render_tests \
  --gtest_filter=-Render.RefusedFilesExitOneWithTheMessage:Render.MemoryDoesNotGrowWithTheFile:PngWriter.ASignalRemovesTheScratchFile
