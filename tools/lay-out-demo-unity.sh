#!/usr/bin/env bash
# Lays out a demo Unity 6000.4.4f1 installation: <dest root>/Editor/Unity.exe (a stand-in whose
# version resource says 6000.4.4f1, built into <build dir>/fixtures) and Editor/Data/Localization.
# Usage: tools/lay-out-demo-unity.sh <build dir> <dest root>
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <build dir> <dest root>" >&2
  exit 2
fi
exe="$1/fixtures/fake_unity_6000_4_4f1.exe"
if [ ! -f "$exe" ]; then
  echo "$exe is missing: build the project first" >&2
  exit 1
fi
mkdir -p "$2/Editor/Data/Localization"
cp "$exe" "$2/Editor/Unity.exe"
