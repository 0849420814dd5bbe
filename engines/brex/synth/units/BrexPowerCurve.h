#pragma once

// The modulation curve that engine B's chorus and phaser share: 4^((2i - 8190) / 8190) for
// i = 0..8191 (about 1/4 to 4 over the table), evaluated in double and stored as floats.
//
// Threads: made once per process at the first call from any thread but the audio thread (two
// at once are safe); read-only afterwards, from any thread.

namespace brex
{

class BrexPowerCurve
{
public:
    static constexpr int kPoints = 8192;

    // The process's curve, made at the first call; null when memory ran out then.
    static const float* get() noexcept;
};

} // namespace brex
