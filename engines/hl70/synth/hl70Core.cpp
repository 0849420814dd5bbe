/*
 * Renders the voices in blocks of kBlock samples into a two-channel FIFO and hands them out in
 * whatever amounts the caller asks for. prepare builds the tables, units, buffers and fixed
 * wiring, and without it the process calls deliver nothing. Each block takes queued notes first,
 * runs the envelopes, lets slotControl turn their stages into slot state, pitch and cutoff, then
 * runs the units and mixes the slots through the effect sends. The slots carry the state shared by
 * these steps, so their order matters. A new sample rate waits in pendingRate until the next block
 * starts.
 */
#include "engines/hl70/synth/hl70Core.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/ScopedFlushToZero.h"
#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace hl70
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kSineLength = 8192;
constexpr int kTableLength = 8192;
// Must match the list of sources in prepare, which also sizes sourcePool from it; three more
// sources there serve the wheel, the expression and the pressure follower.
constexpr int kSlotSources = 7;
// Stage numbers as hl70Envelope::getState reports them. slotControl also relies on their order: a
// stage below kQuickReleaseStage counts as a note still held.
constexpr int kReleasedStage = 72;
constexpr int kIdleStage = 73;
constexpr int kReleaseStage = 70;
constexpr int kQuickReleaseStage = 69;

// The fixed connections of every voice block, (source, destination): oscillators into their
// amplifiers, the slot gate into the four envelopes, envelopes into filters and amplifiers,
// vibrato, pressure, velocity, bend, brilliance and key level into their units, and
// oscillator 2 as oscillator 1's sync master.
constexpr int kFixedConnections[][2] = {
    {0, 57},  {3, 64},  {22, 78}, {22, 79}, {22, 80}, {22, 81}, {12, 16}, {12, 32}, {13, 58},
    {14, 24}, {14, 40}, {15, 65}, {25, 19}, {25, 27}, {25, 35}, {25, 43}, {24, 20}, {24, 28},
    {24, 36}, {24, 44}, {25, 61}, {25, 68}, {24, 62}, {24, 69}, {31, 0},  {31, 8},  {26, 1},
    {26, 9},  {25, 3},  {25, 11}, {31, 15}, {31, 23}, {31, 31}, {31, 39}, {20, 21}, {20, 29},
    {20, 37}, {20, 45}, {31, 59}, {31, 66}, {21, 60}, {21, 67}, {5, 7}};

// Mixer rows at start: (level, mode).
constexpr float kMixerRows[6][2] = {{1.0f, 0}, {0.0f, 1}, {1.0f, 0},
                                    {0.0f, 1}, {1.0f, 0}, {1.0f, 1}};
} // namespace

hl70Core::hl70Core() = default;

hl70Core::~hl70Core()
{
    releaseUnits();
}

// Serves as the destructor's work, as the first step of prepare and as its failure path, so it has
// to cope with a half-built core. Each plain pointer is cleared together with its owner.
void hl70Core::releaseUnits() noexcept
{
    ready = false;
    for (hl70Osc& o : oscillators)
        o.release();
    for (hl70Filter& f : filters)
        f.release();
    for (hl70Envelope& e : envelopes)
        e.freeBuffers();
    for (hl70Vca& a : amplifiers)
        a.release();
    mixer.release();
    modAmount.release();
    for (hl70VoiceLfo& l : voiceLfos)
        l.release();
    vibrato.release();
    chorusUnit.release();
    stereoDelay.release();
    stepTables.release();
    semitoneTableStorage.reset(), semitoneTable = nullptr;
    sineTableStorage.reset(), sineTable = nullptr;
    tangentTable.release();
    exponentialTable.release();
    bufferPoolStorage.reset(), bufferPool = nullptr;
    sourcePoolStorage.reset(), sourcePool = nullptr;
    slotsStorage.reset(), slots = nullptr;
    zonesStorage.reset(), zones = nullptr;
    // These point into bufferPool and would dangle after its release. The null fifo[0] is also
    // what the process calls test to answer with no frames.
    fifo[0] = fifo[1] = nullptr;
    scratch = nullptr;
    for (float*& s : sends)
        s = nullptr;
}

// Rational approximation of tanh on 0.7 x. It reaches exactly 1 at a = 3 (3 * 36 / 108), so the
// limits join the curve without a step; they begin at |x| of about 4.29. An input of 1 gives about
// 0.613.
float hl70Core::softClip(float x) noexcept
{
    const float a = 0.7f * x;
    if (a < -3.0f)
        return -1.0f;
    if (a > 3.0f)
        return 1.0f;
    // NaN fails both comparisons above and arrives here; it becomes silence instead of reaching
    // the output.
    if (!(a == a)) // NaN
        return 0.0f;
    const float a2 = a * a;
    const float y = a * (a2 + 27.0f) / (9.0f * a2 + 27.0f);
    // Rounding near |a| = 3 may land a hair beyond 1.
    return y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
}

// Number of sources destination d can hold: none outside the valid range, kEntries for the
// destinations listed here, one for the others. The destinations of kFixedConnections all belong
// to the group with one.
int hl70Core::destinationSlots(int d) noexcept
{
    if (d < 0 || d >= kDestinations)
        return 0;
    switch (d)
    {
    case 2:
    case 5:
    case 6:
    case 10:
    case 13:
    case 14:
    case 17:
    case 18:
    case 25:
    case 26:
    case 33:
    case 34:
    case 41:
    case 42:
    case 63:
    case 70:
        return kEntries;
    default:
        break;
    }
    if ((d >= 53 && d <= 56) || (d >= 72 && d <= 75) || (d >= 82 && d <= 101))
        return kEntries;
    return 1;
}

// Starts from a full release, so it can be called again on a prepared core. It returns 0 on
// success; on 1 everything has been released and ready stays false. A rate of zero or less becomes
// 44100.
int hl70Core::prepare(const hl70CoreRecord& record)
{
    releaseUnits();
    rate = record.rate > 0.0f ? record.rate : 44100.0f;
    samplesPerMs = rate / 1000.0f;
    channels = record.count;

    // Tables.
    semitoneTable = own(semitoneTableStorage, new (std::nothrow) float[241]);
    sineTable = own(sineTableStorage, new (std::nothrow) float[kSineLength + 1]);
    if (semitoneTable == nullptr || sineTable == nullptr ||
        tangentTable.build(
            kTableLength, 0.0, kPi / 2.0, [](double x) { return std::tan(x); },
            shared_synth::SampledTable::Guard::repeatLast) != 0 ||
        exponentialTable.build(
            kTableLength, -3.0, 3.0, [](double x) { return std::pow(256.0, x); },
            shared_synth::SampledTable::Guard::continuation) != 0 ||
        stepTables.build() != 0)
    {
        releaseUnits();
        return 1;
    }
    // Index 120 is the ratio 1 and the table spans ten octaves either way: 132 gives 2, 108 gives
    // 0.5.
    for (int i = 0; i < 241; ++i)
        semitoneTable[i] = static_cast<float>(std::pow(2.0, (i - 120) / 12.0));
    for (int i = 0; i < kSineLength; ++i)
        sineTable[i] = static_cast<float>(std::sin(2.0 * kPi * i / kSineLength));
    // The guard entry repeats the first one, so interpolation from the last entry needs no wrap.
    sineTable[kSineLength] = sineTable[0];
    for (int v = 0; v < 128; ++v)
        velocityTable[v] = static_cast<float>(v) / 127.0f;
    // Index 36 is the ratio 1: 0 gives 0.125 and 48 gives 2.
    for (int n = 0; n < 87; ++n)
        intervalTable[n] = static_cast<float>(std::pow(2.0, (n - 36) / 12.0));
    // Note 69 is 440 Hz. Notes below 21 hold 0, which is why slotControl keeps the glide position
    // at 21 or above before it looks up a pitch.
    for (int n = 0; n < 128; ++n)
        noteFrequency[n] =
            n < 21 ? 0.0f : static_cast<float>(440.0 * std::pow(2.0, (n - 69) / 12.0));

    // Units.
    if (oscillators[0].init(1, stepTables, semitoneTable, sineTable, kSineLength) != 0 ||
        oscillators[1].init(2, stepTables, semitoneTable, sineTable, kSineLength) != 0)
    {
        releaseUnits();
        return 1;
    }
    // The other units and the core's own sources are laid out with the oscillators' history
    // length, so the oscillators have to be initialised first.
    history = oscillators[0].historyLength();
    // Once one unit fails, the short-circuit skips the remaining inits; the flag is tested
    // together with the buffer allocations below, where a single release cleans up.
    bool failed = false;
    for (hl70Filter& f : filters)
        failed = failed || f.init(rate, kBlock, history, tangentTable, exponentialTable) != 0;
    const int kinds[4] = {hl70Envelope::kVcf, hl70Envelope::kVca, hl70Envelope::kVcf,
                          hl70Envelope::kVca};
    for (int e = 0; e < 4; ++e)
        failed = failed || envelopes[e].prepare(kBlock, kinds[e], history) != 0;
    for (hl70Vca& a : amplifiers)
        failed = failed || a.init(rate, kBlock, history) != 0;
    failed = failed || vibrato.init(rate, kBlock, history, sineTable, kSineLength) != 0;
    for (hl70VoiceLfo& l : voiceLfos)
        failed = failed || l.init(rate, kBlock, history, sineTable, kSineLength) != 0;
    failed = failed || mixer.init(rate, kBlock, history) != 0;
    for (hl70RingMod& r : ringMods)
        failed = failed || r.init(44100.0f, kBlock, sineTable, kSineLength) != 0;
    failed = failed || chorusUnit.prepare(44100.0f, kBlock, sineTable, kSineLength) != 0;
    failed = failed || stereoDelay.init() != 0;
    failed = failed || modAmount.init(rate, kBlock, history) != 0;
    pedal.init();
    ringOn = false;
    chorusOn = false;
    delayOn = false;

    // FIFO, scratch and sends; the core's control sources.
    const int perSource = history + kBlock;
    // Layout: two FIFO channels, one mono scratch block for mixSlots, then six send blocks. The
    // fill and the pointer set-up below depend on this order and size.
    bufferPool = own(bufferPoolStorage, new (std::nothrow) float[2 * kFifoCapacity + 7 * kBlock]);
    sourcePool =
        own(sourcePoolStorage,
            new (std::nothrow) float[static_cast<size_t>((kSlots * kSlotSources + 3) * perSource)]);
    slots = own(slotsStorage, new (std::nothrow) Slot[kSlots]);
    zones = own(zonesStorage, new (std::nothrow) Zone[kZones]);
    if (failed || bufferPool == nullptr || sourcePool == nullptr || slots == nullptr ||
        zones == nullptr)
    {
        releaseUnits();
        return 1;
    }
    std::fill(bufferPool, bufferPool + 2 * kFifoCapacity + 7 * kBlock, 0.0f);
    fifo[0] = bufferPool;
    fifo[1] = fifo[0] + kFifoCapacity;
    scratch = fifo[1] + kFifoCapacity;
    for (int i = 0; i < 6; ++i)
        sends[i] = scratch + kBlock * (i + 1);
    fill = 0;
    std::fill(sourcePool, sourcePool + (kSlots * kSlotSources + 3) * perSource, 0.0f);
    float* next = sourcePool;
    // Cuts the next stretch of sourcePool for one source, with data pointing behind its history.
    // Control rate means that readers take data[0] for the whole block, so the core writes only
    // that sample.
    const auto layOut = [&](ModSource& source)
    {
        source.data = next + history;
        source.historyLength = history;
        source.blockLength = kBlock;
        source.runMode = ModSource::kControlRate;
        next += perSource;
    };
    for (int s = 0; s < kSlots; ++s)
    {
        Slot& slot = slots[s];
        // The reset has to come before the layout, because it wipes the source pointers. The gate
        // pointer set below refers to this very slot, so the slots must stay where they are.
        slot = Slot();
        ModSource* sources[kSlotSources] = {
            &slot.gateSource,       &slot.velocitySource, &slot.pressureSource, &slot.bendSource,
            &slot.brillianceSource, &slot.levelSource,    &slot.positionSource};
        for (ModSource* source : sources)
            layOut(*source);
        slot.gateSource.kind = ModSource::kTrigger;
        slot.gateSource.gate = &slot.gate;
    }
    layOut(wheelSource);
    layOut(expressionSource);
    layOut(followerSource);
    globalSourceUsers = 0;
    // Source number 0 is a real source, so an empty entry has to be -1.
    for (auto& d : table)
        for (auto& b : d)
            for (signed char& e : b)
                e = -1;

    // Global controls.
    computeSmoothing();
    masterLevel = 1.0f;
    wheel = wheelTarget = expression = expressionTarget = bend = bendTarget = follower = 0.0f;
    generalTune = 1.0f;

    // Zones: the phrase threshold is the number of blocks in 200 ms.
    phraseThreshold = static_cast<int>(std::floor(samplesPerMs * 200.0f / kBlock));
    for (int z = 0; z < kZones; ++z)
    {
        Zone& zone = zones[z];
        zone = Zone();
        // Starts the count already past the 200 ms threshold, as if the zone had been silent for
        // longer than that.
        zone.blockCounter = phraseThreshold + 1;
        for (int i = 0; i < 128; ++i)
        {
            zone.assigned[i] = -1;
            zone.sorted[i] = zone.played[i] = -1;
            zone.sortedVelocity[i] = zone.playedVelocity[i] = -1;
        }
    }
    for (int& n : nextNoteIndex)
        n = 0;

    // The event queue and the random source.
    for (Event& e : queue)
        e = Event();
    queueWrite.store(0);
    queueRead.store(0);
    dropped = 0;
    notesPerVoiceBlock = 1;
    random = shared_synth::LogisticMap(0.1, 0.9999999);
    tempoStep = static_cast<float>(kBlock) / rate;

    ready = true;
    for (int b = 0; b < kVoiceBlocks; ++b)
        for (const auto& c : kFixedConnections)
            connectModulation(c[0], c[1], b);
    // Made for voice block 0 only, unlike the pairs above, which every block receives.
    connectModulation(28, 71, 0);

    for (int s = 0; s < kSlots; ++s)
    {
        // mixSlots reads the amplifiers' output through these pointers: entry 0 is layer 1, entry
        // 1 is layer 2.
        layerOutput[s][0] = amplifiers[0].takeOutput(s);
        layerOutput[s][1] = amplifiers[1].takeOutput(s);
        for (int row = 0; row < 6; ++row)
            mixer.setLevel(row, s, kMixerRows[row][0]);
    }
    for (int row = 0; row < 6; ++row)
        mixer.setMode(row, static_cast<int>(kMixerRows[row][1]));
    return 0;
}

// Turns times in ms into one-pole coefficients counted in steps. gainSmoothing is applied per
// sample: at 44.1 kHz it is about 0.0023 and covers 63 percent of a change in 441 samples. The
// others are applied once a block, so controlSmoothing, about 0.0075, needs some 132 blocks for
// the same share.
void hl70Core::computeSmoothing() noexcept
{
    const auto c = [this](float ms) { return 1.0f - std::exp(-1.0f / (ms * samplesPerMs)); };
    bendSlow = c(0.8f);
    bendFast = c(0.02f);
    controlSmoothing = c(3.0f);
    gainSmoothing = c(10.0f);
}

// Renders at most one block per call, and only when the FIFO holds too little and has room for it.
// frames comes back as the number really delivered, which can be less than asked for, so the
// caller has to repeat the call for the rest. For example, an empty FIFO asked for kBlock + 10
// frames delivers kBlock. A negative request counts as 0.
template <bool Accumulate>
int hl70Core::deliver(int& frames, float* const* outputs, int offset, int& more) noexcept
{
    const int wanted = frames < 0 ? 0 : frames;
    if (wanted > 0 && fill < wanted && fill + kBlock <= kFifoCapacity)
    {
        renderBlock();
        fill += kBlock;
    }
    const int count = std::min(wanted, fill);
    // With any channel count other than 2, only the left FIFO channel is delivered.
    const int channelCount = channels == 2 ? 2 : 1;
    for (int c = 0; c < channelCount; ++c)
    {
        float* out = outputs[c] + offset;
        float* from = fifo[c];
        if (Accumulate)
            for (int i = 0; i < count; ++i)
                out[i] += from[i];
        else
            std::copy(from, from + count, out);
    }
    // Moves the leftover frames to the front in both channels, even for mono output, so the oldest
    // frame is at index 0 and renderBlock can append at fill.
    for (int c = 0; c < 2; ++c)
        std::copy(fifo[c] + count, fifo[c] + fill, fifo[c]);
    fill -= count;
    frames = count;
    more = fill > 0 ? 1 : 0;
    return 0;
}

int hl70Core::processReplacing(int& frames, float* const* outputs, int offset, int& more) noexcept
{
    if (fifo[0] == nullptr)
    {
        frames = 0;
        more = 0;
        return 0;
    }
    return deliver<false>(frames, outputs, offset, more);
}

int hl70Core::processAccumulating(int& frames, float* const* outputs, int offset,
                                  int& more) noexcept
{
    if (fifo[0] == nullptr)
    {
        frames = 0;
        more = 0;
        return 0;
    }
    return deliver<true>(frames, outputs, offset, more);
}

// Frees the slots at once, without a release phase. The FIFO is zeroed but fill keeps its value,
// so frames already rendered still come out, as silence, and the frame count stays consistent.
void hl70Core::resetVoices() noexcept
{
    if (slots == nullptr)
        return;
    for (int s = 0; s < kSlots; ++s)
    {
        slots[s].state = kStateFree;
        for (hl70Envelope& e : envelopes)
            e.setIdle(s);
    }
    // The chorus lines hold up to a second of what was played: silenced, nothing of it may
    // come back.
    stereoDelay.clear();
    chorusUnit.clear();
    for (float* f : fifo)
        if (f != nullptr)
            std::fill(f, f + kFifoCapacity, 0.0f);
}

// Runs at the start of a block, so a rate never changes in the middle of one. The exchange takes
// each request once, with 0 meaning none; of several requests between two blocks the last one
// counts. samplesPerMs has to be set before setSampleRate, because computeGlide reads it.
void hl70Core::applyPendingRate() noexcept
{
    const float newRate = pendingRate.exchange(0.0f);
    if (newRate > 0.0f)
    {
        rate = newRate;
        samplesPerMs = newRate / 1000.0f;
        computeSmoothing();
        setSampleRate(newRate);
    }
    if (pendingArpReset.exchange(false))
        arpeggiatorReset();
}

// Ends all sounding notes. Each slot is marked free and the units run one pass in that state at
// their old rate, before they are given the new one.
void hl70Core::setSampleRate(float newRate) noexcept
{
    for (int s = 0; s < kSlots; ++s)
    {
        for (hl70Envelope& e : envelopes)
            e.setIdle(s);
        slots[s].state = kStateFree;
        slots[s].previousState = kStateFree;
        for (hl70Vca& a : amplifiers)
            a.setState(s, kStateFree);
        for (hl70Filter& f : filters)
            f.setState(s, kStateFree);
        for (hl70Osc& o : oscillators)
            o.setVoice(s, kStateFree, 0.0f, 0.0f, 0);
        mixer.setState(s, kStateFree);
        modAmount.setState(s, kStateFree);
    }
    for (hl70Envelope& e : envelopes)
        e.process();
    for (hl70Osc& o : oscillators)
        o.process();
    for (hl70Filter& f : filters)
        f.process();
    mixer.process();
    modAmount.process();
    for (hl70VoiceLfo& l : voiceLfos)
        l.process();
    vibrato.process();
    for (hl70Vca& a : amplifiers)
        a.process();

    for (hl70Filter& f : filters)
        f.setSampleRate(newRate);
    for (hl70Osc& o : oscillators)
        o.setSampleRate(newRate);
    for (hl70Envelope& e : envelopes)
        e.setSampleRate(newRate);
    for (hl70Vca& a : amplifiers)
        a.setSampleRate(newRate);
    mixer.setSampleRate(newRate);
    modAmount.setSampleRate(newRate);
    for (hl70RingMod& r : ringMods)
        r.setSampleRate(newRate);
    stereoDelay.setSampleRate(newRate);
    chorusUnit.setSampleRate(newRate);
    pedal.setSampleRate(newRate);
    for (hl70VoiceLfo& l : voiceLfos)
        l.setSampleRate(newRate);
    vibrato.setSampleRate(newRate);
    // Length of one block in seconds.
    tempoStep = static_cast<float>(kBlock) / newRate;
    computeGlide();
}

void hl70Core::computeGlide() noexcept
{
    // A coefficient of exactly 1 is how slotControl recognises that glide is off.
    if (glideTime == 0.0f)
    {
        glideCoefficient = 1.0f;
        glideSpeed = 1.0f;
        return;
    }
    glideCoefficient = 1.0f - std::exp(-1.0f / (samplesPerMs * glideTime * 0.01f));
    // The glide moves once a block, and its speed counts blocks of 44.1 kHz: at other rates
    // the blocks are shorter or longer, so the speed takes as many more or fewer of them
    // for the glide to last as long (exactly the same speed at 44.1 kHz).
    glideSpeed = glideTime * 20.0f * (samplesPerMs / kGlideSamplesPerMs);
}

void hl70Core::drainEvents() noexcept
{
    int read = queueRead.load(std::memory_order_relaxed);
    // The write index is read once, so events queued while this loop runs wait for the next block.
    // The acquire load keeps the event contents from being read ahead of the index.
    const int write = queueWrite.load(std::memory_order_acquire);
    while (read != write)
    {
        const Event e = queue[read];
        read = (read + 1) % kQueueSize;
        // The place is given back only after the event has been copied out, so the writer cannot
        // overwrite it too early.
        queueRead.store(read, std::memory_order_release);
        // The sign of note tells on from off: 60 starts note 60, -60 stops it. 0 counts as an off,
        // so note 0 cannot be started through the queue.
        if (e.allNotesOff)
            noteOff(e.channel, -1);
        else if (e.note < 1)
            noteOff(e.channel, -e.note);
        else
            noteOn(e.channel, e.note, e.velocity);
    }
}

int hl70Core::queuedEvents() const noexcept
{
    const int w = queueWrite.load();
    const int r = queueRead.load();
    // Adding kQueueSize keeps the difference positive after a wrap: w = 2 and r = kQueueSize - 3
    // give 5. Equal indices mean empty, so the ring can show at most kQueueSize - 1 events.
    return (w - r + kQueueSize) % kQueueSize;
}

// Computes one slot's values for the block and passes them to the units. It expects the envelopes
// and the smoothed bend to be up to date. glideMark is only ever set here, never cleared, so it
// collects over all slots.
void hl70Core::slotControl(int s, bool& glideMark) noexcept
{
    Slot& slot = slots[s];
    // Envelopes 1 and 3 are the amplifier envelopes of the two layers; the slot sounds as long as
    // either one runs, whatever the filter envelopes do.
    const int stages[2] = {envelopes[1].getState(s), envelopes[3].getState(s)};
    bool running = false;
    for (int stage : stages)
    {
        if (stage == kReleasedStage || stage == kIdleStage)
            continue;
        running = true;
        slot.state = kStateSounding;
        if (stage < kQuickReleaseStage && slot.glideSwitch == 1)
            glideMark = true;
        // When the envelopes still running are all in the release stage, the slot keeps its last
        // bend unless sustainMode is on, so moving the bender does not retune fading notes.
        if (!(stage == kReleaseStage && !sustainMode))
            slot.bendSource.data[0] = bend;
    }
    // A slot that ends in this block goes through the rest once more, so that the units learn of
    // its free state; from the next block on it returns early.
    bool justFreed = false;
    if (!running)
    {
        if (slot.state == kStateSounding)
        {
            slot.state = kStateFree;
            justFreed = true;
            for (hl70Envelope& e : envelopes)
                e.setIdle(s);
        }
        // Preset for the next note, which then starts at the wheel's value instead of gliding
        // there from the last note's pressure. The published value is 0, so a slot that stays free
        // does not hold up the pressure follower.
        slot.pressure = wheelToPressure ? wheelTarget : 0.0f;
        slot.pressureTarget = 0.0f;
        slot.pressureSource.data[0] = 0.0f;
    }
    if (slot.state != kStateSounding && !justFreed)
        return;

    // Pressure.
    const float target = slot.pressureTarget + (wheelToPressure ? wheelTarget : 0.0f);
    slot.pressure -= (slot.pressure - target) * controlSmoothing;
    slot.pressureSource.data[0] = slot.pressure;

    // Slot state to the units.
    for (hl70Vca& a : amplifiers)
        a.setState(s, slot.state);
    mixer.setState(s, slot.state);
    modAmount.setState(s, slot.state);
    for (int f = 0; f < 4; ++f)
        filters[f].setVoice(s, f < 2 ? hl70Filter::kHighPass : hl70Filter::kLowPass,
                            slot.cutoff[f] * slot.cutoffSpread, slot.resonance[f]);
    for (hl70Filter& f : filters)
        f.setState(s, slot.state);

    // Glide.
    const bool glideActive =
        (!pedalPortamento && glideCoefficient != 1.0f) || (pedalPortamento && pedalDown);
    float pitch;
    // Glide is ruled by the pedal when pedalPortamento is on and by the glide time otherwise; the
    // slot's own switch has to be on in both cases.
    if (glideActive && slot.glideSwitch != 0)
    {
        if (slot.note > 0)
        {
            // Semitones per block. At 44.1 kHz a glideTime of 5 gives a glideSpeed of 100 and a
            // step of 1.27, so an octave takes 10 blocks. The min and max below stop the glide
            // exactly on the note.
            const float step = 127.0f / glideSpeed;
            const float n = static_cast<float>(slot.note);
            if (slot.glidePosition < n)
                slot.glidePosition = std::min(n, slot.glidePosition + step);
            else if (slot.glidePosition > n)
                slot.glidePosition = std::max(n, slot.glidePosition - step);
        }
        float position = std::max(21.0f, std::min(127.0f, slot.glidePosition));
        const int whole = static_cast<int>(position);
        pitch = noteFrequency[whole];
        // Glissando stays on the whole semitone. Otherwise the frequency is interpolated linearly:
        // position 69.5 gives about 453.1 Hz, between 440 and 466.2. At 127 there is no next entry
        // to read.
        if (!glissando && whole < 127)
        {
            const float f = position - static_cast<float>(whole);
            pitch += f * (noteFrequency[whole + 1] - pitch);
        }
    }
    else
    {
        pitch = slot.noteFrequency;
        // The position follows the note while glide is off, so a glide switched on later starts
        // from the last note played.
        if (slot.note > 0)
            slot.glidePosition = static_cast<float>(slot.note);
    }

    // Attack pitch.
    if (slot.attackPitchFactor != 0.0f)
    {
        // A nonzero factor is a one-time start offset: it sets the starting pitch and is cleared,
        // and later blocks move from there to the true pitch.
        slot.currentPitch = pitch * slot.attackPitchFactor;
        slot.attackPitchFactor = 0.0f;
    }
    else if (attackPitchAmount == 0.0f)
        slot.currentPitch = pitch;
    else if (slot.currentPitch != pitch)
    {
        // Aims at twice the pitch, so that the target is crossed after a finite number of blocks
        // instead of being approached forever. From 200 to 400 Hz with a coefficient of 0.1 the
        // steps are 260, 314, 362.6 and then 406.3, which snaps to 400. A start above the pitch
        // snaps on the first step.
        slot.currentPitch += (2.0f * pitch - slot.currentPitch) * slot.attackPitchCoefficient;
        if (slot.currentPitch > 0.99f * pitch)
            slot.currentPitch = pitch;
    }

    // Oscillators.
    const float base1 = slot.keyFollowOff[0] != 0 ? kFixedPitch : slot.currentPitch;
    const float base2 = slot.keyFollowOff[1] != 0 ? kFixedPitch : slot.currentPitch;
    oscillators[0].setVoice(s, slot.state, slot.pitchFactor[0] * base1, slot.width[0],
                            slot.syncValue);
    oscillators[1].setVoice(s, slot.state, slot.pitchFactor[1] * base2, slot.width[1], 0);
}

void hl70Core::ringGate(bool on) noexcept
{
    for (hl70RingMod& r : ringMods)
    {
        if (on)
            r.trigger();
        else
            r.releaseGate();
    }
}

// Adds the sounding slots to the output or to a pair of sends, chosen by their two switches:
// neither goes straight to left and right, ring only to sends 0 and 1, effects only to 2 and 3,
// both to 4 and 5. It only adds, so the caller has to clear the buffers first. usedA and usedC
// report whether the ring-modulated pairs received anything.
WAVORIUM_AVX2_CLONES void hl70Core::mixSlots(float* left, float* right, bool& usedA,
                                             bool& usedC) noexcept
{
    float* mono = scratch;
    // 0 is expression alone, 1 wah alone, 2 both; with neither pedal active the process call below
    // is skipped.
    const int pedalMode = expressionPedal && wahPedal ? 2 : (wahPedal ? 1 : 0);
    for (int s = 0; s < kSlots; ++s)
    {
        Slot& slot = slots[s];
        if (slot.state == kStateSounding)
        {
            // balance fades between the layers: 1 leaves only layer 1, 0 only layer 2.
            const float g1 = masterLevel * slot.balance * slot.volume;
            const float g2 = masterLevel * (1.0f - slot.balance) * slot.volume;
            const float targetLeft = slot.pan;
            const float targetRight = 1.0f - slot.pan;
            // A slot that was free in the last block takes its gains at once; smoothing would fade
            // the new note in from the levels of the one before.
            const bool first = slot.previousState == kStateFree;
            if (first)
            {
                slot.gain1 = g1;
                slot.gain2 = g2;
                slot.gainLeft = targetLeft;
                slot.gainRight = targetRight;
            }
            // The gains run in locals: the buffers are floats like the slot's fields.
            const float* l1 = layerOutput[s][0]->data;
            const float* l2 = layerOutput[s][1]->data;
            const float smoothing = gainSmoothing;
            float gain1 = slot.gain1;
            float gain2 = slot.gain2;
            // Within 0.0001 of the targets the gains are held where they are, which allows the
            // plain loop without a recurrence.
            if (std::fabs(gain1 - g1) > 0.0001f || std::fabs(gain2 - g2) > 0.0001f)
                for (int k = 0; k < kBlock; ++k)
                {
                    gain1 += (g1 - gain1) * smoothing;
                    gain2 += (g2 - gain2) * smoothing;
                    mono[k] = gain1 * l1[k] + gain2 * l2[k];
                }
            else
                for (int k = 0; k < kBlock; ++k)
                    mono[k] = gain1 * l1[k] + gain2 * l2[k];
            slot.gain1 = gain1;
            slot.gain2 = gain2;
            if (expressionPedal || wahPedal)
                pedal.process(s, pedalMode, mono, mono, kBlock, expression);

            float* toLeft = left;
            float* toRight = right;
            if (slot.effectsSwitch != 0 && slot.ringSwitch != 0)
            {
                toLeft = sends[4];
                toRight = sends[5];
                usedC = true;
            }
            else if (slot.effectsSwitch != 0)
            {
                toLeft = sends[2];
                toRight = sends[3];
            }
            else if (slot.ringSwitch != 0)
            {
                toLeft = sends[0];
                toRight = sends[1];
                usedA = true;
            }
            float gainLeft = slot.gainLeft;
            float gainRight = slot.gainRight;
            if (std::fabs(gainLeft - targetLeft) > 0.0001f ||
                std::fabs(gainRight - targetRight) > 0.0001f)
                for (int k = 0; k < kBlock; ++k)
                {
                    gainLeft += (targetLeft - gainLeft) * smoothing;
                    gainRight += (targetRight - gainRight) * smoothing;
                    toLeft[k] += gainLeft * mono[k];
                    toRight[k] += gainRight * mono[k];
                }
            else
                for (int k = 0; k < kBlock; ++k)
                {
                    toLeft[k] += gainLeft * mono[k];
                    toRight[k] += gainRight * mono[k];
                }
            slot.gainLeft = gainLeft;
            slot.gainRight = gainRight;
        }
        // Updated for free slots too, since this is how the next note in the slot is recognised as
        // new.
        slot.previousState = slot.state;
    }
}

// Writes one block behind the fill frames already in the FIFO. The caller makes sure that it fits
// and adds kBlock to fill afterwards, as deliver does.
void hl70Core::renderBlock() noexcept
{
    if (!ready)
        return;
    shared_synth::ScopedFlushToZero flushToZero;
    applyPendingRate();

    // 1-3: events, phrase counters, arpeggiators.
    drainEvents();
    for (int z = 0; z < kZones; ++z)
        ++zones[z].blockCounter;
    if (arpOn)
        for (int z = 0; z < kZones; ++z)
            arpeggioStep(zones[z]);

    // 4: envelopes.
    for (hl70Envelope& e : envelopes)
        e.process();

    // 5: global controls.
    wheel -= (wheel - wheelTarget) * controlSmoothing;
    wheelSource.data[0] = wheel;
    expression -= (expression - expressionTarget) * controlSmoothing;
    expressionSource.data[0] = expression;
    // Steps once a block, fast while more than 0.5 away and slow after that. At 44.1 kHz a jump of
    // 1 covers about 0.68 in the first block, and the remaining 0.32 then closes at about 2.8
    // percent a block.
    bend -= (bend - bendTarget) * (std::fabs(bend - bendTarget) > 0.5f ? bendFast : bendSlow);

    // 6: per-slot control.
    bool glideMark = false;
    // Comes after the envelopes and the bend, which it reads, and before the units, which it
    // feeds.
    for (int s = 0; s < kSlots; ++s)
        slotControl(s, glideMark);

    // 7: the pressure follower.
    float largest = 0.0f;
    for (int s = 0; s < kSlots; ++s)
        largest = std::max(largest, slots[s].pressureSource.data[0]);
    follower -= (follower - largest) * controlSmoothing;
    followerSource.data[0] = follower;

    // 8: ring-modulator gate.
    if (!arpOn)
        ringGate(glideMark);

    // 9: units.
    vibrato.process();
    for (hl70VoiceLfo& l : voiceLfos)
        l.process();
    for (hl70Osc& o : oscillators)
        o.process();
    mixer.process();
    modAmount.process();
    for (hl70Filter& f : filters)
        f.process();
    for (hl70Vca& a : amplifiers)
        a.process();

    // 10: mixing.
    float* left = fifo[0] + fill;
    float* right = fifo[1] + fill;
    std::fill(left, left + kBlock, 0.0f);
    std::fill(right, right + kBlock, 0.0f);
    for (float* send : sends)
        std::fill(send, send + kBlock, 0.0f);
    bool usedA = false;
    bool usedC = false;
    mixSlots(left, right, usedA, usedC);

    // 11: sends.
    if (ringOn && usedC)
    {
        // This pair is ring-modulated before it joins sends 2 and 3, so it also passes chorus and
        // delay. With the ring modulator off it joins them unchanged.
        ringMods[0].process(kBlock, sends[4]);
        ringMods[2].process(kBlock, sends[5]);
    }
    for (int k = 0; k < kBlock; ++k)
    {
        sends[2][k] += sends[4][k];
        sends[3][k] += sends[5][k];
    }
    // Runs even when no slot fed the sends, so that the tails in the delay lines play out after
    // the notes have ended.
    if (chorusOn)
        chorusUnit.process(sends[2], kBlock, sends[3], sends[2], sends[3]);
    if (delayOn)
        stereoDelay.process(sends[2], kBlock, sends[3]);
    if (ringOn && usedA)
    {
        // Sends 0 and 1 are modulated on their own and added at the output, past chorus and delay.
        ringMods[1].process(kBlock, sends[0]);
        ringMods[3].process(kBlock, sends[1]);
    }

    // 12: output and saturation.
    for (int k = 0; k < kBlock; ++k)
    {
        // Unused sends were cleared at the start of mixing and add nothing. The clip acts on the
        // full sum, which keeps each sample within -1 to 1.
        left[k] = softClip(left[k] + sends[2][k] + sends[0][k]);
        right[k] = softClip(right[k] + sends[3][k] + sends[1][k]);
    }

    // 13: end of block.
    for (int s = 0; s < kSlots; ++s)
    {
        // The one-block marks are cleared only now, after every unit has had the chance to see
        // them. The on flag stays, so a held note keeps its gate.
        hl70Gate& g = slots[s].gate;
        g.retrigger = 0;
        g.value = 0.0f;
        g.released = 0;
    }
    for (hl70VoiceLfo& l : voiceLfos)
        l.endBlock();
    vibrato.endBlock();
}
} // namespace hl70
