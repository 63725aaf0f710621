#include "foundation/thread_stack.h"

#include <windows.h>

#include <cstdint>

namespace kelvane {

void give_back_stack_below_caller()
{
    // Nothing below the stack pointer holds data on x64 (no red zone), and the margin covers the
    // frames of VirtualAlloc itself.
    constexpr std::uintptr_t margin = 64 * 1024;
    constexpr std::uintptr_t page = 4096;
    volatile char frame = 0;
    const auto low = reinterpret_cast<std::uintptr_t>(reinterpret_cast<const NT_TIB*>(NtCurrentTeb())->StackLimit);
    const std::uintptr_t high = (reinterpret_cast<std::uintptr_t>(&frame) - margin) & ~(page - 1);
    if (high <= low) return;
    VirtualAlloc(reinterpret_cast<void*>(low), high - low, MEM_RESET, PAGE_READWRITE);
}

}  // namespace kelvane
