#!/usr/bin/env bash
# Lays out the demo Unity project that the demo and the install tests work on:
#   Assets/                       a scene, no Assets/Editor yet
#   Packages/manifest.json, Packages/packages-lock.json
#   Packages/com.unity.timeline/  embedded, untranslated: translated in place
#   Library/PackageCache/com.unity.burst@<12 hex>/
#                                 the registry build 1.8.29: becomes a translated project-local copy
#   ProjectSettings/ProjectVersion.txt  for 6000.4.4f1
# The lock file takes com.unity.settings-manager at another version (2.1.0): it is left alone.
# Usage: tools/lay-out-demo-project.sh <new project folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 <new project folder>" >&2; exit 2; }
project=$1
if [ -e "$project" ] && [ -n "$(ls -A "$project")" ]; then
  echo "$0: $project is not empty" >&2
  exit 1
fi
originals=$root/demo/packages/original
cache_name() { # <package>: the name of its folder in Library/PackageCache
  awk -F '\t' -v name="$1" '$1 == name { print name "@" substr($3, 1, 12) }' "$root/demo/packages/fingerprints.txt"
}

mkdir -p "$project/Assets/Scenes" "$project/Packages" "$project/ProjectSettings" "$project/Library/PackageCache"
printf '%s\n' '%YAML 1.1' '%TAG !u! tag:unity3d.com,2011:' '--- !u!104 &2' 'RenderSettings:' \
  '  m_ObjectHideFlags: 0' >"$project/Assets/Scenes/Demo.unity"
printf 'm_EditorVersion: 6000.4.4f1\nm_EditorVersionWithRevision: 6000.4.4f1 (d8a2c4e1b7f3)\n' \
  >"$project/ProjectSettings/ProjectVersion.txt"
cat >"$project/Packages/manifest.json" <<'EOF'
{
  "dependencies": {
    "com.unity.burst": "1.8.29",
    "com.unity.settings-manager": "2.1.0"
  }
}
EOF
cat >"$project/Packages/packages-lock.json" <<'EOF'
{
  "dependencies": {
    "com.unity.burst": {
      "version": "1.8.29",
      "depth": 0,
      "source": "registry",
      "dependencies": {
        "com.unity.mathematics": "1.2.1",
        "com.unity.modules.jsonserialize": "1.0.0"
      },
      "url": "https://packages.unity.com"
    },
    "com.unity.mathematics": {
      "version": "1.2.1",
      "depth": 1,
      "source": "registry",
      "dependencies": {},
      "url": "https://packages.unity.com"
    },
    "com.unity.settings-manager": {
      "version": "2.1.0",
      "depth": 0,
      "source": "registry",
      "dependencies": {},
      "url": "https://packages.unity.com"
    },
    "com.unity.timeline": {
      "version": "file:com.unity.timeline",
      "depth": 0,
      "source": "embedded",
      "dependencies": {}
    }
  }
}
EOF
cp -R "$originals/com.unity.timeline" "$project/Packages/com.unity.timeline"
cp -R "$originals/com.unity.burst" "$project/Library/PackageCache/$(cache_name com.unity.burst)"
