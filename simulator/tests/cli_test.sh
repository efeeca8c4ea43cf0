#!/usr/bin/env bash
# The simulator program: makes its link, answers a query through it, removes the link on SIGTERM
# and after --unplug-after, and refuses bad options.
set -euo pipefail
sim="$1"
dir="$(mktemp -d /tmp/cardilo-cli-XXXXXX)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT

wait_for() {  # condition, up to 5 s
  for _ in $(seq 100); do eval "$1" && return 0; sleep 0.05; done
  echo "timed out waiting for: $1" >&2; return 1
}

"$sim" --link "$dir/tty/ttyUSB0" --type 8 --hr 60 >"$dir/out" &
pid=$!
wait_for '[ -L "$dir/tty/ttyUSB0" ]'
grep -q 'RQ2710A (type 8, frame 7 bytes) on /dev/pts/' "$dir/out"

# One query through the link, read back with a raw line.
reply_len=$(python3 - "$dir/tty/ttyUSB0" <<'PY'
import os, sys, termios, time, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
termios.tcflush(fd, termios.TCIOFLUSH)
os.write(fd, b"\x90")
data, end = b"", time.time() + 2
while len(data) < 66 and time.time() < end:
    data += os.read(fd, 80)
print(len(data))
PY
)
[ "$reply_len" = 66 ] || { echo "reply of $reply_len bytes" >&2; exit 1; }

kill -TERM "$pid"
wait "$pid"
pid=""
[ ! -e "$dir/tty/ttyUSB0" ] && [ ! -L "$dir/tty/ttyUSB0" ]
grep -q 'simulator: stopped' "$dir/out"

"$sim" --link "$dir/ttyUSB1" --unplug-after 0.3 >"$dir/out2"
[ ! -L "$dir/ttyUSB1" ]
grep -q 'simulator: unplugged' "$dir/out2"

status=0
"$sim" --type 13 2>/dev/null || status=$?
[ "$status" = 2 ]
status=0
"$sim" --speed fast 2>/dev/null || status=$?
[ "$status" = 2 ]
echo "cli ok"
