#pragma once

// One of the 32 voices of the Dovrel engine. It holds the modules of both models (model 3:
// analog oscillators A and B, noise, filter 0, envelope generators 0 and 1; model QX: four
// wave oscillators, pad mixer, filter 1, four-point envelopes, panner) and addresses their
// outputs and inputs by the signal ids of DovrelSignalIds.h.
//
// Each block the envelopes run first and decide whether the voice sounds (envelope generator
// 0 and four-point envelope 1 only); a sounding voice then renders oscillators, mixer,
// filters, amplifiers and panner in that order.
//
// Threads: render on the audio thread; routing, setters, silence and clear on the parameter
// thread without a lock (a route change must not overlap a render; the engine leaves the means
// to its owner).

#include "engines/dovrel/synth/CAnalogOsc.h"
#include "engines/dovrel/synth/CEnvelope.h"
#include "engines/dovrel/synth/CFourPointEnvelope.h"
#include "engines/dovrel/synth/CLfo.h"
#include "engines/dovrel/synth/CMixerQX.h"
#include "engines/dovrel/synth/CNoise.h"
#include "engines/dovrel/synth/CPanoramic.h"
#include "engines/dovrel/synth/CVoiceAmp.h"
#include "engines/dovrel/synth/CVoiceFilter.h"
#include "engines/dovrel/synth/CWaveOsc.h"
#include "engines/dovrel/synth/DovrelModule.h"

namespace dovrel
{

class DovrelVoicePool;

// Coarse ratio of the analog oscillators for k = trunc(127 x value): -24..+24 semitones.
float dovrelCoarseRatio(int k) noexcept;

class DovrelVoice
{
public:
    static constexpr int kEnvelopes = 6;
    static constexpr int kFourPoints = 2;
    static constexpr int kAmps = 2;
    static constexpr int kWaveOscs = 4;
    static constexpr int kAnalogOscs = 9;
    static constexpr int kLfos = 2;
    static constexpr int kFilters = 3;
    static constexpr float kReferenceFrequency = 261.62f;

    DovrelVoice() = default;
    DovrelVoice(const DovrelVoice&) = delete;
    DovrelVoice& operator=(const DovrelVoice&) = delete;

    void start(int index, DovrelVoicePool* pool, float drift) noexcept;
    void render() noexcept;
    // The same block in steps, for an engine that runs the filters of several voices side by
    // side: renderSources (envelopes, LFOs, oscillators, noise, pad mixer; false when the
    // voice is silent and the block is done), then for each filter f in order beginFilter
    // (true: its ladder job is to run, then endFilter, true while it hands on a further job to
    // run), then renderOutputs (amplifiers, panner).
    bool renderSources() noexcept;
    bool beginFilter(int f, dovrel_filter::LadderJob& job) noexcept;
    bool endFilter(int f, dovrel_filter::LadderJob& next) noexcept
    {
        return filters[f].endRender(next);
    }
    void renderOutputs() noexcept;
    void silence() noexcept;
    void clear() noexcept;
    void updateRate() noexcept;

    // Routing dispatch by signal id (ids outside the tables do nothing).
    ModuleOutput* acquireOutput(int id) noexcept;
    void releaseOutput(int id) noexcept;
    void connect(int key, int destination, ModuleOutput* slot) noexcept;
    void setRouteAmount(int key, float amount, int destination) noexcept;
    void disconnect(int destination, int key) noexcept;
    // Acquire, then connect under source + tag; false when the source names no output.
    bool connectSignal(int source, int tag, int destination) noexcept;
    // Disconnect, then release: the reverse of connectSignal.
    void disconnectSignal(int source, int tag, int destination) noexcept;

    // Pitch settings (bank 0 analog, 1 wave).
    void setGeneralTune(float value) noexcept;
    void setDetune(float value) noexcept;
    void setCoarse(int oscillator, int bank, float value) noexcept;
    void setFine(int oscillator, int bank, float ratio) noexcept;
    void setOctaveMode(int oscillator, int bank, int mode) noexcept;
    void updateOscillatorPitch(int oscillator, int bank) noexcept;

    // Module counts (the default wiring sets them).
    void setModuleCounts(int envelopes, int fourPoints, int amps, int analogOscs, int waveOscs,
                         int lfos, int filters, int padMixers, int panners) noexcept;
    void setNoiseSwitch(bool on) noexcept { noiseSwitch = on ? 1 : 0; }

    bool isActive() const noexcept { return active != 0; }
    // The gate opens again after a release (not a retrigger of a held note).
    void startNote() noexcept;
    int getIndex() const noexcept { return voiceIndex; }
    float getDrift() const noexcept { return driftValue; }

    // Modules, for the wiring, the parameter fan-out and tests.
    CEnvelope envelopes[kEnvelopes];
    CFourPointEnvelope fourPoints[kFourPoints];
    CVoiceAmp amps[kAmps];
    CWaveOsc waveOscs[kWaveOscs];
    CAnalogOsc analogOscs[kAnalogOscs];
    static_assert(kLfos == 2, "each of the voice's LFO units is listed below");
    CLfo lfos[kLfos] = {CLfo(CLfo::VoiceRoutes::none), CLfo(CLfo::VoiceRoutes::none)};
    CVoiceFilter filters[kFilters];
    CNoise noise{CNoise::VoiceRoutes::none};
    CMixerQX padMixer;
    CPanoramic panner;

private:
    bool envelopesRunning() noexcept;
    // Back to idle: the modules wait for the next activation.
    void deactivate() noexcept;

    int active = 0;
    DovrelVoicePool* pool = nullptr;
    int envelopeCount = 0;
    int fourPointCount = 0;
    int ampCount = 0;
    int waveOscCount = 0;
    int analogOscCount = 0;
    int lfoCount = 0;
    int filterCount = 0;
    int noiseSwitch = 0;
    int padMixerCount = 0;
    int pannerCount = 0;

    int analogOctave[kAnalogOscs] = {};
    float analogCoarse[kAnalogOscs] = {};
    float analogFine[kAnalogOscs] = {};
    int waveOctave[kWaveOscs] = {};
    float waveCoarse[kWaveOscs] = {};
    float waveFine[kWaveOscs] = {};

    float voiceDetune = 1.0f;
    float generalTune = 1.0f;
    float referenceFrequency = kReferenceFrequency;
    float driftValue = 0.0f;
    int voiceIndex = 0;

    alignas(16) float ampWork[kBlockSize] = {};
    alignas(16) float filterScratch[CVoiceFilter::kScratchSize] = {};
};
} // namespace dovrel
