#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test of ORVEL: the GoogleTest suites (unit,
# end-to-end against the fake servers, the dialog offscreen) and the interoperability test against
# aiosmtpd and Dovecot; then the lint of the manual pages and the completion checks; then the Debian
# packages, checked with lintian and run from a scratch root; then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer; then a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test interop package

export ORVEL_REQUIRE_INTEROP=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure -j2

bash scripts/check_docs.sh
bash scripts/package_test.sh

bash scripts/sanitize.sh
FUZZ_SECONDS="${FUZZ_SECONDS:-20}" bash scripts/fuzz.sh
