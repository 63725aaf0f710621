#!/usr/bin/env bash
# tools/make-package-list.sh on the demo packages: its output is the committed demo payload byte
# for byte, the checked payload build accepts it, and it refuses bad input without writing.
set -euo pipefail
source_dir=$1
tool="$source_dir/tools/make-package-list.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

demo=(--originals "$source_dir/demo/packages/original" --translations "$source_dir/demo/packages/translated"
      --fingerprints "$source_dir/demo/packages/fingerprints.txt")
bash "$tool" "${demo[@]}" --out "$work/out" >/dev/null
cmp "$work/out/packages.txt" "$source_dir/payload/packages.txt" || fail "packages.txt differs from the committed list"
diff -r "$work/out/packages" "$source_dir/payload/packages" || fail "packages/ differs from the committed files"

# The checked payload build accepts the output as a whole payload folder.
cp "$source_dir/payload/files.txt" "$source_dir/payload/ru.po" "$source_dir/payload/instructions.txt" \
   "$source_dir/payload/KelvaneMenuFix.cs" "$source_dir/payload/LICENSE-nlohmann-json.txt" "$work/out/"
cmake -DPAYLOAD_DIR="$work/out" -DOUTPUT="$work/payload.rc" -DCHECKS=ON -P "$source_dir/cmake/payload_rc.cmake" \
  || fail "the checked payload build refused the output"
[ "$(grep -c ' RCDATA ' "$work/payload.rc")" = 14 ] || fail "expected 6 payload and 8 package resources"

# Refusals leave the output folder as it was.
refused() {
    local what=$1; shift
    rm -rf "$work/refused"; mkdir "$work/refused"; echo keep > "$work/refused/keep"
    if bash "$tool" "$@" --out "$work/refused" 2>/dev/null; then fail "$what: accepted"; fi
    [ "$(ls -A "$work/refused")" = keep ] || fail "$what: wrote into the output folder"
}
cp -r "$source_dir/demo/packages/translated" "$work/same"
cp "$source_dir/demo/packages/original/com.unity.burst/Editor/BurstMenu.cs" "$work/same/com.unity.burst/Editor/"
refused "translation identical to its original" "${demo[@]:0:2}" --translations "$work/same" "${demo[@]:4:2}"
cp -r "$source_dir/demo/packages/translated" "$work/unlisted"
mkdir -p "$work/unlisted/com.unity.other" && echo x > "$work/unlisted/com.unity.other/a.cs"
refused "package missing from the fingerprints" "${demo[@]:0:2}" --translations "$work/unlisted" "${demo[@]:4:2}"
cp -r "$source_dir/demo/packages/translated" "$work/colon"
echo x > "$work/colon/com.unity.burst/Editor/a:b.cs"
refused "colon in a path" "${demo[@]:0:2}" --translations "$work/colon" "${demo[@]:4:2}"
printf 'com.unity.burst\t1.8.29\t71d418bb\n' > "$work/short-fingerprints.txt"
refused "short fingerprint" "${demo[@]:0:4}" --fingerprints "$work/short-fingerprints.txt"
echo ok
