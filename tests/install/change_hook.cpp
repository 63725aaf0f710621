/*
 * Replaces three entries of the file-system call table with wrappers that forward to the saved
 * originals, then let act_after run the action on the first successful matching change. The state
 * is file-wide, so only one AfterChange may live at a time.
 */
#include "change_hook.h"

namespace kelvane::tests {

namespace {

FileSystemCalls saved_calls{};
std::wstring suffix;
std::function<void()> pending_action;

void act_after(BOOL succeeded, LPCWSTR path)
{
    const std::wstring changed = path;
    // The size test comes first because the subtraction below would wrap for a path shorter than
    // the suffix.
    if (!succeeded || !pending_action || changed.size() < suffix.size() ||
        changed.compare(changed.size() - suffix.size(), suffix.size(), suffix) != 0)
        return;
    // Cleared before the call, so changes the action itself makes through the table cannot start
    // it again.
    const std::function<void()> action = std::move(pending_action);
    pending_action = nullptr;
    action();
}

BOOL WINAPI move_then_act(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    const BOOL moved = saved_calls.move_file(from, to, flags);
    act_after(moved, to);
    return moved;
}

BOOL copy_then_act(LPCWSTR from, LPCWSTR to)
{
    const BOOL copied = saved_calls.copy_file_fail_if_exists(from, to);
    act_after(copied, to);
    return copied;
}

BOOL WINAPI create_then_act(LPCWSTR folder, LPSECURITY_ATTRIBUTES attributes)
{
    const BOOL created = saved_calls.create_directory(folder, attributes);
    act_after(created, folder);
    return created;
}

}  // namespace

AfterChange::AfterChange(std::wstring path_suffix, std::function<void()> action)
{
    // Saved before the wrappers go in; otherwise they would call themselves.
    saved_calls = file_system_calls();
    suffix = std::move(path_suffix);
    pending_action = std::move(action);
    file_system_calls().move_file = &move_then_act;
    file_system_calls().copy_file_fail_if_exists = &copy_then_act;
    file_system_calls().create_directory = &create_then_act;
}

AfterChange::~AfterChange()
{
    // Restores the whole table, including entries changed elsewhere meanwhile.
    file_system_calls() = saved_calls;
    pending_action = nullptr;
}

}  // namespace kelvane::tests
