#pragma once

// The sound engine of Dovrel (engine E), embedded by value in the plug-in object.
//
// All synthesis happens in blocks of exactly 32 samples. Callers ask for any number of
// samples (the player in sub-blocks of 44): a 64-sample stereo FIFO absorbs the difference.
// Each call renders at most one block, when the FIFO holds fewer samples than asked for, and
// hands out as much as it holds, up to the amount asked for; the caller calls again until its
// buffer is full (see processReplacing).
//
// A block: control step of the voice pool (note ring drained, keyboard signals, global LFOs
// and noise), every voice rendered, the active voices mixed (centre into both channels, the
// panner's right and left outputs into their sides), chorus and delay when switched on, the
// 440 Hz reference tone when switched on, then the smoothed output gain (40 ms).
//
// Threads: processReplacing / processAccumulating run on the audio thread. noteEvent may be
// called from any thread (the note ring is safe for several producers). Parameter setters
// and reset come from any thread without a lock: the setters that change routes and reset
// only leave their values for the render, which applies them between two blocks; the other
// setters write single fields. setSampleRate must not overlap a render (the owner keeps them
// apart with its busy flag).

#include "engines/dovrel/synth/DelayLine.h"
#include "engines/dovrel/synth/DovrelChorus.h"
#include "engines/dovrel/synth/DovrelInstanceMemory.h"
#include "engines/dovrel/synth/DovrelModule.h"
#include "engines/dovrel/synth/DovrelRouteState.h"
#include "engines/dovrel/synth/DovrelVoicePool.h"

#include <atomic>
#include <cstddef>

namespace dovrel
{

class DovrelSynth
{
public:
    static constexpr int kFifoCapacity = 64;
    static constexpr int kMaxVoices = kDovrelVoices;

    DovrelSynth();
    ~DovrelSynth();
    DovrelSynth(const DovrelSynth&) = delete;
    DovrelSynth& operator=(const DovrelSynth&) = delete;

    // A core of its own (tests, tools) comes in one block of large pages, as the plug-in
    // object that usually holds it does.
    static void* operator new(std::size_t bytes) { return allocateInstanceMemory(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept
    {
        releaseInstanceMemory(p, bytes);
    }

    // Once, from the engine's start. 0 on success, 1 when an allocation failed (everything is
    // then released and the engine must not process).
    int prepare();
    // Frees the FIFO and effect buffers; safe to call twice.
    void release() noexcept;

    // count: in, samples wanted; out, samples delivered. more: 1 when samples are left in the
    // FIFO after the call. Replacing writes, accumulating adds. Both return 0.
    int processReplacing(int& count, float* left, float* right, int& more) noexcept;
    int processAccumulating(int& count, float* left, float* right, int& more) noexcept;

    // Voices cleared, chorus, delay buffers and FIFO contents zeroed (the fill count is kept:
    // samples already counted come out as silence). Any thread: the render does the clearing
    // itself, the voices, chorus and FIFO at the start of its next call, the delay rings at the
    // start of the next block the delay processes.
    void reset() noexcept;

    // What the next render would do first, done now: a requested reset, the pending routes
    // and the effects' requested clears, in the render's order. Only while no render is under
    // way (the owner's busy window). A preset load ends with it, so that the block the engine
    // comes back in renders instead of rewiring every voice and zeroing two delay rings (up to
    // 2 MB, a third of a millisecond).
    void settleWhileNoRender() noexcept;

    // This engine's rate change (Hz); other engines in the process keep theirs. The caller keeps
    // renders out while it runs.
    void setSampleRate(float rate) noexcept;

    // The note entry: velocity > 0 plays the note clamped to 21..127; velocity 0 releases it
    // (note -1: all notes off). False when the note ring is full and the event was dropped.
    bool noteEvent(int note, int velocity) noexcept;
    void allNotesOff() noexcept { pool.allNotesOff(); }

    // Parameters written directly by the engine.
    void setOutputGain(float target) noexcept { gainTarget = target; }              // parameter 106
    void setReferenceTone(bool on) noexcept { toneSwitch = on ? 1 : 0; }            // parameter 142
    void setPitchBend(float value) noexcept { pool.manager().setPitchBend(value); } // 103
    void setWheel(float value) noexcept { pool.manager().setWheel(value); }         // 104
    void setPressure(float value) noexcept { pool.manager().setPressure(-1, value); } // 105

    // Voice allocation: voice count 1..32 (parameter 192) and play mode with the unison switch
    // (parameters 191 and 141). Both send all notes off first.
    void setVoiceCount(int n) noexcept;
    void setPlayMode(int unison) noexcept;
    void setPlayModeValue(int mode) noexcept { playMode = mode; }
    // Parameter 191's choice (0..4) to the allocation mode: 0 -> 1, 1 -> 0, 2 -> 3, 3 -> 4,
    // anything else -> 5.
    static int playModeFromChoice(int choice) noexcept;

    // Wiring. wireVoiceDefaults is the preparation wiring of one voice (module counts,
    // module defaults, key tracking and pitch bend into the oscillators); it gives no audio
    // route. connectBasicVoicePath gives a voice the smallest audible path: oscillator A's
    // saw into amplifier 0, shaped by envelope generator 0 on the voice gate; the model
    // routes replace it.
    void wireVoiceDefaults(int voice) noexcept;
    void connectBasicVoicePath(int voice) noexcept;
    void disconnectBasicVoicePath(int voice) noexcept;

    // ---- Route-changing setters (model, model-dependent routes, routing switches, matrix) --
    // Any thread. Each stores its value and marks it pending; the render applies pending
    // values at the start of its next 32-sample block (applyPendingRoutes), so route lists
    // never change under a render and the audio thread never waits. Voice -1: every voice.
    //
    // Model (parameter 156, trunc(v)): 0 model 3, 1 QX, 2 both; other values only tear down.
    void setSynthMode(int model, int voice = -1) noexcept;
    // Model 3 mixer levels (parameters 60, 61, 62).
    void setDov3MixerOscA(float value, int voice = -1) noexcept;
    void setDov3MixerOscB(float value, int voice = -1) noexcept;
    void setDov3MixerNoise(float value, int voice = -1) noexcept;
    // Pitch-bend range in semitones (parameter 144: 1 + trunc(11 v)).
    void setPitchBendRange(float semitones) noexcept;
    // Wheel modulation: the five switches (122..126), the LFO/noise mix (54) and the wheel
    // (104); setWheelModAmount when only the mix or the wheel moved.
    void setWheelModRoutes(bool pitchA, bool pitchB, bool widthA, bool widthB, bool filter,
                           float mix, float amount) noexcept;
    void setWheelModAmount(float mix, float amount) noexcept;
    // Poly modulation: amounts 55 (filter envelope) and 56 (oscillator B), switches 127
    // (pitch A), 128 (width A), 129 (filter).
    void setPolyModAmount(float envelopeAmount, float oscBAmount, bool pitch, bool pulseWidth,
                          bool filter) noexcept;
    // Parameter 20 after T_envamt, truncated (semitones of the filter envelope on filter 0).
    void setFilterEnvelopeAmount(int amount) noexcept;
    // Parameter 21 after T_key (0 removes the route; 48 tracks one semitone per key).
    void setFilterKeyboardTracking(float value) noexcept;
    void setOscASync(bool on) noexcept;             // parameter 110
    void setOscBKeyboardTracking(bool on) noexcept; // parameter 115 (then refreshOscBPitch)
    void setQxFilterToDov3Filter(bool on) noexcept; // parameter 165
    // Pad corners A..D as codes (padCornerCode of 157..160), pad to model 3 filter (162) and
    // pad to QX filter (161). Applied in route set 2; remembered for the model switch.
    void setPadMixerRouting(int cornerA, int cornerB, int cornerC, int cornerD, bool toDov3Filter,
                            bool toQxFilter) noexcept;
    // Noise into the QX filter (163) and into the model 3 filter (164); route set 2.
    void setFilterRouting(bool noiseToQxFilter, bool noiseToDov3Filter) noexcept;
    // Matrix line 0..10 with its destination mask (194..204) and amount
    // (matrixAmountFromParameter of 145..155).
    void setMatrixAmount(int line, int mask, float amount) noexcept;

    // Conversions the parameter layer uses with the setters above.
    // Corner code of parameter 157 + corner (0..3): A 0 -> 2, 1 -> 0; B 0 -> 3, 1 -> 1;
    // C 0 -> 4; D 0 -> 5; anything else 6 (silent corner).
    static int padCornerCode(int corner, float value) noexcept;
    // Line amount from its parameter value (limited to 0..1): lines 0 and 1 carry 1.0 (their
    // parameter scales the LFO unit instead), lines 2..5, 9, 10 are bipolar 2v - 1, lines 6..8
    // unipolar v.
    static float matrixAmountFromParameter(int line, float value) noexcept;

    // Applies the pending route values. Audio thread at a block boundary (the render calls it),
    // or any thread while no render runs (tests, the owner's busy window).
    void applyPendingRoutes() noexcept;
    bool hasPendingRoutes() const noexcept { return routeRequests.hasPending(); }
    const DovrelRouteState& routes() const noexcept { return routeState; }

    // ---- Direct setters: single fields of every voice or LFO unit (parameter thread) ----------
    // The number beside each is the engine parameter that drives it.
    void setEnvelopeAmount(float value) noexcept;           // 59: four-point envelope 0
    void setQxVcaLevel(float value) noexcept;               // 63: four-point envelope 1
    void setMatrixLfoLevel(int line, float value) noexcept; // 145, 146: LFO unit 1 or 2 base
    void setLfoWaveform(bool saw, bool square, bool triangle) noexcept; // 117, 118, 119
    void setModSourceMode(int unit, float code) noexcept; // 188 (unit 1), 189 (unit 2)
    void setLfoWaveformOfUnit(int unit, int saw, int square, int triangle, int fifth,
                              float sawPolarity) noexcept;
    void setAftertouch(float value) noexcept;   // 105
    void setGeneralTune(float factor) noexcept; // 107 after t(63 v)
    void setKeyboardHold(bool on) noexcept;     // 137
    // The sustain pedal holds as the keyboard hold does, beside it: either one holds.
    void setPedalHold(bool down) noexcept;
    void setReleaseSwitch(bool on) noexcept;                               // 138
    void setFootExpression(bool on) noexcept;                              // 216 (v > 0.5)
    void setVoicesDetune(float value) noexcept;                            // 136
    void refreshOscBPitch(int octaveMode) noexcept;                        // 114/115: 0, 3 or 1
    void setOscCoarseTune(int bank, int oscillator, float value) noexcept; // 1, 4; 7, 10, 13, 16
    void setOscFineTune(int bank, int oscillator, float ratio) noexcept;   // 3; 6, 9, 12, 15
    // Bank 0: pulse width of A/B (0, 2 after T_pw); bank 1: wave number of A..D (5, 8, 11, 14).
    void setOscShape(int bank, int oscillator, float value) noexcept;
    void setOscWaveSwitches(int oscillator, bool square, bool saw, bool triangle) noexcept;
    void setVoicePan(int voice, float value) noexcept; // 64..95 (voice = parameter - 64)
    // Envelope 0 amplifier, 1 filter (24..31 after their tables; ms).
    void setEnvelopeAttack(int envelope, float ms) noexcept;
    void setEnvelopeDecay(int envelope, float ms) noexcept;
    void setEnvelopeSustain(int envelope, float value) noexcept;
    void setEnvelopeRelease(int envelope, float ms) noexcept;
    // Four-point envelopes 0 and 1 (166..169; 32..50).
    void setEnvelopeLoopMode(int envelope, float value) noexcept;
    void setEnvelopeLoopRepeat(int envelope, float value) noexcept;
    void setEnvelopePointTime(int envelope, int time, float ms) noexcept;      // time 1..5
    void setEnvelopePointLevel(int envelope, int point, float value) noexcept; // point 0..4
    void setQxFilterCutoff(int filter, float hz) noexcept;     // 17/18 (filter 0), 22 (filter 1)
    void setFilterResonance(int filter, float value) noexcept; // 19, 23
    void setFilterMode(float value) noexcept;                  // 190: filter 1
    void setLfoFrequency(int unit, float rateHz, float syncStep) noexcept; // 51, 52, 53
    void setLfoSync(int unit, bool on, float tempo) noexcept;              // 116 (unit 0), 120, 121
    void setGlide(float ms) noexcept;                                      // 102 after T_glide
    void setGlideMode(float value) noexcept;                               // 139
    void setLegato(bool on) noexcept;                                      // 140
    void setMixerPad(float x, float y) noexcept;                           // 57, 58
    void setMixerEnvelopeOn(bool on) noexcept;                             // 185
    void setMixerEnvelopePoint(int point, float x, float y) noexcept;      // 170..179
    void setMixerEnvelopeTime(int time, float ms) noexcept;                // 180..184: time 0..4
    void setMixerEnvelopeLoopStart(float value) noexcept;                  // 186
    void setMixerEnvelopeLoopEnd(float value) noexcept;                    // 187

    // Chorus: switch (parameter 130) and its four values (parameters 131, 98, 97 and 96 after
    // their conversions): type below 1/3 one tap per side, below 2/3 two, else three. Switching
    // on after off erases what the line kept from before: the render zeroes the span written
    // since the last clear before the chorus runs again, so no old note comes back in its taps.
    void setChorusSwitch(bool on) noexcept;
    void setChorus(float type, float dryWet, float depth, float rateHz) noexcept;

    // Stereo delay, side 0 left and 1 right. Switching on or off (parameter 135) erases the
    // echoes: each line zeroes its ring at the start of the next block it processes.
    // setDelayTime (parameters 132/133 with 134 and the host tempo): free time in ms, or with
    // synchronised set a tempo factor. Feedback (99/100) is limited to +-0.99; the dry/wet
    // amount (101) is common to both lines.
    void setDelayEnabled(bool on) noexcept;
    void setDelaySwitch(bool on) noexcept { setDelayEnabled(on); }
    void setDelayTime(bool synchronised, int side, float value, float tempo) noexcept;
    void setDelayFeedback(int side, float value) noexcept;
    void setDelayDryWet(float value) noexcept;

    const DovrelChorus& chorusUnit() const noexcept { return chorus; }
    const DelayLine& delayLine(int side) const noexcept
    {
        return side == 0 ? delayLeft : delayRight;
    }
    bool isChorusOn() const noexcept { return chorusSwitch.load(std::memory_order_acquire) != 0; }
    bool isChorusClearPending() const noexcept
    {
        return chorusClearPending.load(std::memory_order_acquire) != 0;
    }
    bool isDelayOn() const noexcept { return delaySwitch.load(std::memory_order_acquire) != 0; }

    DovrelVoicePool& voicePool() noexcept { return pool; }

    // State for tests and the owner.
    int getFifoFill() const noexcept { return fifoFill; }
    float getReferencePhase() const noexcept { return tonePhase; }
    float getOutputGain() const noexcept { return gain; }
    float getGainCoefficient() const noexcept { return gainCoefficient; }
    int getVoiceCount() const noexcept { return voiceCount; }
    int getPlayMode() const noexcept { return playMode; }
    bool isPrepared() const noexcept { return fifoLeft != nullptr; }

private:
    void applyHold() noexcept;

    template <bool Accumulate>
    int process(int& count, float* left, float* right, int& more) noexcept;
    void renderBlock(float* left, float* right) noexcept;
    void renderVoices() noexcept;
    void applyReset() noexcept;

    // The ladder jobs of one block. A filter hands out every job it starts written whole, so
    // the array is set up once here rather than cleared at every block.
    dovrel_filter::LadderJob ladderJobs[kMaxVoices];

    // Route work on one voice (audio thread at a block boundary, or no render running).
    void applySynthMode(int model, int voice) noexcept;
    void tearDownModel(int voice) noexcept;
    void applyMixerAmount(int which, float value, int voice) noexcept;
    void applyPitchBendRange(float semitones) noexcept;
    void setPolyModRoutes(int voice, bool pulseWidth, bool filter, bool pitch, float envelopeAmount,
                          float oscillatorAmount) noexcept;
    void setWheelModRoutesOfVoice(int voice, const bool switches[5], float mix,
                                  float amount) noexcept;
    void applyWheelModAmount(int voice, float mix, float amount) noexcept;
    void applyFilterEnvelopeAmount(int voice, float amount) noexcept;
    void applyFilterKeyboardTracking(int voice, float value) noexcept;
    void applyOscASync(int voice, bool on) noexcept;
    void applyOscBKeyboardTracking(int voice, bool on) noexcept;
    void applyQxFilterToDov3Filter(int voice, bool on, bool store) noexcept;
    void applyPadMixerRouting(int voice, const int codes[4], bool toDov3Filter, bool toQxFilter,
                              bool store) noexcept;
    void applyFilterRouting(int voice, bool noiseToQxFilter, bool noiseToDov3Filter,
                            bool store) noexcept;
    void refreshAmpFeeds(int voice) noexcept;
    void dropAmpFeeds(int voice) noexcept;
    void setRouteSlot(int voice, int& slot, int source, int destination) noexcept;
    void setMatrixLine(int line, int mask, float amount, int voice, bool store) noexcept;
    void reapplyMatrix(int voice) noexcept;
    void clearMatrix(int voice) noexcept;
    void matrixConnect(int voice, int destination, int source) noexcept;
    void matrixDisconnect(int voice, int destination, int source) noexcept;
    void matrixSetAmount(int voice, int destination, int source, float amount) noexcept;
    void rebuildGroupList(int n) noexcept;
    void refreshGainCoefficient() noexcept;

    // As the delay's: the request is written before the switch, so a render that sees the
    // chorus on again also sees the clear that goes with it.
    std::atomic<int> chorusSwitch{0};
    std::atomic<int> chorusClearPending{0};
    DovrelChorus chorus;
    // Written after the lines' clear requests, read before the lines process: a render that
    // sees the switch on also sees the clear that goes with it.
    std::atomic<int> delaySwitch{0};
    DelayLine delayLeft;
    DelayLine delayRight;
    DovrelVoicePool pool;

    float* fifoLeft = nullptr;
    float* fifoRight = nullptr;
    int fifoFill = 0;
    int fifoCapacity = 0;

    float gainTarget = 0.0f;
    float gain = 0.0f;
    float gainCoefficient = 0.0f;
    int toneSwitch = 0;
    float tonePhase = 0.0f;
    const float* toneTable = nullptr; // the reference tone table, from prepare

    // Per voice: its signals 72 (centre), 73 (kept, not mixed), 74 (right), 75 (left).
    ModuleOutput* voiceOutputs[kMaxVoices][4] = {};

    int voiceCount = 1;
    int unison = 0;
    int playMode = 0;

    DovrelRouteState routeState;
    DovrelRouteRequests routeRequests;
    std::atomic<int> resetRequest{0}; // set by reset, taken by the next process call
    bool keyboardHold = false;        // parameter 137
    bool pedalHold = false;           // the sustain pedal, down
};
} // namespace dovrel
