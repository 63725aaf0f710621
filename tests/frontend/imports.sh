#!/usr/bin/env bash
# Kelvane.exe imports only DLLs that every Windows 10 installation has.
set -euo pipefail
exe=$1
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|OLE32|COMCTL32|BCRYPT|VERSION|MSVCRT|SHLWAPI|OLEAUT32|API-MS-WIN-CRT-[A-Z0-9-]+)\.DLL$'
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print toupper($3)}')
echo "$imports"
bad=$(echo "$imports" | grep -v -E "$allowed" || true)
[ -z "$bad" ] || { echo "not a Windows DLL: $bad"; exit 1; }
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q "Subsystem.*(Windows GUI)" <<<"$headers" || { echo "not a GUI program"; exit 1; }
