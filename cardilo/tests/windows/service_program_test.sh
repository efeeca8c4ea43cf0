#!/usr/bin/env bash
# cardilo.exe under Wine: the console commands, the program as a service of the service manager
# answering HTTP on 127.0.0.1:8881 from the Linux side, and a whole count-mode measurement through
# cardilo.exe -> cardilo.dll -> acqlink.dll -> the simulated USB bridge, once with the program
# running as a service and once with `serve` from the console.
#
# It runs in the Wine prefix that scripts/test-windows prepared (WINEPREFIX set, the prefix's
# services already up). Every command runs with its current directory on drive C: the log path
# \var\log\ostrel\cardilo.log is taken on the current drive, and the prefix's drive Z is the host's
# root. A service under Wine gets none of the caller's environment, so the bridge's pace and signal
# (120 beats per minute at four times real time) come from usbsim.env next to the simulated DLL.
#
# Arguments: folder with cardilo.exe, cardilo.dll, acqlink.dll and SiUSBXp.dll; scratch folder.
# Captured text is searched through here-strings: under pipefail, `echo "$text" | grep -q` fails
# whenever grep finds its line and exits before echo has written the rest.
set -uo pipefail
bin=$1 work=$2
port=8881              # the service's fixed address
serve_port=18881       # `serve` is pointed elsewhere through CARDILO_LISTEN

rm -rf "$work" && mkdir -p "$work"
app="$work/Cardilo Service"   # a blank in the path: the registered binary path must be quoted
mkdir -p "$app"
cp "$bin/cardilo.exe" "$bin/cardilo.dll" "$bin/acqlink.dll" "$bin/SiUSBXp.dll" "$app/" || exit 1
printf 'CARDILO_USBSIM_SPEED=4\r\nCARDILO_USBSIM_SOURCE=synthetic:120\r\n' >"$app/usbsim.env"

if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/drive_c" ]; then
  echo "FAIL: no prepared Wine prefix: run this through scripts/test-windows"; exit 1
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY CARDILO_LISTEN CARDILO_LOG_DIR CARDILO_LIBRARY
for name in $(env | grep -o '^CARDILO_USBSIM_[A-Z0-9_]*'); do unset "$name"; done

failed=0
fail() { echo "FAIL: $*"; failed=1; }

cardilo() {  # runs cardilo.exe with the given words; sets $out (stdout, no CR), $err, $status
  (cd "$WINEPREFIX/drive_c" && wine "$app/cardilo.exe" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null)
  status=$?
  out=$(tr -d '\r' <"$work/stdout")
  err=$(tr -d '\r' <"$work/stderr")
}

expect_out() {  # what, expected stdout[, expected exit status: 0 unless given]
  [ "$out" = "$2" ] || fail "$1: stdout '$out', expected '$2'"
  [ "$status" = "${3:-0}" ] || fail "$1: exit status $status, expected ${3:-0}"
}

get() { curl -s -m 3 -o "$work/body" -w '%{http_code}' "http://127.0.0.1:$1$2"; }

wait_listening() {  # port, expected "up" or "down"; up to about 15 s
  for _ in $(seq 60); do
    if [ "$(get "$1" /api/v1/cardilo/status)" = 200 ]; then [ "$2" = up ] && return 0
    else [ "$2" = down ] && return 0; fi
    sleep 0.25
  done
  return 1
}

service_log="$WINEPREFIX/drive_c/var/log/ostrel/cardilo.log"

measure() {  # what, port, device log: a whole count-mode measurement of 100 intervals (about 13 s)
  local what=$1 at=$2 device_log=$3 code results stream
  curl -sN -m 90 "http://127.0.0.1:$at/api/v1/cardilo" >"$work/stream" 2>/dev/null &
  stream=$!
  for _ in $(seq 40); do grep -q '"what":"ecg"' "$work/stream" && break; sleep 0.25; done
  code=$(curl -s -m 3 -o /dev/null -w '%{http_code}' -X POST -d '{"mode":1,"count":100,"duration":60}' \
         "http://127.0.0.1:$at/api/v1/cardilo/mode")
  [ "$code" = 204 ] || fail "$what: mode gave $code"
  code=$(curl -s -m 3 -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$at/api/v1/cardilo")
  [ "$code" = 204 ] || fail "$what: start gave $code"
  for _ in $(seq 240); do grep -q '"what":"results"' "$work/stream" && break; sleep 0.25; done
  kill "$stream" 2>/dev/null; wait "$stream" 2>/dev/null
  # The client has gone: the stream's handler closes the device.
  for _ in $(seq 40); do grep -q "device closed" "$device_log" 2>/dev/null && break; sleep 0.25; done
  grep -q '^data: {"what":"ecg","ecgpos":0.00,' "$work/stream" || fail "$what: no ECG: $(head -c 300 "$work/stream")"
  grep -q '"info":"start"' "$work/stream" || fail "$what: no start notice"
  results=$(grep '"what":"results"' "$work/stream")
  [ -n "$results" ] || fail "$what: no results message ($(grep -c '"what":"rr"' "$work/stream") beat blocks)"
  [[ "$results" == *'"pulse":1'[12]?,* ]] || fail "$what: pulse not near 120: $results"
  [[ "$results" == *'"pars_text":"'* && "$results" == *'"fs_text":"'* ]] || fail "$what: texts missing: $results"
  grep -q "device closed" "$device_log" 2>/dev/null || fail "$what: the device was not closed after the client left"
}

uninstall_service() {  # an auto-start service would come back with the next program in the prefix
  cardilo uninstall
}
trap uninstall_service EXIT

if [ "$(get $port /)" != 000 ]; then
  echo "FAIL: something already answers on 127.0.0.1:$port"; exit 1
fi
rm -f "$service_log"

startup_lines() {  # what; the two start-up lines on standard error, each with its time stamp
  local stamp='^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '
  grep -Eq "${stamp}CARDILO service version  1\.5\.0$" <<<"$err" || fail "$1: no version line in: $err"
  grep -Eq "${stamp}using cardilo library version 2\.7$" <<<"$err" || fail "$1: no library line in: $err"
}

# --- console commands --------------------------------------------------------------------------
cardilo version
[ "$status" = 0 ] || fail "version: exit status $status"
[[ "$out" == *'\cardilo.exe 1.5.0' ]] || fail "version: stdout '$out'"
[ "$(tail -c 1 "$work/stdout" | od -An -tx1 | tr -d ' ')" = 0a ] && fail "version: ends with a line feed"
startup_lines version

cardilo   # a person at the console: start-up lines, nothing served, exit 0
[ "$status" = 0 ] || fail "bare program: exit status $status"
[ -z "$out" ] || fail "bare program: stdout '$out'"
startup_lines "bare program"
[ "$(get $port /)" = 000 ] || fail "bare program: something listens on $port"

cardilo uninstall
expect_out "uninstall (not installed)" "service cardilo not installed" 1

# --- install ----------------------------------------------------------------------------------
key='HKLM\System\CurrentControlSet\Services\cardilo'
cardilo install
expect_out install "service: service cardilo installed"
wine reg query "$key" 2>/dev/null | tr -d '\r' >"$work/config1"
grep -q 'ImagePath    REG_SZ    "Z:.*\\Cardilo Service\\cardilo.exe"$' "$work/config1" ||
  fail "install: binary path not registered quoted: $(grep ImagePath "$work/config1")"
grep -q 'Start    REG_DWORD    0x2$' "$work/config1" || fail "install: not automatic start"
cardilo install
expect_out "install again" "service cardilo already exists" 1
wine reg query "$key" 2>/dev/null | tr -d '\r' >"$work/config2"
cmp -s "$work/config1" "$work/config2" || fail "install again changed the service: $(diff "$work/config1" "$work/config2")"

# --- the service -------------------------------------------------------------------------------
cardilo start
expect_out start ""
if wait_listening $port up; then
  [ "$(cat "$work/body")" = '{"status":"success"}' ] || fail "service: status body $(cat "$work/body")"
  get $port /api/v1/cardilo/version >/dev/null
  [ "$(cat "$work/body")" = '{"service_version":"1.5.0","library_version":"2.7"}' ] ||
    fail "service: version body $(cat "$work/body")"
  measure "measurement in the service" $port "$service_log"
else
  fail "service: no answer on 127.0.0.1:$port"
fi

cardilo stop
expect_out stop ""
wait_listening $port down || fail "stop: the server still answers"
cardilo stop
[[ "$out" == "could not send control=1: "* ]] || fail "stop again: stdout '$out'"
[ "$status" = 1 ] || fail "stop again: exit status $status, expected 1"

cardilo restart   # stopped: the stop fails (logged), the start goes through
expect_out "restart (stopped)" ""
grep -q 'main: can'"'"'t stop service: could not send control=1: ' <<<"$err" ||
  fail "restart (stopped): no stop failure logged: $err"
wait_listening $port up || fail "restart (stopped): no answer"
cardilo restart   # running: stopped and started again
expect_out "restart (running)" ""
wait_listening $port up || fail "restart (running): no answer"

cardilo uninstall
expect_out uninstall ""
wait_listening $port down || fail "uninstall: the server still answers"
wine reg query "$key" >/dev/null 2>&1 && fail "uninstall: the service is still registered"

# The service's own log on drive C of the prefix: three runs, each started and stopped.
if [ -f "$service_log" ]; then
  log=$(tr -d '\r' <"$service_log")
  for line in "service: starting cardilo service" "service: starting system service" \
              "service: stopping system service" "service: cardilo service stopped" \
              "http: server stopped with result server closed" "context closed" "device closed"; do
    grep -q -- "$line" <<<"$log" || fail "service log: no line '$line'"
  done
  [ "$(echo "$log" | grep -c 'service: cardilo service stopped')" = 3 ] ||
    fail "service log: expected 3 stopped runs"
else
  fail "no service log at C:\\var\\log\\ostrel\\cardilo.log"
fi

# --- a whole measurement with `serve` ------------------------------------------------------------
(
  cd "$WINEPREFIX/drive_c" &&
  CARDILO_LISTEN="127.0.0.1:$serve_port" CARDILO_LOG_DIR='C:\serve-logs' exec wine "$app/cardilo.exe" serve >"$work/serve.out" 2>&1 </dev/null
) &
serve=$!
if wait_listening $serve_port up; then
  measure "measurement with serve" $serve_port "$WINEPREFIX/drive_c/serve-logs/cardilo.log"
else
  fail "serve: no answer on 127.0.0.1:$serve_port: $(tr -d '\r' <"$work/serve.out")"
fi
kill -INT "$serve" 2>/dev/null   # Wine turns SIGINT into the console's Ctrl-C
for _ in $(seq 60); do kill -0 "$serve" 2>/dev/null || break; sleep 0.25; done
if kill -0 "$serve" 2>/dev/null; then
  fail "serve: still running 15 s after Ctrl-C"; kill -KILL "$serve" 2>/dev/null
fi
wait "$serve"; status=$?
[ "$status" = 0 ] || fail "serve: exit status $status after Ctrl-C"
serve_log=$(tr -d '\r' <"$WINEPREFIX/drive_c/serve-logs/cardilo.log" 2>/dev/null)
for line in "main: stopping on console signal" "device closed" "http: server stopped with result server closed"; do
  grep -q -- "$line" <<<"$serve_log" || fail "serve log: no line '$line'"
done

# --- a device lost under an open stream ----------------------------------------------------------
# A device that opens and then delivers nothing (the bridge's receive queue fails: a device that
# hangs), and one unplugged a few seconds after the open: the service ends the stream with the
# `device lost` error event within 3 s of the silence and closes the device.
lost_device() {  # faults, whether data flows before the loss (yes/no)
  local faults=$1 data=$2 lost started took lost_log health
  rm -rf "$WINEPREFIX/drive_c/lost-logs"
  (
    cd "$WINEPREFIX/drive_c" &&
    CARDILO_USBSIM_FAULTS=$faults CARDILO_LISTEN="127.0.0.1:$serve_port" CARDILO_LOG_DIR='C:\lost-logs' \
      exec wine "$app/cardilo.exe" serve >"$work/lost.out" 2>&1 </dev/null
  ) &
  lost=$!
  if wait_listening $serve_port up; then
    started=$(date +%s)
    curl -sN -m 30 "http://127.0.0.1:$serve_port/api/v1/cardilo" >"$work/lost-stream" 2>/dev/null
    took=$(($(date +%s) - started))
    if [ "$data" = yes ]; then
      grep -q '"what":"ecg"' "$work/lost-stream" || fail "lost device ($faults): no data before the loss"
    fi
    grep -q '^data: {"error":"device lost"}' "$work/lost-stream" ||
      fail "lost device ($faults): no error event: $(tail -c 300 "$work/lost-stream")"
    [ "$took" -le 12 ] || fail "lost device ($faults): the stream ended only after $took s"
    lost_log=$(tr -d '\r' <"$WINEPREFIX/drive_c/lost-logs/cardilo.log" 2>/dev/null)
    grep -q "device lost: no data from the library for 2 s" <<<"$lost_log" ||
      fail "lost device ($faults): no loss logged: $lost_log"
    grep -q "device closed" <<<"$lost_log" || fail "lost device ($faults): the device was not closed"
    health=$(curl -s -m 3 "http://127.0.0.1:$serve_port/api/v1/cardilo/health")
    [[ "$health" == *'"device":"lost"'*'"device_errors":{"lost":1,'* ]] ||
      fail "lost device ($faults): health says $health"
  else
    fail "serve for the lost device ($faults): no answer: $(tr -d '\r' <"$work/lost.out")"
  fi
  kill -INT "$lost" 2>/dev/null
  for _ in $(seq 60); do kill -0 "$lost" 2>/dev/null || break; sleep 0.25; done
  kill -KILL "$lost" 2>/dev/null
  wait "$lost" 2>/dev/null
}
lost_device rxqueue-fail no
lost_device unplug-after=3 yes

# --- the port already taken ----------------------------------------------------------------------
# Another program holds the service's port: a second `serve` ends at once with status 1 and the
# reason on standard error as well as in its log, and the service ends as a failed service
# instead of reporting itself running without a server.
(
  cd "$WINEPREFIX/drive_c" &&
  CARDILO_LISTEN="127.0.0.1:$port" CARDILO_LOG_DIR='C:\holder-logs' exec wine "$app/cardilo.exe" serve >"$work/holder.out" 2>&1 </dev/null
) &
holder=$!
if wait_listening $port up; then
  (
    cd "$WINEPREFIX/drive_c" &&
    CARDILO_LISTEN="127.0.0.1:$port" CARDILO_LOG_DIR='C:\second-logs' exec timeout 60 wine "$app/cardilo.exe" serve \
      >"$work/stdout" 2>"$work/stderr" </dev/null
  )
  status=$?
  err=$(tr -d '\r' <"$work/stderr")
  taken="http: server stopped with result listen tcp 127.0.0.1:$port: "
  [ "$status" = 1 ] || fail "serve on a taken port: exit status $status, expected 1"
  grep -Eq "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} ${taken//./\\.}.+" <<<"$err" ||
    fail "serve on a taken port: no reason on standard error: $err"
  grep -qF "$taken" "$WINEPREFIX/drive_c/second-logs/cardilo.log" 2>/dev/null ||
    fail "serve on a taken port: no reason in its log"

  rm -f "$service_log"
  cardilo install
  cardilo start
  for _ in $(seq 60); do grep -q "service: cardilo service failed: " "$service_log" 2>/dev/null && break; sleep 0.25; done
  log=$(tr -d '\r' <"$service_log" 2>/dev/null)
  grep -qF "http: server stopped with result listen tcp localhost:$port: " <<<"$log" ||
    fail "service on a taken port: no reason in the log: $log"
  grep -q "service: cardilo service failed: " <<<"$log" || fail "service on a taken port: no failure logged: $log"
  grep -q "service: starting system service" <<<"$log" && fail "service on a taken port: it ran: $log"
  cardilo stop
  [[ "$out" == "could not send control=1: "* ]] || fail "service on a taken port: stop said '$out' (still running?)"
  [ "$status" = 1 ] || fail "service on a taken port: stop ended with $status, expected 1"
  cardilo uninstall
else
  fail "a program holding port $port: no answer: $(tr -d '\r' <"$work/holder.out")"
fi
kill -INT "$holder" 2>/dev/null
for _ in $(seq 60); do kill -0 "$holder" 2>/dev/null || break; sleep 0.25; done
kill -KILL "$holder" 2>/dev/null
wait "$holder" 2>/dev/null

[ "$failed" = 0 ] && echo "cardilo.exe under Wine: all checks passed"
exit "$failed"
