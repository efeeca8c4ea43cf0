#!/usr/bin/env bash
# cardilo.dll with a device that goes away while open: its reader task ends with one error event
# of the service's event source (Wine writes error events to its debug output) saying what
# happened, and nothing is reported while the device delivers.
# Arguments: bin folder, scratch.
set -uo pipefail
bin=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

failed=0
# name, hold argument of the probe, expected event text ("" for none)
check() {
  WINEDEBUG=-all,err+eventlog CARDILO_USBSIM_SPEED=2 timeout -k 5 60 \
    wine "$bin/cardilo_probe.exe" "$(windows_path "$bin")" "hold=$2" >/dev/null 2>"$work/$1.trace"
  local status=$?
  if [ "$status" != 0 ]; then echo "FAIL: $1: the probe gave $status"; failed=1; fi
  local events
  events=$(grep -c 'eventlog' "$work/$1.trace")
  if [ -z "$3" ]; then
    [ "$events" = 0 ] || { echo "FAIL: $1: events while the device delivered:"; grep eventlog "$work/$1.trace"; failed=1; }
  elif [ "$events" != 1 ] || ! grep -q "eventlog.*\"$3\"" "$work/$1.trace"; then
    echo "FAIL: $1: expected the one event \"$3\", got:"; grep eventlog "$work/$1.trace"; failed=1
  fi
}

check delivering 3000 ""
check pulled_out 1500,unplug-after=0 "Device lost: read failed"
check silent 3500,silent "Device lost: no data for 2 s"

[ "$failed" = 0 ] && echo "device loss: all checks passed"
exit "$failed"
