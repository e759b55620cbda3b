#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a bounded time
# (FUZZ_SECONDS per target, 25 by default). The corpus grows in build-fuzz/corpus/ between runs;
# fuzz/seeds/<target>/ holds the starting inputs kept in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

seconds="${FUZZ_SECONDS:-25}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEL_FUZZ=ON -DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_GUI=OFF -DORVEL_BUILD_BENCH=OFF
cmake --build build-fuzz --target orvel_fuzz_targets

mkdir -p build-fuzz/artifacts
for target in build-fuzz/fuzz/*_fuzz; do
  name="$(basename "$target")"
  corpus="build-fuzz/corpus/$name"
  log="build-fuzz/$name.log"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "== $name (${seconds} s)"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 80 "$log" >&2
    echo "fuzz.sh: $name failed; the input is in build-fuzz/artifacts/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::peak_rss_mb)' "$log" || true
done
