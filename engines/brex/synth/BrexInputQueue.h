#pragma once

// The host's stereo input on its way into engine B's audio-input sources: the host pushes
// whatever block size it uses, the core takes its fixed blocks out. Unread samples move to
// the front when the tail runs short, and an append never writes past the capacity: what
// does not fit is dropped.
//
// Threads: push and readBlock both run on the audio thread (push before the render calls of
// a host block); allocate and release with the core's set-up.

#include <memory>

namespace brex
{

class BrexInputQueue
{
public:
    static constexpr int kCapacity = 8192;

    bool allocate();
    void release() noexcept;
    bool isAllocated() const noexcept { return left_ != nullptr; }

    // Appends `frames` samples per channel (silence for a missing channel).
    void push(int frames, const float* left, const float* right) noexcept;
    // Forgets everything queued; the buffers keep their contents.
    void empty() noexcept;
    // Zeroes both buffers (positions unchanged).
    void zero() noexcept;

    bool hasData() const noexcept { return hasData_; }
    int available() const noexcept { return write_ - read_; }
    int readPosition() const noexcept { return read_; }
    int writePosition() const noexcept { return write_; }
    const float* channel(int c) const noexcept { return c == 0 ? left_.get() : right_.get(); }
    // Consumes one block of `frames` samples after both channels read it.
    void advance(int frames) noexcept;

private:
    std::unique_ptr<float[]> left_;
    std::unique_ptr<float[]> right_;
    int read_ = 0;
    int write_ = 0;
    int written_ = 0; // the end of what pushes wrote since the last zeroing
    bool hasData_ = false;
};

} // namespace brex
