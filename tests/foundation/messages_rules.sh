#!/usr/bin/env bash
# The rules of the program's messages (installer/foundation/messages.h), read off the sources:
# no two texts are the same, and a text that the code follows with a value (a path, a name, a code)
# ends in ": " - or in ":\n" when a list of lines follows, or in "(" when a code in parentheses does.
# Followed by a value: a message added to with "+", or handed to a call that adds the path or name it
# is about (the calls named below). A name joined to its value with an explicit space ("Unity" + " " +
# version) is a label, not a message that a value follows.
set -euo pipefail
source_dir=$1
check() {
perl -e '
  use strict; use warnings;
  my ($messages, @sources) = @ARGV;
  open(my $in, "<", $messages) or die "$messages: $!";
  my $text = do { local $/; <$in> };
  my %value;
  while ($text =~ /inline constexpr wchar_t (\w+)\[\] =\s*((?:L"(?:[^"\\]|\\.)*"\s*)+);/g) {
    my ($name, $pieces) = ($1, $2);
    my $joined = "";
    $joined .= $1 while $pieces =~ /L"((?:[^"\\]|\\.)*)"/g;
    $value{$name} = $joined;
  }
  die "no messages found in $messages\n" unless %value;
  my $status = 0;
  my %seen;
  for my $name (sort keys %value) {
    if (exists $seen{$value{$name}}) { print "the same text twice: $seen{$value{$name}} and $name\n"; $status = 1; }
    $seen{$value{$name}} = $name;
  }
  my %followed;
  for my $file (@sources) {
    open(my $source, "<", $file) or die "$file: $!";
    my $code = do { local $/; <$source> };
    $followed{$1} = $file while $code =~ /messages::(\w+)\s*\+(?!\s*L" ")/g;
    # the calls that take a message and follow it with the path or name they are about
    $followed{$1} = $file while $code =~ /\b(?:open_checked|read_at|digest_of_open_file|move_folder|package_move)\([^;{]*?messages::(\w+)/g;
  }
  for my $name (sort keys %followed) {
    next unless exists $value{$name};
    next if $value{$name} =~ /(: |:\\n|\()$/;
    print "$name is followed by a value in $followed{$name} but does not end in \": \"\n";
    $status = 1;
  }
  print scalar(keys %value), " messages, ", scalar(keys %followed), " followed by a value\n" if $status == 0;
  exit $status;
' "$1/foundation/messages.h" $(find "$1" -name '*.cpp' -o -name '*.h' | sort)
}
check "$source_dir/installer"

# The check sees a text used twice and a value that follows a text without ": ".
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$source_dir/installer" "$copy/installer"
sed -i 's|cannot_read\[\] = L"Не удалось прочитать: ";|cannot_read[] = L"Не удалось прочитать";|;
        s|sha256_failed\[\] = L"Ошибка SHA-256.";|sha256_failed[] = L"Ошибка Windows.";|' "$copy/installer/foundation/messages.h"
if output=$(check "$copy/installer"); then
  echo "the planted faults were not found"; exit 1
fi
# (the file named is the last of those that follow the text with a value)
expected="the same text twice: sha256_failed and windows_error
cannot_read is followed by a value in $copy/installer/* but does not end in \": \""
# shellcheck disable=SC2053
[[ "$output" == $expected ]] || { echo "unexpected report: $output"; exit 1; }
echo "planted faults found"
