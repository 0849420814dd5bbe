/*
 * Builds and reads the byte blocks that carry a process's settings: PlugInChunkBuffer owns the
 * memory of one record with its header, and ChunkDataParser turns key/value pairs into bytes and
 * back. GetChunkData and ParseChunkData share putInt and getInt's byte order and must keep the
 * same field order.
 */
#include "platform/protools/ChunkData.h"

#include "platform/protools/HostServices.h"

#include <algorithm>
#include <cstring>

// A request below 56 bytes is raised to 56, so the header fields written below lie inside the
// zero-filled buffer: 10 gives 56, 79 stays 79.
PlugInChunkBuffer::PlugInChunkBuffer(size_t totalBytes)
    : bytes(std::max<size_t>(totalBytes, SFicPlugInChunk::kHeaderBytes), 0)
{
    record()->fSize = static_cast<int32_t>(bytes.size());
    record()->fRecordBytes = static_cast<int32_t>(bytes.size());
}

SFicPlugInChunk* PlugInChunkBuffer::record() noexcept
{
    // std::vector's storage comes from operator new: aligned for any int32 field.
    return reinterpret_cast<SFicPlugInChunk*>(bytes.data());
}

namespace
{
void putInt(std::vector<unsigned char>& out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>((u >> (8 * i)) & 0xFF));
}

bool getInt(const unsigned char* data, size_t size, size_t& pos, int32_t& v)
{
    // pos is compared first because size - pos is unsigned and would wrap. A failed read leaves
    // pos and v untouched.
    if (pos > size || size - pos < 4)
        return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(data[pos + static_cast<size_t>(i)]) << (8 * i);
    v = static_cast<int32_t>(u);
    pos += 4;
    return true;
}
} // namespace

void ChunkDataParser::AddLong(const std::string& key, int32_t value)
{
    ptRecord("ChunkDataParser::AddLong %s %d", key.c_str(), value);
    values.emplace_back(key, value);
}

bool ChunkDataParser::FindLong(const std::string& key, int32_t& value) const
{
    // AddLong accepts repeated keys; the first match wins here. A miss leaves value untouched.
    for (const auto& [k, v] : values)
        if (k == key)
        {
            value = v;
            return true;
        }
    return false;
}

std::vector<unsigned char> ChunkDataParser::GetChunkData() const
{
    std::vector<unsigned char> out;
    putInt(out, static_cast<int32_t>(values.size()));
    for (const auto& [k, v] : values)
    {
        putInt(out, static_cast<int32_t>(k.size()));
        out.insert(out.end(), k.begin(), k.end());
        putInt(out, v);
    }
    return out;
}

bool ChunkDataParser::ParseChunkData(const unsigned char* data, size_t size)
{
    values.clear();
    if (data == nullptr)
        return false;
    size_t pos = 0;
    int32_t count = 0;
    if (!getInt(data, size, pos, count) || count < 0)
        return false;
    // Pairs reach values only once the whole list is read, so a list cut short leaves the parser
    // empty.
    std::vector<std::pair<std::string, int32_t>> read;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t length = 0, value = 0;
        // Comparing with the bytes left, rather than testing pos + length, cannot overflow.
        if (!getInt(data, size, pos, length) || length < 0 ||
            static_cast<size_t>(length) > size - pos)
            return false;
        std::string key(reinterpret_cast<const char*>(data + pos), static_cast<size_t>(length));
        pos += static_cast<size_t>(length);
        if (!getInt(data, size, pos, value))
            return false;
        read.emplace_back(std::move(key), value);
    }
    values = std::move(read);
    return true;
}
