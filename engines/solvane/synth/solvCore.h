#pragma once

// Engine A's synthesis core: three oscillators, noise and an external input into a mixer, a
// ladder filter with its contour, an output amplifier with its loudness contour, an LFO, six
// modulation lines and two effects, for up to 32 voice slots. The plug-in class embeds one
// core, prepares it once, turns parameter changes and MIDI events into command() calls and asks
// it for audio in host-sized pieces.
//
// The core renders fixed internal blocks of 44 frames into two 88-frame output buffers and
// hands out any number of frames per call, rendering at most one new block per call; a caller
// asking for more must call again. Note events travel through a queue that the next block reads,
// so they take effect at block boundaries.
//
// Every signal buffer carries H history samples (oscillator 1's band-limited step reach) in
// front of its block. Units are joined by the cords of the modulation matrix (connect /
// disconnect); a unit that is not part of this build yet offers no outputs and takes no
// cords, so such cords are refused and its commands are ignored.
//
// Threads: no locks. Rendering, note events and the controller smoothing run on the audio
// thread; other commands may come from the message thread between renders (the plug-in keeps
// them from overlapping a render). The note queue is the only hand-over: the note event
// command writes it (one producer), the block schedule reads it (one consumer), through
// release/acquire indices. Render paths allocate nothing and lock nothing.

#include "engines/shared/LogisticMap.h"
#include "engines/solvane/synth/SignalBuffer.h"
#include "engines/solvane/synth/SolvCommand.h"
#include "engines/solvane/synth/SolvCommandRecord.h"
#include "engines/solvane/synth/SolvTables.h"
#include "engines/solvane/synth/solvAmp.h"
#include "engines/solvane/synth/solvChorus.h"
#include "engines/solvane/synth/solvContour.h"
#include "engines/solvane/synth/solvDelay.h"
#include "engines/solvane/synth/solvFilter.h"
#include "engines/solvane/synth/solvLfo.h"
#include "engines/solvane/synth/solvMixer.h"
#include "engines/solvane/synth/solvModBank.h"
#include "engines/solvane/synth/solvNoise.h"
#include "engines/solvane/synth/solvOscillator.h"

#include <atomic>
#include <memory>

namespace solvane
{

class solvCore
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kInputCapacity = 8192;
    // Larger than the 127 note events a host block can carry, so none is overwritten unread.
    static constexpr int kNoteQueueSize = 256;
    static constexpr int kDestinations = 59;
    static constexpr int kSources = 27;
    static constexpr int kSlots = 6;
    static constexpr int kVoiceSounding = 16;
    static constexpr int kVoiceIdle = 18;
    static constexpr int kNoteOn = 104;
    static constexpr int kNoteOff = 105;
    static constexpr float kFixedOsc3Frequency = 261.62f; // Hz, keyboard control off
    static constexpr float kReferenceToneHz = 440.0f;
    static constexpr float kReferenceToneLevel = 0.25f;
    static constexpr float kVoiceMixLevel = 0.25f;
    static constexpr int kArpEntries = 128; // up to 127 held notes
    static constexpr int kArpMaxNotes = 127;

    solvCore();
    ~solvCore();
    solvCore(const solvCore&) = delete;
    solvCore& operator=(const solvCore&) = delete;

    // Message thread, once. Reads only record.voiceCount (the output channel count). 0, or 1
    // when an allocation or a unit's preparation failed (everything is then released).
    int prepare(const SolvCommandRecord& record);
    // Frees everything prepare() allocated; safe on a partly prepared core and twice.
    void releaseBuffers() noexcept;
    bool isReady() const noexcept { return ready != 0; }

    // One setting or event (a SolvCommand code); always 0, and nothing happens for a code
    // that names no command.
    int command(int code, SolvCommandRecord& record) noexcept;
    int command(SolvCommand code, SolvCommandRecord& record) noexcept
    {
        return command(static_cast<int>(code), record);
    }
    // The core-wide rate change of the sample-rate command (rate in Hz, already stored by the
    // command).
    void setSampleRate(float rate) noexcept;

    // Audio thread. frames: in the frames wanted, out the frames delivered; more: 1 when
    // rendered frames remain buffered. Replacing writes over the caller's buffers, accumulating
    // adds to them. The right buffer is written only for two channels.
    int processReplacing(int& frames, float* left, float* right, int& more) noexcept;
    int processAccumulating(int& frames, float* left, float* right, int& more) noexcept;
    // Audio thread, once per host block before rendering: host input (right may be null).
    int pushInput(const float* left, const float* right, int frames) noexcept;
    // Audio thread: one block of 44 frames at the given positions of the output buffers.
    void renderBlock(float* left, float* right) noexcept;
    // Silences at once: contours reset, effects cleared, output and input storage zeroed.
    void reset() noexcept;

    // Modulation cords, per voice. connect: 0 made, 1 refused; a negative destination removes
    // the source from every destination of the voice. disconnect: a negative source empties
    // the destination, a negative destination removes the source everywhere.
    int connect(int voice, int source, int destination) noexcept;
    void disconnect(int voice, int destination, int source) noexcept;
    // The source id in a slot, -1 when empty or out of range.
    int slotSource(int voice, int destination, int slot) const noexcept;
    static int slotsOf(int destination) noexcept;

    // The modulation depth curve: 0 below 0, 1 from 1 on, else the 11-point curve.
    static float modulationDepthCurve(float x) noexcept;

    // Read-only views for the plug-in layer and for tests.
    const SolvTables& tables() const noexcept { return tableSet; }
    float getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    int getHistoryLength() const noexcept { return historyLength; }
    int getBufferedFrames() const noexcept { return bufferedFrames; }
    int getVoiceCount() const noexcept { return voiceCount; }
    int getChannelCount() const noexcept { return channelCount; }
    int getVoiceMode() const noexcept { return voiceMode; }
    int voiceState(int v) const noexcept { return voiceStateOf[clampVoice(v)]; }
    int voiceNote(int v) const noexcept { return voiceNoteOf[clampVoice(v)]; }
    float voiceVelocity(int v) const noexcept { return voiceVelocityOf[clampVoice(v)]; }
    float voiceFrequency(int v) const noexcept { return voiceFrequencyOf[clampVoice(v)]; }
    float glideNote(int v) const noexcept { return glideNoteOf[clampVoice(v)]; }
    float oscPitch(int osc, int v) const noexcept
    {
        return oscillator[oscIndex(osc)].pitch[clampVoice(v)];
    }
    float oscWidth(int osc, int v) const noexcept
    {
        return oscillator[oscIndex(osc)].width[clampVoice(v)];
    }
    float drift(int v) const noexcept { return driftOf[clampVoice(v)]; }
    float panLeft(int v) const noexcept { return panLeftOf[clampVoice(v)]; }
    float panRight(int v) const noexcept { return panRightOf[clampVoice(v)]; }
    float keyboardTrackFactor(int v) const noexcept { return keyboardTrackOf[clampVoice(v)]; }
    float modulationDepth(int v) const noexcept { return modulationDepthOf[clampVoice(v)]; }
    int osc2Sync(int v) const noexcept { return osc2SyncOf[clampVoice(v)]; }
    int osc3Low(int v) const noexcept { return osc3LowOf[clampVoice(v)]; }
    float bendCurrent() const noexcept { return bend.current; }
    float wheelCurrent() const noexcept { return wheel.current; }
    float glideCoefficientValue() const noexcept { return glideCoefficient; }
    int heldNoteCount() const noexcept { return heldCount; }
    int keysDownCount() const noexcept { return keysDown; }
    const GateState& gateOf(int v) const noexcept { return gates[clampVoice(v)]; }
    // Voice v's output block (the amplifier's output 1).
    const SignalBuffer& voiceOutput(int v) const noexcept { return amp.output(v); }
    const solvContour& contour(int index) const noexcept
    {
        return index == 1 ? filterContour : loudnessContour;
    }
    const solvAmp& amplifier() const noexcept { return amp; }
    const solvFilter& filterUnit() const noexcept { return filter; }
    const solvModBank& modulationLines() const noexcept { return modBank; }
    const solvChorus& chorusUnit() const noexcept { return chorus; }
    const solvDelay& delayUnit() const noexcept { return delay; }
    int chorusSwitch() const noexcept { return chorusOn; }
    int delaySwitch() const noexcept { return delayOn; }
    // The arpeggiator: its switch, period (ms), held-note count and list entries (a released
    // but not yet removed note negated; -1 when empty).
    int arpeggiatorSwitch() const noexcept { return arpOn; }
    float arpeggiatorPeriodMs() const noexcept { return arpPeriodMs; }
    int arpeggiatorCount() const noexcept { return arpCount; }
    int arpeggiatorSorted(int i) const noexcept { return arpSorted[clampArp(i)]; }
    // Notes the arpeggiator has started since preparation, and the last one (transposed).
    int arpeggiatorSteps() const noexcept { return arpStepCount; }
    int arpeggiatorLastNote() const noexcept { return arpLastNote; }
    // Oscillator 1..3.
    const solvOscillator& oscillatorUnit(int osc) const noexcept
    {
        return oscillators[oscIndex(osc)];
    }

private:
    struct Smoothed
    {
        float current = 0.0f;
        float target = 0.0f;
    };
    // A buffer of the core's own, H + 44 floats.
    struct OwnedSignal
    {
        std::unique_ptr<float[]> storage;
        SignalBuffer buffer;
    };
    // The per-voice pitch settings of one oscillator.
    struct OscillatorSettings
    {
        float range[kVoices];
        float fine[kVoices];
        float pitch[kVoices];
        float width[kVoices];
    };
    enum RoutingFlag
    {
        kMixOsc3,
        kMixNoise,
        kMixToOscillators,
        kMixToOsc3,
        kMixToFilter,
        kOsc3ToOscillators,
        kOsc3ToFilter,
        kNoiseToOscillators,
        kNoiseToOsc3,
        kNoiseToFilter,
        kBendToOscillators,
        kBendToOsc3,
        kRoutingFlags
    };

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    static int clampArp(int i) noexcept
    {
        return i < 0 ? 0 : (i >= kArpEntries ? kArpEntries - 1 : i);
    }
    static int oscIndex(int osc) noexcept { return osc < 1 ? 0 : (osc > 3 ? 2 : osc - 1); }

    int allocate();
    bool allocateSignal(OwnedSignal& s, int controlRate, int shared, int kind);
    void setDefaults() noexcept;
    void makeDefaultRouting() noexcept;
    void recomputePitch(int v) noexcept;
    void computeCoefficients() noexcept;
    static void moveHistory(SignalBuffer& b) noexcept;

    int process(int& frames, float* left, float* right, int& more, bool add) noexcept;
    void readNoteQueue() noexcept;
    void readInputBlock() noexcept;
    void smoothControllers() noexcept;
    void controlPass(int v) noexcept;
    void applyModulationDepth(int v, float value) noexcept;
    void toOscillators(int code, const solvOscillator::Record& r) noexcept;

    // The command handlers (solvCoreCommands.cpp), one per SolvCommand; unit is the
    // oscillator (0..2) or delay line (0 left, 1 right) of the handlers that serve several.
    void onNoteEvent(SolvCommandRecord& r, int unit) noexcept;
    void onSampleRate(SolvCommandRecord& r, int unit) noexcept;
    void onFilterCutoff(SolvCommandRecord& r, int unit) noexcept;
    void onOscillatorRange(SolvCommandRecord& r, int osc) noexcept;
    void onOscillatorFine(SolvCommandRecord& r, int osc) noexcept;
    void onOscillatorWaveform(SolvCommandRecord& r, int osc) noexcept;
    void onModulationSwitches(SolvCommandRecord& r, int unit) noexcept;
    void onVoiceCount(SolvCommandRecord& r, int unit) noexcept;
    void onFilterContourAmount(SolvCommandRecord& r, int unit) noexcept;
    void onOutputLevel(SolvCommandRecord& r, int unit) noexcept;
    void onAmplifierValue(SolvCommandRecord& r, int unit) noexcept;
    void onAmplifierValues(SolvCommandRecord& r, int unit) noexcept;
    void onModulationLineAmount(SolvCommandRecord& r, int unit) noexcept;
    void onGlide(SolvCommandRecord& r, int unit) noexcept;
    float glideBlocksFor(float ms) const noexcept;
    void onContourValues(SolvCommandRecord& r, int unit) noexcept;
    void onFilterKeyboardTracking(SolvCommandRecord& r, int unit) noexcept;
    void onChorus(SolvCommandRecord& r, int unit) noexcept;
    void onAftertouch(SolvCommandRecord& r, int unit) noexcept;
    void onVoiceMode(SolvCommandRecord& r, int unit) noexcept;
    void onModulationWheel(SolvCommandRecord& r, int unit) noexcept;
    void onPitchBend(SolvCommandRecord& r, int unit) noexcept;
    void onMixerChannelGain(SolvCommandRecord& r, int unit) noexcept;
    void onArpeggiator(SolvCommandRecord& r, int unit) noexcept;
    void onSustainPedal(SolvCommandRecord& r, int unit) noexcept;
    void onPitchBendSwitch(SolvCommandRecord& r, int unit) noexcept;
    void onVoiceDrift(SolvCommandRecord& r, int unit) noexcept;
    void onNoiseColour(SolvCommandRecord& r, int unit) noexcept;
    void onGlobalTune(SolvCommandRecord& r, int unit) noexcept;
    void onGlidePedalRouting(SolvCommandRecord& r, int unit) noexcept;
    void onSoftDistortion(SolvCommandRecord& r, int unit) noexcept;
    void onOsc2Sync(SolvCommandRecord& r, int unit) noexcept;
    void onLfo(SolvCommandRecord& r, int unit) noexcept;
    void onDelayMix(SolvCommandRecord& r, int unit) noexcept;
    void onDelayLine(SolvCommandRecord& r, int line) noexcept;
    void onDecayPedalRouting(SolvCommandRecord& r, int unit) noexcept;
    void onReferenceTone(SolvCommandRecord& r, int unit) noexcept;
    void onInstability(SolvCommandRecord& r, int unit) noexcept;
    void onFootController(SolvCommandRecord& r, int unit) noexcept;

    // Voice assignment.
    void noteStart(int note, int velocity) noexcept;
    void noteEnd(int note) noexcept;
    void assignVoice(int note, int velocity, int reference) noexcept;
    void voiceTrigger(int slot, int note) noexcept;
    void voiceRetune(int slot, int note) noexcept;
    void voiceRelease(int slot) noexcept;
    void releaseNote(int note) noexcept;
    bool isHeld(int note) const noexcept;
    void removeHeld(int note, bool countEach) noexcept;
    bool slotPlays(int note) const noexcept;

    // Arpeggiator.
    void arpSettings(SolvCommandRecord& r) noexcept;
    void arpEmpty() noexcept;
    void arpNoteStart(int note, int velocity) noexcept;
    void arpNoteEnd(int note) noexcept;
    void arpStep() noexcept;
    void arpEndOfPass(int restart) noexcept;
    int arpRemoveReleased(int* notes, int* velocities, bool adjustIndex) noexcept;
    int arpTransposed(int note) const noexcept;

    // Matrix.
    SignalBuffer* attachSource(int voice, int source) noexcept;
    void releaseSource(int voice, int source) noexcept;
    int connectUnitInput(int voice, int destination, const SignalBuffer* buffer,
                         int source) noexcept;
    void disconnectUnitInput(int voice, int destination, int source) noexcept;
    void removeSourceEverywhere(int voice, int source) noexcept;
    void makeGroup(int voice, RoutingFlag flag) noexcept;
    void removeGroup(int voice, RoutingFlag flag) noexcept;
    void modulationSwitchRouting(int voice) noexcept;
    void bendRouting(int voice) noexcept;

    // 1. State.
    int ready = 0;
    int bufferedFrames = 0;
    int outputCapacity = 88;
    float sampleRate = 44100.0f;
    float sampleRateKHz = 44.1f;
    int blockSize = 44;
    int historyLength = 9;
    int bufferLength = 53;
    int channelCount = 2;
    int voiceCount = kVoices;
    int coreCordCount = 0;

    // 2. Input FIFO.
    int inputRead = 0;
    int inputWrite = 0;
    int inputPresent = 0;
    std::unique_ptr<float[]> inputFifo;

    // 3. Output storage.
    std::unique_ptr<float[]> outputLeft;
    std::unique_ptr<float[]> outputRight;

    // 4. Tables.
    SolvTables tableSet;

    // 5. Units.
    solvContour filterContour;
    solvContour loudnessContour;
    solvAmp amp;
    solvOscillator oscillators[3];
    solvMixer mixer;
    solvNoise noise;
    solvLfo lfo;
    solvModBank modBank;
    solvFilter filter;
    solvChorus chorus;
    solvDelay delay;

    // 7. Per voice.
    int voiceStateOf[kVoices];
    int voiceNoteOf[kVoices];
    float voiceVelocityOf[kVoices];
    float voiceFrequencyOf[kVoices];
    float glideNoteOf[kVoices];
    float glideStepOf[kVoices];
    float aftertouchCurrent[kVoices];
    float aftertouchTarget[kVoices];
    int osc3KeyboardControl[kVoices];
    int filterModulation[kVoices];
    int oscillatorModulation[kVoices];
    float driftOf[kVoices];
    float panLeftOf[kVoices];
    float panRightOf[kVoices];
    OscillatorSettings oscillator[3];
    int osc3LowOf[kVoices];
    int osc2SyncOf[kVoices];
    float filterCutoffOf[kVoices];
    float filterEmphasisOf[kVoices];
    float keyboardTrackOf[kVoices];
    float modulationDepthOf[kVoices];
    OwnedSignal velocitySignal[kVoices];
    OwnedSignal aftertouchSignal[kVoices];
    OwnedSignal keyboardSignal[kVoices];
    OwnedSignal gateSignal[kVoices];
    GateState gates[kVoices];

    // 8. Global performance values.
    float globalTune = 1.0f;
    int glideOn = 0;
    float glideTime = 0.0f;
    float glideCoefficient = 1.0f;
    float glideRateScale = 1.0f;
    int keyboardTrackOn = 0;
    float keyboardTrackAmount = 0.0f;
    float modulationMix = 0.0f;
    Smoothed wheel;
    Smoothed foot;
    Smoothed bend;
    OwnedSignal wheelSignal;
    OwnedSignal footSignal;
    OwnedSignal bendSignal;
    OwnedSignal inputSignal;
    int alwaysProcess = 0;
    int decaySwitch = 0;
    int decayPedalRouting = 0;
    int glidePedalRouting = 0;
    int envelopeHold = 0;
    int referenceToneOn = 0;
    float referenceTonePhase = 0.0f;
    int bendActive = 0;
    int chorusOn = 0;
    int delayOn = 0;
    int arpOn = 0;
    float arpPeriodMs = 500.0f;
    float blockMs = 1.0f;
    int arpHold = 0;       // 0 none, 1 hold, 2 hold until a new chord
    float arpPhase = 0.0f; // ms
    int arpOctaves = 1;
    int arpOctave = 0;
    int arpRepeats = 1;
    int arpRepeat = 0;
    int arpModeNext = 0;
    int arpMode = 0;
    int arpIndex = 0;
    int arpDescending = 0;
    int arpRestart = 1;
    int arpCount = 0;
    int arpStepCount = 0;
    int arpLastNote = -1;
    int arpSorted[kArpEntries];
    int arpSortedVelocity[kArpEntries];
    int arpPlayed[kArpEntries];
    int arpPlayedVelocity[kArpEntries];

    // Note queue: the note event command writes at noteWrite, the block schedule reads at noteRead.
    int noteQueue[kNoteQueueSize] = {};
    int noteVelocityQueue[kNoteQueueSize] = {};
    std::atomic<int> noteWrite{0};
    std::atomic<int> noteRead{0};

    // Voice assignment.
    int heldNotes[128];
    int heldCount = 0;
    int voicesInUse = 0;
    int lastVoice = 0;
    int referenceNote = 72;
    int keysDown = 0;
    int voiceMode = 3;
    int legato = 0;
    int chordWindowBlocks = 200;
    int blockCounter = 201;

    // Matrix.
    int slots[kDestinations][kVoices][kSlots];
    int routing[kVoices][kRoutingFlags];
    CordInputs coreInputs[3][kVoices]; // glide time, modulation mix, modulation depth

    // 9. Smoothing coefficients.
    float bendSlow = 0.0f;
    float bendFast = 0.0f;
    float controllerCoefficient = 0.0f;
    float aftertouchCoefficient = 0.0f;

    // 10. The chaotic generator.
    shared_synth::LogisticMap chaos{0.1, 0.9999999};
};

} // namespace solvane
