#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test of ORVEL.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure -j2
