// The file-dialog library: folder listings and removal with std::filesystem, dialogs
// answered by the test preset or by the program the library is loaded into.
// Every entry may be called from any thread; the dialog entries only from the thread that
// owns the program's windows (the message thread).

#include "platform/filedialog/VelWvrmApi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

#define VELWVRM_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
enum class EntryKind
{
    files,
    folders,
    both
};

bool isUsableFolder(const char* folder, fs::path& out)
{
    if (folder == nullptr || *folder == 0)
        return false;
    out = fs::path(folder);
    if (!out.is_absolute())
        return false;
    std::error_code ec;
    return fs::is_directory(out, ec);
}

bool matches(const fs::directory_entry& entry, EntryKind kind)
{
    std::error_code ec;
    const bool isFolder = entry.is_directory(ec);
    switch (kind)
    {
    case EntryKind::files:
        return !isFolder && entry.is_regular_file(ec);
    case EntryKind::folders:
        return isFolder;
    case EntryKind::both:
        return true;
    }
    return false;
}

// Names in byte order, so that listings do not depend on the file system's own order.
bool collect(const char* folder, EntryKind kind, std::vector<std::string>& names)
{
    fs::path path;
    if (!isUsableFolder(folder, path))
        return false;
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec)
        return false;
    for (const auto& entry : it)
    {
        if (!matches(entry, kind))
            continue;
        auto name = entry.path().filename().string();
        if (name.size() < velwvrmNameSize) // names that would not fit are left out, never cut
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return true;
}

int32_t count(const char* folder, EntryKind kind)
{
    std::vector<std::string> names;
    if (!collect(folder, kind, names))
        return -1;
    return static_cast<int32_t>(std::min<size_t>(names.size(), INT32_MAX));
}

int32_t list(const char* folder, char** out, int32_t capacity, EntryKind kind)
{
    if (out == nullptr || capacity < 0)
        return -1;
    std::vector<std::string> names;
    if (!collect(folder, kind, names))
        return -1;
    int32_t written = 0;
    for (const auto& name : names)
    {
        if (written >= capacity)
            break;
        if (out[written] == nullptr)
            return -1;
        std::memcpy(out[written], name.c_str(), name.size() + 1);
        ++written;
    }
    return written;
}

// The answer of the last dialog; valid until the next dialog call or until the library is
// closed, which is what the interface promises.
thread_local std::string chosenFolder;
thread_local std::string chosenName;
thread_local VelWvrmChoice choice;

const VelWvrmChoice* answerWith(const std::string& fullPath)
{
    const fs::path path(fullPath);
    if (fullPath.empty() || !path.is_absolute() || !path.has_filename())
        return nullptr;
    chosenFolder = path.parent_path().string();
    chosenName = path.filename().string();
    choice.folder = chosenFolder.c_str();
    choice.fileName = chosenName.c_str();
    return &choice;
}

const VelWvrmChoice* showDialog(bool forSaving, const char* extension, const char* filter)
{
    if (const char* preset = std::getenv(velwvrmAnswerVariable))
        return answerWith(preset);

    auto* host =
        reinterpret_cast<VelWvrmHostDialogFn>(dlsym(RTLD_DEFAULT, velwvrmHostDialogSymbol));
    if (host == nullptr)
        return nullptr;
    char folder[4096] = {};
    char name[velwvrmNameSize] = {};
    if (host(forSaving ? 1 : 0, extension != nullptr ? extension : "",
             filter != nullptr ? filter : "", folder, sizeof(folder), name, sizeof(name)) != 1)
        return nullptr;
    folder[sizeof(folder) - 1] = 0;
    name[sizeof(name) - 1] = 0;
    if (*name == 0)
        return nullptr;
    return answerWith((fs::path(folder) / name).string());
}
} // namespace

VELWVRM_EXPORT const VelWvrmChoice* ShowOpenDialogEx(const char* extension, const char* filter)
{
    return showDialog(false, extension, filter);
}

VELWVRM_EXPORT const VelWvrmChoice* ShowSaveDialogEx(const char* extension, const char* filter)
{
    return showDialog(true, extension, filter);
}

VELWVRM_EXPORT int32_t GetNbFiles(const char* folder)
{
    return count(folder, EntryKind::files);
}

VELWVRM_EXPORT int32_t GetNbDir(const char* folder)
{
    return count(folder, EntryKind::folders);
}

VELWVRM_EXPORT int32_t GetFileList(const char* folder, char** names, int32_t capacity)
{
    return list(folder, names, capacity, EntryKind::files);
}

VELWVRM_EXPORT int32_t GetDirList(const char* folder, char** names, int32_t capacity)
{
    return list(folder, names, capacity, EntryKind::folders);
}

VELWVRM_EXPORT int32_t GetAllList(const char* folder, char** names, int32_t capacity)
{
    return list(folder, names, capacity, EntryKind::both);
}

VELWVRM_EXPORT int32_t RemoveDir(const char* folder, int32_t /*flags*/)
{
    fs::path path;
    if (!isUsableFolder(folder, path))
        return -1;
    // Never the root of a file system, whatever the caller built.
    if (path.relative_path().empty() || path == path.root_path())
        return -1;
    std::error_code ec;
    fs::remove_all(path, ec);
    return ec ? -1 : 0;
}
