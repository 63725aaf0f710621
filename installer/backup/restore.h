// Putting files back: one entry, a rollback of many, and the restore operation.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "backup/manifest.h"

namespace kelvane {

void restore_entry(const BackupEntry& entry);
// Restores entries n-1 down to 0; returns the collected failure texts, each ending in "\n".
std::wstring rollback_entries(const std::vector<BackupEntry>& entries, std::size_t count);
void run_restore(const std::wstring& backup_folder);

}  // namespace kelvane
