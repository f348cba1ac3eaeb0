#!/usr/bin/env bash
# The program on a full disk: "writeconfig" over a home folder with no space left prints a warning naming
# the file and leaves the older configuration as it was; the console log says once that it cannot be written. The home folder is a small memory file system
# mounted in a private mount namespace, so nothing outside the test sees it.
#   full_disk_program_test.sh path/to/vuruvo
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
if [[ -z ${VV_PRIVATE_MOUNTS:-} ]]; then
  if [[ $(id -u) -ne 0 ]] || ! unshare -m true 2>/dev/null; then
    echo "needs root and mount namespaces: not run"
    exit 77
  fi
  exec unshare -m env VV_PRIVATE_MOUNTS=1 bash "$0" "$@"
fi
program=$(realpath "$1")
work=$(mktemp -d)
trap 'umount "$work/home" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
mkdir -p base/base home
echo '// the one configuration file a game folder must hold' >base/base/vuruvo_default.cfg
mount -t tmpfs -o size=256k tmpfs home
mkdir home/base
printf 'seta durable_note "the older configuration"\n' >home/base/vuruvo.cfg
before=$(sha256sum <home/base/vuruvo.cfg)
cat /dev/zero >home/filler 2>/dev/null # no space left

timeout 60 "$program" +set dedicated 1 +set fs_basepath "$work/base" +set fs_homepath "$work/home" \
  +seta durable_note "a newer configuration" +writeconfig vuruvo.cfg +quit </dev/null >out.txt 2>&1
grep -q 'vuruvo.cfg was not written (No space left on device); the old file is kept' out.txt
check "the warning names the file and the reason" $?
[[ $(sha256sum <home/base/vuruvo.cfg) == "$before" ]]
check "the older configuration is kept byte for byte" $?
[[ ! -e home/base/vuruvo.cfg.tmp ]]
check "nothing is left aside" $?

# The console log (on by default, unbuffered) cannot be written either: that is said once, on the console,
# and the program goes on.
timeout 60 "$program" +set dedicated 1 +set fs_basepath "$work/base" +set fs_homepath "$work/home" \
  +echo first +echo second +cvarlist +echo "still running" +quit </dev/null >out.txt 2>&1
check "the program ends by itself after a log it cannot write (exit code $?)" $?
[[ $(grep -c 'WARNING: could not write jxconsole.log: No space left on device' out.txt) -eq 1 ]]
check "the log's failure is said once, with the reason" $?
grep -q '^still running' out.txt
check "commands after the failure still run" $?

# With space again the same command replaces it.
rm home/filler
timeout 60 "$program" +set dedicated 1 +set fs_basepath "$work/base" +set fs_homepath "$work/home" \
  +seta durable_note "a newer configuration" +writeconfig vuruvo.cfg +quit </dev/null >out.txt 2>&1
grep -q 'seta durable_note "a newer configuration"' home/base/vuruvo.cfg
check "with space the new configuration replaces the old" $?

[[ $failed -ne 0 ]] && cat out.txt
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
