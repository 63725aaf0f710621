#include "files/operation_context.h"

namespace kelvane {

const OperationContext& quiet_context()
{
    static const OperationContext context;
    return context;
}

void log_event(const OperationContext& context, const std::wstring& event)
{
    if (context.log != nullptr) context.log->add(event);
}

void log_backup_folder(const OperationContext& context, const std::wstring& folder)
{
    if (context.log != nullptr) context.log->add_backup_folder(folder);
}

void expect_bytes(const OperationContext& context, std::uint64_t bytes)
{
    if (context.bytes != nullptr && !context.bytes->whole.load(std::memory_order_relaxed))
        context.bytes->total.fetch_add(bytes, std::memory_order_relaxed);
}

void expect_all_bytes(const OperationContext& context, std::uint64_t bytes)
{
    expect_bytes(context, bytes);
    if (context.bytes != nullptr) context.bytes->whole.store(true, std::memory_order_relaxed);
}

void count_bytes(const OperationContext& context, std::uint64_t bytes)
{
    if (context.bytes != nullptr) context.bytes->done.fetch_add(bytes, std::memory_order_relaxed);
}

OperationContext without_byte_count(const OperationContext& context)
{
    OperationContext quieter = context;
    quieter.bytes = nullptr;
    return quieter;
}

void tell_held_file(const OperationContext& context, const std::wstring& path)
{
    if (context.held_file_notice) context.held_file_notice(path);
}

}  // namespace kelvane
