/*
 * Moves tagged text records between one attached file object and buffers held in the stream. To
 * write, setTag and setPayload fill the fields and writeChunk sends them; to read, readChunk fills
 * them and readInt or the getters look at the result. Both directions share the tag, length and
 * payload, so a read replaces whatever was set for writing.
 */
#include "engine_framework/ChunkStream.h"

#include "engine_framework/CCPFileIO.h"
#include "engine_framework/TextNumbers.h"

#include <cstring>

int32_t ChunkStream::attach(CCPFileIO* f)
{
    file = f;
    if (f == nullptr)
        return errorMissing;
    return f->getState() == CCPFileIO::stateOpen ? ok : errorNotOpen;
}

int32_t ChunkStream::setTag(const char* t)
{
    if (t == nullptr)
        return errorMissing;
    // Copying stops at the terminator, so a short text is not read past its end: "AB" gives A, B
    // and two blanks.
    size_t i = 0;
    for (; i < 4 && t[i] != 0; ++i)
        tag[i] = t[i];
    for (; i < 4; ++i)
        tag[i] = ' ';
    tag[4] = 0;
    return ok;
}

int32_t ChunkStream::setPayload(size_t n, const char* text)
{
    if (text == nullptr)
        return errorMissing;
    if (n > maxPayload)
        return errorTooLong;
    std::memcpy(payload.data(), text, n);
    payload[n] = 0;
    length = static_cast<uint16_t>(n);
    return ok;
}

int32_t ChunkStream::readChunk(const char* /*expectedTag*/)
{
    if (file == nullptr)
        return errorMissing;
    if (file->read(header.data(), 1, 4) != 4)
        return errorShortRead;
    std::memcpy(tag.data(), header.data(), 4);
    tag[4] = 0;
    if (file->read(header.data() + 4, 1, 2) != 2)
        return errorShortRead;
    // High byte first: 0x01 and 0x2C give 300, which fits; 0x02 and 0x01 give 513, refused before
    // the payload read could overrun the buffer.
    const auto announced = static_cast<uint16_t>((header[4] << 8) | header[5]);
    if (announced == 0 || announced > maxPayload)
    {
        length = 0;
        payload[0] = 0;
        return errorShortRead;
    }
    length = announced;
    if (file->read(payload.data(), 1, length) != static_cast<int32_t>(length))
    {
        payload[0] = 0;
        return errorShortRead;
    }
    payload[length] = 0;
    return ok;
}

int32_t ChunkStream::writeChunk()
{
    if (file == nullptr)
        return errorMissing;
    std::memcpy(header.data(), tag.data(), 4);
    header[4] = static_cast<uint8_t>(length >> 8);
    header[5] = static_cast<uint8_t>(length & 0xFF);
    // Success is 0 here, whereas read answers with a count to compare.
    if (file->write(header.data(), 1, 6) != 0)
        return errorShortWrite;
    if (length > 0 && file->write(payload.data(), 1, length) != 0)
        return errorShortWrite;
    return ok;
}

int32_t ChunkStream::readInt(int32_t& target) const
{
    // A payload holding a zero byte ends there, as a C text would.
    TextNumbers::parseIntPrefix(payload.data(), target);
    return ok;
}
