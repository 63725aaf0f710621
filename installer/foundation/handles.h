// Small owning holders for Windows handles and memory.
#pragma once
#include <windows.h>

#include <utility>

#include "foundation/system_calls.h"

namespace kelvane {

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Gives up ownership without closing.
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // Closes now (through the file-system call table); returns whether the close succeeded.
    bool reset()
    {
        bool closed = true;
        if (*this) closed = file_system_calls().close_handle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { reset(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY* out() { reset(); return &key_; }
    HKEY get() const { return key_; }
    void reset()
    {
        if (key_ != nullptr) RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
};

// Memory from LocalAlloc (CommandLineToArgvW and friends).
template <typename T>
class LocalMemory {
public:
    explicit LocalMemory(T* memory = nullptr) : memory_(memory) {}
    ~LocalMemory() { if (memory_ != nullptr) LocalFree(memory_); }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    T* get() const { return memory_; }

private:
    T* memory_;
};

}  // namespace kelvane
