#pragma once

// The QX model's vector mixer: blends wave oscillators A to D by a pad position (X, Y in 0..1;
// A at (0,0), B at (1,0), C at (1,1), D at (0,1)). The position is the pad setting or a
// five-point mixer envelope started by the voice gate, pushed along the pad's diagonals by two
// modulation lists and smoothed over 5 ms. X and Y are also scalar outputs (kind 2).
//
// Driving it (audio thread unless noted):
//   set-up:   init(pool, rate) at every voice start (takes and keeps the X and Y blocks; the
//             envelope starts holding at point 0).
//   routing:  connectWave(0..3, port) / disconnectWave / setWaveGain; addRoute(kXList /
//             kYList, id, port), setRouteAmount, removeRoute; setGateSource(voice gate);
//             acquireOutput(kAudio) / releaseOutput for its output (source 111).
//   render:   render() once per block, after the wave oscillators and before the filters.
//   params:   setPad, envelope points, times, loop mode and repeat, hold, alternate release.

#include "engines/dovrel/synth/DovrelModule.h"

#include <cstdint>

namespace dovrel
{

class CMixerQX
{
public:
    enum Port
    {
        kAudio = 0,
        kX = 1,
        kY = 2
    };

    enum ListId
    {
        kXList = 0,
        kYList = 1
    };

    enum State
    {
        kForward1 = 0,
        kForward2 = 1,
        kForward3 = 2,
        kRelease = 3,
        kReleaseAlt = 4,
        kBack3 = 5,
        kBack2 = 6,
        kBack1 = 7,
        kHold0 = 8,
        kHold1 = 9,
        kHold2 = 10,
        kHold3 = 11
    };

    static constexpr int kListSlots = 16;
    static constexpr int kWaveInputs = 4;
    static constexpr int kPoints = 5;

    CMixerQX() noexcept = default;
    virtual ~CMixerQX() = default;

    void init(BlockPool* pool, const DovrelRate* engineRate) noexcept;
    void updateRate() noexcept; // smoothing coefficient at the engine's rate

    ModuleOutput* acquireOutput(int port = kAudio) noexcept;
    void releaseOutput(int port = kAudio) noexcept;

    // Indexes outside 0..3 act on input 0.
    void connectWave(int index, const ModuleOutput* source) noexcept;
    void disconnectWave(int index) noexcept;
    void setWaveGain(int index, float gain) noexcept;

    int addRoute(int list, int id, ModuleOutput* source) noexcept;
    void removeRoute(int list, int id) noexcept;
    void setRouteAmount(int list, int id, float amount) noexcept;
    void setGateSource(const ModuleOutput* source) noexcept { gateSource = source; }

    void render() noexcept;

    // Parameter side.
    void setPad(float x, float y) noexcept
    {
        padX = x;
        padY = y;
    }
    void setEnvelopeOn(bool on) noexcept { envelopeOn = on ? 1 : 0; }
    void setPoint(int k, float x, float y) noexcept;
    void setPointX(int k, float x) noexcept;
    void setPointY(int k, float y) noexcept;
    void setTime(int k, float ms) noexcept;  // k = 1..3 segments, 4 release, 5 alternate release
    void setLoopMode(int mode) noexcept;     // limited to 0..6
    void setRepeatIndex(int index) noexcept; // limited to 0..7; 0 endless
    void setAltRelease(int on) noexcept { altRelease = on; }
    // Keyboard hold; turning it off performs a release that arrived while held.
    void setHold(int on) noexcept;
    // All-notes-off of the voice: forget a release that waits for the hold.
    void clearPendingRelease() noexcept { releasePending = 0; }

    int getState() const noexcept { return state; }
    int getPasses() const noexcept { return passes; }
    float getX() const noexcept { return posX; }
    float getY() const noexcept { return posY; }
    float getSmoothX() const noexcept { return smoothX; }
    float getSmoothY() const noexcept { return smoothY; }
    const ModuleOutput& getOutput(int port = kAudio) const noexcept;

private:
    void startEnvelope() noexcept;
    void release() noexcept;
    bool stepEnvelope(float& t) noexcept; // true on a segment change
    void interpolate(int from, int to, float t, float segmentMs) noexcept;
    int repeatCount() const noexcept;

    BlockPool* pool = nullptr;
    const DovrelRate* rates = &kDefaultRate; // the engine's record, from the set-up
    int altRelease = 0;
    int holdRelease = 0;
    int releasePending = 0;
    float padX = 0.0f;
    float padY = 0.0f;
    uint8_t envelopeOn = 0;
    float pointX[kPoints] = {};
    float pointY[kPoints] = {};
    float time1 = 0.0f, time2 = 0.0f, time3 = 0.0f, time4 = 0.0f, time4Alt = 0.0f;
    float originX = 0.0f, originY = 0.0f;
    float effX[kPoints] = {};
    float effY[kPoints] = {};
    int state = kHold0;
    int loopMode = 0;
    int repeatIndex = 0;
    int passes = 0;
    int segmentSamples = 0;
    float releaseFromX = 0.0f, releaseFromY = 0.0f;
    float posX = 0.0f, posY = 0.0f;

    ModuleOutput xOut;
    ModuleOutput yOut;
    ModuleOutput audioOut;
    float smoothX = 0.0f, smoothY = 0.0f;
    float smoothCoef = 0.0f;

    const ModuleOutput* waveSource[kWaveInputs] = {};
    uint8_t wavePresent[kWaveInputs] = {};
    float waveGain[kWaveInputs] = {1.0f, 1.0f, 1.0f, 1.0f};
    int presentCount = 0;

    RouteList<kListSlots> xRoutes;
    RouteList<kListSlots> yRoutes;
    const ModuleOutput* gateSource = nullptr;
    int gateState = 0;
    int envelopeStarted = 0; // a gate has started the envelope since init
};
} // namespace dovrel
