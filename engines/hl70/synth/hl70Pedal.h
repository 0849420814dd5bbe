#pragma once

// Engine C's pedal stage on a voice slot's mono signal, in place: the expression pedal (a
// smoothed gain with a floor of 0.015845) and the wah pedal (a peaking filter at 250 x 8^p Hz,
// Q = p + 2, gain 10^((6p + 30) / 20), output scaled by 0.063). Mode 0 expression, 1 wah, 2
// both (the wah after the expression). The wah coefficients are shared by all voice slots and
// glide toward each new design; every voice slot keeps its own filter state.
//
// Life: init() and setSampleRate() between blocks; process() on the audio thread.

namespace hl70
{

class hl70Pedal
{
public:
    static constexpr int kSlots = 32;

    void init() noexcept;
    void setSampleRate(float rate) noexcept;
    // pedal p in 0..1; input and output may be the same buffer.
    void process(int slot, int mode, const float* input, float* output, int count,
                 float p) noexcept;

    // The wah's magnitude (linear, including the 0.063 scale) at a frequency, from the target set.
    double wahMagnitude(double hz) const noexcept;

private:
    void designWah(float p) noexcept;

    float rate = 44100.0f;
    float k = 0.0f;
    float gain = 1.0f;
    double current[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    double target[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    bool settled = false;
    float lastDesign = 0.0f;
    double state[kSlots][4] = {};
};
} // namespace hl70
