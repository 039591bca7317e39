#!/usr/bin/env bash
# Builds Quarlow with its tests and runs the whole suite; fails when any test fails.
# --sanitize builds and runs it with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$ROOT/build"
CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLOW_BUILD_TESTS=ON -DQUARLOW_BUILD_BENCH=ON)
CTEST_ARGS=(--output-on-failure -j2)
if [ "${1:-}" = "--sanitize" ]; then
    BUILD_DIR="$ROOT/build-sanitize"
    CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Debug -DQUARLOW_BUILD_TESTS=ON -DQUARLOW_SANITIZE=ON)
    # Leaks inside the GL driver and the X libraries are theirs, not ours.
    export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # On a busy machine the leak checker now and then fails to stop the driver's
    # threads ("LeakSanitizer has encountered a fatal error"); such a test gets one
    # more run. A test that fails twice fails the suite.
    CTEST_ARGS+=(--repeat until-pass:2)
fi
"$ROOT/tools/setup.sh" "$BUILD_DIR" "${CMAKE_ARGS[@]}"

export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
cd "$BUILD_DIR"
if [ -n "${DISPLAY:-}" ]; then
    ctest "${CTEST_ARGS[@]}"
else
    # A display number of our own, so that two runs on one machine never share a server;
    # -noreset, because a server that resets when its last client leaves refuses the
    # next test that connects during the reset.
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24 -noreset" ctest "${CTEST_ARGS[@]}"
fi
