#!/bin/bash
# Builds the package part of the Kelvane payload:
#   OUT/packages.txt                       the package list (KELVANE-PACKAGES-1)
#   OUT/packages/<name>/<relative path>    copies of the translated files
#
# Usage:
#   make-package-list.sh --originals DIR --translations DIR --fingerprints FILE
#                        --out PAYLOAD_DIR [--extra-accepted FILE]
#
#   --originals DIR      DIR/<name>/ is the untranslated package as the registry
#                        ships it (package.json and the files that get translated)
#   --translations DIR   DIR/<name>/<relative path> are the translated files only
#   --fingerprints FILE  one line per package: name<TAB>version<TAB>40 hex digits;
#                        the order of the lines is the order of the list
#   --extra-accepted FILE  optional; lines name<TAB>path<TAB>digest-or-dash: further
#                        states of a package file that may be replaced (older
#                        builds of the same file, or "-" for "may be absent")
#   --out PAYLOAD_DIR    packages.txt and packages/ are (re)written there; the old
#                        PAYLOAD_DIR/packages folder is replaced as a whole
#
# Only standard tools are used (sha256sum, find, sort, awk, cp, mkdir, mv, rm).
# The output depends only on the input bytes: running it twice gives identical files.

set -eu
set -o pipefail
export LC_ALL=C

prog=make-package-list
die() {
    printf '%s: error: %s\n' "$prog" "$*" >&2
    exit 1
}
usage() {
    printf 'usage: %s --originals DIR --translations DIR --fingerprints FILE --out PAYLOAD_DIR [--extra-accepted FILE]\n' "$prog" >&2
    exit 2
}

originals= translations= fingerprints= out= extra=
while [ $# -gt 0 ]; do
    case "$1" in
        --originals)      [ $# -ge 2 ] || usage; originals=$2; shift 2 ;;
        --translations)   [ $# -ge 2 ] || usage; translations=$2; shift 2 ;;
        --fingerprints)   [ $# -ge 2 ] || usage; fingerprints=$2; shift 2 ;;
        --out)            [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
        --extra-accepted) [ $# -ge 2 ] || usage; extra=$2; shift 2 ;;
        -h|--help)        usage ;;
        *)                printf '%s: unknown argument: %s\n' "$prog" "$1" >&2; usage ;;
    esac
done
[ -n "$originals" ] && [ -n "$translations" ] && [ -n "$fingerprints" ] && [ -n "$out" ] || usage
[ -d "$originals" ]    || die "originals folder not found: $originals"
[ -d "$translations" ] || die "translations folder not found: $translations"
[ -f "$fingerprints" ] || die "fingerprints file not found: $fingerprints"
[ -z "$extra" ] || [ -f "$extra" ] || die "extra accepted file not found: $extra"
mkdir -p "$out"

sha256() {
    # Read through stdin so that sha256sum never escapes the file name.
    sha256sum < "$1" | cut -c1-64
}

tab=$(printf '\t')
cr=$(printf '\r')

# --- fingerprints ----------------------------------------------------------
# Every line: name, version, 40 lower-case hex digits; names unique and usable
# as folder names; LF line ends only.
awk -F '\t' '
    /\r/ { printf "%s: line %d: carriage return (use LF line ends)\n", FILENAME, NR; bad = 1; next }
    NF != 3 { printf "%s: line %d: expected name<TAB>version<TAB>fingerprint\n", FILENAME, NR; bad = 1; next }
    $1 !~ /^[a-z0-9][a-z0-9._-]*$/ { printf "%s: line %d: bad package name: %s\n", FILENAME, NR, $1; bad = 1; next }
    $2 !~ /^[A-Za-z0-9][A-Za-z0-9.+-]*$/ { printf "%s: line %d: bad version: %s\n", FILENAME, NR, $2; bad = 1; next }
    $3 !~ /^[0-9a-f]+$/ || length($3) != 40 { printf "%s: line %d: fingerprint must be 40 lower-case hex digits: %s\n", FILENAME, NR, $3; bad = 1; next }
    seen[$1]++ { printf "%s: line %d: package listed twice: %s\n", FILENAME, NR, $1; bad = 1; next }
    END { if (NR == 0) { printf "%s: no packages\n", FILENAME; bad = 1 } exit bad }
' "$fingerprints" >&2 || die "invalid fingerprints file: $fingerprints"
if [ -s "$fingerprints" ] && [ "$(tail -c 1 "$fingerprints" | od -An -c | tr -d ' ')" != '\n' ]; then
    die "fingerprints file does not end with a line feed: $fingerprints"
fi

# --- every translated package must be listed -------------------------------
find "$translations" -mindepth 1 -maxdepth 1 -print | sort | while IFS= read -r entry; do
    name=${entry##*/}
    [ -d "$entry" ] && [ ! -L "$entry" ] || die "not a package folder in translations: $entry"
    awk -F '\t' -v n="$name" '$1 == n { found = 1 } END { exit !found }' "$fingerprints" \
        || die "package in translations is missing from the fingerprints file: $name"
done

# --- extra accepted states ---------------------------------------------------
if [ -n "$extra" ]; then
    awk -F '\t' '
        /\r/ { printf "%s: line %d: carriage return (use LF line ends)\n", FILENAME, NR; bad = 1; next }
        NF != 3 || $1 == "" || $2 == "" { printf "%s: line %d: expected name<TAB>path<TAB>digest-or-dash\n", FILENAME, NR; bad = 1; next }
        $3 != "-" && ($3 !~ /^[0-9a-f]+$/ || length($3) != 64) { printf "%s: line %d: not a 64-digit lower-case digest or -: %s\n", FILENAME, NR, $3; bad = 1; next }
        END { exit bad }
    ' "$extra" >&2 || die "invalid extra accepted file: $extra"
fi

# --- work area inside OUT, so that the final moves stay on one file system ----
work=$(mktemp -d "$out/.make-package-list.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/packages"
: > "$work/p-lines"
: > "$work/f-raw"

while IFS="$tab" read -r name version fp; do
    orig_pkg="$originals/$name"
    tr_pkg="$translations/$name"
    [ -f "$orig_pkg/package.json" ] || die "original package.json not found: $orig_pkg/package.json"
    [ -d "$tr_pkg" ] || die "no translated files for package: $name (expected folder $tr_pkg)"

    # The original package.json must describe the listed package and version.
    pj_name=$(grep -o '"name"[[:space:]]*:[[:space:]]*"[^"]*"' "$orig_pkg/package.json" | head -n 1 | sed 's/.*"\([^"]*\)"$/\1/' || true)
    pj_version=$(grep -o '"version"[[:space:]]*:[[:space:]]*"[^"]*"' "$orig_pkg/package.json" | head -n 1 | sed 's/.*"\([^"]*\)"$/\1/' || true)
    [ "$pj_name" = "$name" ] || die "$orig_pkg/package.json names package '$pj_name', expected '$name'"
    [ "$pj_version" = "$version" ] || die "$orig_pkg/package.json has version '$pj_version', expected '$version' for $name"

    printf 'P\t%s\t%s\t%s\t%s\n' "$name" "$version" "$fp" "$(sha256 "$orig_pkg/package.json")" >> "$work/p-lines"

    count=0
    while IFS= read -r rel; do
        src="$tr_pkg/$rel"
        case "$rel" in
            *"$tab"*|*"$cr"*) die "tab or carriage return in a file name: $name/$rel" ;;
            *:*)              die "colon in a file path: $name/$rel" ;;
            *\\*)             die "backslash in a file name: $name/$rel" ;;
        esac
        case "/$rel/" in
            */../*)           die "'..' element in a file path: $name/$rel" ;;
            */./*|*//*)       die "empty or '.' element in a file path: $name/$rel" ;;
        esac
        [ -f "$src" ] && [ ! -L "$src" ] || die "not a regular file: $src"
        [ -s "$src" ] || die "empty translated file (empty resources cannot be embedded): $name/$rel"
        [ "$rel" != package.json ] || die "package.json must not be translated (it identifies the package): $name"

        tr_digest=$(sha256 "$src")
        orig="$orig_pkg/$rel"
        if [ -e "$orig" ] || [ -L "$orig" ]; then
            [ -f "$orig" ] && [ ! -L "$orig" ] || die "original is not a regular file: $orig"
            accepted=$(sha256 "$orig")
        else
            accepted=-
        fi
        [ "$tr_digest" != "$accepted" ] || die "translated file is identical to the original: $name/$rel"

        mkdir -p "$work/packages/$name/$(dirname "$rel")"
        cp "$src" "$work/packages/$name/$rel"
        [ "$(sha256 "$work/packages/$name/$rel")" = "$tr_digest" ] || die "copy differs from its source: $name/$rel"

        printf '%s\t%s\t%s\t%s\n' "$name" "$rel" "$tr_digest" "$accepted" >> "$work/f-raw"
        count=$((count + 1))
    done < <(cd "$tr_pkg" && find . ! -type d -print | sed 's|^\./||' | sort)
    [ "$count" -gt 0 ] || die "no translated files for package: $name"
done < "$fingerprints"

# --- F lines: number the resources, merge the extra accepted states -------------
{
    printf 'KELVANE-PACKAGES-1\n'
    cat "$work/p-lines"
    awk -F '\t' -v extra="${extra:-/dev/null}" '
        BEGIN {
            while ((getline line < extra) > 0) {
                split(line, e, "\t")
                key = e[1] "\t" e[2]
                if (key in more) value = more[key] "," e[3]
                else value = e[3]
                more[key] = value
                used[key] = 0
            }
            id = 1000
        }
        {
            key = $1 "\t" $2
            acc = $4
            n = split(acc, have, ",")
            if (key in more) {
                used[key] = 1
                m = split(more[key], add, ",")
                for (i = 1; i <= m; i++) {
                    dup = 0
                    for (j = 1; j <= n; j++) if (have[j] == add[i]) dup = 1
                    if (!dup) { have[++n] = add[i]; acc = acc "," add[i] }
                }
            }
            for (j = 1; j <= n; j++)
                if (have[j] == $3) {
                    printf "make-package-list: error: translated digest is in its own accepted list: %s/%s\n", $1, $2 > "/dev/stderr"
                    bad = 1
                }
            printf "F\t%s\t%s\t%d\t%s\t%s\n", $1, $2, id++, $3, acc
        }
        END {
            for (k in used) if (!used[k]) {
                sub(/\t/, "/", k)
                printf "make-package-list: error: extra accepted state for a file that is not translated: %s\n", k > "/dev/stderr"
                bad = 1
            }
            exit bad
        }
    ' "$work/f-raw"
} > "$work/packages.txt" || exit 1

# --- put the results in place ---------------------------------------------------
rm -rf "$out/packages"
mv "$work/packages" "$out/packages"
mv "$work/packages.txt" "$out/packages.txt"

packages=$(grep -c '^P' "$out/packages.txt")
files=$(grep -c '^F' "$out/packages.txt")
printf '%s: %s: %d packages, %d files, resources 1000-%d\n' "$prog" "$out/packages.txt" "$packages" "$files" $((999 + files))
