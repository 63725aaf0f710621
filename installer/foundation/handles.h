// One owner for every kind of handle the program holds: the value that stands for "none" and how
// the resource is released come from a small traits type, everything else is the same for all.
#pragma once
#include <windows.h>

#include <utility>

namespace kelvane {

// Owns one resource described by Traits: `Value`, `none()`, `valid(value)` and `close(value)`
// (true when the release succeeded).
template <typename Traits>
class Owned {
public:
    using Value = typename Traits::Value;

    Owned() = default;
    explicit Owned(Value value) : value_(value) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, Traits::none())) {}
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, Traits::none());
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    explicit operator bool() const { return Traits::valid(value_); }
    Value get() const { return value_; }
    Value operator->() const { return value_; }
    // For a call that gives the resource through an out-parameter: what was held is released first.
    Value* put()
    {
        reset();
        return &value_;
    }
    // Gives up ownership without releasing.
    Value release() { return std::exchange(value_, Traits::none()); }
    // Releases now; whether the release succeeded.
    bool reset()
    {
        bool closed = true;
        if (Traits::valid(value_)) closed = Traits::close(value_);
        value_ = Traits::none();
        return closed;
    }

private:
    Value value_ = Traits::none();
};

// A resource whose "none" is the null value, released by `release_function`.
template <typename T, auto release_function>
struct NullIsNone {
    using Value = T;
    static T none() { return T{}; }
    static bool valid(T value) { return value != T{}; }
    static bool close(T value)
    {
        release_function(value);
        return true;
    }
};

namespace owned_detail {
inline void free_local(void* memory) { LocalFree(memory); }
inline void delete_gdi_object(HGDIOBJ object) { DeleteObject(object); }
template <typename Interface>
void release_interface(Interface* pointer) { pointer->Release(); }
}  // namespace owned_detail

// Kernel objects that are not files: processes, threads, mutexes (null when a call failed).
using KernelObject = Owned<NullIsNone<HANDLE, &CloseHandle>>;
using RegistryKey = Owned<NullIsNone<HKEY, &RegCloseKey>>;
// Memory from LocalAlloc (CommandLineToArgvW and friends).
template <typename T>
using LocalMemory = Owned<NullIsNone<T*, &owned_detail::free_local>>;
// A SID from AllocateAndInitializeSid.
using OwnedSid = Owned<NullIsNone<PSID, &FreeSid>>;
// One reference of a COM interface.
template <typename Interface>
using ComPointer = Owned<NullIsNone<Interface*, &owned_detail::release_interface<Interface>>>;
// Text the shell allocated with CoTaskMemAlloc.
using CoTaskText = Owned<NullIsNone<wchar_t*, &CoTaskMemFree>>;
using OwnedWindow = Owned<NullIsNone<HWND, &DestroyWindow>>;
using OwnedFont = Owned<NullIsNone<HFONT, &owned_detail::delete_gdi_object>>;

}  // namespace kelvane
