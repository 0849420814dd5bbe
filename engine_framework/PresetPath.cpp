/*
 * Cuts a path at its first two slashes only: "a/b/c/d" gives "a", "b" and "c/d".
 */
#include "engine_framework/PresetPath.h"

PresetPath::Parts PresetPath::split(const std::string& path, size_t nameCapacity)
{
    std::string parts[3];
    size_t begin = 0;
    for (int i = 0; i < 3; ++i)
    {
        const size_t slash = i < 2 ? path.find('/', begin) : std::string::npos;
        if (begin <= path.size())
            parts[i] =
                path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        if (slash == std::string::npos)
        {
            // One past the end fails the check above, so later parts stay empty; begin equal to
            // the size, after a trailing slash, still passes.
            begin = path.size() + 1;
            continue;
        }
        begin = slash + 1;
    }
    const size_t limit = nameCapacity > 0 ? nameCapacity - 1 : 0;
    for (auto& part : parts)
        if (part.size() > limit)
            part.resize(limit);
    return {parts[0], parts[1], parts[2]};
}
