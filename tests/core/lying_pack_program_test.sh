#!/usr/bin/env bash
# The program reads a pack whose member lies about its size: a 200-byte pack whose stored "big.cfg" claims
# 1,900,000,000 bytes. Under an address space of 1.5 GB, as the 32-bit product has, "exec big.cfg" is refused
# with a warning that names the member; the program goes on to run the pack's honest member and ends by itself.
#   lying_pack_program_test.sh path/to/vuruvo
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/base/base" "$work/home"
echo '// the one configuration file a game folder must hold' >"$work/base/base/vuruvo_default.cfg"
python3 - "$work/base/base/zz_lying.pk3" <<'PY'
import struct, sys, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as pack:
    pack.writestr("big.cfg", "echo the lying member ran\n")
    pack.writestr("honest.cfg", "echo the honest member ran\n")
data = bytearray(open(path, "rb").read())
# The claim stands in both of big.cfg's headers, so that they agree: its local header (sizes at 18 and 22)
# and its central directory record (sizes at 20 and 24).
local, record = data.find(b"PK\x03\x04"), data.find(b"PK\x01\x02")
assert data[local + 30:local + 37] == b"big.cfg" and data[record + 46:record + 53] == b"big.cfg"
struct.pack_into("<II", data, local + 18, 1_900_000_000, 1_900_000_000)
struct.pack_into("<II", data, record + 20, 1_900_000_000, 1_900_000_000)
open(path, "wb").write(data)
PY

(ulimit -v 1500000 && timeout 60 "$program" +set dedicated 1 +set fs_basepath "$work/base" \
  +set fs_homepath "$work/home" +exec big.cfg +exec honest.cfg +quit </dev/null >"$work/out.txt" 2>&1)
code=$?
check "the program ends by itself with exit code 0 (it gave $code)" $((code != 0))
grep -q 'WARNING: big.cfg in .*zz_lying.pk3 claims 1900000000 bytes that the pack cannot hold' "$work/out.txt"
check "the warning names the member and its claim" $?
grep -q "couldn't exec big.cfg" "$work/out.txt"
check "the lying member is not executed" $?
grep -q 'the honest member ran' "$work/out.txt"
check "the pack's honest member still runs" $?
! grep -q -e 'Z_Malloc' -e 'the lying member ran' "$work/out.txt"
check "no failed allocation, no lying text run" $?

[[ $failed -ne 0 ]] && cat "$work/out.txt"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
