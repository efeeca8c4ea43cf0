#!/usr/bin/env bash
# Long streaming soak against the real library and the simulated device: one stream held open for
# DEVICE_HOURS hours of device time, the simulator running SPEED times faster than real time.
# Every minute: the service's RSS and CPU, and the ECG blocks that arrived; the stream must deliver
# in every minute and RSS must stay flat after warm-up (less than 1 MiB above minute 2).
# Usage: tests/soak/long-stream.sh [device hours, default 2] [speed, default 8] [build dir, default build/release]
# Run on demand (DEVICE_HOURS * 60 / SPEED minutes of wall time); loopback only.
set -euo pipefail
cd "$(dirname "$0")/../.."

hours="${1:-2}"
speed="${2:-8}"
build="${3:-build/release}"
port="${SOAK_PORT:-18882}"
wall=$(awk -v h="$hours" -v s="$speed" 'BEGIN {printf "%d", h * 3600 / s}')
simulator_options=(--speed "$speed" --hr 70 --hrv 40)
. tests/soak/service.sh
cpu_ticks() { awk '{print $14 + $15}' "/proc/$service/stat"; }
hz=$(getconf CLK_TCK)

# Only a marker per ECG block is kept, so the file grows slowly and its line count is the progress.
(curl -sN "$base/api/v1/cardilo" | grep --line-buffered -o '"what":"ecg"' >"$work/blocks") &
pids+=($!)
sleep 2

echo "== $hours h of device time at speed $speed: $wall s of wall time"
echo "minute  RSS kB  CPU %  ECG blocks in the minute"
stalled=0
first_rss=""
last_rss=""
start=$(date +%s)
ticks_before=$(cpu_ticks)
blocks_before=0
minute=0
while (( $(date +%s) - start < wall )); do
  sleep 60
  minute=$((minute + 1))
  ticks=$(cpu_ticks)
  cpu=$(awk -v d=$((ticks - ticks_before)) -v hz="$hz" 'BEGIN {printf "%.2f", d / hz / 60 * 100}')
  ticks_before=$ticks
  blocks=$(wc -l <"$work/blocks")
  r=$(rss)
  [ "$minute" -eq 2 ] && first_rss=$r
  last_rss=$r
  printf '%6d  %6d  %5s  %d\n' "$minute" "$r" "$cpu" $((blocks - blocks_before))
  [ "$blocks" -gt "$blocks_before" ] || stalled=$((stalled + 1))
  blocks_before=$blocks
  kill -0 "$service" 2>/dev/null || { echo "service ended"; exit 1; }
done

growth=$(( ${last_rss:-0} - ${first_rss:-${last_rss:-0}} ))
echo "== $blocks_before ECG blocks in $minute minutes, $stalled minutes without data"
echo "== RSS: ${first_rss:-?} kB at minute 2, $last_rss kB at the end ($growth kB)"
grep -c "sync" "$work/log/cardilo.log" 2>/dev/null | sed 's/^/== log lines about sync: /' || true
[ "$stalled" -eq 0 ] && [ "$growth" -lt 1024 ]
