#!/usr/bin/env bash
# Time per small message over loopback SMTP: orvel against curl and msmtp, each sending the same
# kind of message to its own sink, one process per message, 100 messages each.
# Two medians per tool: the whole run of one process per message (hyperfine), and the SMTP
# exchange alone as the sink sees it (accept to end of session), which leaves process start-up out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
runs="${RUNS:-100}"

source "$root/bench/common.sh"

tools=(orvel curl msmtp)
declare -A port
for tool in "${tools[@]}"; do
  "$build/scripts/sink/orvel-sink" --port-file "$work/$tool.port" --timings "$work/$tool.times" &
  sink_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/$tool.port" ] && break; sleep 0.05; done
  port[$tool]="$(cat "$work/$tool.port")"
done

printf '[SMTP]\r\nSMTP_PORT=%s\r\n' "${port[orvel]}" >"$work/orvel.ini"
# The message curl and msmtp send: what orvel writes for the same options.
printf '%s\r\n' "From: bench@example.com" "To: to@example.com" "Subject: Hello" \
  "X-Mailer: bench" "Mime-Version: 1.0" "Content-Type: text/plain; charset=ISO-2022-JP" \
  "Content-Transfer-Encoding: 7bit" "Date: Sun, 06 Mar 2016 14:05:09 +0900" "" \
  "A small message." >"$work/message.txt"

declare -A command
command[orvel]="$build/orvel -h127.0.0.1 -fbench@example.com -sHello -TA\\ small\\ message. to@example.com"
command[curl]="curl -s --url smtp://127.0.0.1:${port[curl]} --mail-from bench@example.com --mail-rcpt to@example.com --upload-file message.txt"
command[msmtp]="msmtp --host=127.0.0.1 --port=${port[msmtp]} --auth=off --tls=off --from=bench@example.com to@example.com <message.txt"

cd "$work"
for tool in "${tools[@]}"; do
  eval "${command[$tool]}" || { echo "$tool failed to deliver to the sink" >&2; exit 1; }
done
rm -f ./*.times

hyperfine --style basic --warmup 5 --runs "$runs" --export-json result.json \
  -n orvel "${command[orvel]}" -n curl "${command[curl]}" -n msmtp "${command[msmtp]}" \
  >/dev/null 2>&1

mapfile -t process_medians < <(grep -o '"median": [0-9.e+-]*' result.json | awk '{print $2 * 1000}')
median_of() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000}'; }

echo "Medians over $runs messages per tool (loopback, one process per message):"
printf '| %-6s | %20s | %8s | %22s | %8s |\n' tool "whole run (ms)" ratio "SMTP exchange (ms)" ratio
printf '|--------|----------------------|----------|------------------------|----------|\n'
exchange_orvel="$(median_of orvel.times)"
for i in 0 1 2; do
  tool="${tools[$i]}"
  awk -v n="$tool" -v p="${process_medians[$i]}" -v p0="${process_medians[0]}" \
    -v e="$(median_of "$tool.times")" -v e0="$exchange_orvel" \
    'BEGIN { printf "| %-6s | %20.2f | %8.2f | %22.2f | %8.2f |\n", n, p, p / p0, e, e / e0 }'
done
awk -v o="${process_medians[0]}" -v c="${process_medians[1]}" \
  'BEGIN { printf "A whole orvel run takes %.0f%% of a curl run.\n", 100 * o / c }'
