#pragma once

// QX wave oscillator: plays one of 95 single-cycle waves of 128 samples (read backwards), or
// white noise for wave index 95, at the oscillator's frequency. Below 258 Hz it reads with a
// raised-cosine crossfade between neighbours (keeping steep edges of low notes steep); above,
// it reads every first, second or fourth sample through a quadratic B-spline, which lowers the
// wave's bandwidth for high notes.
//
// Driving it (audio thread unless noted):
//   set-up:   init(pool, number 1..4, rate) at every voice start.
//   routing:  addRoute(kPitchList / kSecondList, id, port), setRouteAmount, removeRoute;
//             acquireOutput()/releaseOutput() for its output (sources 55..58).
//   voice:    activate() when the voice starts sounding; setResetPending() when it falls
//             silent; render() once per block, or renderGroup() over the voice's four.
//   params:   setBaseFrequency (Hz, from the voice's pitch code), setWavePosition (0..1),
//             setDetuneFactor, setDrift (voice detune), parameter thread.

#include "engines/dovrel/synth/DovrelModule.h"

#include <cstdint>

namespace dovrel
{

class CWaveOsc
{
public:
    enum ListId
    {
        kPitchList = 0,
        kSecondList = 1
    };

    static constexpr int kPitchSlots = 12;
    static constexpr int kSecondSlots = 10;
    static constexpr int kWaveLength = 128;
    static constexpr int kWaveCount = 95; // rows 0..94 of the table
    static constexpr int kNoiseWave = 95; // wave index selecting white noise
    static constexpr uint32_t kNoiseAddend = 907633518u;

    CWaveOsc() noexcept = default;

    void init(BlockPool* pool, int number, const DovrelRate* engineRate) noexcept;
    void updateRate() noexcept; // block smoothing at the engine's rate

    int addRoute(int list, int id, ModuleOutput* source) noexcept;
    void removeRoute(int list, int id) noexcept;
    // Pitch list: first route with the id; second list: half the amount into every match.
    void setRouteAmount(int list, int id, float amount) noexcept;

    ModuleOutput* acquireOutput() noexcept;
    void releaseOutput() noexcept;

    void activate() noexcept;
    void setResetPending() noexcept { blockState = kBlockResetPending; }
    int getBlockState() const noexcept { return blockState; }
    bool isUsed() const noexcept { return used != 0; }

    void render() noexcept;
    // render() of each used oscillator of oscs[0..count), in that order, with the phase
    // chains of up to kMaxGroup of them side by side.
    static constexpr int kMaxGroup = 4;
    static void renderGroup(CWaveOsc* oscs, int count) noexcept;

    void setBaseFrequency(float hz) noexcept { baseFrequency = hz; }
    void setWavePosition(float position) noexcept { wavePosition = position; }
    void setDetuneFactor(float factor) noexcept { detuneFactor = factor; }
    void setDrift(float smooth, float depth) noexcept
    {
        driftSmooth = smooth;
        driftDepth = depth;
    }

    float getBaseFrequency() const noexcept { return baseFrequency; }
    float getDetuneFactor() const noexcept { return detuneFactor; }
    float getFrequency() const noexcept { return frequency; }
    float getTargetFrequency() const noexcept { return targetFrequency; }
    float getPhase() const noexcept { return phase; }
    float getPhaseIncrement() const noexcept { return phaseIncrement; }
    int getWaveIndex() const noexcept { return static_cast<int>(wavePosition * 95.0f); }
    const ModuleOutput& getOutput() const noexcept { return output; }
    ModuleOutput& getOutput() noexcept { return output; }
    // Read-only view of a route list, for the routing code's checks and tests.
    const Route* findRoute(int list, int id) const noexcept
    {
        return list == kPitchList ? pitchRoutes.find(id) : secondRoutes.find(id);
    }
    int routeCount(int list) const noexcept
    {
        return list == kPitchList ? pitchRoutes.count : secondRoutes.count;
    }

    // Row w (0..94) of the wave table.
    static const float* wave(int w) noexcept;

private:
    // What the readings after the phases need of a block.
    struct Reading
    {
        float* out = nullptr;
        const float* wave = nullptr;
        float frequency = 0.0f;
    };

    void clearOutput() noexcept;
    // Everything before the phases; false when the block is already done (cleared, or noise).
    bool beginRender(Reading& reading, float* spare) noexcept;
    void finishRender(const Reading& reading, const float* phases) noexcept;

    BlockPool* pool = nullptr;
    const DovrelRate* rates = &kDefaultRate; // the engine's record, from the set-up
    int oscNumber = 1;
    float blockSmooth = 0.0f;
    float pitchMod = 0.0f;
    float secondMod = 0.0f;
    int dirty = 0;
    int cleared = 0;
    float frequency = 100.0f;
    float baseFrequency = 100.0f;
    float targetFrequency = 100.0f;
    float wavePosition = 0.1f;
    float previousWavePosition = 0.1f;
    int blockState = kBlockResetPending;
    int used = 0;
    int active = 0;
    float drift = 0.0f;
    float driftClock = 0.0f; // blocksAt44k's fraction of a step
    float driftSmooth = 2e-6f;
    float driftDepth = 0.1f;
    double chaos = 0.1;
    double chaosGain = 1.0;
    float detuneFactor = 1.0f;
    int32_t seed = 10000000;
    float phaseIncrement = 12800.0f / 44100.0f;
    RouteList<kPitchSlots> pitchRoutes;
    RouteList<kSecondSlots> secondRoutes;
    ModuleOutput output;
    float phase = 0.0f;
};
} // namespace dovrel
