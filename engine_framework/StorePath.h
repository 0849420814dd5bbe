#pragma once

// The path rules of an engine's store, in one place for the file layer and the engines:
// a name inside the installation folder is relative and stays inside it; a full path is
// absolute; a file the host's dialog hands back is a plain name in an absolute folder.
// Anything else is refused, never "repaired" into some other file.
//
// Plain functions of their arguments: any thread (none of them is real-time safe, they
// build strings).

#include <optional>
#include <string>

class StorePath
{
public:
    // A relative store name with either separator as a clean relative path ("." parts and
    // repeated separators dropped, "/" separators), or nothing when it is absolute, empty
    // or climbs out of its folder with "..".
    static std::optional<std::string> cleanRelative(const std::string& name);

    // True for an absolute path: a relative one would depend on the process's current
    // folder.
    static bool isFullPath(const std::string& path);

    // True when folder is absolute and name is one plain file name in it (not empty, not
    // "." or "..", no separator).
    static bool isPlainChoice(const std::string& folder, const std::string& name);

    // folder and name joined by one "/", trailing separators of folder dropped (a lone "/"
    // stays); an empty name gives the folder.
    static std::string join(std::string folder, const std::string& name);
};
