#!/usr/bin/env bash
# orvel against two independent mail senders, curl and msmtp: the same three messages (a short
# text, one with a 10 MB and one with a 100 MB attachment) go through the same loopback sink, one
# process per message. Reports the median wall time and the median peak RSS of each tool, and
# both as ratios to orvel.
#
# orvel and curl compose the message and base64-encode the attachment themselves (curl with -F
# and encoder=base64); msmtp cannot compose, so it is given the very bytes orvel sent for the
# same message and only transmits them.
#
#   bash bench/peer_bench.sh       (RUNS_SHORT=21 RUNS_10MB=5 RUNS_100MB=3 by default)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
declare -A runs=([short]="${RUNS_SHORT:-21}" [10MB]="${RUNS_10MB:-5}" [100MB]="${RUNS_100MB:-3}")

source "$root/bench/common.sh"
orvel="$build/orvel"
sink="$build/scripts/sink/orvel-sink"
cd "$work"

# start_sink NAME [sink options]: a sink whose port ends up in NAME.port.
start_sink() {
  local name="$1"
  shift
  "$sink" --port-file "$name.port" "$@" &
  sink_pids+=($!)
  for _ in $(seq 100); do [ -s "$name.port" ] && break; sleep 0.05; done
  [ -s "$name.port" ] || { echo "peer_bench: the sink did not start" >&2; exit 1; }
}

head -c 10000000 /dev/urandom >10MB.bin
head -c 100000000 /dev/urandom >100MB.bin
sizes=(short 10MB 100MB)
declare -A attachment=([short]="" [10MB]=10MB.bin [100MB]=100MB.bin)
subject="Peer benchmark"
text="A short message for the peer benchmark."

# command_for TOOL SIZE PORT: sets command, and input (its standard input), for one message.
command_for() {
  local tool="$1" size="$2" port="$3" file="${attachment[$2]}"
  input=/dev/null
  case "$tool" in
    orvel)
      command=("$orvel" -h127.0.0.1 -fbench@example.com "-s$subject" "-T$text")
      [ -n "$file" ] && command+=("-a$file")
      command+=(to@example.com) ;;
    curl)
      command=(curl -sS --url "smtp://127.0.0.1:$port" --mail-from bench@example.com
               --mail-rcpt to@example.com -H "From: bench@example.com" -H "To: to@example.com"
               -H "Subject: $subject" -F "=$text;type=text/plain")
      [ -n "$file" ] && command+=(-F "=@$file;type=application/octet-stream;encoder=base64") ;;
    msmtp)
      command=(msmtp --host=127.0.0.1 "--port=$port" --auth=off --tls=off
               --from=bench@example.com to@example.com)
      input="message-$size.eml" ;;
  esac
  return 0
}

# The messages msmtp sends: what orvel sent, taken from a storing sink and un-dot-stuffed. The
# sink stores a session before it takes the next, so a fourth message proves the three complete.
mkdir stored
start_sink store --store stored
printf '[SMTP]\nSMTP_PORT=%s\n' "$(cat store.port)" >orvel.ini
for size in "${sizes[@]}" short; do
  command_for orvel "$size" 0
  "${command[@]}"
done
for _ in $(seq 600); do [ -e stored/session-0004.txt ] && break; sleep 0.05; done
index=1
for size in "${sizes[@]}"; do
  /usr/bin/python3 -c '
import sys
session = open(sys.argv[1], "rb").read()
data = session[session.index(b"\r\nDATA\r\n") + 8:session.rindex(b"\r\n.\r\n") + 2]
lines = [line[1:] if line.startswith(b".") else line for line in data.split(b"\r\n")]
open(sys.argv[2], "wb").write(b"\r\n".join(lines))
' "stored/session-000$index.txt" "message-$size.eml"
  index=$((index + 1))
done

start_sink bench
port="$(cat bench.port)"
printf '[SMTP]\nSMTP_PORT=%s\n' "$port" >orvel.ini

# measure TOOL SIZE: one run; appends "microseconds kilobytes" to TOOL-SIZE.runs.
measure() {
  local start end
  command_for "$1" "$2" "$port"
  start=$(date +%s%N)
  /usr/bin/time -f %M -o rss.txt "${command[@]}" <"$input" >/dev/null 2>command.err ||
    { echo "peer_bench: $1 failed on the $2 message:" >&2; cat command.err >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(tail -n 1 rss.txt)" >>"$1-$2.runs"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

tools=(orvel curl msmtp)
for size in "${sizes[@]}"; do
  for tool in "${tools[@]}"; do measure "$tool" "$size"; done  # warm-up, not counted
  rm -f ./*-"$size".runs
  for _ in $(seq "${runs[$size]}"); do
    for tool in "${tools[@]}"; do measure "$tool" "$size"; done
  done
done

echo "Loopback SMTP sink, one process per message; medians (orvel = 1.00)."
printf '| %-7s | %-5s | %4s | %14s | %10s | %14s | %9s |\n' message tool runs "wall time (ms)" \
  "time ratio" "peak RSS (MB)" "RSS ratio"
printf '|---------|-------|------|----------------|------------|----------------|-----------|\n'
for size in "${sizes[@]}"; do
  base_time="$(cut -d' ' -f1 "orvel-$size.runs" | median)"
  base_rss="$(cut -d' ' -f2 "orvel-$size.runs" | median)"
  for tool in "${tools[@]}"; do
    time_us="$(cut -d' ' -f1 "$tool-$size.runs" | median)"
    rss_kb="$(cut -d' ' -f2 "$tool-$size.runs" | median)"
    awk -v m="$size" -v n="$tool" -v r="${runs[$size]}" -v t="$time_us" -v t0="$base_time" \
      -v s="$rss_kb" -v s0="$base_rss" 'BEGIN {
        printf "| %-7s | %-5s | %4d | %14.1f | %10.2f | %14.1f | %9.2f |\n",
          m, n, r, t / 1000, t / t0, s / 1024, s / s0 }'
  done
done
