#!/usr/bin/env bash
# The game window of a client playing the sample map on its own server, driven with real keys and mouse on a
# display of its own (run it under scripts/with-display): keys, buttons and the wheel run their bindings, the
# console key opens the console and takes a typed line, Alt+Enter asks for the other display mode, and Alt+F4
# (closing the window) quits.
#   game_window_keys.sh run-windows vuruvo.exe renderer.dll sample-game-folder folder
set -euo pipefail
run_windows=$1 program=$2 renderer=$3 sample=$4 folder=$5
mkdir -p "$folder/base"
cp -r "$sample/." "$folder/base/"
cp "$renderer" "$folder/base/"
log=$folder/game_window_keys.log
client=
cleanup() {
  [[ -n $client ]] && kill "$client" 2>/dev/null || true
}
trap cleanup EXIT
cd "$folder"
"$run_windows" "$program" +set fs_basepath "$(winepath -w "$folder" 2>/dev/null || echo "Z:${folder//\//\\}")" \
  +set r_fullscreen 0 +set cl_allowAltEnter 1 +set in_mouse -1 +set cl_showMouseRate 1 \
  +bind k "echo key k ran" +bind MOUSE1 "echo first button ran" +bind MOUSE2 "echo second button ran" \
  +bind MWHEELUP "echo wheel up ran" +bind MWHEELDOWN "echo wheel down ran" +bind j r_fullscreen \
  +map vuruvo_arena >"$log" 2>&1 &
client=$!

window=
# A new Wine prefix is made on first use, which takes a while, more so on a busy machine.
for _ in $(seq 360); do
  window=$(xdotool search --name '^Vuruvo Vant$' 2>/dev/null | head -1) && [[ -n $window ]] && break
  sleep 0.5
done
[[ -n $window ]] || { echo "no game window appeared"; cat "$log"; exit 1; }
sleep 2
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool mousemove --window "$window" 320 240
xdotool key k
xdotool click 1
xdotool click 3
xdotool click 4
xdotool click 5
for _ in 1 2 3 4 5; do
  xdotool mousemove_relative -- 40 -25
  sleep 0.1
done
sleep 0.5
xdotool key alt+Return
sleep 0.5
xdotool key grave
sleep 0.5
xdotool type --delay 50 "echo typed into the game console"
xdotool key Return
xdotool type --delay 50 "r_fullscreen"
xdotool key Return
sleep 1
xdotool key alt+F4
for _ in $(seq 60); do
  kill -0 "$client" 2>/dev/null || break
  sleep 0.5
done
if kill -0 "$client" 2>/dev/null; then
  echo "closing the window did not end the client"
  cat "$log"
  exit 1
fi
client=
failed=0
for line in "key k ran" "first button ran" "second button ran" "wheel up ran" "wheel down ran" \
  '"r_fullscreen" is:"0' "typed into the game console"; do
  grep -qF "$line" "$log" || { echo "missing from the log: $line"; failed=1; }
done
grep -qE '^[0-9]+\.[0-9]+ : [0-9]+\.[0-9]+' "$log" || { echo "missing from the log: a mouse rate line"; failed=1; }
[[ $failed == 0 ]] || { cat "$log"; exit 1; }
echo "game window: keys, buttons, wheel, mouse motion, console, Alt+Enter and closing all reached the engine"
