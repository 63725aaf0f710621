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

void tell_held_file(const OperationContext& context, const std::wstring& path)
{
    if (context.held_file_notice) context.held_file_notice(path);
}

}  // namespace kelvane
