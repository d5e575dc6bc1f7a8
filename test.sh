#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test: headless, and the
# desktop tests (tests/desktop) in an Xvfb display of their own.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTOWBOOK_SANITIZE=ON -DSTOWBOOK_TESTS=ON -DSTOWBOOK_BENCH=ON
cmake --build build/test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The desktop tests run on the real X11 platform, in a display of their own whatever display
# the caller has or lacks.
xvfb-run -a ctest --test-dir build/test --output-on-failure -j"$(nproc)"
