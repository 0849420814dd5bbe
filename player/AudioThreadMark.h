#pragma once

// Marks the thread that runs the player's block (Tonedeck::processBlock), for as long as it
// runs it, so that code the audio thread and other threads share can tell which it is on:
// the audio thread must not post a message, others may. Nesting is not counted: a block is
// never run inside another.

class AudioThreadMark
{
public:
    AudioThreadMark() noexcept;
    ~AudioThreadMark();
    AudioThreadMark(const AudioThreadMark&) = delete;
    AudioThreadMark& operator=(const AudioThreadMark&) = delete;

    // Any thread: true while this thread runs the player's block.
    static bool isCurrent() noexcept;
};
