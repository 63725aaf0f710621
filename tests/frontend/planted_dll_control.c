// Test-only control for the planted-DLL test: a program that imports bcrypt.dll statically, as
// Kelvane.exe once did. Beside the planted bcrypt.dll, with Windows' search order emulated, the
// loader must take the planted one; otherwise the test would prove nothing.
#include <windows.h>
#include <bcrypt.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR line, int show)
{
    (void)instance, (void)previous, (void)line, (void)show;
    BCRYPT_ALG_HANDLE algorithm = NULL;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, NULL, 0))) return 1;
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return 0;
}
