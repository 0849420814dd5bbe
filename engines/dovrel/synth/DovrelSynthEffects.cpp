#include "engines/dovrel/synth/DovrelSynth.h"

namespace dovrel
{

namespace
{
constexpr float kOneThird = 0.33333334f;
constexpr float kTwoThirds = 0.6666667f;
} // namespace

void DovrelSynth::setChorus(float type, float dryWet, float depth, float rateHz) noexcept
{
    const int voices = type < kOneThird ? 0 : (type < kTwoThirds ? 1 : 2);
    chorus.setParameters(voices, dryWet, depth, rateHz);
}

void DovrelSynth::setChorusSwitch(bool on) noexcept
{
    // Only a switch from off to on asks for the clear: a preset that sets the switch again
    // while it is on keeps the chorus running through, as it did.
    if (on && chorusSwitch.load(std::memory_order_acquire) == 0)
        chorusClearPending.store(1, std::memory_order_release);
    chorusSwitch.store(on ? 1 : 0, std::memory_order_release);
}

void DovrelSynth::setDelayEnabled(bool on) noexcept
{
    // The requests go first: the render reads the switch before the lines look for them.
    delayLeft.requestClear();
    delayRight.requestClear();
    delaySwitch.store(on ? 1 : 0, std::memory_order_release);
}

void DovrelSynth::setDelayTime(bool synchronised, int side, float value, float tempo) noexcept
{
    (side == 0 ? delayLeft : delayRight).setTime(synchronised, value, tempo);
}

void DovrelSynth::setDelayFeedback(int side, float value) noexcept
{
    (side == 0 ? delayLeft : delayRight).setFeedback(value);
}

void DovrelSynth::setDelayDryWet(float value) noexcept
{
    delayLeft.setWet(value);
    delayRight.setWet(value);
}
} // namespace dovrel
