#!/usr/bin/env bash
# Kelvane.exe imports statically only KnownDLLs of Windows 10; the loader takes those from System32,
# never from the folder the program was started from. mpr, the common controls (that its manifest
# binds) and ole32 (COM for the windows, and the shell's texts) are delay-loaded after the entry point
# has called SetDefaultDllDirectories; version.dll and bcrypt.dll are not used at all.
set -euo pipefail
exe=$1
expected='ADVAPI32.DLL
GDI32.DLL
KERNEL32.DLL
MSVCRT.DLL
NTDLL.DLL
SHELL32.DLL
USER32.DLL'
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
imports=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$headers" | sort)
echo "$imports"
[ "$imports" = "$expected" ] || { echo "imports differ from the allowed list:"; diff <(echo "$expected") <(echo "$imports") || true; exit 1; }
# The function names listed under KERNEL32.dll.
kernel32=$(awk '/DLL Name:/ {in_kernel32 = (toupper($3) == "KERNEL32.DLL"); next} in_kernel32 {print $NF}' <<<"$headers")
grep -qx SetDefaultDllDirectories <<<"$kernel32" || { echo "SetDefaultDllDirectories is not called"; exit 1; }
# Files are opened relative to folder handles and links are seen through the handles.
ntdll=$(awk '/DLL Name:/ {in_ntdll = (toupper($3) == "NTDLL.DLL"); next} in_ntdll {print $NF}' <<<"$headers")
for call in NtCreateFile NtSetInformationFile; do
  grep -qx "$call" <<<"$ntdll" || { echo "$call is not imported"; exit 1; }
done
grep -qx GetFinalPathNameByHandleW <<<"$kernel32" || { echo "GetFinalPathNameByHandleW is not imported"; exit 1; }
# Version resources are read by the program itself: version.dll is not even delay-loaded.
if grep -qai 'version\.dll' "$exe"; then echo "version.dll is named in the executable"; exit 1; fi
# SHA-256 is computed by the program itself: bcrypt.dll is not even delay-loaded.
if grep -qai 'bcrypt\.dll' "$exe"; then echo "bcrypt.dll is named in the executable"; exit 1; fi
# The redirection guard is looked up at run time, where Windows has it.
grep -q SetProcessMitigationPolicy "$exe" || { echo "SetProcessMitigationPolicy is not used"; exit 1; }
grep -q "Subsystem.*(Windows GUI)" <<<"$headers" || { echo "not a GUI program"; exit 1; }
