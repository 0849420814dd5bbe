#pragma once

// Engine C's synthesis core: eight voice blocks, each a two-layer patch, on 32 voice slots
// (block b owns the slots b, b + 8, b + 16, b + 24, so it plays at most four notes), four
// keyboard zones with their arpeggiators, the per-layer units (oscillator sections, four
// filters, four envelopes, two amplifiers, mixer, modulation amounts, LFOs), and the effect
// path of ring modulators, chorus and stereo delay. The plug-in drives it only through
// command(), connectModulation()/disconnectModulation(), the two render entries and
// resetVoices().
//
// Rendering runs in fixed blocks of 44 stereo frames into a FIFO of two blocks; each render
// call renders at most one block and hands out what the FIFO holds, so the core adds up to
// 44 frames of latency and events take effect at block boundaries.
//
// Modulation routing: numbered sources (unit outputs and the core's control values) are
// connected per voice block to numbered destinations (unit inputs); the core keeps the table
// of which source feeds which destination entry of which block, and a unit whose outputs
// nobody reads stops running.
//
// Threads: no threads, timers or locks of its own. Note events (noteEvent) go through a
// single-producer, single-consumer queue of kQueueSize entries that the audio thread drains at
// the start of every block; the sample rate (sampleRate) and the arpeggiator reset (arpeggiator)
// are handed to the audio thread the same way and applied at the next block boundary. Every other
// code writes its values directly: the plug-in keeps them from overlapping a render. Render
// paths allocate nothing, lock nothing and log nothing.

#include "engines/hl70/synth/Hl70Command.h"
#include "engines/hl70/synth/ModSource.h"
#include "engines/hl70/synth/hl70Chorus.h"
#include "engines/hl70/synth/hl70CoreRecord.h"
#include "engines/hl70/synth/hl70Delay.h"
#include "engines/hl70/synth/hl70Envelope.h"
#include "engines/hl70/synth/hl70Filter.h"
#include "engines/hl70/synth/hl70GainUnits.h"
#include "engines/hl70/synth/hl70Lfo.h"
#include "engines/hl70/synth/hl70Osc.h"
#include "engines/hl70/synth/hl70Pedal.h"
#include "engines/hl70/synth/hl70RingMod.h"
#include "engines/hl70/synth/hl70StepTables.h"

#include "engines/shared/LogisticMap.h"
#include "engines/shared/SampledTable.h"

#include <array>
#include <atomic>
#include <memory>

namespace hl70
{

// One voice slot's note, control values and mix settings.
struct hl70CoreSlot
{
    int state = 18;
    int previousState = 18;
    int note = -72;
    float velocity = 0.0f;
    float noteFrequency = 0.0f;
    float keyPosition = 0.0f;
    float brilliance = 0.0f;
    float keyLevel = 0.0f;
    float attackPitchFactor = 0.0f;
    float attackPitchCoefficient = 1.0f;
    float currentPitch = 0.0f;
    float glidePosition = 0.0f;
    float cutoff[4] = {200.0f, 200.0f, 200.0f, 200.0f};
    float resonance[4] = {};
    float cutoffSpread = 1.0f;
    float accord[2] = {1.0f, 1.0f};
    float range[2] = {1.0f, 1.0f};
    float transpose[2] = {1.0f, 1.0f};
    float tune[2] = {1.0f, 1.0f};
    float detune = 1.0f;
    float pitchSpread = 1.0f;
    float pitchFactor[2] = {1.0f, 1.0f};
    int keyFollowOff[2] = {};
    float width[2] = {0.5f, 0.5f};
    int syncValue = 0;
    int glideSwitch = 0;
    int ringSwitch = 0;
    int effectsSwitch = 0;
    float volume = 1.0f;
    float balance = 1.0f;
    float pan = 0.5f;
    float gain1 = 0.0f;
    float gain2 = 0.0f;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float pressureTarget = 0.0f;
    float pressure = 0.0f;
    hl70Gate gate;
    // The slot's control sources, by source code: 1 gate, 17 velocity, 18 pressure, 19 pitch
    // bend, 22 key brilliance, 23 key level, 25 key position.
    ModSource gateSource;
    ModSource velocitySource;
    ModSource pressureSource;
    ModSource bendSource;
    ModSource brillianceSource;
    ModSource levelSource;
    ModSource positionSource;
};

// A keyboard zone: its channel and key range, its member voice blocks and assignment state,
// and its arpeggiator.
struct hl70CoreZone
{
    int channel = 16;
    int low = 0;
    int high = 127;
    int mode = 1;
    int arpSwitch = 0;
    int memberCount = 0;
    int members[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int rotation = 0;
    int assigned[128] = {};
    int assignedCount = 0;
    int assignCounter = 0;
    int heldKeys = 0;
    int lastPhraseNote = 72;
    int blockCounter = 0;

    float phase = 0.0f;
    bool restart = true;
    int modeInUse = 0;
    int index = 0;
    int octave = 0;
    int repeat = 0;
    bool goingDown = false;
    int count = 0;
    int sorted[128] = {};
    int sortedVelocity[128] = {};
    int played[128] = {};
    int playedVelocity[128] = {};
};

class hl70Core
{
public:
    static constexpr int kSlots = 32;
    static constexpr int kVoiceBlocks = 8;
    static constexpr int kZones = 4;
    static constexpr int kBlock = 44;
    static constexpr int kFifoCapacity = 2 * kBlock;
    static constexpr int kDestinations = 112;
    static constexpr int kEntries = 6;
    static constexpr int kSources = 42;
    static constexpr int kQueueSize = 256; // holds the 128 events a host block may deliver
    static constexpr int kStateSounding = 16;
    static constexpr int kStateFree = 18;
    static constexpr int kNoNote = -72;
    static constexpr float kFixedPitch = 261.62f; // Hz, a layer that does not follow the keys
    static constexpr int kArpNotes = 128;

    hl70Core();
    ~hl70Core();
    hl70Core(const hl70Core&) = delete;
    hl70Core& operator=(const hl70Core&) = delete;

    // Message thread, once: the record's rate (Hz) and channel count (`count`, 2 for stereo).
    // 0, or 1 when an allocation failed (everything is then released; the core stays silent).
    int prepare(const hl70CoreRecord& record);
    // Frees everything prepare() allocated; safe on a partly prepared core and twice.
    void releaseUnits() noexcept;
    bool isReady() const noexcept { return ready; }

    // One setting or event; always 0. A note event may come from the audio thread.
    int command(int code, hl70CoreRecord& record) noexcept;
    int command(Hl70Command code, hl70CoreRecord& record) noexcept
    {
        return command(commandNumber(code), record);
    }
    // Links source (0..41) to destination (0..111) for the four slots of a voice block: 0, or
    // 1 when not ready, the source is negative or has no output, or the destination has no
    // (free) entry. A negative destination removes the source from every destination of the
    // block.
    int connectModulation(int source, int destination, int voiceBlock) noexcept;
    // Removes `source` (every source when negative) from a destination of a voice block.
    void disconnectModulation(int destination, int source, int voiceBlock) noexcept;

    // Audio thread. Up to `frames` frames into outputs[0] (and outputs[1] with two channels)
    // from `offset` on; `frames` becomes the number delivered and `more` 1 when frames remain
    // in the FIFO. Always 0.
    int processReplacing(int& frames, float* const* outputs, int offset, int& more) noexcept;
    int processAccumulating(int& frames, float* const* outputs, int offset, int& more) noexcept;
    // Audio thread: every slot free and its envelopes idle, the delay cleared, the FIFO silent.
    void resetVoices() noexcept;

    // The output saturation: a = 0.7 x, a (a^2 + 27) / (9 a^2 + 27) within |a| <= 3, else +-1.
    static float softClip(float x) noexcept;
    // Entries a destination uses per voice block: 6 summing, 1 single, 0 from 112 on.
    static int destinationSlots(int destination) noexcept;

    // Read-only views for the plug-in layer's checks and for tests.
    float sampleRate() const noexcept { return rate; }
    int historyLength() const noexcept { return history; }
    int fifoFill() const noexcept { return fill; }
    int slotState(int slot) const noexcept { return slots[clampSlot(slot)].state; }
    int slotNote(int slot) const noexcept { return slots[clampSlot(slot)].note; }
    float slotVelocity(int slot) const noexcept { return slots[clampSlot(slot)].velocity; }
    float slotPitchFactor(int slot, int layer) const noexcept;
    float slotPan(int slot) const noexcept { return slots[clampSlot(slot)].pan; }
    float slotGlidePosition(int slot) const noexcept
    {
        return slots[clampSlot(slot)].glidePosition;
    }
    int connection(int destination, int voiceBlock, int entry) const noexcept;
    int zoneMemberCount(int zone) const noexcept { return zones[clampZone(zone)].memberCount; }
    int zoneMember(int zone, int index) const noexcept;
    int queuedEvents() const noexcept;
    int droppedEvents() const noexcept { return dropped; }
    float arpeggioPeriod() const noexcept { return arpPeriodMs; }
    const hl70Envelope& envelope(int index) const noexcept { return envelopes[index & 3]; }
    const hl70Osc& oscillator(int index) const noexcept { return oscillators[index & 1]; }
    const hl70Filter& filter(int index) const noexcept { return filters[index & 3]; }
    const hl70VoiceLfo& voiceLfo(int index) const noexcept { return voiceLfos[index & 1]; }
    const hl70Delay& delay() const noexcept { return stereoDelay; }
    const hl70Chorus& chorus() const noexcept { return chorusUnit; }

private:
    using Slot = hl70CoreSlot;
    using Zone = hl70CoreZone;
    struct Event
    {
        int note = -1;
        int velocity = 0;
        int channel = -1;
        bool allNotesOff = false;
    };

    static int clampSlot(int slot) noexcept { return slot < 0 ? 0 : (slot > 31 ? 31 : slot); }
    static int clampZone(int zone) noexcept { return zone < 0 ? 0 : (zone > 3 ? 3 : zone); }
    static int blockSlot(int voiceBlock, int offset) noexcept
    {
        return clampSlot(voiceBlock + offset);
    }

    // Block render and its steps.
    template <bool Accumulate>
    int deliver(int& frames, float* const* outputs, int offset, int& more) noexcept;
    void renderBlock() noexcept;
    void applyPendingRate() noexcept;
    void drainEvents() noexcept;
    void slotControl(int s, bool& glideMark) noexcept;
    void mixSlots(float* left, float* right, bool& usedA, bool& usedC) noexcept;

    // Commands: one handler for each group of numbers, given the command it serves.
    using Handler = void (hl70Core::*)(Hl70Command, hl70CoreRecord&) noexcept;
    static constexpr std::array<Handler, kHl70CommandLimit> handlerTable() noexcept;
    template <typename Action>
    void eachSlotOf(int voiceBlock, Action&& action) noexcept;
    void queueNoteEvent(Hl70Command, hl70CoreRecord& record) noexcept;
    void takeSampleRate(Hl70Command, hl70CoreRecord& record) noexcept;
    void filterTuning(Hl70Command, hl70CoreRecord& record) noexcept;
    void oscillatorLayer(Hl70Command, hl70CoreRecord& record) noexcept;
    void oscillatorDetune(Hl70Command, hl70CoreRecord& record) noexcept;
    void oscillatorSwitches(Hl70Command, hl70CoreRecord& record) noexcept;
    void voiceTuning(Hl70Command, hl70CoreRecord& record) noexcept;
    void oscillatorAmounts(Hl70Command, hl70CoreRecord& record) noexcept;
    void filterAmounts(Hl70Command, hl70CoreRecord& record) noexcept;
    void amplifierSettings(Hl70Command, hl70CoreRecord& record) noexcept;
    void voiceBlockGains(Hl70Command, hl70CoreRecord& record) noexcept;
    void portamentoSettings(Hl70Command, hl70CoreRecord& record) noexcept;
    void lfoSettings(Hl70Command, hl70CoreRecord& record) noexcept;
    void envelopeSettings(Hl70Command, hl70CoreRecord& record) noexcept;
    void keyboardScaling(Hl70Command, hl70CoreRecord& record) noexcept;
    void effectSettings(Hl70Command, hl70CoreRecord& record) noexcept;
    void voicePan(Hl70Command, hl70CoreRecord& record) noexcept;
    void controllerValues(Hl70Command, hl70CoreRecord& record) noexcept;
    void voiceSwitches(Hl70Command, hl70CoreRecord& record) noexcept;
    void aftertouch(Hl70Command, hl70CoreRecord& record) noexcept;
    void keyboardZone(Hl70Command, hl70CoreRecord& record) noexcept;
    void voiceAssignment(Hl70Command, hl70CoreRecord& record) noexcept;
    void filterType(Hl70Command, hl70CoreRecord& record) noexcept;
    void arpeggiator(Hl70Command, hl70CoreRecord& record) noexcept;
    void pedals(Hl70Command, hl70CoreRecord& record) noexcept;
    void pitchBendSetup(Hl70Command, hl70CoreRecord& record) noexcept;
    void polyphony(Hl70Command, hl70CoreRecord& record) noexcept;
    void tuning(Hl70Command, hl70CoreRecord& record) noexcept;
    void setSampleRate(float newRate) noexcept;
    void computeSmoothing() noexcept;
    // The glide's coefficient and speed from its time at the running rate.
    void computeGlide() noexcept;
    void recomputePitchFactor(Slot& slot) noexcept;
    void arpeggiatorSettings(const hl70CoreRecord& record) noexcept;
    void arpeggiatorReset() noexcept;

    // Routing.
    ModSource* sourceOutput(int source, int slot) noexcept;
    void releaseSource(int source, int slot) noexcept;
    int connectInput(int source, int destination, const ModSource* record, int slot) noexcept;
    void disconnectInput(int destination, int slot, int source) noexcept;

    // Notes, zones, voice assignment and the arpeggiators.
    bool zoneMatches(const Zone& zone, int channel) const noexcept;
    void noteOn(int channel, int note, int velocity) noexcept;
    void noteOff(int channel, int note) noexcept;
    void assignVoice(Zone& zone, int note, int velocity, int previousPhraseNote) noexcept;
    void releaseNote(Zone& zone, int note) noexcept;
    void takeSlot(int s, int note, int velocity, bool newVoice) noexcept;
    void startSlot(int note, int s, bool newVoice) noexcept;
    void stopSlot(int s) noexcept;
    void retuneSlot(int note, int s) noexcept;
    void applyKeyScaling(int s, int note) noexcept;
    bool slotFree(int s) const noexcept;
    void zoneAssignment(int voiceBlock, int zone) noexcept;
    void arpeggioNoteOn(Zone& zone, int note, int velocity) noexcept;
    void arpeggioNoteOff(Zone& zone, int note) noexcept;
    void arpeggioStep(Zone& zone) noexcept;
    void clearArpeggio(Zone& zone) noexcept;
    void ringGate(bool on) noexcept;
    float drawRandom() noexcept { return static_cast<float>(random.next()); }

    // Units.
    hl70StepTables stepTables;
    hl70Osc oscillators[2];
    hl70Filter filters[4];
    hl70Envelope envelopes[4];
    hl70Vca amplifiers[2];
    hl70Mixer mixer;
    hl70ModAmount modAmount;
    hl70VoiceLfo voiceLfos[2];
    hl70VibLfo vibrato;
    hl70RingMod ringMods[4];
    hl70Chorus chorusUnit;
    hl70Delay stereoDelay;
    hl70Pedal pedal;

    // Tables.
    std::unique_ptr<float[]> semitoneTableStorage;
    float* semitoneTable = nullptr;
    std::unique_ptr<float[]> sineTableStorage;
    float* sineTable = nullptr;
    shared_synth::SampledTable tangentTable;
    shared_synth::SampledTable exponentialTable;
    float velocityTable[128] = {};
    float intervalTable[87] = {};
    float noteFrequency[128] = {};

    // Buffers.
    std::unique_ptr<float[]> bufferPoolStorage;
    float* bufferPool = nullptr;
    float* fifo[2] = {};
    float* scratch = nullptr;
    float* sends[6] = {}; // A left, A right, B left, B right, C left, C right
    std::unique_ptr<float[]> sourcePoolStorage;
    float* sourcePool = nullptr;
    ModSource wheelSource;
    ModSource expressionSource;
    ModSource followerSource;
    int globalSourceUsers = 0;

    std::unique_ptr<Slot[]> slotsStorage;
    Slot* slots = nullptr;
    std::unique_ptr<Zone[]> zonesStorage;
    Zone* zones = nullptr;
    const ModSource* layerOutput[kSlots][2] = {};
    int nextNoteIndex[kVoiceBlocks] = {};
    signed char table[kDestinations][kVoiceBlocks][kEntries] = {};

    // Event queue: the command thread writes `queueWrite`, the audio thread `queueRead`.
    Event queue[kQueueSize];
    std::atomic<int> queueWrite{0};
    std::atomic<int> queueRead{0};
    int dropped = 0;
    std::atomic<float> pendingRate{0.0f};
    std::atomic<bool> pendingArpReset{false};

    // Rate and sizes.
    bool ready = false;
    float rate = 44100.0f;
    float samplesPerMs = 44.1f;
    int history = 0;
    int channels = 2;
    int fill = 0;

    // Global controls.
    float bendFast = 0.0f, bendSlow = 0.0f, controlSmoothing = 0.0f, gainSmoothing = 0.0f;
    float masterLevel = 1.0f;
    float wheel = 0.0f, wheelTarget = 0.0f;
    float expression = 0.0f, expressionTarget = 0.0f;
    float bend = 0.0f, bendTarget = 0.0f;
    float follower = 0.0f;
    bool wheelToPressure = false;
    float glideTime = 0.0f; // as command 52 gave it; the speed follows it at every rate
    float glideCoefficient = 1.0f;
    float glideSpeed = 1.0f;
    static constexpr float kGlideSamplesPerMs = 44.1f;
    bool glissando = false;
    float attackPitchAmount = 0.0f;
    bool pedalDown = false;
    bool pedalPortamento = false;
    bool sustainPedalSwitch = false;
    bool sustainMode = false;
    bool ringOn = false;
    bool chorusOn = false;
    bool delayOn = false;
    bool expressionPedal = false;
    bool wahPedal = false;
    float generalTune = 1.0f;
    float brillianceLow = 0.0f, brillianceHigh = 0.0f, levelLow = 0.0f, levelHigh = 0.0f;
    int notesPerVoiceBlock = 1;
    int phraseThreshold = 0;
    float tempoStep = 0.0f;
    shared_synth::LogisticMap random{0.1, 0.9999999};

    // Arpeggiator (global settings).
    bool arpOn = false;
    int arpHold = 0;
    float arpPeriodMs = 4.0f;
    int arpOctaves = 1;
    int arpRepeats = 1;
    int arpMode = 0;
};
} // namespace hl70
