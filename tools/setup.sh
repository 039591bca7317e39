#!/usr/bin/env bash
# Installs what Quarlow needs on Debian 12, then configures and builds it.
# Usage: tools/setup.sh BUILD_DIR [extra CMake arguments...]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:?build directory}"
shift

PACKAGES=(build-essential cmake pkg-config qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev
          libgl1-mesa-dev libglu1-mesa-dev libpng-dev libx11-dev libgl1-mesa-dri libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth imagemagick fonts-dejavu-core)

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

# Only some targets (QUARLOW_TARGETS, say the viewer for tools/run.sh): the test-only
# tools are left for the test command.
TARGETS=(${QUARLOW_TARGETS:-})

if [ "${#TARGETS[@]}" -eq 0 ]; then
    # Node and npm for the glTF validator: Debian's, unless a node with its own npm is there.
    if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
        SUDO=""
        if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
        $SUDO apt-get update
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y nodejs npm
    fi
    # The Khronos glTF-Validator, which the tests check exported files with.
    if [ ! -d "$BUILD_DIR/gltf-validator/node_modules/gltf-validator" ]; then
        mkdir -p "$BUILD_DIR/gltf-validator"
        npm install --prefix "$BUILD_DIR/gltf-validator" --no-audit --no-fund --silent gltf-validator >/dev/null
    fi
fi

cmake -S "$ROOT" -B "$BUILD_DIR" "$@" >/dev/null
if [ "${#TARGETS[@]}" -gt 0 ]; then
    cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${TARGETS[@]}"
else
    cmake --build "$BUILD_DIR" -j"$(nproc)"
fi
