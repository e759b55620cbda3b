#!/usr/bin/env bash
# Sends a Japanese demo message with orvel to three recipients through a loopback SMTP sink, then
# shows exactly what the sink received.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh build
build="$root/build-demo"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_GUI=OFF \
  -DORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target orvel orvel-sink -- -j2 >/dev/null

work="$(mktemp -d)"
sink_pid=""
cleanup() {
  # A killed sink waits with status 143, which must not end the trap under set -e.
  if [ -n "$sink_pid" ]; then
    kill "$sink_pid" 2>/dev/null || true
    wait "$sink_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/received"
"$build/scripts/sink/orvel-sink" --port-file "$work/port" --store "$work/received" &
sink_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(cat "$work/port")"

# orvel reads its settings from orvel.ini in the working directory.
printf '[SMTP]\r\nSMTP_PORT=%s\r\n' "$port" >"$work/orvel.ini"
# The attachment: a short agenda with a Japanese file name.
printf '議題\n1. 進捗報告\n2. 来月の予定\n' >"$work/議題.txt"

echo "== orvel sends to 127.0.0.1:$port (sink pid $sink_pid)"
set +e
(
  cd "$work" &&
    LC_ALL=C.UTF-8 "$build/orvel" -h127.0.0.1 \
      "-fORVEL Demo <demo@orvel.example>" \
      "-s来週の打ち合わせについて" \
      '-Tお疲れさまです。\n来週の打ち合わせは水曜日の15時からです。\n資料は前日までにお送りします。' \
      -p3 -m "-a$work/議題.txt" \
      "Ichiro Suzuki <suzuki@example.jp>,CC:Hanako Sato <sato@example.jp>,BCC:archive@example.jp"
)
status=$?
set -e
echo "== orvel exit status: $status"

# The session file is written when the client has gone; give the sink a moment.
for _ in $(seq 100); do compgen -G "$work/received/session-*.txt" >/dev/null && break; sleep 0.05; done
echo "== what the sink received (CR LF shown as line ends, ESC as ^[):"
for session in "$work"/received/session-*.txt; do
  tr -d '\r' <"$session" | sed 's/\x1b/^[/g'
done
exit "$status"
