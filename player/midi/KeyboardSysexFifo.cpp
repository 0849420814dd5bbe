/*
 * Queues variable-length byte messages in a fixed ring, each behind a two-byte length. push
 * assembles the record in its scratch array and publishes it through write; pop looks at the
 * length, then takes the bytes through read and builds the message from them.
 */
#include "player/midi/KeyboardSysexFifo.h"

#include <algorithm>

bool KeyboardSysexFifo::push(const uint8_t* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes <= 0 || numBytes > maxMessageBytes)
        return false;
    // The two extra bytes hold the length.
    if (fifo.getFreeSpace() < numBytes + 2)
        return false;

    // One write of the whole record, so the reader never sees a length without its bytes.
    record[0] = static_cast<uint8_t>(numBytes & 0xFF);
    // Low byte first: a message of 300 bytes is stored as 44, then 1, and pop rebuilds 44 + 256.
    record[1] = static_cast<uint8_t>((numBytes >> 8) & 0xFF);
    std::copy(data, data + numBytes, record.begin() + 2);
    write(record.data(), numBytes + 2);
    return true;
}

bool KeyboardSysexFifo::pop(juce::MidiMessage& message)
{
    if (fifo.getNumReady() < 2)
        return false;

    // Peek at the length without consuming it.
    int start1, size1, start2, size2;
    // prepareToRead leaves the read position alone; only finishedRead moves it. When the length
    // straddles the ring's end, size1 is 1 and the high byte lies at start2.
    fifo.prepareToRead(2, start1, size1, start2, size2);
    const int low = buffer[static_cast<size_t>(start1)];
    const int high =
        size1 > 1 ? buffer[static_cast<size_t>(start1 + 1)] : buffer[static_cast<size_t>(start2)];
    const int numBytes = low | (high << 8);
    if (numBytes <= 0 || numBytes > maxMessageBytes || fifo.getNumReady() < numBytes + 2)
        return false;
    fifo.finishedRead(2);

    std::array<uint8_t, maxMessageBytes> bytes;
    read(bytes.data(), numBytes);
    // Copy-assigned: JUCE 7's move assignment would leak the storage message already holds.
    const juce::MidiMessage received(bytes.data(), numBytes);
    message = received;
    return true;
}

// The free space comes in up to two blocks, the second used when the bytes wrap past the end.
// finishedWrite comes last because it makes them visible to the reader.
void KeyboardSysexFifo::write(const uint8_t* data, int numBytes) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToWrite(numBytes, start1, size1, start2, size2);
    std::copy(data, data + size1, buffer.begin() + start1);
    std::copy(data + size1, data + size1 + size2, buffer.begin() + start2);
    fifo.finishedWrite(size1 + size2);
}

void KeyboardSysexFifo::read(uint8_t* data, int numBytes) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToRead(numBytes, start1, size1, start2, size2);
    std::copy(buffer.begin() + start1, buffer.begin() + start1 + size1, data);
    std::copy(buffer.begin() + start2, buffer.begin() + start2 + size2, data + size1);
    fifo.finishedRead(size1 + size2);
}
