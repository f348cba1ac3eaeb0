#!/usr/bin/env bash
# The system console window of a running dedicated server, typed into with real keys on a display of its own
# (run it under scripts/with-display): the line echoes into the log, and "quit" typed there ends the program.
#   console_window_keys.sh run-windows vuruvo.exe folder
set -euo pipefail
run_windows=$1 program=$2 folder=$3
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null || true
}
trap cleanup EXIT
cd "$folder"
"$run_windows" "$program" +set dedicated 1 >"$folder/console_keys.log" 2>&1 &
server=$!

window=
# A new Wine prefix is made on first use, which takes a while, more so on a busy machine.
for _ in $(seq 360); do
  window=$(xdotool search --name '^Tessaruk Console$' 2>/dev/null | head -1) && [[ -n $window ]] && break
  sleep 0.5
done
[[ -n $window ]] || { echo "no console window appeared"; exit 1; }
sleep 2
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool type --delay 50 "echo typed into the window"
xdotool key Return
sleep 1
xdotool type --delay 50 "quit"
xdotool key Return
for _ in $(seq 60); do
  kill -0 "$server" 2>/dev/null || break
  sleep 0.5
done
if kill -0 "$server" 2>/dev/null; then
  echo "typing quit did not end the server"
  exit 1
fi
server=
grep -q "typed into the window" "$folder/console_keys.log" || { echo "the typed line never ran"; cat "$folder/console_keys.log"; exit 1; }
echo "console window keys: typed line ran, quit ended the server"
