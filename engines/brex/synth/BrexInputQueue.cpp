#include "engines/brex/synth/BrexInputQueue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace brex
{

bool BrexInputQueue::allocate()
{
    left_.reset(new (std::nothrow) float[kCapacity]);
    right_.reset(new (std::nothrow) float[kCapacity]);
    if (!left_ || !right_)
    {
        release();
        return false;
    }
    written_ = kCapacity;
    zero();
    empty();
    return true;
}

void BrexInputQueue::release() noexcept
{
    left_.reset();
    right_.reset();
    empty();
}

void BrexInputQueue::empty() noexcept
{
    read_ = 0;
    write_ = 0;
    hasData_ = false;
}

void BrexInputQueue::zero() noexcept
{
    if (!left_)
        return;
    // Only what a push has written since the last zeroing: the rest is zero already, and a
    // reset may come on the audio thread (all sound off), where the whole of both buffers
    // (64 KiB) was written every time, mostly with no input ever pushed.
    std::fill(left_.get(), left_.get() + written_, 0.0f);
    std::fill(right_.get(), right_.get() + written_, 0.0f);
    written_ = 0;
}

void BrexInputQueue::push(int frames, const float* left, const float* right) noexcept
{
    if (!left_ || frames <= 0)
        return;
    hasData_ = true;
    if (write_ < read_)
        read_ = write_ = 0;
    if (write_ >= kCapacity - frames)
    {
        const int unread = write_ - read_;
        std::memmove(left_.get(), left_.get() + read_, sizeof(float) * static_cast<size_t>(unread));
        std::memmove(right_.get(), right_.get() + read_,
                     sizeof(float) * static_cast<size_t>(unread));
        write_ = unread;
        read_ = 0;
    }
    // A queue nobody drains stays full; the samples that do not fit are dropped.
    const int n = std::min(frames, kCapacity - write_);
    float* l = left_.get() + write_;
    float* r = right_.get() + write_;
    if (left)
        std::memcpy(l, left, sizeof(float) * static_cast<size_t>(n));
    else
        std::fill(l, l + n, 0.0f);
    if (right)
        std::memcpy(r, right, sizeof(float) * static_cast<size_t>(n));
    else
        std::fill(r, r + n, 0.0f);
    write_ += n;
    written_ = std::max(written_, write_);
}

void BrexInputQueue::advance(int frames) noexcept
{
    if (!hasData_)
        return;
    read_ += frames;
    if (read_ > kCapacity)
        empty();
}

} // namespace brex
