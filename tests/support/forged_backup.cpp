#include "support/forged_backup.h"

#include "backup/manifest.h"
#include "foundation/digest.h"
#include "foundation/paths.h"
#include "record/backup_layout.h"
#include "support/test_support.h"

namespace kelvane::tests {

std::wstring forge_backup_beside(const std::wstring& real_backup, bool script_existed)
{
    Folders folders(tests::test_context());
    BackupManifest manifest = read_manifest(folders, real_backup);
    const std::wstring forged = append_path(parent_path(real_backup), forged_backup_name);
    copy_tree(real_backup, forged);
    const BackupLayout layout{forged, manifest.project_folder};
    BackupEntry& script = manifest.entries.at(2);
    script.existed = script_existed;
    if (script_existed) {
        script.saved_content = to_bytes(attacker_script);
        script.saved_digest = sha256_hex(script.saved_content);
        write_file(layout.saved_copy(2), attacker_script);
    }
    write_file(layout.manifest(), write_manifest(manifest));
    write_file(layout.status(), "installed_hash_verified\n");
    return forged;
}

}  // namespace kelvane::tests
