#!/usr/bin/env bash
# The detection rule of the build's Detect-Kelvane.ps1 (beside Kelvane.exe) on the demo Unity
# installation, in the states a deployment meets: before the installation, installed, ru.po changed
# by hand, ru.po holding an older build's catalogue, ru.po unreadable, installed twice with the
# newest installation rolled back, and after the uninstall command (--uninstall). "Installed" means exactly that
# ru.po holds this build's catalogue: its SHA-256 is the digest written into the script, which must
# be that of the payload's ru.po. With "rule" the rule is carried out here; with "script" the script
# itself answers, which needs PowerShell (pwsh): Debian has none, and then the run ends with 77,
# skipped.
# Usage: detection_rule.sh <source dir> <build dir> <payload dir> rule|script
#        (under the test suite's Wine prefix)
set -euo pipefail
source_dir=$1
build_dir=$2
payload_dir=$3
mode=$4
script="$build_dir/Detect-Kelvane.ps1"
if [ "$mode" = script ] && ! command -v pwsh >/dev/null; then
  echo "pwsh is not installed: Detect-Kelvane.ps1 cannot be run here"
  exit 77
fi

# The script of this build: ASCII only, the default Unity folder, and exactly one digest, that of
# the payload's catalogue.
if LC_ALL=C grep -q -P '[^\x00-\x7f]' "$script"; then
  echo "Detect-Kelvane.ps1 holds a character that is not ASCII"
  exit 1
fi
grep -q -F "[string]\$UnityPath = 'C:\\Program Files\\Unity\\Hub\\Editor\\6000.4.4f1'" "$script" ||
  { echo "Detect-Kelvane.ps1 lost its default -UnityPath"; exit 1; }
mapfile -t digests < <(LC_ALL=C grep -o -E '[0-9a-fA-F]{64,}' "$script")
payload_digest=$(sha256sum <"$payload_dir/ru.po" | cut -d' ' -f1)
[ "${#digests[@]}" -eq 1 ] && [ "${digests[0]}" = "$payload_digest" ] ||
  { echo "Detect-Kelvane.ps1 carries '${digests[*]}', expected the digest of ru.po: $payload_digest"; exit 1; }
grep -q -F "\$catalogueDigest = '$payload_digest'" "$script" ||
  { echo "Detect-Kelvane.ps1 does not compare with the digest of ru.po"; exit 1; }

# inside the build folder: a /tmp of its own file system (a tmpfs) is a mount point, which the
# program refuses as it refuses a junction
work=$(mktemp -d "$build_dir/kelvane-detection.XXXXXX")
trap 'rm -rf "$work"' EXIT
unity="$work/Unity 6000.4.4f1"
bash "$source_dir/tools/lay-out-demo-unity.sh" "$build_dir" "$unity"
unity_w=$(winepath -w "$unity" 2>/dev/null)

kelvane() { # kelvane <arguments...>: Kelvane.exe, quiet; fails the test unless it succeeds
  wine "$build_dir/Kelvane.exe" "$@" --quiet </dev/null >/dev/null 2>&1 || { echo "Kelvane.exe $* failed" >&2; exit 1; }
}

rule() { # rule <Unity folder or Editor folder>: "installed" or nothing
  local root=${1%/}
  [ -f "$root/Unity.exe" ] && root=$(dirname "$root")
  local catalogue="$root/Editor/Data/Localization/ru.po"
  [ -f "$catalogue" ] && [ -r "$catalogue" ] || return 0
  [ "$(sha256sum <"$catalogue" | cut -d' ' -f1)" != "$payload_digest" ] || echo installed
}

expect() { # expect <answer> <state>: the rule or the script, for the Unity folder and its Editor folder
  local path answer
  for path in "$unity" "$unity/Editor/"; do
    if [ "$mode" = script ]; then
      answer=$(pwsh -NoProfile -NonInteractive -File "$script" -UnityPath "$path" 2>"$work/errors") ||
        { echo "$2: the script ended with exit code $? ($path)"; exit 1; }
      [ ! -s "$work/errors" ] || { echo "$2: the script wrote to the error stream: $(cat "$work/errors")"; exit 1; }
    else
      answer=$(rule "$path")
    fi
    [ "$answer" = "$1" ] || { echo "$2: the $mode says '$answer', expected '$1' ($path)"; exit 1; }
  done
}

expect "" "before the installation"
kelvane --install --path "$unity_w"
expect installed "installed"
catalogue="$unity/Editor/Data/Localization/ru.po"
cp "$catalogue" "$work/ru.po"
printf '# edited\n' >>"$catalogue"
expect "" "ru.po changed by hand"
# An older build's catalogue: the same entries, an earlier revision.
sed 's/^"PO-Revision-Date: .*\\n"$/"PO-Revision-Date: 2024-11-04 10:00+0300\\n"/' "$work/ru.po" >"$catalogue"
cmp -s "$catalogue" "$work/ru.po" && { echo "the older catalogue is the same as this build's"; exit 1; }
expect "" "ru.po of an older build"
rm "$catalogue"
mkdir "$catalogue"
expect "" "ru.po unreadable (a folder)"
rmdir "$catalogue"
cp "$work/ru.po" "$catalogue"
expect installed "ru.po put back"

# A second installation, over a ru.po changed by hand, whose status then says it was rolled back:
# ru.po still holds this build's catalogue, and the uninstall command undoes the first
# installation only. (Names carry the time to the second: the first backup gets an earlier time, so
# that the two cannot share one.)
# (Beside the backup folders, KelvaneBackups holds the kept copy of the program, Kelvane.exe.)
first=$(ls "$unity/KelvaneBackups" | grep -v '^Kelvane\.exe$')
mv "$unity/KelvaneBackups/$first" "$unity/KelvaneBackups/20000101-000000-${first:16}"
printf '# edited\n' >>"$catalogue"
kelvane --install --path "$unity_w"
second=$(ls "$unity/KelvaneBackups" | grep -v -e '^20000101-000000-' -e '^Kelvane\.exe$')
[ -n "$second" ] || { echo "the second installation made no backup"; exit 1; }
printf 'rolled_back_hash_verified\n' >"$unity/KelvaneBackups/$second/status.txt"
expect installed "the newest installation rolled back"

# The uninstall command takes out every finished installation: here the first.
kelvane --uninstall --path "$unity_w"
expect "" "after the uninstall command"
[ ! -e "$catalogue" ] || { echo "ru.po is still there after the uninstall command"; exit 1; }
# A repeated install of this build changes nothing and makes no backup; the uninstall takes it out.
kelvane --install --path "$unity_w"
kelvane --install --path "$unity_w"
[ "$(ls "$unity/KelvaneBackups" | grep -vc '^Kelvane\.exe$')" -eq 3 ] || { echo "the repeated install made a backup"; exit 1; }
expect installed "installed again"
kelvane --uninstall --path "$unity_w"
kelvane --uninstall --path "$unity_w"
expect "" "after the uninstall command, run twice"
echo "detection $mode: as expected in every state"
