# Shared set-up of the benchmark scripts, sourced after they have set `root` and moved there: the
# packages, a Release build of orvel and the sink in build-bench/, a work folder, and a clean-up
# that stops every process listed in sink_pids.
bash scripts/setup.sh build bench
build="$root/build-bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_GUI=OFF \
  -DORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target orvel orvel-sink -- -j2 >/dev/null

work="$(mktemp -d)"
sink_pids=()
cleanup() {
  # A killed sink waits with status 143, which must not end the trap under set -e.
  for pid in "${sink_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
