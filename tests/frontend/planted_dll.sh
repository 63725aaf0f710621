#!/usr/bin/env bash
# A bcrypt.dll planted beside Kelvane.exe is never loaded. Wine loads its own DLLs first;
# "bcrypt=n,b" makes it search the program's folder first, as Windows does for a DLL that is not
# a KnownDLL. The control program, which imports bcrypt statically, shows that the plant works.
#   planted_dll.sh <Kelvane.exe> <control program> <planted bcrypt.dll>
set -euo pipefail
kelvane=$1
control=$2
planted=$3
# inside the build folder: a /tmp of its own file system (a tmpfs) is a mount point, which the
# program refuses as it refuses a junction
work=$(mktemp -d "$(dirname "$kelvane")/kelvane-planted.XXXXXX")
trap 'rm -rf "$work"' EXIT
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}bcrypt=n,b"
# The exit code of a Windows program; its streams closed, so that nothing Wine starts keeps ours.
run() {
  local code=0
  wine "$@" </dev/null >/dev/null 2>&1 || code=$?
  echo "$code"
}

mkdir "$work/control" "$work/kelvane"
cp "$control" "$planted" "$work/control/"
run "$work/control/$(basename "$control")" >/dev/null
[ -e "$work/control/planted-bcrypt-loaded" ] || { echo "the control did not load the planted DLL: the test proves nothing"; exit 1; }

# The report is written and verified by SHA-256, as every file the program writes.
cp "$kelvane" "$planted" "$work/kelvane/"
report="Z:${work//\//\\}\\kelvane\\report.txt"
code=$(run "$work/kelvane/$(basename "$kelvane")" --help --quiet --report "$report")
[ ! -e "$work/kelvane/planted-bcrypt-loaded" ] || { echo "Kelvane.exe loaded the planted bcrypt.dll"; exit 1; }
[ "$code" = 0 ] || { echo "Kelvane.exe ended with $code"; exit 1; }
[ "$(head -n 1 "$work/kelvane/report.txt")" = "exit_code=0" ] || { echo "no report"; exit 1; }
echo "the planted bcrypt.dll was not loaded"
