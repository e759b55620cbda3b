#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test of ORVEL: the GoogleTest suites (unit,
# end-to-end against the fake servers, the dialog offscreen), then a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure -j2

FUZZ_SECONDS="${FUZZ_SECONDS:-20}" bash scripts/fuzz.sh
