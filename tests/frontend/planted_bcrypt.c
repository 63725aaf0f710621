// Test-only stand-in for bcrypt.dll, planted beside a copy of a program as an attacker would plant
// it in Downloads. Loading it leaves the file "planted-bcrypt-loaded" in its own folder; its
// functions refuse every call.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <bcrypt.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t marker[MAX_PATH + 32];
    DWORD length = GetModuleFileNameW(self, marker, MAX_PATH);
    while (length > 0 && marker[length - 1] != L'\\') --length;
    lstrcpyW(marker + length, L"planted-bcrypt-loaded");
    HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return TRUE;
}

#define REFUSED ((NTSTATUS)0xC00000BBL)  // STATUS_NOT_SUPPORTED

__declspec(dllexport) NTSTATUS WINAPI BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR id,
                                                                   LPCWSTR implementation, ULONG flags)
{
    (void)algorithm, (void)id, (void)implementation, (void)flags;
    return REFUSED;
}
__declspec(dllexport) NTSTATUS WINAPI BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags)
{
    (void)algorithm, (void)flags;
    return REFUSED;
}
__declspec(dllexport) NTSTATUS WINAPI BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash,
                                                        PUCHAR object, ULONG object_size, PUCHAR secret,
                                                        ULONG secret_size, ULONG flags)
{
    (void)algorithm, (void)hash, (void)object, (void)object_size, (void)secret, (void)secret_size, (void)flags;
    return REFUSED;
}
__declspec(dllexport) NTSTATUS WINAPI BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG size, ULONG flags)
{
    (void)hash, (void)input, (void)size, (void)flags;
    return REFUSED;
}
__declspec(dllexport) NTSTATUS WINAPI BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG size, ULONG flags)
{
    (void)hash, (void)output, (void)size, (void)flags;
    return REFUSED;
}
__declspec(dllexport) NTSTATUS WINAPI BCryptDestroyHash(BCRYPT_HASH_HANDLE hash)
{
    (void)hash;
    return REFUSED;
}
