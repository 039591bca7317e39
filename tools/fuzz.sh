#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz/ and runs each for the
# given number of seconds (default 60). Readers: chunks, mission, model, modelread, animation, bmp, ini,
# archive, check, road, tree, logic (default: all).
# A finding stops the run with a non-zero exit; its input is saved in build-fuzz/findings/.
# FUZZ_RUNS=N stops each reader after N inputs instead (the long runs); FUZZ_RSS_MB sets
# the memory limit (default 4096: the harnesses keep their engine, whose caches grow).
# FUZZ_JOBS=N runs N fuzzing processes side by side on one shared corpus, each taking
# an equal share of FUZZ_RUNS; their logs are build-fuzz/findings/<reader>.job<K>.log.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$ROOT/build-fuzz"
SECONDS_EACH="${1:-60}"
shift || true
READERS=("$@")
if [ "${#READERS[@]}" -eq 0 ]; then READERS=(chunks mission model modelread animation bmp ini archive check road tree logic); fi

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
cmake --build "$BUILD_DIR" -j"$(nproc)" --target quarlow-make-sample quarlow-fuzz-seeds $(printf 'fuzz_%s ' "${READERS[@]}")

# Seeds written by our own writer.
SEEDS="$BUILD_DIR/seeds"
rm -rf "$SEEDS"
ASAN_OPTIONS=detect_leaks=0 "$BUILD_DIR/tools/sampledata/quarlow-make-sample" "$SEEDS/sample" >/dev/null
# One file for every chunk, lightmap, mesh and visual type and BMP depth, and the
# damaged files the tests use.
ASAN_OPTIONS=detect_leaks=0 "$BUILD_DIR/tools/fuzzseeds/quarlow-fuzz-seeds" "$SEEDS"
mkdir -p "$BUILD_DIR/findings"
cp "$SEEDS/sample/missions/sample/scene2.bin" "$SEEDS/chunks/scene2.bin"
cp "$SEEDS/sample/missions/sample/cache.bin" "$SEEDS/chunks/cache.bin"
cp "$SEEDS/sample/missions/sample/scene2.bin" "$SEEDS/mission/scene2.bin"
cp "$SEEDS/sample/models/"*.4ds "$SEEDS/sample/missions/sample/scene.4ds" "$SEEDS/model/"
mkdir -p "$SEEDS/modelread"
cp "$SEEDS/model/"* "$SEEDS/modelread/"
cp "$SEEDS/sample/maps/"*.bmp "$SEEDS/bmp/"
cp "$SEEDS/sample/anims/"*.5ds "$SEEDS/animation/"
cp "$SEEDS/sample/missions/sample/scene2.bin" "$SEEDS/sample/missions/sample/effects.bin" \
    "$SEEDS/sample/tables/textdb_en.def" "$SEEDS/logic/"

cd "$BUILD_DIR"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
for reader in "${READERS[@]}"; do
    corpus="$BUILD_DIR/corpus/$reader"
    mkdir -p "$corpus"
    dictionary="$ROOT/tests/fuzz/$reader.dict"
    if [ "$reader" = mission ]; then dictionary="$ROOT/tests/fuzz/chunks.dict"; fi
    if [ "$reader" = modelread ]; then dictionary="$ROOT/tests/fuzz/model.dict"; fi
    limit=(-max_total_time="$SECONDS_EACH")
    jobs="${FUZZ_JOBS:-1}"
    if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs=$(((FUZZ_RUNS + jobs - 1) / jobs))); fi
    if [ "$jobs" -gt 1 ]; then limit+=(-jobs="$jobs" -workers="$jobs"); fi
    if [ -n "${FUZZ_RUNS:-}" ]; then
        echo "Fuzzing $reader for $FUZZ_RUNS inputs in $jobs job(s)..."
    else
        echo "Fuzzing $reader for $SECONDS_EACH s..."
    fi
    log="$BUILD_DIR/findings/$reader.log"
    rm -f "$BUILD_DIR/findings/$reader-"* "$BUILD_DIR/findings/$reader.job"*.log
    status=0
    # An input that takes longer than FUZZ_TIMEOUT seconds (default 10) counts as a hang.
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 640x480x24 -noreset" \
        "$BUILD_DIR/tests/fuzz/fuzz_$reader" "${limit[@]}" -timeout="${FUZZ_TIMEOUT:-10}" -max_len=65536 -rss_limit_mb="${FUZZ_RSS_MB:-4096}" \
        -dict="$dictionary" \
        -artifact_prefix="$BUILD_DIR/findings/$reader-" -print_final_stats=1 "$corpus" "$SEEDS/$reader" \
        >"$log" 2>&1 || status=$?
    # Side-by-side jobs write their own logs into the working directory.
    for jobLog in fuzz-*.log; do
        [ -e "$jobLog" ] || continue
        mv "$jobLog" "$BUILD_DIR/findings/$reader.job${jobLog#fuzz-}"
        cat "$BUILD_DIR/findings/$reader.job${jobLog#fuzz-}" >>"$log"
    done
    grep -E '^(stat::|Done|==[0-9]+==ERROR|SUMMARY|INFO: libFuzzer disabled|artifact)' "$log" || true
    if [ "$status" -ne 0 ] || ls "$BUILD_DIR/findings/$reader-"* >/dev/null 2>&1; then
        echo "Finding in $reader (exit $status): $(ls "$BUILD_DIR/findings/$reader-"* 2>/dev/null)" >&2
        grep -A30 -E '==[0-9]+==ERROR|SUMMARY' "$log" | head -60 >&2 || true
        exit 1
    fi
done
echo "No findings."
