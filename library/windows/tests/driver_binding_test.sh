#!/usr/bin/env bash
# cardilo.dll without a usable acqlink.dll beside it: open returns 1. A missing library file is
# reported nowhere; a library without Stop gets the message box "Error Load Proc -Stop; 127"
# (127: the procedure was not found). Headless, the box does not block; Wine's relay trace of
# MessageBoxA shows its text. Arguments: bin folder, folder of the Stop-less acqlink.dll, scratch.
set -uo pipefail
bin=$1 fake=$2 work=$3
rm -rf "$work" && mkdir -p "$work/none" "$work/no_stop"
cp "$bin/cardilo.dll" "$work/none/"
cp "$bin/cardilo.dll" "$fake/acqlink.dll" "$work/no_stop/"

key='HKCU\Software\Wine\Debug'
wine reg add "$key" /v RelayInclude /t REG_SZ /d 'user32.MessageBoxA;user32.MessageBoxW' /f >/dev/null 2>&1
trap 'wine reg delete "$key" /v RelayInclude /f >/dev/null 2>&1' EXIT

failed=0
probe() {  # folder name, expected exit status; leaves the trace in $work/<folder>.trace
  WINEDEBUG=+relay wine "$bin/cardilo_probe.exe" "$(winepath -w "$work/$1")" >/dev/null 2>"$work/$1.trace"
  local status=$?
  if [ "$status" != "$2" ]; then echo "FAIL: $1: open gave $status, expected $2"; failed=1; fi
}

probe none 1
if grep -q 'Call user32.MessageBox' "$work/none.trace"; then
  echo "FAIL: none: a message box was shown:"; grep 'Call user32.MessageBox' "$work/none.trace"; failed=1
fi

probe no_stop 1
if ! grep -q 'Call user32.MessageBoxA(.*"Error Load Proc -Stop; 127",.*"Error",00000000)' "$work/no_stop.trace"; then
  echo "FAIL: no_stop: no message box \"Error Load Proc -Stop; 127\" with caption \"Error\" and one OK button:"
  grep 'Call user32.MessageBox' "$work/no_stop.trace"; failed=1
fi
if [ "$(grep -c 'Call user32.MessageBox' "$work/no_stop.trace")" != 1 ]; then
  echo "FAIL: no_stop: expected exactly one message box"; failed=1
fi

[ "$failed" = 0 ] && echo "driver binding: all checks passed"
exit "$failed"
