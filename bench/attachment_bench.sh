#!/usr/bin/env bash
# One message with a large attachment (100 MB of random bytes by default) sent to a loopback sink
# that never throttles (bench/bulk_sink.c): orvel end to end (staging included), s-nail building
# the same kind of message from the same file, and curl uploading a message that is already encoded.
# Reports the median wall time and the peak resident set size (/usr/bin/time) of each tool.
#
#   bash bench/attachment_bench.sh            # SIZE_MB=100 RUNS=5 by default
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
size_mb="${SIZE_MB:-100}"
runs="${RUNS:-5}"

source "$root/bench/common.sh"

cc -O2 -o "$work/bulk_sink" bench/bulk_sink.c
"$work/bulk_sink" "$work/port" "$work/sink.log" &
sink_pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(cat "$work/port")"

mkdir "$work/staging"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/attachment.bin"
printf 'A message with a large attachment.\n' >"$work/body.txt"
printf '[SMTP]\r\nSMTP_PORT=%s\r\n' "$port" >"$work/orvel.ini"

# curl's message: the same layout as orvel's, encoded beforehand and not timed.
{
  printf '%s\r\n' "From: bench@example.com" "To: to@example.com" "Subject: Bench" \
    "Mime-Version: 1.0" "Content-Type: multipart/mixed; boundary=\"b\"" "" "--b" \
    "Content-Type: text/plain; charset=ISO-2022-JP" "" "A message with a large attachment." "" \
    "--b" "Content-Type: application/octet-stream; name=\"attachment.bin\"" \
    "Content-Disposition: attachment;" " filename=\"attachment.bin\"" \
    "Content-Transfer-Encoding: base64" ""
  base64 -w 76 "$work/attachment.bin" | sed 's/$/\r/'
  printf '\r\n--b--\r\n'
} >"$work/message.eml"

orvel_cmd=(env "TMP=$work/staging" "$build/orvel" "-h127.0.0.1" "-fbench@example.com" "-sBench"
  "-F$work/body.txt" "-a$work/attachment.bin" "to@example.com")
snail_cmd=(s-nail -:/ -Sv15-compat -Sttycharset=utf-8 "-Smta=smtp://127.0.0.1:$port"
  -Ssmtp-auth=none -Sfrom=bench@example.com -Ssendwait -s Bench -a "$work/attachment.bin"
  to@example.com)
curl_cmd=(curl -s --url "smtp://127.0.0.1:$port" --mail-from bench@example.com
  --mail-rcpt to@example.com --upload-file "$work/message.eml")

# Runs a command `runs` times; prints "<median wall seconds> <largest peak RSS in KiB>".
measure() {
  local name="$1"
  shift
  : >"$work/$name.times"
  for _ in $(seq "$runs"); do
    (cd "$work" && /usr/bin/time -a -o "$work/$name.times" -f '%e %M' "$@" <"$work/body.txt") ||
      { echo "$name failed to deliver" >&2; exit 1; }
  done
  sort -n "$work/$name.times" | awk '{ wall[NR] = $1; if ($2 > rss) rss = $2 }
    END { printf "%s %d\n", wall[int((NR + 1) / 2)], rss }'
}

read -r orvel_wall orvel_rss < <(measure orvel "${orvel_cmd[@]}")
read -r snail_wall snail_rss < <(measure s-nail "${snail_cmd[@]}")
read -r curl_wall curl_rss < <(measure curl "${curl_cmd[@]}")

leftover="$(ls -A "$work/staging")"
[ -z "$leftover" ] || { echo "staging files left behind: $leftover" >&2; exit 1; }
# Every session must have carried the whole encoded attachment.
min_bytes=$((size_mb * 1024 * 1024 * 4 / 3))
awk -v min="$min_bytes" '$1 < min { bad = 1 } END { exit bad }' "$work/sink.log" ||
  { echo "a session delivered less than the encoded attachment" >&2; exit 1; }

echo "One ${size_mb} MB attachment to a loopback sink, median of $runs runs, peak RSS the largest:"
printf '| %-30s | %14s | %15s |\n' tool "wall time (s)" "peak RSS (MiB)"
printf '|--------------------------------|----------------|-----------------|\n'
row() { awk -v n="$1" -v w="$2" -v r="$3" 'BEGIN { printf "| %-30s | %14.2f | %15.1f |\n", n, w, r / 1024 }'; }
row "orvel (staging included)" "$orvel_wall" "$orvel_rss"
row "s-nail (builds the message)" "$snail_wall" "$snail_rss"
row "curl (message pre-encoded)" "$curl_wall" "$curl_rss"
awk -v o="$orvel_wall" -v s="$snail_wall" -v c="$curl_wall" \
  'BEGIN { printf "orvel is %.1f times faster than s-nail and takes %.1f times curl'"'"'s time.\n", s / o, o / c }'
