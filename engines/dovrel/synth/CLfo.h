#pragma once

// Low-frequency oscillator of Dovrel. Rate and amplitude are evaluated once per block, so every
// output block holds 32 copies of one value. The sine runs at the block rate from an
// 8193-entry table; a falling ramp machine at twice that rate yields saw, square and triangle;
// a sample-and-hold value joins the sum output. Rate and amplitude are modulated by route
// lists, in the pool's LFOs also by per-voice lists of the voice that was triggered last.
//
// Driving it (audio thread unless noted):
//   set-up:   construction allocates the per-voice lists; init(pool, rate) at the start of
//             processing; updateRate() after a rate change.
//   routing:  acquireOutput(port) / releaseOutput(port) (ports kSine, kSquare, kSaw,
//             kTriangle, kSum); addRoute(kAmplitudeList / kRateList / kUnusedList, id, port,
//             voice) with voice -1 for the module's own lists, 0..31 for per-voice lists.
//   render:   render(voice) once per block (-1 for a voice's own LFO; the last triggered voice
//             for the pool's LFOs).
//   params:   setRate (Hz; stored halved), setSync, setSyncFactor, setWaveformSwitches.

#include "engines/dovrel/synth/DovrelModule.h"

#include <cstdint>
#include <memory>

namespace dovrel
{

class CLfo
{
public:
    enum Port
    {
        kSine = 0,
        kSquare = 1,
        kSaw = 2,
        kTriangle = 3,
        kSum = 5
    };
    static constexpr int kPortCount = 6;

    enum ListId
    {
        kAmplitudeList = 6,
        kRateList = 7,
        kUnusedList = 8
    };

    static constexpr int kListSlots = 10;
    static constexpr int kVoiceCount = 32;
    static constexpr int kSineTableSize = 8193;
    static constexpr float kMaxRate = 50.0f;

    // Whether the unit takes routes per voice (lists 6 and 7 for each of the 32 voices). Only
    // the engine-wide units are fed per voice; a voice's own units leave the lists out, which
    // spares every voice 40 KB written at construction.
    enum class VoiceRoutes
    {
        none,
        perVoice
    };

    // Allocates the per-voice route lists when asked for (set-up only).
    explicit CLfo(VoiceRoutes routes = VoiceRoutes::perVoice);

    void init(BlockPool* pool, const DovrelRate* engineRate) noexcept;
    void updateRate() noexcept; // the per-block amplitude smoothing at the engine's rate

    ModuleOutput* acquireOutput(int port) noexcept; // null for ports without a block
    void releaseOutput(int port) noexcept;

    int addRoute(int list, int id, ModuleOutput* source, int voice = -1) noexcept;
    void removeRoute(int list, int id, int voice = -1) noexcept;
    void setRouteAmount(int list, int id, float amount, int voice = -1) noexcept;

    void render(int voice) noexcept;

    // Parameter side.
    void setRate(float hz) noexcept; // stores hz x 0.5 (at least 1e-5) and marks a recompute
    void setSync(int on, float bpm) noexcept;
    void setSyncFactor(float factor) noexcept;
    // Waveform switches of the parameter layer; they set the waveform counts directly and
    // clear the sample and hold's counter and held value.
    void setWaveformSwitches(int saw, int square, int triangle, int sampleHold,
                             float sawPolarity) noexcept;
    // The output level factor (1 after init; the default wiring gives unit 0 its own).
    void setLevel(float value) noexcept { level = value; }
    // Base amplitude of the outputs (the matrix amount of the pool's units 1 and 2).
    void setAmpBase(float value) noexcept { ampBase = value; }
    float getAmpBase() const noexcept { return ampBase; }
    void setUnipolar(int saw, int square) noexcept
    {
        sawUnipolar = saw;
        squareUnipolar = square;
    }

    bool isActive() const noexcept { return active != 0; }
    float getRate() const noexcept { return rate; }
    float getAmp() const noexcept { return amp; }
    float getFreeRate() const noexcept { return freeRate; }
    float getSineValue() const noexcept { return sineValue; }
    float getSawValue() const noexcept { return sawValue; }
    float getSquareValue() const noexcept { return squareOut; }
    float getTriangleValue() const noexcept { return triangleOut; }
    float getHoldValue() const noexcept { return holdValue; }
    int getCycleStart() const noexcept { return cycleStart; }
    int getCycleBlocks() const noexcept { return cycleBlocks; }
    const ModuleOutput& getOutput(int port) const noexcept { return outputs[port]; }

    // Shared sine table: sin(2 pi k / 8192) rounded to six decimals.
    static const float* sineTable() noexcept;

private:
    struct VoiceLists
    {
        RouteList<kListSlots> amplitude[kVoiceCount];
        RouteList<kListSlots> rate[kVoiceCount];
    };

    RouteList<kListSlots>* listFor(int list, int voice) noexcept;
    void recomputeSlopes() noexcept;
    static float sum(const RouteList<kListSlots>& list) noexcept;
    static void fill(ModuleOutput& port, float v) noexcept;

    BlockPool* pool = nullptr;
    const DovrelRate* rates = &kDefaultRate; // the engine's record, from the set-up
    float freeRate = 0.1f;
    float rate = 0.1f;
    float period = 10.0f;
    float duty = 0.5f;
    int rateDirty = 1;
    int rateModulated = 0; // the last block's rate was modulated
    int syncOn = 0;
    float tempo = 120.0f;
    float syncFactor = 1.0f;
    float ampBase = 1.0f;
    float ampTarget = 1.0f;
    float amp = 0.0f;
    float ampSmooth = 0.0f;
    float level = 1.0f;

    double ramp = 0.0;
    double slopeDown = 0.0;
    double slopeUp = 0.0;
    double rampLow = -1.0;
    double rampThreshold = 0.0;
    double triangle = 0.0;
    int rising = 0;
    float squareValue = 1.0f;
    int recalcOnWrap = 0;

    float sinePhase = 0.0f;
    int holdCounter = 0;
    int32_t seed = 0;
    float holdValue = 0.0f;
    int cycleStart = 0;
    int cycleBlocks = 0;

    int sineCount = 0;
    int rampCount = 0;
    int squareCount = 0;
    int sawCount = 0;
    int triangleCount = 0;
    int holdCount = 0;
    float sawSign = 1.0f;
    int sawUnipolar = 0;
    int squareUnipolar = 0;

    ModuleOutput outputs[kPortCount];
    int active = 0;
    int totalUsers = 0;

    RouteList<kListSlots> amplitudeRoutes;
    RouteList<kListSlots> rateRoutes;
    RouteList<kListSlots> unusedRoutes;
    std::unique_ptr<VoiceLists> voiceLists;

    float sineValue = 0.0f;
    float sawValue = 0.0f;
    float squareOut = 0.0f;
    float triangleOut = 0.0f;
};
} // namespace dovrel
