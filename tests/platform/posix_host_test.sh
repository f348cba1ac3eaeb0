#!/usr/bin/env bash
# The POSIX host as a user meets it: "quit" typed on stdin, SIGINT and SIGTERM, and a closed stdin that
# neither stops the program nor makes it spin.
#   posix_host_test.sh path/to/vuruvo path/to/renderer path/to/user-interface-module
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir base
cp "$2" base/ # a client loads its renderer from the game folder
mkdir base/mp
cp "$3" base/mp/ # and its user interface
echo '// the one configuration file a game folder must hold' >base/vuruvo_default.cfg

# Waits up to 120 s for a program's start-up to finish, as its output file tells (sanitizers on a busy machine
# make it slow); fails when it does not, so that a late start is not taken for a signal handled wrongly.
wait_started() {
  for _ in $(seq 1200); do
    grep -q 'Common Initialization Complete' "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 10 s for a process to end and leaves its exit code in $code (124 when it did not end).
wait_for() {
  local pid=$1
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      code=$?
      return
    fi
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  code=124
}

printf 'quit\n' | timeout 60 "$program" >out.txt 2>&1
check "quit typed on stdin ends with code 0" $?
grep -q 'VURUVO VANT V1.03' out.txt
check "the version line is printed" $?

# A stdin that stays open with nothing typed: a fifo this script holds open for writing.
mkfifo input
exec 3<>input
# Lines as people and scripts type them: a carriage return before the break, a last line without one, and a
# line too long for the console, which is dropped whole without taking the next line with it.
printf 'set a 1\r\nquit' | timeout 60 "$program" >/dev/null 2>&1
check "a last line without a line break still runs" $?
{ head -c 3000 /dev/zero | tr '\0' 'x'; printf '\nquit\n'; } | timeout 60 "$program" >out.txt 2>&1
check "a line after an overlong one still runs" $?
! grep -q 'xxxxxxxx' out.txt
check "an overlong line is dropped, not run in pieces" $?

for signal in INT TERM; do
  "$program" <input >signal.txt 2>&1 &
  pid=$!
  wait_started signal.txt
  check "the program starts before SIG$signal" $?
  kill -"$signal" "$pid"
  wait_for "$pid"
  [[ $code -eq 0 ]]
  check "SIG$signal quits with code 0 (got $code)" $?
done
exec 3>&-

# A dedicated server, which gives the machine back between frames: what is left is what input costs.
"$program" +set dedicated 1 </dev/null >idle.txt 2>&1 &
pid=$!
wait_started idle.txt
check "the dedicated server starts" $?
sleep 0.5
kill -0 "$pid" 2>/dev/null
check "a closed stdin does not stop the program" $?
# CPU time over one idle second, once start-up is over (it costs what it costs, more so under sanitizers).
ticks_before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep 1
ticks=$(($(awk '{print $14 + $15}' "/proc/$pid/stat") - ticks_before))
ticks_per_second=$(getconf CLK_TCK)
[[ $ticks -lt $((ticks_per_second / 2)) ]]
check "a closed stdin does not spin (used $ticks of $ticks_per_second ticks in a second)" $?
kill -INT "$pid"
wait_for "$pid"
[[ $code -eq 0 ]]
check "SIGINT after a closed stdin quits with code 0 (got $code)" $?

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
