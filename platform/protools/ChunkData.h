#pragma once

// A process's saved settings as the library hands them across: SFicPlugInChunk, a 56-byte
// header followed by the data, and ChunkDataParser, the library's key/value form of small
// chunks (the MIDI connection chunk among them).
//
// SFicPlugInChunk header (little-endian int32 fields): 0 total size (header + data), 4 the
// library's version, 8 the chunk id, 12 the bytes the library holds for the record, 16..55
// the library's own. Before the library asks a process to fill a record it sets both size
// fields to the room it allocated; before it hands a stored record back it sets the held
// bytes to the length it read. A process writes only the total size.

#include "platform/protools/ProToolsTypes.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct SFicPlugInChunk
{
    static constexpr int32_t kHeaderBytes = 56;
    static constexpr int32_t kLibraryVersion = 1;

    int32_t fSize;
    int32_t fVersion;
    PTFourCC fChunkID;
    int32_t fRecordBytes;
    unsigned char fLibraryBytes[40];

    unsigned char* data() noexcept { return reinterpret_cast<unsigned char*>(this) + kHeaderBytes; }
    const unsigned char* data() const noexcept
    {
        return reinterpret_cast<const unsigned char*>(this) + kHeaderBytes;
    }
};
static_assert(sizeof(SFicPlugInChunk) == SFicPlugInChunk::kHeaderBytes, "SFicPlugInChunk header");

// One record in its own memory (the host's side of saving and restoring).
class PlugInChunkBuffer
{
public:
    explicit PlugInChunkBuffer(size_t totalBytes = SFicPlugInChunk::kHeaderBytes);
    SFicPlugInChunk* record() noexcept;
    size_t size() const noexcept { return bytes.size(); }
    const std::vector<unsigned char>& raw() const noexcept { return bytes; }
    std::vector<unsigned char>& raw() noexcept { return bytes; }

private:
    std::vector<unsigned char> bytes; // int32-aligned: kept a multiple of 8 in capacity
};

// Key/value pairs of int32 values, written as: int32 count, then per pair int32 key length,
// the key's bytes, int32 value (little-endian).
class ChunkDataParser
{
public:
    void AddLong(const std::string& key, int32_t value);
    bool FindLong(const std::string& key, int32_t& value) const;
    size_t GetNumValues() const noexcept { return values.size(); }
    std::vector<unsigned char> GetChunkData() const;
    // False (and nothing kept) for data that is not a whole list.
    bool ParseChunkData(const unsigned char* data, size_t size);

private:
    std::vector<std::pair<std::string, int32_t>> values;
};
