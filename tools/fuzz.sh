#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz/ and runs each for the
# given number of seconds (default 60). Readers: chunks, mission, model, bmp, ini (default: all).
# A finding stops the run with a non-zero exit; its input is saved in build-fuzz/findings/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$ROOT/build-fuzz"
SECONDS_EACH="${1:-60}"
shift || true
READERS=("$@")
if [ "${#READERS[@]}" -eq 0 ]; then READERS=(chunks mission model bmp ini); fi

missing=()
for package in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
# The rest of what the build needs.
"$ROOT/tools/setup.sh" "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLOW_FUZZ=ON \
    -DQUARLOW_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target quarlow-make-sample $(printf 'fuzz_%s ' "${READERS[@]}")

# Seeds written by our own writer.
SEEDS="$BUILD_DIR/seeds"
rm -rf "$SEEDS/sample"
ASAN_OPTIONS=detect_leaks=0 "$BUILD_DIR/tools/sampledata/quarlow-make-sample" "$SEEDS/sample" >/dev/null
mkdir -p "$SEEDS/chunks" "$SEEDS/mission" "$SEEDS/model" "$SEEDS/bmp" "$SEEDS/ini" "$BUILD_DIR/findings"
cp "$SEEDS/sample/missions/sample/scene2.bin" "$SEEDS/chunks/scene2.bin"
cp "$SEEDS/sample/missions/sample/cache.bin" "$SEEDS/chunks/cache.bin"
cp "$SEEDS/sample/missions/sample/scene2.bin" "$SEEDS/mission/scene2.bin"
cp "$SEEDS/sample/models/"*.4ds "$SEEDS/sample/missions/sample/scene.4ds" "$SEEDS/model/"
cp "$SEEDS/sample/maps/"*.bmp "$SEEDS/bmp/"
printf '[Filesystem]\nPath=C:\\Mafia\n\n[RendererShading]\n; a comment\nFog=1\nMaxLights=3\n' >"$SEEDS/ini/settings.ini"

export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
for reader in "${READERS[@]}"; do
    corpus="$BUILD_DIR/corpus/$reader"
    mkdir -p "$corpus"
    echo "Fuzzing $reader for $SECONDS_EACH s..."
    dictionary="$ROOT/tests/fuzz/$reader.dict"
    if [ "$reader" = mission ]; then dictionary="$ROOT/tests/fuzz/chunks.dict"; fi
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 640x480x24 -noreset" \
        "$BUILD_DIR/tests/fuzz/fuzz_$reader" -max_total_time="$SECONDS_EACH" -max_len=65536 -rss_limit_mb=4096 \
        -dict="$dictionary" \
        -artifact_prefix="$BUILD_DIR/findings/$reader-" -print_final_stats=1 "$corpus" "$SEEDS/$reader" 2>&1 |
        grep -E '^(stat::|Done|==|SUMMARY|INFO: a leak|artifact)' || true
    if ls "$BUILD_DIR/findings/$reader-"* >/dev/null 2>&1; then
        echo "Finding in $reader: $(ls "$BUILD_DIR/findings/$reader-"*)" >&2
        exit 1
    fi
done
echo "No findings."
