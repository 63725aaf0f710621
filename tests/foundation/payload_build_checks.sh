#!/usr/bin/env bash
# The resource generator refuses a payload whose lists do not match its files, or a file list
# (files.txt) with a bad line, and says why.
set -euo pipefail
source_dir=$1
script="$source_dir/cmake/payload_rc.cmake"
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-payload.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

files="ru.po\teditor\tData\\\\Localization\\\\ru.po\ninstructions.txt\tunity\tИнструкция-Кельвейн.txt\n"
files+="KelvaneMenuFix.cs\tproject\tAssets\\\\Editor\\\\KelvaneMenuFix.cs\n"
make_payload() { # make_payload <dir> <packages.txt content> [<files.txt content>]
  mkdir -p "$1/packages/com.unity.burst/Editor"
  for f in ru.po instructions.txt KelvaneMenuFix.cs uk.po LICENSE-nlohmann-json.txt; do echo x >"$1/$f"; done
  printf 'one\n' >"$1/packages/com.unity.burst/Editor/A.cs"
  printf 'two\n' >"$1/packages/com.unity.burst/Editor/B.cs"
  printf '%b' "$2" >"$1/packages.txt"
  printf '%b' "${3-$files}" >"$1/files.txt"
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
expect good ON 1 'files.txt line 1: '"$work/good/ru.po"' is missing'
rm "$work/good/files.txt"
expect good ON 1 'files.txt is missing'

# The file list: every listed file embedded from 200 in list order, the list itself as 105; a bad
# line fails with its number and what is wrong with it.
list_case() { # list_case <name> <expected exit> <text in output> <files.txt content>
  make_payload "$work/$1" "${head}F\tcom.unity.burst\tEditor/A.cs\t1000\t$a\t-\n" "$4"
  expect "$1" ON "$2" "$3"
}
list_case listed 0 "203 RCDATA \"$work/listed/uk.po\"" "${files}uk.po\teditor\tData\\\\Localization\\\\uk.po\n"
grep -q -F "105 RCDATA \"$work/listed/files.txt\"" "$work/listed.rc" || { echo "FAILED listed: no files.txt"; failures=$((failures + 1)); }
list_case unterminated 0 "202 RCDATA \"$work/unterminated/KelvaneMenuFix.cs\"" "${files%\\n}"
list_case two_fields 1 'files.txt line 4 has 2 fields; a line is <file name> TAB editor|unity|project TAB <target>' \
  "${files}uk.po\teditor\n"
list_case four_fields 1 'files.txt line 4 has 4 fields' "${files}uk.po\teditor\tData\\\\uk.po\tx\n"
list_case empty_line 1 'files.txt line 2 is empty' "ru.po\teditor\tData\\\\Localization\\\\ru.po\n\nuk.po\tunity\tuk.po\n"
list_case carriage_return 1 'files.txt line 2 has a carriage return; the list'"'"'s lines end in a line feed alone' \
  "ru.po\teditor\tData\\\\Localization\\\\ru.po\nuk.po\tunity\tuk.po\r\n"
list_case unlisted_file 1 "files.txt line 4: $work/unlisted_file/be.po is missing" "${files}be.po\teditor\tData\\\\be.po\n"
list_case folder_name 1 'files.txt line 4: the file name has characters other than letters' "${files}packages/x\tunity\tx.txt\n"
list_case base 1 'files.txt line 4: the folder is "Editor"; it is editor, unity or project' "${files}uk.po\tEditor\tuk.po\n"
list_case slashes 1 'files.txt line 4: the target Data/Localization/uk.po has slashes' "${files}uk.po\teditor\tData/Localization/uk.po\n"
list_case up 1 'files.txt line 4: the target ..\uk.po is no relative path: it has the part ".."' "${files}uk.po\teditor\t..\\\\uk.po\n"
list_case absolute 1 'files.txt line 4: the target \uk.po is no relative path: it has an empty part' "${files}uk.po\tunity\t\\\\uk.po\n"
list_case drive 1 'a character that no file name can have in "C:"' "${files}uk.po\tunity\tC:\\\\uk.po\n"
list_case trailing_dot 1 '"uk.po.", which ends in a dot or a space' "${files}uk.po\tunity\tuk.po.\n"
list_case device 1 'the device name "nul.txt"' "${files}uk.po\tproject\tAssets\\\\nul.txt\n"
list_case empty_target 1 'files.txt line 4: the target is empty' "${files}uk.po\tunity\t\n"
list_case backups 1 'files.txt line 4: the target kelvanebackups\uk.po lies in the backup folder KelvaneBackups' \
  "${files}uk.po\tunity\tkelvanebackups\\\\uk.po\n"
list_case twice 1 'files.txt line 4: the target unity Editor\DATA\Localization\ru.po is the target of line 1 as well' \
  "${files}uk.po\tunity\tEditor\\\\DATA\\\\Localization\\\\ru.po\n"
list_case no_catalogue 1 'files.txt names no catalogue: no line has the target editor Data\Localization\ru.po' \
  "uk.po\teditor\tData\\\\Localization\\\\uk.po\n"
many=""
for i in $(seq 1 800); do many+="uk.po\tunity\tcopies\\\\$i.po\n"; done
list_case too_many 1 'files.txt lists 801 files, more than 800' "${files%%instructions*}$many"
# Test programs embed damaged lists as they are.
expect sequence OFF 0 '1002 RCDATA'

[ $failures -eq 0 ]
