#pragma once

// The readers work on file objects, so each fuzz input goes through one scratch file of
// the process (in memory when /dev/shm exists).

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

inline const std::string& fuzzScratchPath(const char* kind)
{
    static const std::string path = [kind]
    {
        const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return folder + "/wavorium-fuzz-" + kind + "-" + std::to_string(getpid());
    }();
    return path;
}

inline bool writeFuzzScratch(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
