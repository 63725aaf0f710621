#!/usr/bin/env bash
# Builds Kelvane.exe in a second folder with another path and compares it with the first build.
# Then, in that second folder, writes the version header as configure_file writes it for another
# project version and builds again: windres reports no dependencies, so this shows that the
# version resource (and the code's version) follow the header.
set -euo pipefail
source_dir=$1
build_dir=$2
other=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-rebuild.XXXXXX")
trap 'rm -rf "$other"' EXIT
cmake -S "$source_dir" -B "$other/elsewhere" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF >/dev/null
cmake --build "$other/elsewhere" --target Kelvane >/dev/null
cmp "$build_dir/Kelvane.exe" "$other/elsewhere/Kelvane.exe"
# The build folders' paths must not appear in the binary.
! grep -a -q -F "$build_dir" "$build_dir/Kelvane.exe"
! grep -a -q -F "$source_dir" "$build_dir/Kelvane.exe"
echo "Kelvane.exe is reproducible"

# version_in <exe>: the file version of the fixed part of the version resource, and whether the
# version text is there in UTF-16 (the version strings and the program's constant)
version_in() {
  perl -e '
    open(my $in, "<:raw", $ARGV[0]) or die; local $/; my $data = <$in>;
    my $at = index($data, "\xbd\x04\xef\xfe"); die "no version resource\n" if $at < 0;
    my ($ms, $ls) = unpack("V V", substr($data, $at + 8, 8));
    my $text = join(".", $ms >> 16, $ms & 0xffff, $ls >> 16, $ls & 0xffff);
    (my $wide = $text) =~ s/(.)/$1\0/g;
    print $text, " ", (index($data, $wide) >= 0 ? "text" : "no text"), "\n";' "$1"
}
header="$other/elsewhere/generated/kelvane_version.h"
version=$(sed -n 's/^#define KELVANE_VERSION_TEXT "\(.*\)"$/\1/p' "$header")
[ "$(version_in "$other/elsewhere/Kelvane.exe")" = "$version text" ]
sed -i -e 's/^\(#define KELVANE_VERSION_[A-Z]*\) [0-9][0-9]*$/\1 7/' -e 's/"[0-9.]*"$/"7.7.7.7"/' "$header"
cmake --build "$other/elsewhere" --target Kelvane >/dev/null
[ "$(version_in "$other/elsewhere/Kelvane.exe")" = "7.7.7.7 text" ] ||
  { echo "Kelvane.exe was not built again for a new version: $(version_in "$other/elsewhere/Kelvane.exe")"; exit 1; }
perl -e 'open(my $in, "<:raw", $ARGV[0]) or die; local $/; my $data = <$in>; (my $wide = $ARGV[1]) =~ s/(.)/$1\0/g;
         exit(index($data, $wide) >= 0 ? 1 : 0)' "$other/elsewhere/Kelvane.exe" "$version" ||
  { echo "Kelvane.exe still carries version $version"; exit 1; }
echo "a new version is built in"
