#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test: headless, and the
# desktop tests (tests/desktop) in an Xvfb display of their own.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTOWBOOK_SANITIZE=ON -DSTOWBOOK_TESTS=ON -DSTOWBOOK_BENCH=ON
# The build includes each fuzz target built as a plain program (fuzz/CMakeLists.txt), which
# CTest runs over its committed seeds and past findings (fuzz.replay.*): a source missing from
# the fuzz list, or a target left behind by a change, fails here.
cmake --build build/test
# Every test runs with a home, XDG folders and a temporary folder of this run's own, removed at
# the end: nothing a test writes, or a killed child leaves, reaches the user's home or /tmp.
run_home=$(mktemp -d "${TMPDIR:-/tmp}/stowbook-tests-XXXXXX")
trap 'chmod -R u+w "$run_home" 2>/dev/null; rm -rf "$run_home" || true' EXIT
mkdir -p "$run_home/home" "$run_home/tmp" "$run_home/runtime"
chmod 700 "$run_home/runtime"
export HOME=$run_home/home TMPDIR=$run_home/tmp XDG_RUNTIME_DIR=$run_home/runtime
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The desktop tests run on the real X11 platform, in a display of their own whatever display
# the caller has or lacks.
xvfb-run -a ctest --test-dir build/test --output-on-failure -j"$(nproc)"
