#!/usr/bin/env bash
# Builds ORVEL and every test with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# and runs the whole suite there, the interoperability tests included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test interop

# -O1 with line tables only: half the build time of -O2 -g, and reports still name file and line.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DORVEL_BUILD_GUI=OFF -DORVEL_BUILD_BENCH=OFF
cmake --build build-asan -- -j2

# A sanitizer report ends the process with 86, which no result code of orvel uses.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:exitcode=86"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86"
export ORVEL_REQUIRE_INTEROP=1
ctest --test-dir build-asan --output-on-failure -j2
