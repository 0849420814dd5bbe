#pragma once

// Small per-voice differences that keep engine B's 32 voices from sounding identical: a pitch
// factor slightly above 1 and a pair of bus gains around 0.5. A logistic map (factor
// 4 x 0.9999999, started at 0.1) gives one value x_v per voice in voice order. At
// initialisation the pitch factor is 1 + 0.0001 x_v and the gains 0.5 +- (0.1 x_v + 0.01) x_v;
// a spread depth d (0..1) later continues the map and adds a pitch ramp over the voices,
// 1 + d (v/32) 0.22 + 0.0001 x_v, with gains 0.5 +- (0.1 d + 0.01) x_v.
//
// Threads: written by initialisation and the spread command, read by the render.

namespace brex
{

class BrexVoiceSpread
{
public:
    static constexpr int kVoices = 32;

    void initialise() noexcept;
    void setDepth(float depth) noexcept;

    float pitch(int voice) const noexcept { return pitch_[voice]; }
    float bus1Gain(int voice) const noexcept { return bus1_[voice]; }
    float bus2Gain(int voice) const noexcept { return bus2_[voice]; }

private:
    double next() noexcept;

    double x_ = 0.1;
    float pitch_[kVoices] = {};
    float bus1_[kVoices] = {};
    float bus2_[kVoices] = {};
};

} // namespace brex
