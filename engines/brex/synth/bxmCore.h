#pragma once

// Engine B's synthesis core: a modular synthesizer of 32 voice slots whose units are joined
// by patch cords, with two output buses (VCA1 and VCA2), their effects and a master gain. The
// plug-in class embeds one core, initialises it once, sends it commands (bxmCommand) and asks
// it for audio. The core renders in fixed blocks of N = 44 frames into its own buffers and
// hands out any number of frames per call, keeping the rest of a block for the next call, so
// it adds up to N frames of latency and events take effect at block boundaries.
//
// Every signal buffer holds H history samples in front of its block; before a source writes a
// new block it moves the last H samples of the previous one into the history, so readers can
// look back up to H samples.
//
// Units join the schedule as they are built; a unit that does not exist yet counts as not in
// use, and the commands addressed to it are ignored. The core's own sources (wheel, pads,
// velocity, aftertouch, audio input, engine output, keyboard followers and the ten gates)
// exist from initialisation.
//
// Threads: no threads, timers or locks of its own. Everything runs on the caller's thread;
// the plug-in keeps commands from overlapping a render. Render paths allocate nothing, lock
// nothing and log nothing.

#include "engines/brex/synth/BrexCommand.h"
#include "engines/brex/synth/BrexInputQueue.h"
#include "engines/brex/synth/BrexOutputStage.h"
#include "engines/brex/synth/BrexPatchGraph.h"
#include "engines/brex/synth/BrexTables.h"
#include "engines/brex/synth/BrexVoiceSpread.h"
#include "engines/brex/synth/bxmCommand.h"
#include "engines/brex/synth/bxmPort.h"
#include "engines/brex/synth/units/BrexBlepTable.h"
#include "engines/brex/synth/units/BrexChorus.h"
#include "engines/brex/synth/units/BrexEnvelope.h"
#include "engines/brex/synth/units/BrexFilter.h"
#include "engines/brex/synth/units/BrexFollower.h"
#include "engines/brex/synth/units/BrexFrequencyShifter.h"
#include "engines/brex/synth/units/BrexLfo.h"
#include "engines/brex/synth/units/BrexMixer.h"
#include "engines/brex/synth/units/BrexNoise.h"
#include "engines/brex/synth/units/BrexOscillator.h"
#include "engines/brex/synth/units/BrexPhaser.h"
#include "engines/brex/synth/units/BrexResonator.h"
#include "engines/brex/synth/units/BrexRingModulator.h"
#include "engines/brex/synth/units/BrexSampleHold.h"
#include "engines/brex/synth/units/BrexSequencer.h"
#include "engines/brex/synth/units/BrexStereoDelay.h"
#include "engines/brex/synth/units/BrexTriggerDelay.h"
#include "engines/brex/synth/units/BrexVca.h"
#include "engines/brex/synth/units/BrexVowelFilter.h"

#include <array>
#include <memory>

namespace brex
{

class bxmCore
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kOscillators = 9;
    static constexpr int kFilters = 4;
    static constexpr int kKeyFollowers = 4;
    static constexpr int kPads = 4;
    static constexpr int kEnvelopes = 8; // VCA1, VCA2, AUX1-AUX6
    static constexpr int kMonoStack = 30;
    static constexpr int kStateSounding = 16;
    static constexpr int kStateFree = 18;
    static constexpr float kBaseFrequency = 261.62f; // Hz, the keyboard-tracked reference
    static constexpr float kFlush = 1e-37f;

    bxmCore();
    ~bxmCore();
    bxmCore(const bxmCore&) = delete;
    bxmCore& operator=(const bxmCore&) = delete;

    // Message thread, once. 0, or 1 when an allocation failed (everything is then released
    // and the core stays silent). Reads only the channel count from the record.
    int initialise(const bxmCommand& record);
    // Frees every buffer and table; safe to call twice and after a failed initialisation.
    void releaseModules() noexcept;
    bool isReady() const noexcept { return ready_ != 0; }

    // Message thread, between renders. Applies one setting or event; always 0.
    int command(int code, bxmCommand& record) noexcept;
    int command(BrexCommand code, bxmCommand& record) noexcept
    {
        return command(static_cast<int>(code), record);
    }
    // The work of command 26: settles every voice and passes the rate (Hz, > 0) on.
    void setSampleRate(float rate) noexcept;

    // Audio thread. Produces up to `frames` frames into the host buffers, stores the number
    // produced back into `frames` and sets `more` when rendered frames remain pending.
    int processReplacing(int& frames, float* left, float* right, int& more) noexcept;
    int processAccumulating(int& frames, float* left, float* right, int& more) noexcept;
    // Audio thread, before the render calls of a host block: host input for the audio-input
    // sources (silence for a missing channel). Nothing is kept while no cord reads them.
    int pushInput(int frames, const float* left, const float* right) noexcept;
    // Audio thread: one block of N frames at the given positions of the internal buffers.
    void renderBlock(float* left, float* right) noexcept;
    // Silences the engine: envelopes reset, the VCAs' DC blockers cleared, effects cleared,
    // output and input buffers zeroed.
    // The next block takes the VCA volumes and the output gains at their targets at once, and
    // each voice's first block after it its filters' base cutoffs: with nothing sounding a
    // jump is not heard, and a preset loaded after the reset plays its first note at its own
    // level and brightness rather than gliding from the previous preset's. A note struck
    // before that block first runs it, silent, so that the units have taken the new settings
    // when the note starts.
    void resetVoices() noexcept;

    // `value` times the interpolated semitone ratio of keyboard follower 1..4 for a voice;
    // `value` itself for follower 0 (none).
    float keyTrackScale(int follower, int voice, float value) const noexcept;

    // Patch cords (message thread, between renders). Destinations 0..204, sources 0..158.
    int connect(int destination, int source) noexcept;
    void disconnect(int destination) noexcept;
    int getConnection(int destination) const noexcept { return graph_.sourceOf(destination); }

    // Gate source 0..9 of a voice, taking a reader on it; null out of range.
    bxmPort* connectGate(int gate, int voice) noexcept;
    void disconnectGate(int gate) noexcept;

    // Read-only views for the plug-in layer and for tests.
    const BrexPatchGraph& patchGraph() const noexcept { return graph_; }
    const BrexTables& tables() const noexcept { return tables_; }
    const BrexVoiceSpread& voiceSpread() const noexcept { return spread_; }
    const BrexOutputStage& outputStage() const noexcept { return output_; }
    float sampleRate() const noexcept { return rate_; }
    float samplePeriod() const noexcept { return period_; }
    int blockLength() const noexcept { return blockLength_; }
    int historyLength() const noexcept { return historyLength_; }
    int pendingFrames() const noexcept { return pending_; }
    int voiceCount() const noexcept { return voiceCount_; }
    int requestedVoiceCount() const noexcept { return requestedVoiceCount_; }
    int voiceState(int voice) const noexcept { return voices_[clampVoice(voice)].state; }
    float tuneFactor() const noexcept { return tune_; }
    float oscillatorBase() const noexcept { return oscillatorBase_; }
    float filterScalingBase() const noexcept { return filterBase_; }
    bool noteEventFlag() const noexcept { return noteEvent_ != 0; }
    const BrexInputQueue& inputQueue() const noexcept { return input_; }
    // A core source's port for a voice (no reader taken); null for unit sources.
    const bxmPort* corePort(int source, int voice) const noexcept;

    // Voices and gates (the work of commands 1, 24, 101, 103, 104 and 112). The note handlers
    // read the record's note and velocity; note -1 with a note-off releases every note.
    void setGate(int voice, int gate, bool on) noexcept;
    void clearRetriggers(int gate) noexcept;
    void setVoiceCount(int count) noexcept;
    void followerUpdate(int follower, int voice, float x) noexcept;
    void followerTrigger(int follower, int voice, int note) noexcept;
    void polyNoteOn(const bxmCommand& record) noexcept;
    void polyNoteOff(const bxmCommand& record) noexcept;
    void monoNoteOn(const bxmCommand& record) noexcept;
    void monoNoteOff(const bxmCommand& record) noexcept;
    // Drops every stacked entry of the note and closes the gaps.
    void removeFromStack(int note) noexcept;

    // Read-only views of voices and units, for the plug-in layer and for tests.
    int voiceNote(int voice) const noexcept { return voices_[clampVoice(voice)].note; }
    float voicePitch(int voice) const noexcept { return voices_[clampVoice(voice)].pitch; }
    float voiceVelocity(int voice) const noexcept { return voices_[clampVoice(voice)].velocity; }
    const bxmGateRecord& gate(int gate, int voice) const noexcept
    {
        return gates_[gate < 0
                          ? 0
                          : (gate >= BrexPatchGraph::kGateCount ? BrexPatchGraph::kGateCount - 1
                                                                : gate)][clampVoice(voice)];
    }
    int monoStackDepth() const noexcept { return stackDepth_; }
    int playMode() const noexcept { return playMode_; }
    int releaseReserve() const noexcept { return releaseReserve_; }
    const BrexEnvelope& envelope(int i) const noexcept
    {
        return envelopes_[i < 0 ? 0 : (i >= kEnvelopes ? kEnvelopes - 1 : i)];
    }
    const BrexOscillator& oscillatorUnit(int i) const noexcept
    {
        return oscillators_[i < 0 ? 0 : (i >= kOscillators ? kOscillators - 1 : i)];
    }
    const BrexFilter& filterUnit(int i) const noexcept
    {
        return filters_[i < 0 ? 0 : (i >= kFilters ? kFilters - 1 : i)];
    }
    const BrexVca& vca(int i) const noexcept { return vcas_[i <= 0 ? 0 : 1]; }
    const BrexNoise& noise() const noexcept { return noise_; }
    const BrexTriggerDelay& triggerDelay() const noexcept { return triggerDelay_; }
    const BrexLfo& lfo(int i) const noexcept { return lfos_[i <= 0 ? 0 : 1]; }
    const BrexMixer& mixer() const noexcept { return mixer_; }
    const BrexRingModulator& ringModulator() const noexcept { return ringModulator_; }
    const BrexFrequencyShifter& frequencyShifter() const noexcept { return shifter_; }
    const BrexVowelFilter& vowelFilter() const noexcept { return vowel_; }
    const BrexSequencer& sequencer() const noexcept { return sequencer_; }
    // The thread that sends commands: the frequency (Hz), gain (dB) and Q settings of the vowel
    // filter's formant 0..3, which the plug-in reads after a vowel change.
    BrexVowelFilter::Formant queryModule(int formant) const noexcept
    {
        return vowel_.formant(formant);
    }
    const BrexStereoDelay& stereoDelay(int bus) const noexcept { return delays_[bus <= 0 ? 0 : 1]; }
    const BrexChorus& chorus(int bus) const noexcept { return choruses_[bus <= 0 ? 0 : 1]; }
    const BrexPhaser& phaser(int bus) const noexcept { return phasers_[bus <= 0 ? 0 : 1]; }
    const BrexResonator& resonator(int bus) const noexcept { return resonators_[bus <= 0 ? 0 : 1]; }
    const BrexFollower& follower(int i) const noexcept
    {
        return followers_[i < 0 ? 0 : (i > 3 ? 3 : i)];
    }
    const BrexSampleHold& sampleHold(int i) const noexcept { return sampleHolds_[i <= 0 ? 0 : 1]; }

    struct OscillatorSettings
    {
        float width = 0.2f;
        float rangeFactor = 0.4f;
        float fineFactor = 1.0f;
        int followerSelector = 1;  // 0 none, 1..4
        int sequencerSelector = 0; // 0 none, 1..4
        int perVoice = 1;          // 1 keyboard tracked per voice, 0 shared
        int constant = 0;          // low range: constant over the block
        int syncMode = 0;
        float followerScale = 1.0f;
    };
    struct FilterSettings
    {
        int mode = 6;
        float valueA = 1.0f;        // resonance
        float baseCutoff = 1000.0f; // Hz
        float valueB = 1.0f;        // band spread
        float valueC = 0.0f;        // gain
        int followerSelector = 0;
        int sequencerSelector = 0;
        float followerScale = 1.0f;
    };
    struct KeyFollowerSettings
    {
        int breakpoint = 127;
        int centre = 60;
        float slope = 0.0f;
        int triggerLow = 64;
        int triggerHigh = 64;
        bool useGlidedPitch = true;
        bool interpolated = true;
        bool scalingOn = true;
        float sign = 1.0f;
    };
    struct OutputSwitches
    {
        bool resonator[2] = {};
        bool delay[2] = {};
        float delayDry = 0.0f; // linear, shared by both buses
        bool chorusPhaser[2] = {};
        float chorusPhaserDry = 0.0f; // linear, shared by both buses
        bool chorusSelected = false;  // false: the phaser
        bool testTone = false;
    };
    const OscillatorSettings& oscillator(int i) const noexcept { return osc_[i]; }
    const FilterSettings& filter(int i) const noexcept { return filter_[i]; }
    const KeyFollowerSettings& keyFollower(int i) const noexcept { return keyFollower_[i]; }
    const OutputSwitches& outputSwitches() const noexcept { return switches_; }

private:
    struct Voice
    {
        int state = kStateFree;
        int note = -1;
        float pitch = 64.0f;
        int glideRestart = 1;
        float velocity = 0.0f;
        int velocityIndex = 0;
        int keyDown = 0;
        float aftertouch = 0.0f;
        float aftertouchTarget = 0.0f;
    };
    // A source of the core with its own signal buffers: one per voice, or one shared by all.
    struct CoreSignal
    {
        float* base[kVoices] = {}; // N + H samples each
        bxmPort port[kVoices];
    };
    struct Smoothed
    {
        float current = 0.0f;
        float target = 0.0f;
    };

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }

    bool allocateSources();
    bool constructUnits();
    void releaseUnits() noexcept;
    bxmPort* unitPort(int source, int voice) noexcept;
    void connectInput(int destination, int voice, bxmPort* port) noexcept;
    void refreshUnitUse() noexcept;
    void envelopeCommand(int envelope, const bxmCommand& record, bool vcaEnvelope) noexcept;
    void resetEnvelopes(int voice) noexcept;
    void sendOscillator(int o, int voice, int state, float frequency) noexcept;
    void sendFilter(int f, int voice, int state, float cutoff) noexcept;
    void releaseKeyGates(int voice, bool gate2On) noexcept;
    void noteOnVoice(int voice, int note, int velocityIndex, bool retrigger) noexcept;
    void fillVelocity(int voice) noexcept;
    void playModeCommand(int mode) noexcept;
    void sustainCommand(int value) noexcept;
    void renderUnitsBlock(bool output) noexcept;
    void chorusPhaser(int bus, const float* in, float* left, float* right) noexcept;
    void setDefaults() noexcept;
    CoreSignal* coreSignal(int source) noexcept;
    const CoreSignal* coreSignal(int source) const noexcept;
    bxmPort* takeSourcePort(int source, int voice) noexcept;

    int process(int& frames, float* left, float* right, int& more, bool add) noexcept;
    void moveHistory(float* base) const noexcept;
    void fillConstant(CoreSignal& signal, float value) noexcept;
    void renderGlobalSources() noexcept;
    void readInputBlock() noexcept;
    void renderVoices() noexcept;
    void renderBus(int bus, bool busInUse, float* left, float* right) noexcept;
    void renderTestTone(bool bus1, bool bus2) noexcept;
    void setEndGate(int bus, bool on) noexcept;
    void clearGateRetriggers() noexcept;

    // The command dispatcher (bxmCoreCommands.cpp): every code is routed to one handler with
    // the number (from 0) of the unit it addresses among the units of its kind.
    using CommandHandler = void (bxmCore::*)(int unit, bxmCommand& record) noexcept;
    struct CommandRoute
    {
        CommandHandler handler = nullptr; // null: the code names no target
        int unit = 0;
    };
    static const std::array<CommandRoute, kLastBrexCommand + 1> commandRoutes_;
    void onNoteEvent(int unit, bxmCommand& record) noexcept;
    void onVcaEnvelope(int unit, bxmCommand& record) noexcept;
    void onAuxEnvelope(int unit, bxmCommand& record) noexcept;
    void onOscillator(int unit, bxmCommand& record) noexcept;
    void onFilter(int unit, bxmCommand& record) noexcept;
    void onMixerChannel(int unit, bxmCommand& record) noexcept;
    void onMixerModulation(int unit, bxmCommand& record) noexcept;
    void onMixerLink(int unit, bxmCommand& record) noexcept;
    void onPlayMode(int unit, bxmCommand& record) noexcept;
    void onSampleRate(int unit, bxmCommand& record) noexcept;
    void onKeyFollower(int unit, bxmCommand& record) noexcept;
    void onGlide(int unit, bxmCommand& record) noexcept;
    void makeGlideStep() noexcept;
    void onFollowerBases(int unit, bxmCommand& record) noexcept;
    void onFollowerScales(int unit, bxmCommand& record) noexcept;
    void onWheel(int unit, bxmCommand& record) noexcept;
    void onPads(int unit, bxmCommand& record) noexcept;
    void onReleaseReserve(int unit, bxmCommand& record) noexcept;
    void onAftertouch(int unit, bxmCommand& record) noexcept;
    void onFilterModulation(int unit, bxmCommand& record) noexcept;
    void onOscillatorFm(int unit, bxmCommand& record) noexcept;
    void onOscillatorPwm(int unit, bxmCommand& record) noexcept;
    void onVcaModulation(int unit, bxmCommand& record) noexcept;
    void onBusGainsLeft(int unit, bxmCommand& record) noexcept;
    void onBusGainsRight(int unit, bxmCommand& record) noexcept;
    void onResonatorBank(int unit, bxmCommand& record) noexcept;
    void onVcaLevel(int unit, bxmCommand& record) noexcept;
    void onTriggerDelay(int unit, bxmCommand& record) noexcept;
    void onNoise(int unit, bxmCommand& record) noexcept;
    void onStereoDelay(int unit, bxmCommand& record) noexcept;
    void onChorus(int unit, bxmCommand& record) noexcept;
    void onLfo(int unit, bxmCommand& record) noexcept;
    void onSequencerStep(int unit, bxmCommand& record) noexcept;
    void onSequencerSettings(int unit, bxmCommand& record) noexcept;
    void onSequencerStart(int unit, bxmCommand& record) noexcept;
    void onSequencerStop(int unit, bxmCommand& record) noexcept;
    void onSequencerStepAndRow(int unit, bxmCommand& record) noexcept;
    void onSequencerRow(int unit, bxmCommand& record) noexcept;
    void onFilterSequencerSelector(int unit, bxmCommand& record) noexcept;
    void onOscillatorSequencerSelector(int unit, bxmCommand& record) noexcept;
    void onVoiceCount(int unit, bxmCommand& record) noexcept;
    void onOscillatorsValue(int unit, bxmCommand& record) noexcept;
    void onTransportGate(int unit, bxmCommand& record) noexcept;
    void onTestTone(int unit, bxmCommand& record) noexcept;
    void onSustain(int unit, bxmCommand& record) noexcept;
    void onFollower(int unit, bxmCommand& record) noexcept;
    void onSampleHold(int unit, bxmCommand& record) noexcept;
    void onRingModulator(int unit, bxmCommand& record) noexcept;
    void onVoiceSpread(int unit, bxmCommand& record) noexcept;
    void onDrift(int unit, bxmCommand& record) noexcept;
    void onVowelFormant(int unit, bxmCommand& record) noexcept;
    void onFrequencyShifter(int unit, bxmCommand& record) noexcept;
    void onPhaser(int unit, bxmCommand& record) noexcept;
    void onEffectSelector(int unit, bxmCommand& record) noexcept;
    void onChorusPhaser(int unit, bxmCommand& record) noexcept;
    void onMaster(int unit, bxmCommand& record) noexcept;
    void onVowel(int unit, bxmCommand& record) noexcept;
    void setSequencerSelector(int& selector, int value) noexcept;

    // Render state.
    int ready_ = 0;
    int pending_ = 0;
    int bufferLength_ = 0;
    float rate_ = 44100.0f;
    float period_ = 1.0f / 44100.0f;
    int blockLength_ = 44;
    int historyLength_ = 9;
    int channels_ = 2;
    int signalLength_ = 53;
    int bus1Silent_ = 1;
    bool settleGains_ = false; // set by resetVoices, taken by the next block
    int bus2Silent_ = 1;
    int noteEvent_ = 0;
    float tune_ = 1.0f;
    std::unique_ptr<float[]> outLeft_;
    std::unique_ptr<float[]> outRight_;
    std::unique_ptr<float[]> bus_[2];
    std::unique_ptr<float[]> scratch_[2]; // bus 2's stereo pair while the outputs hold bus 1
    // The block run, and dropped, before the first note after a reset.
    std::unique_ptr<float[]> primeLeft_;
    std::unique_ptr<float[]> primeRight_;
    const float* vcaView_[2][kVoices] = {}; // each voice's VCA output block, once VCAs exist
    BrexOutputStage output_;

    Voice voices_[kVoices];
    BrexVoiceSpread spread_;
    BrexTables tables_;
    BrexPatchGraph graph_;
    BrexInputQueue input_;

    OscillatorSettings osc_[kOscillators];
    FilterSettings filter_[kFilters];
    KeyFollowerSettings keyFollower_[kKeyFollowers];
    float followerIndex_[kKeyFollowers][kVoices] = {}; // semitone-table positions
    float oscillatorBase_ = 1.0594631f;
    float filterBase_ = 2.0f;
    OutputSwitches switches_;
    double testPhase_ = 0.0;

    // Voice management.
    int voiceCount_ = 16;
    int requestedVoiceCount_ = 16;
    int releaseReserve_ = 1;
    int playMode_ = 0;
    int poly_ = 1;
    int unison_ = 0;
    int processAll_ = 0;
    int glideAlways_ = 0;
    int legato_ = 1;
    int glideOn_ = 0;
    float glideStep_ = 1.0f;
    float glideTime_ = 0.0f; // ms, as set
    int sustain_ = 0;
    float velocityTable_[127] = {};

    // Control sources and their per-block coefficients.
    Smoothed wheel_;
    Smoothed pads_[kPads];
    float aftertouchK_ = 0.0f;
    float controlK_ = 0.0f;

    // Core sources.
    std::unique_ptr<float[]> sourcePool_;
    CoreSignal wheelSignal_;
    CoreSignal padSignal_[kPads];
    CoreSignal inputSignal_[2];
    CoreSignal engineOutSignal_[2];
    CoreSignal velocitySignal_;
    CoreSignal aftertouchSignal_;
    CoreSignal keyFollowerSignal_[kKeyFollowers];
    bxmGateRecord gates_[BrexPatchGraph::kGateCount][kVoices];
    int stack_[kMonoStack] = {};
    int stackVelocity_[kMonoStack] = {};
    int stackDepth_ = 0;

    // Units.
    BrexBlepTable steps_[BrexBlepTable::kClasses];
    BrexOscillator oscillators_[kOscillators];
    BrexFilter filters_[kFilters];
    BrexEnvelope envelopes_[kEnvelopes];
    BrexVca vcas_[2];
    BrexNoise noise_;
    BrexNoise::Record noiseRecord_;
    BrexTriggerDelay triggerDelay_;
    BrexTriggerDelay::Record triggerDelayRecord_;
    BrexSampleHold sampleHolds_[2];
    BrexFollower followers_[4];
    BrexLfo lfos_[2];
    BrexMixer mixer_;
    BrexRingModulator ringModulator_;
    BrexFrequencyShifter shifter_;
    BrexVowelFilter vowel_;
    BrexSequencer sequencer_;
    BrexSequencer::Record sequencerRecord_;
    BrexVowelFilter::Record vowelRecord_;
    BrexFrequencyShifter::Record shifterRecord_;
    BrexRingModulator::Record ringRecord_;
    BrexStereoDelay delays_[2];
    BrexChorus choruses_[2];
    BrexPhaser phasers_[2];
    BrexResonator resonators_[2];
    BrexMixer::Record mixerRecord_;
    BrexLfo::Record lfoRecord_;
    BrexFollower::Record followerRecord_;
    BrexSampleHold::Record sampleHoldRecord_;
    BrexOscillator::Record oscRecord_;
    BrexFilter::Record filterRecord_;
    BrexEnvelope::Record envelopeRecord_;
    BrexVca::Record vcaRecord_;
    bxmPort gatePorts_[BrexPatchGraph::kGateCount][kVoices];
};

} // namespace brex
