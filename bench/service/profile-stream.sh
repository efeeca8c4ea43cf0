#!/usr/bin/env bash
# Profiles `cardilo serve` while it streams 960 Hz to one client: runs bench_service (the real
# libcardilo.so and the simulated device on a pty), records the service with perf and call
# graphs, and prints the costs by thread and the top symbols with their callers' share.
#
#   bench/service/profile-stream.sh [BUILD_DIR] [OUT_PREFIX]    (defaults: build/release, /tmp/cardilo-stream)
#   RECORD_SECONDS=25: profiled streaming time; needs perf (Debian linux-perf) and jq.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
out=${2:-/tmp/cardilo-stream}
seconds=${RECORD_SECONDS:-25}
bench="$build/bench/service/bench_service"
[ -x "$bench" ] || { echo "no $bench: cmake --build --preset release --target bench_service" >&2; exit 2; }

CARDILO_BENCH_SECONDS=$((seconds + 10)) CARDILO_BENCH_IDLE_SECONDS=3 \
  "$bench" --benchmark_format=json >"$out.json" 2>"$out.err" &
runner=$!
service=""
for _ in $(seq 100); do  # the service answers, then 3 s idle, then the stream opens
  service=$(pgrep -P "$runner" -x cardilo || true)
  [ -n "$service" ] && break
  sleep 0.1
done
[ -n "$service" ] || { echo "bench_service started no service" >&2; wait "$runner"; exit 2; }
sleep 8
echo "profiling service $service for $seconds s; load average $(cut -d' ' -f1-3 /proc/loadavg)"
perf record -q -F 4999 --call-graph dwarf,16384 -p "$service" -o "$out.data" -- sleep "$seconds" 2>"$out.perf.err"
wait "$runner"
echo "bench: $(jq -c '.benchmarks[0] | {cpu_streaming_percent, delay_p99_ms}' "$out.json");" \
  "load average after $(cut -d' ' -f1-3 /proc/loadavg)"
# The cpu-clock event counts nanoseconds on a CPU: the profiled share of a core.
ns=$(perf report -i "$out.data" --stdio --sort pid -g none 2>/dev/null | sed -n 's/^# Event count (approx.): \([0-9]*\).*/\1/p')
echo "profiled: $(awk -v n="$ns" -v t="$seconds" 'BEGIN { printf "%.2f", 100 * n / (t * 1e9) }') % of a core"
echo "--- by thread"
perf report -i "$out.data" --stdio --no-children --sort pid -g none 2>/dev/null | grep -E '^ +[0-9]'
echo "--- top symbols with callers (children %, self %)"
perf report -i "$out.data" --stdio --children --sort sym -g none --percent-limit 2 2>/dev/null |
  grep -E '^ +[0-9]' | cut -c1-150 | head -60
