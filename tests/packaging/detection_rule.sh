#!/usr/bin/env bash
# The detection rule of packaging/Detect-Kelvane.ps1 on the demo Unity installation, in the states
# a deployment meets: before the installation, installed, ru.po changed by hand, installed twice
# with the newest installation rolled back, and after the uninstall command. With "rule" the rule is
# carried out here step by step as the script does it; with "script" the script itself answers,
# which needs PowerShell (pwsh): Debian has none, and then the run ends with 77, skipped.
# Usage: detection_rule.sh <source dir> <build dir> rule|script   (under the test suite's Wine prefix)
set -euo pipefail
source_dir=$1
build_dir=$2
mode=$3
if [ "$mode" = script ] && ! command -v pwsh >/dev/null; then
  echo "pwsh is not installed: Detect-Kelvane.ps1 cannot be run here"
  exit 77
fi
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

# The installed digest of the manifest's first entry: the fields after the format line, split at
# whitespace, quoted fields unescaped; field 5 in format 1, field 7 in formats 2 to 4.
installed_catalogue_digest() {
  perl -e '
    local $/; open(my $in, "<", $ARGV[0]) or die "cannot read $ARGV[0]\n"; my $text = <$in>;
    my ($format, $rest) = split /\n/, $text, 2; $format =~ s/\r$//;
    my $index = $format eq "KELVANE-BACKUP-1" ? 5 : (grep { $format eq "KELVANE-BACKUP-$_" } 2 .. 4) ? 7
              : die "unknown backup manifest format\n";
    my @fields = $rest =~ /"(?:\\.|[^"\\])*"|\S+/g;
    die "damaged backup manifest\n" if @fields <= $index;
    my $field = $fields[$index];
    if ($field =~ /^"/) { $field = substr($field, 1, -1); $field =~ s/\\(.)/$1/g; }
    print $field;' "$1"
}

rule() { # rule <Unity folder or Editor folder>: "installed" or nothing
  local root=${1%/}
  [ -f "$root/Unity.exe" ] && root=$(dirname "$root")
  local backups="$root/KelvaneBackups" backup="" name
  if [ -d "$backups" ]; then
    while IFS= read -r name; do
      [ -d "$backups/$name" ] && [ ! -L "$backups/$name" ] && [ -f "$backups/$name/status.txt" ] || continue
      if cmp -s "$backups/$name/status.txt" <(printf 'installed_hash_verified\n'); then
        backup="$backups/$name"
        break
      fi
    done < <(ls -1 "$backups" |
      LC_ALL=C grep -E '^[0-9]{8}-[0-9]{6}-\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$' |
      LC_ALL=C sort -r)
  fi
  local catalogue="$root/Editor/Data/Localization/ru.po"
  [ -n "$backup" ] && [ -f "$catalogue" ] || return 0
  local installed
  installed=$(installed_catalogue_digest "$backup/manifest.txt")
  [ "$(sha256sum <"$catalogue" | cut -d' ' -f1)" != "$installed" ] || echo installed
}

expect() { # expect <answer> <state>: the rule or the script, for the Unity folder and its Editor folder
  local path answer
  for path in "$unity" "$unity/Editor/"; do
    if [ "$mode" = script ]; then
      answer=$(pwsh -NoProfile -NonInteractive -File "$source_dir/packaging/Detect-Kelvane.ps1" -UnityPath "$path")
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
cp "$work/ru.po" "$catalogue"
expect installed "ru.po put back"

# A second installation whose status then says it was rolled back: the first one is the newest
# installed backup, and its ru.po digest is the same. (Names carry the time to the second: the first
# backup gets an earlier time, so that the two cannot share one.)
first=$(ls "$unity/KelvaneBackups")
mv "$unity/KelvaneBackups/$first" "$unity/KelvaneBackups/20000101-000000-${first:16}"
kelvane --install --path "$unity_w"
second=$(ls "$unity/KelvaneBackups" | grep -v '^20000101-000000-')
printf 'rolled_back_hash_verified\n' >"$unity/KelvaneBackups/$second/status.txt"
expect installed "the newest installation rolled back"

# The uninstall command restores that first installation.
kelvane --restore --path "$unity_w"
expect "" "after the uninstall command"
[ ! -e "$catalogue" ] || { echo "ru.po is still there after the uninstall command"; exit 1; }
echo "detection $mode: as expected in every state"
