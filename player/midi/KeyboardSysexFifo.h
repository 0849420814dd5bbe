#pragma once

// Hands the controller keyboard's system-exclusive messages from the audio thread, where
// the player's MIDI arrives, to the message thread, where the keyboard manager interprets
// them (building a message there may allocate, and its replies open devices and raise
// events). Single producer, single consumer, no lock: each message is stored whole as a
// 16-bit length and its bytes in a fixed byte ring; one that does not fit is dropped.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

class KeyboardSysexFifo
{
public:
    static constexpr int capacityBytes = 8192;
    static constexpr int maxMessageBytes = 1024;

    // Audio thread. False (nothing stored) when the message is empty, too long or the ring
    // lacks room.
    bool push(const uint8_t* data, int numBytes) noexcept;

    // Message thread. False when nothing waits.
    bool pop(juce::MidiMessage& message);

private:
    void write(const uint8_t* data, int numBytes) noexcept;
    void read(uint8_t* data, int numBytes) noexcept;

    juce::AbstractFifo fifo{capacityBytes};
    std::array<uint8_t, capacityBytes> buffer{};
    std::array<uint8_t, maxMessageBytes + 2> record{}; // producer's scratch
};
