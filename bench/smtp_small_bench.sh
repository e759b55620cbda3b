#!/usr/bin/env bash
# Time per small message over loopback SMTP: orvel against curl and msmtp, each sending the same
# kind of message to the same sink, one process per message, 100 messages each (hyperfine).
# Prints the median time per message and each tool's ratio to orvel.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
runs="${RUNS:-100}"

bash scripts/setup.sh build bench
build="$root/build-bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_GUI=OFF \
  -DORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target orvel orvel-sink -- -j2 >/dev/null

work="$(mktemp -d)"
sink_pid=""
cleanup() {
  [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null && wait "$sink_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$build/scripts/sink/orvel-sink" --port-file "$work/port" &
sink_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(cat "$work/port")"

printf '[SMTP]\r\nSMTP_PORT=%s\r\n' "$port" >"$work/orvel.ini"
# The message curl and msmtp send: what orvel writes for the same options.
printf '%s\r\n' "From: bench@example.com" "To: to@example.com" "Subject: Hello" \
  "X-Mailer: bench" "Mime-Version: 1.0" "Content-Type: text/plain; charset=ISO-2022-JP" \
  "Content-Transfer-Encoding: 7bit" "Date: Sun, 06 Mar 2016 14:05:09 +0900" "" \
  "A small message." >"$work/message.txt"

orvel_cmd="$build/orvel -h127.0.0.1 -fbench@example.com -sHello -TA\\ small\\ message. to@example.com"
curl_cmd="curl -s --url smtp://127.0.0.1:$port --mail-from bench@example.com --mail-rcpt to@example.com --upload-file message.txt"
msmtp_cmd="msmtp --host=127.0.0.1 --port=$port --auth=off --tls=off --from=bench@example.com to@example.com <message.txt"

# Every tool must deliver before it is timed.
(cd "$work" && eval "$orvel_cmd" && eval "$curl_cmd" && eval "$msmtp_cmd") || {
  echo "a tool failed to deliver to the sink" >&2
  exit 1
}

(cd "$work" && hyperfine --style basic --warmup 5 --runs "$runs" --export-json result.json \
  -n orvel "$orvel_cmd" -n curl "$curl_cmd" -n msmtp "$msmtp_cmd" >/dev/null)

mapfile -t medians < <(grep -o '"median": [0-9.e+-]*' "$work/result.json" | awk '{print $2}')
names=(orvel curl msmtp)
echo "Median time per message over $runs messages (loopback sink, one process per message):"
printf '| %-6s | %12s | %14s |\n' tool "median (ms)" "ratio to orvel"
printf '|--------|--------------|----------------|\n'
for i in 0 1 2; do
  awk -v n="${names[$i]}" -v m="${medians[$i]}" -v o="${medians[0]}" \
    'BEGIN { printf "| %-6s | %12.2f | %14.2f |\n", n, m * 1000, m / o }'
done
awk -v o="${medians[0]}" -v c="${medians[1]}" \
  'BEGIN { printf "orvel takes %.0f%% of curl'"'"'s time per message.\n", 100 * o / c }'
