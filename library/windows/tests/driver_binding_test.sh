#!/usr/bin/env bash
# cardilo.dll without a usable acqlink.dll beside it: open returns 1.
# - A missing library file is reported nowhere.
# - A library without Stop gets the message box "Error Load Proc -Stop; 127" (127: the procedure
#   was not found). Headless, the box does not block; Wine's relay trace of MessageBoxA shows its
#   text.
# - The same library in a process whose window station is never shown (as a service runs): no
#   box, the text goes to the event log (Wine writes error events to its debug output); run by
#   the service manager, the program goes on at once.
# - cardilo.dll in a folder whose path is too long for the module-name buffer: its folder is
#   unknown, so it loads no acqlink.dll at all, not even the one in the program's folder.
# Arguments: bin folder, folder of the Stop-less acqlink.dll, scratch.
set -uo pipefail
bin=$1 fake=$2 work=$3
rm -rf "$work" && mkdir -p "$work/none" "$work/no_stop"
cp "$bin/cardilo.dll" "$work/none/"
cp "$bin/cardilo.dll" "$fake/acqlink.dll" "$work/no_stop/"
deep="$work/long/$(printf 'd%.0s' {1..120})/$(printf 'e%.0s' {1..120})"
mkdir -p "$deep" && cp "$bin/cardilo.dll" "$deep/"

key='HKCU\Software\Wine\Debug'
service=cardilo_binding_probe
cleanup() {
  wine taskkill /f /im cardilo_probe.exe >/dev/null 2>&1
  wine sc delete "$service" >/dev/null 2>&1
  wine reg delete "$key" /v RelayInclude /f >/dev/null 2>&1
}
trap cleanup EXIT
wine reg add "$key" /v RelayInclude /t REG_SZ /d 'user32.MessageBoxA;user32.MessageBoxW' /f >/dev/null 2>&1
windows_path() { printf 'Z:%s' "${1//\//\\}"; }  # winepath cuts paths longer than MAX_PATH

failed=0
# folder, expected exit status, name of the trace, extra probe argument; the trace is $work/<name>.trace
probe() {
  # A box that blocks (in a hidden window station nobody can close it) ends as a failure, not a hang.
  WINEDEBUG=+relay timeout -k 5 60 wine "$bin/cardilo_probe.exe" "$(windows_path "$1")" ${4:+"$4"} >/dev/null 2>"$work/$3.trace"
  local status=$?
  if [ "$status" != "$2" ]; then echo "FAIL: $3: open gave $status, expected $2"; failed=1; fi
}
boxes() { grep -c 'Call user32.MessageBox' "$work/$1.trace"; }

probe "$work/none" 1 none
if [ "$(boxes none)" != 0 ]; then
  echo "FAIL: none: a message box was shown:"; grep 'Call user32.MessageBox' "$work/none.trace"; failed=1
fi

probe "$work/no_stop" 1 no_stop
if ! grep -q 'Call user32.MessageBoxA(.*"Error Load Proc -Stop; 127",.*"Error",00000000)' "$work/no_stop.trace"; then
  echo "FAIL: no_stop: no message box \"Error Load Proc -Stop; 127\" with caption \"Error\" and one OK button:"
  grep 'Call user32.MessageBox' "$work/no_stop.trace"; failed=1
fi
if [ "$(boxes no_stop)" != 1 ]; then echo "FAIL: no_stop: expected exactly one message box"; failed=1; fi

probe "$work/no_stop" 1 no_stop_hidden hidden
if [ "$(boxes no_stop_hidden)" != 0 ]; then
  echo "FAIL: no_stop_hidden: a message box was shown where nobody can close it:"
  grep 'Call user32.MessageBox' "$work/no_stop_hidden.trace"; failed=1
fi
if ! grep -q 'eventlog.*"Error Load Proc -Stop; 127"' "$work/no_stop_hidden.trace"; then
  echo "FAIL: no_stop_hidden: the text \"Error Load Proc -Stop; 127\" is not in the event log"; failed=1
fi

# The same library in a program that the service manager runs: it goes on at once (open 1)
# instead of waiting for a box that nobody sees.
result="$work/service.result"
wine sc create "$service" binpath= "$(windows_path "$bin/cardilo_probe.exe") $(windows_path "$work/no_stop") report=$(windows_path "$result")" start= demand >/dev/null 2>&1
wine sc start "$service" >/dev/null 2>&1
for _ in $(seq 30); do [ -s "$result" ] && break; sleep 1; done
if [ "$(tr -d '\r\n' <"$result" 2>/dev/null)" != 1 ]; then
  echo "FAIL: service: the program run as a service did not go on past the missing entry point"; failed=1
fi

# The program's folder holds a working acqlink.dll and the simulated bridge: found through the
# search path, it would open the device (0).
probe "$deep" 1 long_path

[ "$failed" = 0 ] && echo "driver binding: all checks passed"
exit "$failed"
