#!/usr/bin/env bash
# Builds Quarlow and starts it. Without a display it runs under a virtual X server,
# saves a screenshot of the window and prints where it is.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QUARLOW_BUILD_DIR:-$ROOT/build}"
# Only the viewer, the command-line tool and the sample data: the tests are built by the
# test command.
QUARLOW_TARGETS="quarlow quarlow-cli quarlow_sample_data" \
    "$ROOT/tools/setup.sh" "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The sample game data written by the build, with its street mission open.
ARGS=(--data "$BUILD_DIR/sample" "$BUILD_DIR/sample/missions/sample/scene2.bin")
if [ -n "${DISPLAY:-}" ]; then
    exec "$BUILD_DIR/app/quarlow" "${ARGS[@]}"
fi

SHOT="$ROOT/out/quarlow-screenshot.png"
mkdir -p "$(dirname "$SHOT")"
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24 -noreset" bash -c '
    shot="$1"; shift
    "$@" & pid=$!
    sleep "${QUARLOW_SCREENSHOT_DELAY:-5}"
    import -window root "$shot"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
' _ "$SHOT" "$BUILD_DIR/app/quarlow" "${ARGS[@]}"
echo "Screenshot saved to $SHOT"
