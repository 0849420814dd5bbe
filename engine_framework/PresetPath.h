#pragma once

// The preset path an engine keeps in its program record, "bank/sub-bank/preset", by which
// a restored state finds its preset again by name. A part that is missing is empty; the
// preset name takes whatever follows the second slash, slashes included.
//
// Plain functions: any thread (they build strings, so not on the audio thread).

#include <cstddef>
#include <string>

class PresetPath
{
public:
    struct Parts
    {
        std::string bank;
        std::string subBank;
        std::string preset;
    };

    // Each part cut to nameCapacity - 1 characters (the engine's name buffers).
    static Parts split(const std::string& path, size_t nameCapacity);
    static std::string join(const std::string& bank, const std::string& subBank,
                            const std::string& preset)
    {
        return bank + "/" + subBank + "/" + preset;
    }
};
