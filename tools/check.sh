#!/usr/bin/env bash
# Checks that CI makes besides the tests: the code is formatted as .clang-format says,
# and the committed GLSL sources are what tools/make_shaders.py writes.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

missing=()
command -v clang-format >/dev/null || missing+=(clang-format)
command -v python3 >/dev/null || missing+=(python3)
if [ "${#missing[@]}" -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

echo "Checking the formatting..."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

echo "Checking the generated shader sources..."
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -r resources/shaders "$scratch/committed"
python3 tools/make_shaders.py >/dev/null
if ! diff -r "$scratch/committed" resources/shaders >/dev/null; then
    diff -r "$scratch/committed" resources/shaders | head -40 || true
    rm -rf resources/shaders && cp -r "$scratch/committed" resources/shaders
    echo "resources/shaders differs from what tools/make_shaders.py writes: run it and commit the result." >&2
    exit 1
fi
echo "All checks passed."
