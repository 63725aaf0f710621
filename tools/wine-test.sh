#!/bin/sh
# Runs one test program under Wine for ctest. When the whole suite starts programs at once, Wine now
# and then fails to start one at all: it ends with a failing code before the program printed a line
# (a test program always prints before its first test). Only such a run is started again, up to
# three times; a run that printed anything is reported as it is.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
code=0
for attempt in 1 2 3; do
  wine "$@" >"$output" 2>&1
  code=$?
  if [ "$code" -eq 0 ] || [ -s "$output" ]; then break; fi
  sleep 0.5
done
cat "$output"
exit "$code"
