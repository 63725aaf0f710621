#!/usr/bin/env bash
# Signs Kelvane.exe in a build of its own with a throwaway certificate made here with openssl (a CA
# and a code-signing certificate it issued; the PKCS#12 password in a file): osslsigncode verifies
# the signature against the throwaway CA, and a second signed link with the same signing time gives
# the same bytes. Usage: signed_build.sh <source dir>
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-signed.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Kelvane test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Kelvane test signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 2 \
  -extfile signer.ext 2>/dev/null
head -c 18 /dev/urandom | base64 | tr -d '\n' >password
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 -passout file:password

# an hour from now, within the certificate's validity, and no time a build could take by itself
signing_time=$(($(date +%s) + 3600))
cmake -S "$source_dir" -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF -DKELVANE_SIGN_PKCS12="$work/signer.p12" \
  -DKELVANE_SIGN_PASSWORD_FILE="$work/password" -DKELVANE_SIGN_TIME="$signing_time" >/dev/null
cmake --build build --target Kelvane >/dev/null
osslsigncode verify -CAfile ca.pem -in build/Kelvane.exe >verify.txt ||
  { cat verify.txt; echo "the signature does not verify"; exit 1; }
grep -q "Subject: /CN=Kelvane test signer" verify.txt || { cat verify.txt; echo "not signed by the test signer"; exit 1; }
grep -q "Text description: Кельвейн" verify.txt || { cat verify.txt; echo "no program name in the signature"; exit 1; }
grep -q -F "Signing time: $(LC_ALL=C date -u -d "@$signing_time" '+%b %e %H:%M:%S %Y GMT')" verify.txt ||
  { cat verify.txt; echo "not the signing time given"; exit 1; }

# the password is read from its file, never given on a command line
! grep -r -q -F "$(cat password)" build/build.ninja build/CMakeCache.txt

cp build/Kelvane.exe first.exe
rm build/Kelvane.exe
cmake --build build --target Kelvane >/dev/null
cmp first.exe build/Kelvane.exe
echo "Kelvane.exe is signed, verified and reproducible for a fixed signing time"
