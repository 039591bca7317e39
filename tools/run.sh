#!/usr/bin/env bash
# Builds Quarlow and starts it. Without a display it runs under a virtual X server,
# saves a screenshot of the window and prints where it is.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${QUARLOW_BUILD_DIR:-$ROOT/build}"
"$ROOT/tools/setup.sh" "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ -n "${DISPLAY:-}" ]; then
    exec "$BUILD_DIR/app/quarlow"
fi

SHOT="$ROOT/out/quarlow-screenshot.png"
mkdir -p "$(dirname "$SHOT")"
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24 -noreset" bash -c '
    "$1" & pid=$!
    sleep "${QUARLOW_SCREENSHOT_DELAY:-5}"
    import -window root "$2"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
' _ "$BUILD_DIR/app/quarlow" "$SHOT"
echo "Screenshot saved to $SHOT"
