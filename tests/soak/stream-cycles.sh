#!/usr/bin/env bash
# Soak of the event stream against the real library and the simulated device:
#  1. N cycles of opening the stream and dropping the connection abruptly at its first ECG block;
#     every open must deliver one within 5 s (so the previous disconnect closed the device), RSS
#     sampled every 100 cycles;
#  2. wrk on the control endpoints and the page while one stream stays open: zero errors, and the
#     stream keeps delivering.
# Usage: tests/soak/stream-cycles.sh [cycles, default 1000] [build dir, default build/release]
# Run on demand (minutes of wall time); loopback only, bounded.
set -euo pipefail
cd "$(dirname "$0")/../.."

cycles="${1:-1000}"
build="${2:-build/release}"
port="${SOAK_PORT:-18881}"
simulator_options=(--hr 70 --hrv 40)
. tests/soak/service.sh

echo "== $cycles stream cycles with abrupt disconnects"
failures=0
echo "cycle 0: RSS $(rss) kB"
for i in $(seq 1 "$cycles"); do
  # The stream never ends by itself: grep leaving at the first ECG block is the abrupt
  # disconnect (curl dies on its next write); 5 s without one is a failed cycle.
  if ! timeout 5 bash -c "curl -sN '$base/api/v1/cardilo' | grep -m1 -q '\"what\":\"ecg\"'"; then
    failures=$((failures + 1))
    echo "cycle $i: no measurement data within 5 s"
    tail -n 12 "$work/log/cardilo.log"
  fi
  (( i % 100 == 0 )) && echo "cycle $i: RSS $(rss) kB, failures $failures"
  sleep 0.15
done

echo "== wrk on the endpoints while a stream is open"
curl -sN "$base/api/v1/cardilo" >"$work/held" 2>/dev/null &
held=$!
pids+=("$held")
sleep 1
wrk_errors=0
for path in /api/v1/cardilo/status /api/v1/cardilo/version / /index.html; do
  out="$(wrk -t2 -c20 -d3s "$base$path")"
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  bad="$(awk '/Non-2xx or 3xx/ {s += $5} /Socket errors/ {s += $4 + $6 + $8 + $10} END {print s + 0}' <<<"$out")"
  echo "$path: $rps req/s, errors $bad"
  wrk_errors=$((wrk_errors + bad))
done
before=$(grep -c '"what":"ecg"' "$work/held" || true)
sleep 1
after=$(grep -c '"what":"ecg"' "$work/held" || true)
echo "held stream: $before ECG blocks before the last second, $after after"

echo "== result: $failures failed cycles of $cycles, $wrk_errors wrk errors"
[ "$failures" -eq 0 ] && [ "$wrk_errors" -eq 0 ] && [ "$after" -gt "$before" ]
