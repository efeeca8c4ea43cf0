#!/usr/bin/env bash
# Load figures of the service against nginx on the same machine:
#   - GET /api/v1/cardilo/status and GET of the largest static file, requests per second, as a
#     ratio to nginx serving the same bytes (target: at least 0.8), medians of ROUNDS (default 3)
#     windows of each, the two peers taking turns;
#   - resident memory while a stream is open and messages flow (target: at most 10 MB);
#   - CPU time used while a stream waits on an empty queue (target: none: no busy waiting).
# Usage: bench/service/run-wrk.sh [build-dir]   (default build/release; needs wrk, nginx, curl)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/release}"
program="$build/cardilo/cardilo"
[ -x "$program" ] || { echo "build $program first (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }

work="$(mktemp -d /tmp/cardilo-bench.XXXXXX)"
# nginx workers run as an unprivileged user: the served copy must be readable by them.
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

service_port=18881
nginx_port=18882
duration="${DURATION:-10s}"
threads=2
connections="${CONNECTIONS:-50}"

# Emulation: a message every 100 ms for the memory figure; no library needed.
for i in $(seq 1 3000); do echo "{\"what\":\"ecg\",\"time\":$i.00,\"ecg\":[1.00,2.00,3.00,4.00,5.00,6.00,7.00,8.00,9.00,10.00]}"; done >"$work/messages"
CARDILO_LISTEN="127.0.0.1:$service_port" CARDILO_LOG_DIR="$work/log" "$program" -i "$work/messages" serve &
pids+=($!)
service_pid=$!

# nginx serving the same bytes: the status answer and the static files.
mkdir -p "$work/www/api/v1/cardilo"
printf '{"status":"success"}\n' >"$work/www/api/v1/cardilo/status"
cp -r cardilo/ui/dist/. "$work/www/"
cat >"$work/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location = /api/v1/cardilo/status { default_type "application/json; charset=UTF-8"; }
  }
}
CONF
nginx -c "$work/nginx.conf"

for _ in $(seq 1 100); do curl -fsS "http://127.0.0.1:$service_port/api/v1/cardilo/status" >/dev/null 2>&1 && break; sleep 0.1; done

echo "== streaming (fresh process, before any load)"
curl -sN "http://127.0.0.1:$service_port/api/v1/cardilo" >/dev/null &
pids+=($!)
sleep 5
echo "RSS while streaming: $(awk '/VmRSS/ {print $2, $3}' /proc/$service_pid/status)"

kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true

largest="$(cd cardilo/ui/dist && find . -type f -printf '%s %P\n' | sort -n | tail -1 | cut -d' ' -f2)"
rps() { wrk -t"$threads" -c"$connections" -d"$duration" "$1" | awk '/Requests\/sec/ {print $2}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# wrk and both servers share the machine's cores, so one window says as much about the machine's
# moment as about the server: the peers take turns over several rounds and each is judged by its median.
rounds="${ROUNDS:-3}"

echo "== throughput ($connections connections, $duration)"
for path in /api/v1/cardilo/status "/$largest"; do
  # Both peers must answer 200 with the same length, or the ratio compares an error page.
  for port in "$service_port" "$nginx_port"; do
    check="$(curl -s -o /dev/null -w '%{http_code} %{size_download}' "http://127.0.0.1:$port$path")"
    echo "$path on port $port: $check"
    [ "${check%% *}" = 200 ] || { echo "bench: $path on port $port did not answer 200" >&2; exit 1; }
  done
  ours_rounds=() theirs_rounds=()
  for _ in $(seq 1 "$rounds"); do
    ours_rounds+=("$(rps "http://127.0.0.1:$service_port$path")")
    theirs_rounds+=("$(rps "http://127.0.0.1:$nginx_port$path")")
  done
  ours="$(median "${ours_rounds[@]}")"
  theirs="$(median "${theirs_rounds[@]}")"
  ratio="$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
  echo "$path: cardilo $ours req/s, nginx $theirs req/s, ratio $ratio"
  echo "  rounds: cardilo ${ours_rounds[*]}; nginx ${theirs_rounds[*]}"
done
echo "RSS after the load (heap kept by the allocator): $(awk '/VmRSS/ {print $2, $3}' /proc/$service_pid/status)"

# CPU while the stream waits: the emulation has ended after this short file; nothing should run.
printf '{"what":"info"}\n' >"$work/one"
kill "$service_pid"; wait "$service_pid" 2>/dev/null || true
CARDILO_LISTEN="127.0.0.1:$service_port" CARDILO_LOG_DIR="$work/log" "$program" -i "$work/one" serve &
pids+=($!)
service_pid=$!
for _ in $(seq 1 100); do curl -fsS "http://127.0.0.1:$service_port/api/v1/cardilo/status" >/dev/null 2>&1 && break; sleep 0.1; done
curl -sN "http://127.0.0.1:$service_port/api/v1/cardilo" >/dev/null &
pids+=($!)
sleep 1
before="$(awk '{print $14 + $15}' /proc/$service_pid/stat)"
sleep 5
after="$(awk '{print $14 + $15}' /proc/$service_pid/stat)"
echo "CPU ticks used in 5 s of an idle open stream: $((after - before)) (1 tick = 10 ms)"
