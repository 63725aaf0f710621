#!/usr/bin/env bash
# The resource generator refuses a payload whose list does not match its files, and says why.
set -euo pipefail
source_dir=$1
script="$source_dir/cmake/payload_rc.cmake"
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-payload.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

make_payload() { # make_payload <dir> <packages.txt content>
  mkdir -p "$1/packages/com.unity.burst/Editor"
  for f in ru.po instructions.txt KelvaneMenuFix.cs LICENSE-nlohmann-json.txt; do echo x >"$1/$f"; done
  printf 'one\n' >"$1/packages/com.unity.burst/Editor/A.cs"
  printf 'two\n' >"$1/packages/com.unity.burst/Editor/B.cs"
  printf '%b' "$2" >"$1/packages.txt"
}
expect() { # expect <name> <ON|OFF> <expected exit: 0|1> <text in output>
  local out
  set +e
  out=$(cmake -DPAYLOAD_DIR="$work/$1" -DOUTPUT="$work/$1.rc" -DCHECKS="$2" -P "$script" 2>&1)
  local code=$?
  set -e
  out=$(tr -s ' \n' '  ' <<<"$out")  # cmake folds long messages
  if [ $((code != 0)) -ne "$3" ] || ! grep -q -F -- "$4" <<<"$out$(cat "$work/$1.rc" 2>/dev/null)"; then
    echo "FAILED $1: exit $code, output: $out"
    failures=$((failures + 1))
  else
    echo "ok $1"
  fi
}

a=$(printf 'one\n' | sha256sum | cut -d' ' -f1)
b=$(printf 'two\n' | sha256sum | cut -d' ' -f1)
head="KELVANE-PACKAGES-1\nP\tcom.unity.burst\t1.8.29\t0123456789abcdef0123456789abcdef01234567\t$a\n"

make_payload "$work/good" "${head}F\tcom.unity.burst\tEditor/A.cs\t1000\t$a\t-\nF\tcom.unity.burst\tEditor/B.cs\t1001\t$b\t-\n"
expect good ON 0 '1001 RCDATA'
make_payload "$work/missing" "${head}F\tcom.unity.burst\tEditor/C.cs\t1000\t$a\t-\n"
expect missing ON 1 'Editor/C.cs is missing'
make_payload "$work/digest" "${head}F\tcom.unity.burst\tEditor/A.cs\t1000\t$b\t-\n"
expect digest ON 1 "SHA-256 of $work/digest/packages/com.unity.burst/Editor/A.cs is $a, the list says $b"
make_payload "$work/sequence" "${head}F\tcom.unity.burst\tEditor/A.cs\t1000\t$a\t-\nF\tcom.unity.burst\tEditor/B.cs\t1002\t$b\t-\n"
expect sequence ON 1 'resource number 1002 where 1001 is expected'
make_payload "$work/padded" "${head}F\tcom.unity.burst\tEditor/A.cs\t01000\t$a\t-\n"
expect padded ON 1 'resource number 01000 where 1000 is expected'
rm "$work/good/ru.po"
expect good ON 1 'ru.po is missing'
# Test programs embed damaged lists as they are.
expect sequence OFF 0 '1002 RCDATA'

[ $failures -eq 0 ]
