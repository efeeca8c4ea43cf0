# Sourced by the soak scripts: starts the simulated device and `cardilo serve` with the real
# library from a build folder, and stops both when the script ends.
# In: build (folder), port, simulator_options (array). Out: work, base, service, pids, rss().

program="$build/cardilo/cardilo"
simulator="$build/simulator/simulator"
library="$(find "$build/library" -name 'libcardilo.so' -print -quit)"
base="http://127.0.0.1:$port"

work="$(mktemp -d /tmp/cardilo-soak.XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$simulator" --link "$work/dev/ttyUSB0" "${simulator_options[@]}" >/dev/null &
pids+=($!)
for _ in $(seq 1 100); do [ -e "$work/dev/ttyUSB0" ] && break; sleep 0.1; done

CARDILO_SERIAL_GLOB="$work/dev/ttyUSB*" CARDILO_LIBRARY="$(realpath "$library")" \
  CARDILO_LOG_DIR="$work/log" CARDILO_LISTEN="127.0.0.1:$port" "$program" serve &
service=$!
pids+=("$service")
for _ in $(seq 1 100); do curl -fsS "$base/api/v1/cardilo/status" >/dev/null 2>&1 && break; sleep 0.1; done

rss() { awk '/VmRSS/ {print $2}' "/proc/$service/status"; }
