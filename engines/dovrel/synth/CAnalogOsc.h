#pragma once

// Analog-style oscillator of a Dovrel voice: a falling sawtooth, a pulse of variable width, a
// triangle, a sine and a mix of the enabled waveforms, with hard sync in both directions.
//
// Saw, pulse and triangle are alias-reduced with tabulated band-limited steps: around every
// discontinuity sixteen samples of a step residual are added at the sub-sample position of the
// edge, with an 8-sample look-ahead so that an edge early in a block already corrects the end
// of the block before. Small irregularities (slow random pitch drift, per-cycle jitter of the
// step heights, chaotic start phases) give the analog character.
//
// All waveforms of a block run on the frequencies converted in the previous block; the
// frequencies converted now feed the look-ahead and the next block.
//
// Life: init (set-up; the only place tables are looked up), updateRate on a rate change,
// activate when a silent voice starts sounding, reset from the engine's reset, renderBlock once
// per block while any output is in use. Render paths are noexcept and allocate nothing.

#include "engines/dovrel/synth/DovrelModule.h"
#include "engines/dovrel/synth/DovrelStepTables.h"

#include <cstdint>

namespace dovrel
{

class CAnalogOsc
{
public:
    // Ports. Port 5 aliases the mix port (it adds a user to the total count only).
    static constexpr int kPortSaw = 0;
    static constexpr int kPortPulse = 1;
    static constexpr int kPortTriangle = 2;
    static constexpr int kPortSine = 3;
    static constexpr int kPortMerged = 4;
    static constexpr int kPortMixAlias = 5;
    static constexpr int kPortMix = 6;
    static constexpr int kPortCount = 7;

    static constexpr int kKindAnalog = 11;

    void init(BlockPool* pool, int number, int voice, const DovrelRate* engineRate) noexcept;
    void updateRate() noexcept;

    ModuleOutput* acquireOutput(int port) noexcept;
    void releaseOutput(int port) noexcept;
    ModuleOutput* acquireSyncOut() noexcept;
    void releaseSyncOut() noexcept;
    bool outputsInUse() const noexcept { return totalUsers > 0; }
    ModuleOutput& port(int p) noexcept { return ports[p]; }
    ModuleOutput& syncOutPort() noexcept { return syncOut; }

    // Route lists: pitch in semitones (a route with flag 1 is linear in Hz), pulse width
    // (amounts stored halved), level (multiplied).
    int addPitchRoute(int id, ModuleOutput* source, int flag = 0) noexcept
    {
        return pitchRoutes.add(id, source, flag);
    }
    void removePitchRoute(int id) noexcept { pitchRoutes.remove(id); }
    void setPitchAmount(int id, float amount) noexcept { pitchRoutes.setAmountFirst(id, amount); }
    int addPulseWidthRoute(int id, ModuleOutput* source) noexcept
    {
        return pulseWidthRoutes.add(id, source);
    }
    void removePulseWidthRoute(int id) noexcept { pulseWidthRoutes.remove(id); }
    void setPulseWidthAmount(int id, float amount) noexcept
    {
        pulseWidthRoutes.setAmountAll(id, 0.5f * amount);
    }
    int addLevelRoute(int id, ModuleOutput* source) noexcept { return levelRoutes.add(id, source); }
    void removeLevelRoute(int id) noexcept { levelRoutes.remove(id); }
    void setLevelAmount(int id, float amount) noexcept { levelRoutes.setAmountFirst(id, amount); }
    // blocksLate: how many blocks after the master renders an event the follower meets it (1
    // when the master renders first in the voice's block, 2 when it renders after).
    void setSyncSource(ModuleOutput* masterSyncOut, int blocksLate = 1) noexcept;
    ModuleOutput* getSyncSource() const noexcept { return syncSource; }
    int pitchRouteCount() const noexcept { return pitchRoutes.count; }

    void activate() noexcept;
    void reset() noexcept;
    void renderBlock() noexcept;

    // Settings (parameter thread).
    void setTargetFrequency(float hz) noexcept { targetFrequency = hz; }
    float getTargetFrequency() const noexcept { return targetFrequency; }
    void setLowFrequencyMode(bool on) noexcept;
    bool isLowFrequencyMode() const noexcept { return lowFrequencyMode; }
    void setPulseWidthBase(float width) noexcept { pulseWidthBase = width; }
    void setMergedWaveforms(bool pulseOn, bool sawOn, bool triangleOn) noexcept
    {
        mergedPulse = pulseOn ? 1 : 0;
        mergedSaw = sawOn ? 1 : 0;
        mergedTriangle = triangleOn ? 1 : 0;
    }
    void setDetuneFactor(float factor) noexcept { detuneFactor = factor; }
    float getDetuneFactor() const noexcept { return detuneFactor; }
    void setDrift(float rate, float depth) noexcept
    {
        driftRate = rate;
        driftDepth = depth;
    }
    void setKind(int kind) noexcept { oscKind = kind; }
    int getKind() const noexcept { return oscKind; }
    void setWaveLevels(float saw, float pulse, float triangle) noexcept
    {
        sawLevel = saw;
        pulseLevel = pulse;
        triangleLevel = triangle;
    }

    int getBlockState() const noexcept { return blockState; }
    void setBlockState(int state) noexcept { blockState = state; }
    bool isJustStarted() const noexcept { return justStarted != 0; }

    // Introspection for tests.
    double getSawPhase() const noexcept { return sawPhase; }
    float getPulseWidth() const noexcept { return pulseWidth; }
    float getLevelProduct() const noexcept { return levelProduct; }
    float getStaticPitch() const noexcept { return staticPitch; }
    const float* getPitchBuffer() const noexcept { return pitchBuffer; }
    int getPointsPerSample() const noexcept { return pointsPerSample; }
    float getTablePointRate() const noexcept { return tablePointRate; }
    const DovrelStepTable& getSawTable() const noexcept { return sawTable; }
    const DovrelStepTable& getEdgeTable() const noexcept { return edgeTable; }
    float getPhaseSpread() const noexcept { return phaseSpread; }

    // Test hook: every jitter value of the coming blocks is 1 (no height or period jitter).
    void disableJitterForTest() noexcept { jitterDisabled = true; }

private:
    static constexpr int kHistory = 8;
    static constexpr int kCorrectionSize = kHistory + kBlockSize + kBlockSize;
    static constexpr int kJitterSize = kBlockSize + 8;

    void chooseStepTables() noexcept;
    void inputStage() noexcept;
    void pulseWidthStage() noexcept;
    void jitter(float& a, float& b) noexcept;
    void fillJitter() noexcept;
    void render() noexcept;
    void renderSawPulse(float* saw, float* pulse, float* mix) noexcept;
    template <bool Modulated, bool Follows, bool WantMix, bool WantPulse>
    void sawPulseLoop(float* saw, float* pulse, float* mix, float sawGain,
                      float pulseGain) noexcept;
    static void shiftCorrection(float* correction) noexcept;
    void renderTriangle(float* triangle, float* mix) noexcept;
    void renderSine(float* sine) noexcept;
    void renderSyncOut(float* events) noexcept;
    void startPhases(double phase, float pulseThreshold) noexcept;

    // Adds the 16 taps of a rising step (height h) of table at start index s around sample i.
    static void insertStep(float* correction, int i, int s, float h,
                           const DovrelStepTable& table) noexcept;
    // Only the taps before the edge, for an edge predicted at sample k of the next block.
    static void insertPredictedStep(float* correction, int k, int s, float h,
                                    const DovrelStepTable& table) noexcept;

    BlockPool* pool = nullptr;
    const DovrelRate* rates = &kDefaultRate; // the engine's record, from the set-up
    int oscNumber = 1;
    int voiceIndex = 0;
    int oscKind = kKindAnalog;
    int blockState = kBlockResetPending;
    int active = 0;
    int justStarted = 1;
    int resetRequest = 0;

    ModuleOutput ports[kPortCount];
    ModuleOutput syncOut;
    int totalUsers = 0;
    bool lowFrequencyMode = false;

    int mergedPulse = 0;
    int mergedSaw = 0;
    int mergedTriangle = 0;
    float valuePulse = 0.0f;
    float valueSaw = 0.0f;
    float valueTriangle = 0.0f;
    float valueSine = 0.0f;
    bool enableSaw = false;
    bool enablePulse = false;
    bool enableTriangle = false;
    bool enableSine = false;
    bool enableAny = false;
    bool enableSyncOut = false;

    float targetFrequency = 100.0f;
    float smoothedFrequency = 100.0f;
    float jitterBandFrequency = 100.0f;

    float pulseWidthBase = 0.1f;
    float pulseWidthMod = 0.0f;
    float pulseWidth = 0.1f;
    float previousPulseWidth = 0.1f;
    float levelProduct = 0.0f;
    float levelOffset = 0.0f;

    alignas(16) float pitchBuffer[kBlockSize] = {};
    alignas(16) float previousFrequency[kBlockSize] = {};
    float staticPitch = 1.0f;

    float sawLevel = 1.0f;
    float pulseLevel = 1.0f;
    float triangleLevel = 1.0f;
    float triangleAmplitude = 0.0f;

    DovrelStepTable sawTable;
    DovrelStepTable edgeTable;
    int pointsPerSample = 512;
    float tablePointRate = 44100.0f * 512.0f; // rate at which the step tables are read
    int tableLength = 16384;
    int halfTableLength = 8192;
    int tableSamples = 32;
    int halfTableSamples = 16;

    float phaseSpread = 0.0f;
    double chaos = 0.2;
    double chaosFactor = 0.9999;
    float jitterChaos = 0.01f;
    float jitterChaosFactor = 0.98f;
    bool jitterDisabled = false;

    int32_t noiseSeed = 10000000;
    float driftState = 0.0f;
    float driftClock = 0.0f; // blocksAt44k's fraction of a step
    float driftRate = 0.000002f;
    float driftDepth = 1.0f;
    float driftFactor = 1.0f;
    float detuneFactor = 1.0f;

    float triS1 = 0.0f;
    float triS2 = 0.0f;
    float trackerC1 = 0.99168f;
    float trackerC2 = 0.00832f;
    float triangleStepScale = 1.0f; // 44.1 kHz over the rate

    ModuleOutput* syncSource = nullptr;
    alignas(16) float masterEvents[kBlockSize] = {};
    // The master's events come a fixed number of samples late, a shorter time at a higher
    // rate and a longer one at a lower. So that the follower sits against its master where it
    // sits at 44.1 kHz, each event comes syncLeadSamples later above 44.1 kHz (held in
    // eventLine, by the sample it falls on), and below it a reset lands as far on in the
    // follower's phase as it comes late. 0 at 44.1 kHz.
    // Above the farthest an event goes on it: a block and a sample past the longest wait,
    // 214 samples at 192 kHz. A higher rate waits at most kLongestLead.
    static constexpr int kEventLineSize = 256;
    static constexpr double kLongestLead = kEventLineSize - kBlockSize - 2;
    int syncBlocksLate = 1;
    double syncLeadSamples = 0.0;
    int64_t eventLineStart = 0; // the next block's first sample on the line
    alignas(16) float upcomingEvents[kBlockSize] = {};
    float eventLine[kEventLineSize] = {};
    void updateSyncLead() noexcept;
    double syncStep(double phase, double h, double inc) const noexcept;
    const float* nextMasterEvents() noexcept;
    void takeMasterEvents(const float* events) noexcept;
    void clearEventLine() noexcept;
    const float* followedEvents = kSilentBlock; // the next block's, for the look-ahead

    RouteList<12> pitchRoutes;
    RouteList<12> levelRoutes;
    RouteList<10> pulseWidthRoutes;

    // Render state.
    double sawPhase = 0.0;
    double trianglePhase = 0.0;
    double syncPhase = 0.0;
    float sinePhase = 0.0f;
    int pulseHigh = 0;
    float pulseValue = -0.5f;
    float triangleSquare = -0.5f;

    float jitterA[kJitterSize] = {};
    float jitterB[kJitterSize] = {};
    alignas(16) float sawCorrection[kCorrectionSize] = {};
    alignas(16) float pulseCorrection[kCorrectionSize] = {};
    alignas(16) float triangleCorrection[kCorrectionSize] = {};
};
} // namespace dovrel
