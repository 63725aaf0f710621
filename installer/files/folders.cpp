#include "files/folders.h"

#include <algorithm>
#include <chrono>

#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

namespace kelvane {

namespace {

int compare_ignoring_case(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
}

// True when path is folder or lies below it (both long form).
bool is_at_or_below(std::wstring_view path, std::wstring_view folder)
{
    if (path.size() < folder.size() || compare_ignoring_case(path.substr(0, folder.size()), folder) != CSTR_EQUAL)
        return false;
    return path.size() == folder.size() || folder.back() == L'\\' || path[folder.size()] == L'\\';
}

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

OpenPreset folder_preset(ULONG share, ULONG disposition)
{
    return OpenPreset{folder_access, share, disposition, FILE_DIRECTORY_FILE, 0, LinkCheck::destination};
}

// The checked child folder `name` of parent, opened now: null when there is none (or it is a file)
// and `create` is false; created when missing and `create` is true. Failures name path_for_errors.
OpenFolder open_child_now(Folders& folders, const Folder& parent, const std::wstring& name, bool create,
                          const std::wstring& path_for_errors)
{
    const std::wstring path = append_path(parent.path, name);
    const ULONG share = folders.share_for(path);
    const OperationContext& context = folders.context();
    Tried<FileHandle> opened = try_open_raw(context, parent.handle.get(), name, folder_preset(share, FILE_OPEN));
    if (!opened && is_missing(opened.error) && create) {
        opened = try_open_raw(context, parent.handle.get(), name, folder_preset(share, FILE_CREATE));
        // created by another program in the meantime: open what is there
        if (!opened && opened.error == ERROR_ALREADY_EXISTS)
            opened = try_open_raw(context, parent.handle.get(), name, folder_preset(share, FILE_OPEN));
    }
    if (!opened) {
        if ((is_missing(opened.error) || opened.error == ERROR_DIRECTORY) && !create) return nullptr;
        if (opened.error == ERROR_DIRECTORY) throw_filesystem_error("create folder", path_for_errors, ERROR_ALREADY_EXISTS);
        throw_filesystem_error(create ? "create folder" : "open folder", path_for_errors, opened.error);
    }
    const FileFacts facts = file_facts(opened.value, path);
    std::wstring final_path = require_no_link(opened.value, parent, name, facts.attributes, true);
    return folders.keep(Folder{std::move(opened.value), path, append_path(parent.display(), name), std::move(final_path)});
}

// The same, kept: a folder the set holds already is not opened again.
OpenFolder child_folder(Folders& folders, const Folder& parent, const std::wstring& name, bool create,
                        const std::wstring& path_for_errors)
{
    return folders.find_or_open(append_path(parent.path, name),
                                [&] { return open_child_now(folders, parent, name, create, path_for_errors); });
}

// The folder, opened from its volume's root; failures name path_for_errors (the path a caller asked about).
OpenFolder resolve(Folders& folders, const std::wstring& folder, bool create, const std::wstring& path_for_errors)
{
    const SplitPath split = split_path(folder);
    // start from the deepest folder on the way that is kept already
    std::vector<std::wstring> prefixes{split.volume};
    for (const std::wstring& component : split.components) prefixes.push_back(append_path(prefixes.back(), component));
    std::size_t start = split.components.size();
    OpenFolder current;
    while (start > 0 && !(current = folders.find(prefixes[start]))) --start;
    if (start == 0) current = open_volume(folders, split, path_for_errors);
    for (std::size_t i = start; i < split.components.size() && current; ++i)
        current = child_folder(folders, *current, split.components[i], create, path_for_errors);
    return current;
}

}  // namespace

bool Folders::IgnoringCase::operator()(std::wstring_view a, std::wstring_view b) const
{
    return compare_ignoring_case(a, b) == CSTR_LESS_THAN;
}

Folders::Folders() : context_(quiet_context()) {}

Folders::Folders(const OperationContext& context) : context_(context) {}

Folders::Folders(const OperationContext& context, const std::vector<std::wstring>& roots) : context_(context)
{
    for (const std::wstring& root : roots) {
        if (root.empty()) continue;
        std::wstring long_form = long_path(root);
        while (long_form.size() > 1 && long_form.back() == L'\\' && !split_path(long_form).components.empty())
            long_form.pop_back();
        roots_.push_back(long_form);
    }
}

Folders::~Folders()
{
    wait_for_deferred();
    const std::lock_guard<std::mutex> lock(mutex_);
    kept_.clear();
}

ULONG Folders::share_for(const std::wstring& path) const
{
    const bool held = std::any_of(roots_.begin(), roots_.end(), [&](const std::wstring& root) { return is_at_or_below(path, root); });
    return held ? share_held : share_all;
}

OpenFolder Folders::find_or_open(const std::wstring& path, const std::function<OpenFolder()>& open)
{
    std::shared_ptr<Opening> opening;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = kept_.find(path);
        if (found != kept_.end()) return found->second;
        std::shared_ptr<Opening>& slot = opening_[path];
        if (!slot) slot = std::make_shared<Opening>();
        opening = slot;
    }
    AcquireSRWLockExclusive(&opening->lock);
    const struct Release {
        Opening& opening;
        ~Release() { ReleaseSRWLockExclusive(&opening.lock); }
    } release{*opening};
    // another thread may have opened it while this one waited
    if (OpenFolder kept = find(path)) return kept;
    OpenFolder opened = open();
    if (opened) {
        // whoever comes later finds it kept
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto slot = opening_.find(path);
        if (slot != opening_.end() && slot->second == opening) opening_.erase(slot);
    }
    return opened;
}

OpenFolder Folders::find(const std::wstring& path) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = kept_.find(path);
    return found == kept_.end() ? nullptr : found->second;
}

OpenFolder Folders::keep(Folder folder)
{
    OpenFolder kept = std::make_shared<const Folder>(std::move(folder));
    const std::lock_guard<std::mutex> lock(mutex_);
    return kept_.emplace(std::wstring_view(kept->path), kept).first->second;
}

void Folders::release(const std::wstring& folder)
{
    const std::wstring path = long_path(folder);
    // files written inside are closed first: Windows renames no folder with a handle open inside
    wait_for_deferred();
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (is_at_or_below(it->first, path))
            it = kept_.erase(it);
        else
            ++it;
    }
}

OpenFolder open_volume(Folders& folders, const SplitPath& split, const std::wstring& path_for_errors)
{
    if (OpenFolder kept = folders.find(split.volume)) return kept;
    Tried<FileHandle> opened = try_open_raw(folders.context(), nullptr, L"\\??\\" + split.volume.substr(4),
                                            folder_preset(share_all, FILE_OPEN));
    if (!opened) throw_filesystem_error("open volume", path_for_errors, opened.error);
    std::wstring final_path = final_path_of(opened.value, split.volume);
    if (final_path.empty()) final_path = split.volume;
    return folders.keep(Folder{std::move(opened.value), split.volume, split.volume_display, std::move(final_path)});
}

OpenFolder open_folder(Folders& folders, const std::wstring& folder) { return resolve(folders, folder, false, folder); }

OpenFolder create_folders(Folders& folders, const std::wstring& folder) { return resolve(folders, folder, true, folder); }

OpenFolder open_child_folder(Folders& folders, const Folder& parent, const std::wstring& name)
{
    return child_folder(folders, parent, name, false, append_path(parent.path, name));
}

Tried<OpenFolder> try_create_child_folder(Folders& folders, const Folder& parent, const std::wstring& name,
                                          bool existing_is_fine, PSECURITY_DESCRIPTOR security)
{
    const std::wstring path = append_path(parent.path, name);
    OpenPreset preset = folder_preset(folders.share_for(path), FILE_CREATE);
    preset.security = security;
    Tried<FileHandle> created = try_open_raw(folders.context(), parent.handle.get(), name, preset);
    if (!created) {
        if (created.error == ERROR_ALREADY_EXISTS && existing_is_fine)
            if (OpenFolder existing = open_child_folder(folders, parent, name)) return Tried<OpenFolder>{existing};
        return Tried<OpenFolder>{nullptr, created.error};
    }
    std::wstring final_path = final_path_of(created.value, path);
    if (final_path.empty()) final_path = append_path(parent.final_path(), name);
    return Tried<OpenFolder>{
        folders.keep(Folder{std::move(created.value), path, append_path(parent.display(), name), std::move(final_path)})};
}

Place place_of(Folders& folders, const std::wstring& path)
{
    const SplitPath split = split_path(path);
    if (split.components.empty()) return Place{};
    return Place{resolve(folders, parent_path(long_path(path)), false, path), split.components.back()};
}

void close_written_file(FileHandle file)
{
    // std::function needs a copyable task: the handle travels in a shared holder
    auto holder = std::make_shared<FileHandle>(std::move(file));
    defer([holder] { holder->reset(); });
}

}  // namespace kelvane
