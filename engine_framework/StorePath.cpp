/*
 * Checks and joins store paths as text alone, without touching the disk; a name that breaks a rule
 * is refused, while join glues its arguments together unchecked.
 */
#include "engine_framework/StorePath.h"

#include <filesystem>

namespace fs = std::filesystem;

std::optional<std::string> StorePath::cleanRelative(const std::string& name)
{
    std::string text = name;
    for (auto& c : text)
        if (c == '\\')
            c = '/';
    // Tested after the separators are unified, so a leading backslash is refused too.
    if (text.empty() || text.front() == '/')
        return std::nullopt;
    std::string result;
    size_t start = 0;
    while (start <= text.size())
    {
        auto end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const auto part = text.substr(start, end - start);
        // Refused wherever it stands, even in "a/../b", which would stay inside.
        if (part == "..")
            return std::nullopt;
        // A doubled or trailing separator yields an empty part, dropped here: "save\.\a//b/" gives
        // "save/a/b".
        if (!part.empty() && part != ".")
        {
            if (!result.empty())
                result += '/';
            result += part;
        }
        start = end + 1;
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

bool StorePath::isFullPath(const std::string& path)
{
    return fs::path(path).is_absolute();
}

bool StorePath::isPlainChoice(const std::string& folder, const std::string& name)
{
    return isFullPath(folder) && !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos;
}

std::string StorePath::join(std::string folder, const std::string& name)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (name.empty())
        return folder;
    return folder + "/" + name;
}
