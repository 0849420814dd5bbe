/*
 * Renders the synthesizer one 32-sample control block at a time and executes the command words
 * that change its state. Posted messages pass through the ring into applyMessages, then
 * executeCommands and executeOne; the direct MIDI entries build the same command words on the
 * stack and join that path at executeCommands. processBlock fixes the order within a block:
 * commands, arpeggiator, first part stage, voices, second part stage, global modules, output copy.
 * Reports travel the other way, written on the audio thread, published at the block's end and
 * handed to listeners by dispatchKernelMessages. prepare and initialiseParts have to run before
 * the first block.
 */
#include "engines/meridan/synth/SoftwareKernel.h"

#include "engines/meridan/synth/CommandWords.h"
#include "engines/meridan/synth/ModuleCurves.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "engines/meridan/synth/ModuleSlots.h"
#include "engines/meridan/synth/VoiceModules.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace meridan
{
namespace
{
// One constant per voice. The modules reach the table through context.voiceSpread, and as the
// values are fixed at compile time they are the same in every instance and every run.
constexpr std::array<float, kNumVoices> kVoiceSpread{
    -0.0467f, 0.1814f,  -0.1471f, 0.5458f,  -0.0341f, 0.0285f,  0.2667f,  0.0148f,
    -0.0239f, -0.2081f, 0.0736f,  -0.334f,  0.1786f,  0.4059f,  -0.1729f, 0.2145f,
    0.3135f,  -0.3984f, -0.3602f, 0.1428f,  -0.1f,    0.1725f,  0.2039f,  0.178f,
    0.3226f,  0.1672f,  0.2977f,  -0.3006f, -0.0049f, -0.0392f, -0.401f,  0.0643f};
// The counterpart of the voice table, with one constant per module slot, reached through
// context.slotSpread.
constexpr std::array<float, kNumSlots> kSlotSpread{
    0.0028f,  0.2095f, -0.0711f, -0.1954f, -0.3103f, -0.3066f, 0.1822f,  -0.1972f, 0.0417f,
    -0.3491f, 0.1979f, -0.1216f, 0.36f,    0.3537f,  0.0936f,  -0.0034f, 0.3998f,  0.3216f,
    0.1449f,  0.318f,  0.1602f,  -0.158f,  -0.2103f, -0.1588f, 0.0341f,  0.2271f,  -0.1907f,
    0.3385f,  0.0681f, -0.1296f, 0.2027f,  0.0466f,  -0.0551f, 0.1946f,  0.1213f,  0.2948f,
    0.4568f,  0.0226f, 0.3801f,  -0.327f,  0.4797f};

// An angular frequency in radians per second: processBlock divides by the sample rate, so the
// pitch stays the same at any rate (2764.52 / 2π = 439.99).
constexpr double kTestToneRadiansPerSample = 2764.52; // per second of samples: 439.99 Hz
constexpr float kTestToneLevel = 0.2f;
// Bounds the time one block can spend on posted messages; what is left stays in the ring, in
// order, for the next block.
constexpr int kMaxMessagesPerBlock = 256;

// Counts nanoseconds, which is why steadyClockTicks declares a frequency of 1000000000. The clock
// needs no state, so the pointer argument is ignored.
uint64_t steadyNow(void*)
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Words a command of this opcode occupies (a parameter block: its header, until its length
// word is read).
int commandWords(int opcode) noexcept
{
    // executeOne does no bounds checks of its own: these counts must cover every word it reads for
    // an opcode. The ten words of a connection command are two header words and an eight-word
    // connection record.
    switch (opcode)
    {
    case Opcode::setParameter:
    case Opcode::moduleCall:
        return 4;
    case Opcode::connectionAmount:
    case Opcode::connectionCurve:
        return 3;
    case Opcode::insertConnection:
    case Opcode::replaceConnection:
        return 10;
    case Opcode::parameterBlock:
        return 3; // the block's own length is checked once word 2 is known
    default:
        return 2;
    }
}
} // namespace

TickSource steadyClockTicks() noexcept
{
    TickSource t;
    t.now = &steadyNow;
    t.frequency = 1000000000u;
    return t;
}

// Derives all rate-dependent factors in one place so they cannot drift apart. The rate must be
// positive and finite, as it is used as a divisor; prepare ensures that. At 44100 Hz samplesPerMs
// is 44.1 and a 32-sample block lasts about 0.726 ms.
void KernelContext::setSampleRate(double rate) noexcept
{
    sampleRate = rate;
    inverseRate = 1.0 / rate;
    twiceRate = 2.0 * rate;
    inverseTwiceRate = 1.0 / (2.0 * rate);
    samplesPerMs = rate * 0.001;
    msPerSample = 1000.0 / rate;
    blockLength = static_cast<float>(kBlockLength);
    inverseBlockLength = 1.0f / static_cast<float>(kBlockLength);
    blockDuration = kBlockLength / rate;
}

// Only the eight header bytes are written here; the caller fills the n data bytes at the returned
// address before the block's reports are published. With n = 0 the address lies just past the
// header and must not be written to.
uint8_t* KernelBase::postHostMessage37(int target, int group, int kind, int instance, int code,
                                       int n) noexcept
{
    // The length travels in 16 bits, so a larger n could not be represented in the header.
    if (n < 0 || n > 0xFFFF)
        return nullptr;
    uint8_t* p = allocateHostMessage(Report::moduleDataHeaderBytes + n);
    if (p == nullptr)
        return nullptr;
    p[0] = Report::moduleData;
    p[1] = static_cast<uint8_t>(target);
    p[2] = static_cast<uint8_t>(group);
    p[3] = static_cast<uint8_t>(kind);
    p[4] = static_cast<uint8_t>(instance);
    p[5] = static_cast<uint8_t>(code);
    const auto length = static_cast<uint16_t>(n);
    // Copied bytewise in the machine's own byte order, since the report area promises no alignment
    // here; dispatchKernelMessages reads it back the same way.
    std::memcpy(p + 6, &length, sizeof length);
    return p + Report::moduleDataHeaderBytes;
}

SoftwareKernel::SoftwareKernel()
{
    // The context keeps addresses of members of this object, so the kernel has to stay where it
    // was constructed.
    context.buffers = &bufferPool;
    context.effectMemory = &effectStore;
    context.kernel = this;
    // Gives every derived rate factor a usable value even before prepare is called.
    context.setSampleRate(44100.0);
    context.tempo = 120.0f;
    context.detuneDepth = 0.0f;
    context.tuning = 440.0f;
    context.slotSpread = &kSlotSpread;
    context.voiceSpread = &kVoiceSpread;
    for (int p = 0; p < kNumParts; ++p)
        parts[static_cast<size_t>(p)].number = p;
    // The oscillators' correction table is built here, before audio runs.
    (void)bandLimitedStep();
}

SoftwareKernel::~SoftwareKernel() = default;

uint8_t* SoftwareKernel::allocateHostMessage(int size) noexcept
{
    return reports.allocate(size);
}

void SoftwareKernel::prepare(double sampleRate, int) noexcept
{
    // The negated comparison also catches NaN, for which every ordered comparison is false;
    // isfinite then catches infinity. Either falls back to 44100 Hz.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        sampleRate = 44100.0;
    context.setSampleRate(sampleRate);
    context.tuning = 440.0f;
    // The stored request must be reset together with the context: processBlock copies it over
    // context.tuning at every block, so an older request would otherwise win.
    requestedTuning.store(440.0f, std::memory_order_release);
    context.buffers = &bufferPool;
}

// Puts parts and voices into their idle state. The slot identity written into each record header
// is what lets code holding only a record know which module it belongs to.
int SoftwareKernel::initialiseParts()
{
    context.stampBlockStart();
    context.kernel = this;
    for (int p = 0; p < kNumParts; ++p)
    {
        PartProgram& part = parts[static_cast<size_t>(p)];
        part.number = p;
        part.lowKey = 0;
        part.highKey = 127;
        part.polyphony = kNumVoices;
        part.priority = 0;
        for (int s = 0; s < kNumPartSlots; ++s)
        {
            auto& h = part.records[static_cast<size_t>(s)].header;
            h.kind = static_cast<uint8_t>(slotKind(s));
            h.instance = static_cast<uint8_t>(slotInstance(s));
            h.group = static_cast<uint8_t>(slotGroup(s));
            h.slot = static_cast<uint8_t>(s);
            // Counted from one, like the target byte of the commands, where 0 means the global
            // modules.
            h.part = static_cast<uint8_t>(p + 1);
        }
    }
    for (int v = 0; v < kNumVoices; ++v)
    {
        VoiceRecord& r = voices[static_cast<size_t>(v)];
        // The free marker 31 lies beyond every real part number, so tests on the part number skip
        // idle voices.
        r.part = VoiceRecord::kFreePart;
        r.state = 0;
        r.number = v;
        r.hasModules = false;
    }
    return 0;
}

void SoftwareKernel::setDetune(float x) noexcept
{
    // Decibels to linear gain: multiplying by 0.05 divides by 20, so -20 dB gives 0.1 and 0 dB
    // gives 1. Only the atomic is written; the next block moves it into the context.
    requestedDetune.store(std::pow(10.0f, faderToDecibels(x) * 0.05f), std::memory_order_release);
}

void SoftwareKernel::processBlock(int channelCount, float* const* channels,
                                  int sampleCount) noexcept
{
    // More than one control block would copy past the output pair.
    sampleCount = std::clamp(sampleCount, 0, kBlockLength);
    // The global graph delivers one stereo pair, so channels from the third on are left untouched.
    const int written = std::clamp(channelCount, 0, 2);

    context.stampBlockStart();
    // The message thread's latest tuning (see setTuning): modules read the context only.
    context.tuning = requestedTuning.load(std::memory_order_acquire);
    context.detuneDepth = requestedDetune.load(std::memory_order_acquire);
    // Clearing first leaves silence in the channels when the output pair is still null because the
    // global graph has not been built.
    for (int c = 0; c < written; ++c)
        if (channels[c] != nullptr)
            std::fill(channels[c], channels[c] + sampleCount, 0.0f);

    // Commands run before anything renders, so a note or parameter posted in time is heard in this
    // very block.
    applyMessages(kMaxMessagesPerBlock);

    // Parked note-offs of a hold switched off go out in parking order.
    for (PartProgram& p : parts)
        if (p.parkedCount > 0 && holdMode(p.number) == 0)
            drainParked(p);

    runArpeggiator();

    // Part modules run in two stages around the voices: stage 0 before any voice renders, stage 1
    // once the voices have added their signal to the part buses.
    for (PartProgram& p : parts)
        if (p.built)
            runStage(p, 0);

    orderVoices();
    std::array<float*, 16> buses{};
    getPartBuses(buses);
    // The buses are cleared over the full block, not just sampleCount, because voices are mixed
    // into them and the kernel renders 32 samples regardless of how many the caller takes.
    for (float* bus : buses)
        if (bus != nullptr)
            std::fill(bus, bus + kBlockLength, 0.0f);
    // Voices of one part that follow each other in the order run in groups (see
    // processVoices).
    VoiceRecord* group[kMaxVoiceGroup];
    int grouped = 0;
    // Renders the collected voices and empties the group. All members share one part, so the first
    // one's part selects the buses: part 0 uses entries 0 and 1, part 1 entries 8 and 9.
    const auto flush = [&]
    {
        if (grouped > 0)
        {
            const int part = group[0]->part;
            processVoices(group, grouped, buses[static_cast<size_t>(8 * part)],
                          buses[static_cast<size_t>(8 * part + 1)]);
        }
        grouped = 0;
    };
    for (int i = 0; i < orderCount; ++i)
    {
        VoiceRecord& v = voices[static_cast<size_t>(order[static_cast<size_t>(i)])];
        // Free voices carry part 31, so this test drops them as well, and it has to come first to
        // keep the index into parts within range.
        if (v.part >= 2 || !parts[static_cast<size_t>(v.part)].built)
            continue; // parts 2 and 3 have no buses
        if (v.state == 0 || !v.hasModules)
            continue;
        // A group ends when it is full or the part changes. With voices of parts 0, 0, 1, 0 in the
        // order, the groups are two voices of part 0, one of part 1 and one of part 0.
        if (grouped == kMaxVoiceGroup || (grouped > 0 && group[0]->part != v.part))
            flush();
        group[grouped++] = &v;
    }
    // The last group has no following voice to trigger its flush.
    flush();

    for (PartProgram& p : parts)
        if (p.built)
            runStage(p, 1);

    processGlobals();

    const float* pair[2] = {outputLeft(), outputRight()};
    for (int c = 0; c < written; ++c)
        if (channels[c] != nullptr && pair[c] != nullptr)
            std::copy(pair[c], pair[c] + sampleCount, channels[c]);

    if (testTone)
    {
        for (int i = 0; i < sampleCount; ++i)
        {
            // The running sample counter keeps the sine's phase continuous from block to block; it
            // is computed in double so that a large count does not coarsen the phase.
            const auto s =
                static_cast<float>(kTestToneLevel * std::sin(kTestToneRadiansPerSample *
                                                             static_cast<double>(testToneCounter) /
                                                             context.sampleRate));
            ++testToneCounter;
            for (int c = 0; c < written; ++c)
                if (channels[c] != nullptr)
                    channels[c][i] += s;
        }
    }

    // Finished voices go back only after the whole block has rendered, so the block in which a
    // voice ends is still heard in full.
    for (auto& v : voices)
        if (v.state == 3)
            freeVoice(v);

    reports.publish();
}

void SoftwareKernel::applyMessages(int maximum) noexcept
{
    for (int i = 0; i < maximum; ++i)
    {
        KernelMessageBase* m = ring.front();
        if (m == nullptr)
            return;
        // The message's full buffer size is passed next to its length, so that a command starting
        // inside the length may extend beyond it but not beyond the buffer. The status is dropped:
        // a failed message is retired like any other.
        executeCommands(m->words(), m->length(), m->capacity() * 2);
        ring.retireFront();
        // Counted after the commands have run and with release order, so a thread that sees
        // hasMessagesToRun turn false also sees their effects.
        executed.fetch_add(1, std::memory_order_release);
    }
}

int SoftwareKernel::executeCommands(const int16_t* words, int count, int available) noexcept
{
    if (words == nullptr)
        return 0;
    // A caller may give an available size smaller than count; the buffer is taken to hold at least
    // the counted words.
    available = std::max(available, count);
    int status = 0;
    int position = 0;
    while (position < count)
    {
        const int opcode = lowByte(words[position]);
        int needed = commandWords(opcode);
        if (opcode == Opcode::parameterBlock && position + 3 <= available)
        {
            // Length byte 0: the wide form, whose word count follows in word 3.
            needed = highByte(words[position + 2]);
            // If word 3 lies past the buffer, 4 is chosen on purpose: the bounds test below then
            // fails and the block is refused unread.
            if (needed == 0)
                needed = position + 4 <= available ? std::max<int>(5, words[position + 3]) : 4;
            needed = std::max(4, needed);
        }
        if (position + needed > available)
            return -1; // would read past the buffer
        int advance = needed;
        status = executeOne(words + position, advance);
        // Two kinds of -1 are told apart by the advance. An unknown opcode sets it negative and
        // ends the run, as the next command's start is unknown; a command that merely failed keeps
        // its length, so the following ones still execute.
        if (status == -1 && advance < 0)
            return -1;
        position += advance;
    }
    return status;
}

void SoftwareKernel::postParameterDisplay(int target, int group, int kind, int instance,
                                          int parameter, int unit, float value) noexcept
{
    uint8_t* p = allocateHostMessage(Report::parameterDisplayBytes);
    if (p == nullptr)
        return; // advisory: dropped when the area is full
    p[0] = Report::parameterDisplay;
    p[1] = static_cast<uint8_t>(target);
    p[2] = static_cast<uint8_t>(group);
    p[3] = static_cast<uint8_t>(kind);
    p[4] = static_cast<uint8_t>(instance);
    p[5] = static_cast<uint8_t>(parameter);
    p[6] = static_cast<uint8_t>(unit);
    p[7] = 0;
    std::memcpy(p + 8, &value, sizeof value);
}

// Executes the one command at w. The target byte usually counts parts from one, with 0 for the
// globals, but MIDI events and pressure carry a part number counted from zero. advance arrives as
// the command's length and is changed only by parameter blocks and unknown opcodes.
int SoftwareKernel::executeOne(const int16_t* w, int& advance) noexcept
{
    const int target = highByte(w[0]);
    const int opcode = lowByte(w[0]);
    const int e = lowByte(w[1]);
    const int f = highByte(w[1]);
    PartProgram* part =
        target >= 1 && target <= kNumParts ? &parts[static_cast<size_t>(target - 1)] : nullptr;

    switch (opcode)
    {
    case Opcode::setParameter:
    {
        const int kind = f;
        const int group = e;
        const int instance = lowByte(w[2]);
        const int parameter = highByte(w[2]);
        const int slot = findModuleSlot(instance, group, kind);
        float display = 0.0f;
        int unit = 7;
        if (target == 0)
        {
            if (slot >= kFirstGlobalSlot)
                setGlobalParameter(slot, parameter, w[3], display, unit);
        }
        else if (part != nullptr && slot >= 0 && slot < kNumPartSlots)
            setModuleParameter(part->records[static_cast<size_t>(slot)], parameter, w[3], display,
                               unit);
        // Posted even when no module matched, with the defaults unit 7 and value 0.
        postParameterDisplay(target, group, kind, instance, parameter, unit, display);
        return 0;
    }
    case Opcode::connectionAmount:
    case Opcode::connectionCurve:
        if (part != nullptr && f < part->connectionCount())
        {
            if (opcode == Opcode::connectionAmount)
                part->manager.setAmount(f, w[2]);
            else
                part->manager.setCurve(f, w[2]);
        }
        return 0;
    case Opcode::insertConnection:
    case Opcode::replaceConnection:
    {
        ConnectionEntry entry;
        if (part == nullptr || !readConnectionRecord(w + 2, entry))
            return 0;
        // The layout has to be captured before the edit: relinkPart compares old and new positions
        // to move each running module state along with its slot.
        const PartLayout before = layoutOf(part->manager);
        if (opcode == Opcode::replaceConnection)
        {
            if (f >= part->connectionCount())
                return 0;
            part->manager.setEntry(f, entry);
            part->manager.computeOrder(nullptr);
        }
        else
        {
            if (part->connectionCount() >= PartProgram::kMaxConnections)
                return -1;
            // An index beyond the end appends: index 200 in a list of five connections inserts at
            // 5.
            part->manager.insertAt(std::min(f, part->connectionCount()), entry, nullptr);
        }
        // The link counts in the record headers depend on the list and must be recounted after
        // each edit, ahead of the relink.
        countLinks(*part);
        return relinkPart(*part, before);
    }
    case Opcode::removeConnection:
        if (part != nullptr && f < part->connectionCount())
        {
            const PartLayout before = layoutOf(part->manager);
            part->manager.removeAt(f, nullptr);
            countLinks(*part);
            return relinkPart(*part, before);
        }
        return 0;
    case Opcode::midiEvent:
        midiEvent(target & 0x3, target >> 4, e, f);
        return 0;
    case Opcode::partOff:
    case Opcode::partOn:
        if (part != nullptr)
            part->on = opcode == Opcode::partOn;
        return 0;
    case Opcode::parameterBlock:
    {
        const int kind = f;
        const int group = e;
        const int instance = lowByte(w[2]);
        const bool wide = highByte(w[2]) == 0;
        // A short block of length L holds record words 3 .. L-1 from w[3]; a wide block has
        // its word count in w[3] and the record words from w[4].
        const int length = wide ? std::max<int>(w[3] - 1, 0) : highByte(w[2]);
        // Set before the early return below, so that a skipped block is still stepped over in
        // full. Short blocks are padded to an even number of words: length 7 and length 8 both
        // advance by 8.
        advance = wide ? std::max<int>(w[3], 5) : 2 + ((std::max(length - 2, 0) + 1) & ~1);
        // Shifting by the extra count word lets both forms share the offsets below. A wide block
        // with 12 in w[3] has length 11: its original w[4] is record word 3 and seven more words
        // follow.
        if (wide)
            ++w;
        if (length < 4)
            return 0;
        const int slot = findModuleSlot(instance, group, kind);
        if (target == 0)
        {
            // Global loaders get the values from record word 4 on, while part loaders also receive
            // record word 3.
            if (slot >= kFirstGlobalSlot)
                loadGlobalBlock(slot, length - 4, w + 4);
        }
        else if (part != nullptr && slot >= 0 && slot < kNumPartSlots)
            loadPartBlock(*part, slot, length - 4, w + 3);
        return 0;
    }
    case Opcode::clearFlag:
        flag = false;
        return 0;
    case Opcode::setFlag:
        flag = true;
        return 0;
    case Opcode::sequenceNoteOn:
        if ((target & 0xF) != sequence)
            return 0;
        return 1; // no voice plays it until notes are built
    case Opcode::sequenceNoteOff:
        return 0; // no part holds a note yet
    case Opcode::stopParts:
    case Opcode::buildParts:
    {
        int result = 0;
        for (int p = 0; p < kNumParts; ++p)
        {
            // Target 0 addresses all parts, any other target only the part one below it. A part
            // named explicitly is built without asking partBuildable.
            if (target != 0 && p != target - 1)
                continue;
            PartProgram& q = parts[static_cast<size_t>(p)];
            if (opcode == Opcode::stopParts)
            {
                teardownPart(q);
                q.on = false;
            }
            else if (target != 0 || partBuildable(p))
            {
                // A failed build leaves the part unbuilt and off.
                q.on = buildPart(q) == 0;
                // One failed part makes the whole command report -1, but the remaining parts are
                // still built.
                result = q.on ? result : -1;
            }
        }
        if (opcode == Opcode::buildParts)
            resetArpeggiator(arpeggiator, &context, arpeggiatorRecord());
        return result;
    }
    case Opcode::moduleCall:
        return 0;
    case Opcode::pitchBend:
        // Undoes the offset added by SoftwareKernel::pitchBend: the stored range starting at 0
        // becomes a bend that starts at -1 and has its centre at 0.
        if (part != nullptr)
            part->bend = static_cast<float>(static_cast<uint16_t>(w[1])) / kQ14One - 1.0f;
        return 0;
    case Opcode::pressure:
        if (target < kNumParts)
        {
            PartProgram& q = parts[static_cast<size_t>(target)];
            q.pressureNote = e;
            q.pressure = static_cast<float>(f) / 127.0f;
        }
        return 0;
    default:
        advance = -1;
        return -1;
    }
}

// Recounts from zero rather than adjusting, so the result does not depend on which edit came
// before. moduleA is the receiving end of a connection and moduleB the sending end; global slots
// have no record in the part and are skipped.
void countLinks(PartProgram& part) noexcept
{
    for (auto& r : part.records)
        r.header.connectionsIn = r.header.connectionsOut = 0;
    for (int i = 0; i < part.connectionCount(); ++i)
    {
        const ConnectionEntry& c = part.manager.entry(i);
        if (c.moduleA() < kNumPartSlots)
        {
            auto& in = part.records[static_cast<size_t>(c.moduleA())].header.connectionsIn;
            in = static_cast<uint8_t>(std::min(in + 1, 255));
        }
        if (c.moduleB() < kNumPartSlots)
        {
            auto& out = part.records[static_cast<size_t>(c.moduleB())].header.connectionsOut;
            out = static_cast<uint8_t>(std::min(out + 1, 255));
        }
    }
}

namespace
{
// The voice-assignment loader: record word w is block[w - 3].
void loadVoiceAssign(PartProgram& p, int count, const int16_t* block) noexcept
{
    // The block holds record word 3 plus count more, so word 3 + count is the last one present;
    // later words read as 0.
    const auto word = [&](int w) -> uint32_t
    { return w - 3 < count + 1 ? static_cast<uint16_t>(block[w - 3]) : 0u; };
    // Packs the fields into the bit layout that VoiceAssignSettings decodes. With word 8 = 1 (bit
    // 5) and word 15 = 2 (bits 10-12) and the rest 0, s is 32 + 2048 = 2080: legato, two voices
    // per note.
    uint32_t s = word(3) & 0x7u;
    s |= (word(5) & 1u) << 3;
    s |= (word(7) & 1u) << 4;
    s |= (word(8) & 1u) << 5;
    s |= (word(9) & 1u) << 6;
    s |= (word(10) & 1u) << 7;
    s |= (word(12) & 1u) << 8;
    s |= (word(13) & 1u) << 9;
    s |= (word(15) & 0x7u) << 10;
    s |= (word(21) & 1u) << 13;
    s |= (word(22) & 0xFu) << 14;
    s |= (word(23) & 0xFu) << 18;
    p.voiceAssign.settings = s;
    p.voiceAssign.lowKey = 0;
    p.voiceAssign.highKey = 127;
    p.voiceAssign.polyphony = static_cast<uint8_t>(word(17) & 0xFFu);
    p.voiceAssign.priority = 0;
    p.polyphony = p.voiceAssign.polyphony;
}
} // namespace

void SoftwareKernel::loadPartBlock(PartProgram& p, int slot, int count,
                                   const int16_t* block) noexcept
{
    // block[0] is record word 3; count words follow it.
    ModuleRecord& record = p.records[static_cast<size_t>(slot)];
    if (slotKind(slot) == Kind::connectionList)
    {
        // Record word 3: chunk << 8 | last; chunk 0 carries three more header words. The
        // records are gathered aside and replace the live list only with the last chunk.
        const int chunk = highByte(block[0]);
        const bool last = lowByte(block[0]) != 0;
        const int n = count;
        // A connection record takes eight words. In chunk 0 with 19 words, three are header and
        // the other 16 make two records; a remainder too short for a record is ignored.
        const int records = std::max(chunk == 0 ? (n - 3) / 8 : n / 8, 0);
        const PartLayout before = layoutOf(p.manager);
        p.manager.loadChunk(block - 1, records, p.pending.data());
        if (last)
        {
            const int kept = p.manager.size();
            // The gathered list is copied into the live array before the manager is attached to
            // it, so the manager ends up on connections and pending is free for the next load.
            std::copy(p.pending.begin(), p.pending.begin() + kept, p.connections.begin());
            p.manager.attach(p.connections.data(), kept);
            countLinks(p);
            relinkPart(p, before);
        }
        return;
    }
    loadParameters(record, block + 1, count);
    // Record word 3 (a module's curve set or recording selection) comes ahead of the values.
    record.values[3] = block[0];
    if (slotKind(slot) == Kind::voiceAssign)
        loadVoiceAssign(p, count, block);
}

void SoftwareKernel::midiEvent(int partNumber, int type, int data1, int data2) noexcept
{
    PartProgram& p = parts[static_cast<size_t>(partNumber)];
    // Controller 123 is MIDI's All Notes Off, and it acts even while the arpeggiator plays the
    // part.
    if (type == 0xB && data1 == 123)
    {
        releaseAllVoices(p);
        return;
    }
    // While the arpeggiator plays the part, the part hears only the arpeggiator's notes.
    if (!arpeggiatorPlaysPart(arpeggiator, partNumber))
        noteEvent(data1, (type << 4) | partNumber, data2);
    if (data1 >= p.voiceAssign.lowKey && data1 <= p.voiceAssign.highKey)
        collectArpeggiatorNote(arpeggiator, data2, type, partNumber, data1);
}

void SoftwareKernel::releaseHeldNote(PartProgram& p, int note) noexcept
{
    if (!p.held.contains(note))
        return;
    // With a polyphony of 1 the mono path handles the release, as it must for every note-off of
    // such a part.
    if (p.voiceAssign.polyphony == 1)
        noteOffMono(p, note);
    else
        noteOffPoly(p, note);
}

void SoftwareKernel::runArpeggiator() noexcept
{
    constexpr int kRestrikeVelocity = 85;
    uint32_t events[2] = {0, 0};
    // At most two events come out of a step, and 0 stands for none.
    stepArpeggiator(arpeggiator, events[0], events[1]);
    for (int part = 0; part < kNumParts; ++part)
    {
        PartProgram& p = parts[static_cast<size_t>(part)];
        const int request = part < 2 ? arpeggiator.requests[static_cast<size_t>(part)] : 0;
        if (request != 0)
        {
            // The switch moved: keys the part held itself are released; when the
            // arpeggiator lets go they sound again directly, as they are still held.
            arpeggiator.requests[static_cast<size_t>(part)] = 0;
            for (const uint8_t key : arpeggiator.keys)
            {
                // Key 0 marks an empty entry in the key table, not a note to release.
                if (key == 0)
                    continue;
                releaseHeldNote(p, key);
                if (request == 2)
                    noteOn(p, key, kRestrikeVelocity);
            }
            // An octave-shifted arpeggio note is no held key: it must not hang either.
            if (request == 2 && arpeggiator.lastNote >= 0 &&
                std::find(arpeggiator.keys.begin(), arpeggiator.keys.end(), arpeggiator.lastNote) ==
                    arpeggiator.keys.end())
                releaseHeldNote(p, arpeggiator.lastNote);
            // A part just switched on hears this block's step as well.
        }
        if (!p.built || !p.on || !arpeggiatorPlaysPart(arpeggiator, part))
            continue;
        for (const uint32_t e : events)
            if (e != 0)
                noteEvent(noteWordKey(e), 0x90 | part, noteWordVelocity(e));
    }
}

void SoftwareKernel::sendNoteToParts(int status, int note, int velocity) noexcept
{
    const int channel = status & 0xF;
    // Only notes are treated specially below. A note-on with velocity 0 counts as a note-off, the
    // usual MIDI convention, and so can be parked by a hold.
    const int type = (status >> 4) & 0xF;
    const bool on = type == 9 && velocity > 0;
    const bool off = type == 8 || (type == 9 && velocity == 0);
    for (int p = 0; p < kNumParts; ++p)
    {
        PartProgram& q = parts[static_cast<size_t>(p)];
        if (!q.built || !q.on || q.midiChannel != channel)
            continue;
        const int hold = holdMode(p);
        if (hold == 0 && q.parkedCount > 0)
            drainParked(q);
        if (on)
        {
            // The key range filters only note-ons. Note-offs pass regardless, so a key struck
            // before the range was narrowed can still be released.
            if (note < q.voiceAssign.lowKey || note > q.voiceAssign.highKey)
                continue;
            // Taking from the end of the parked list releases the most recently parked note,
            // before the new one sounds.
            if (hold == 2 && q.parkedCount > 0)
                executeNoteOff(p, q.parked[static_cast<size_t>(--q.parkedCount)]);
        }
        else if (off && hold != 0)
        {
            // At most 127 parked: the oldest goes out to make room.
            if (q.parkedCount >= 127)
            {
                const int oldest = q.parked[0];
                std::copy(q.parked.begin() + 1, q.parked.begin() + q.parkedCount, q.parked.begin());
                --q.parkedCount;
                executeNoteOff(p, oldest);
            }
            q.parked[static_cast<size_t>(q.parkedCount++)] = static_cast<uint8_t>(note & 0x7F);
            continue;
        }
        const int16_t words[2] = {commandWord((type << 4) | p, Opcode::midiEvent),
                                  commandWord(velocity, note)};
        executeCommands(words, 2);
    }
}

// Goes straight to the executor rather than through sendNoteToParts, where an active hold would
// park the note again.
void SoftwareKernel::executeNoteOff(int part, int note) noexcept
{
    const int16_t words[2] = {commandWord(0x80 | part, Opcode::midiEvent), commandWord(0, note)};
    executeCommands(words, 2);
}

void SoftwareKernel::drainParked(PartProgram& p) noexcept
{
    const int n = p.parkedCount;
    p.parkedCount = 0;
    for (int i = 0; i < n; ++i)
        executeNoteOff(p.number, p.parked[static_cast<size_t>(i)]);
}

void SoftwareKernel::pitchBend(int data1, int data2) noexcept
{
    // Joins two 7-bit halves, data1 being the low one, and shifts the range to start at 0 so it
    // fits an unsigned word. data1 = 0 and data2 = 96 give 12288, hence 1.5 here and a bend of 0.5
    // in the part.
    const float value =
        static_cast<float>(((data2 & 0x7F) * 128 | (data1 & 0x7F)) - 8192) / 8192.0f + 1.0f;
    const auto q14 = static_cast<uint16_t>(static_cast<int32_t>(value * kQ14One));
    // Bend reaches the first two parts whatever their MIDI channel, unlike notes and aftertouch.
    for (int target = 1; target <= 2; ++target)
    {
        const int16_t words[2] = {commandWord(target, Opcode::pitchBend),
                                  static_cast<int16_t>(q14)};
        executeCommands(words, 2);
    }
}

void SoftwareKernel::aftertouch(int status, int note, int value) noexcept
{
    const bool channelPressure = (status & 0xF0) == 0xD0;
    const int channel = status & 0xF;
    for (int p = 0; p < kNumParts; ++p)
    {
        const PartProgram& q = parts[static_cast<size_t>(p)];
        if (!q.built || !q.on || q.midiChannel != channel)
            continue;
        // Channel pressure has a single data byte, which arrives in note; 255, beyond any MIDI
        // key, then takes the place of the key number.
        const int16_t words[2] = {
            commandWord(p, Opcode::pressure),
            commandWord(channelPressure ? note : value, channelPressure ? 255 : note)};
        executeCommands(words, 2);
    }
}

void SoftwareKernel::allNotesOff() noexcept
{
    for (int p = 0; p < kNumParts; ++p)
    {
        const int16_t words[2] = {commandWord(0xB0 | p, Opcode::midiEvent), 123};
        executeCommands(words, 2);
    }
    // The voices are gone; without its keys the arpeggiator does not strike them again.
    releaseArpeggiatorKeys(arpeggiator);
}

// Listeners are called in ascending key order while their map is being iterated, so a callback
// must not remove its own listener.
void SoftwareKernel::dispatchKernelMessages()
{
    reports.drain(
        [this](const uint8_t* bytes, int size)
        {
            if (bytes[0] != Report::parameterDisplay && bytes[0] != Report::moduleData)
            {
                std::printf("Unknown kernel message : %d\n", bytes[0]);
                return;
            }
            if (size < Report::moduleDataHeaderBytes)
                return;
            // Instance, group and kind sit in bytes 4, 2 and 3, the layout both report writers
            // use; the size check above has to come before these reads.
            const int slot = findModuleSlot(bytes[4], bytes[2], bytes[3]);
            if (bytes[0] == Report::parameterDisplay)
            {
                if (size < Report::parameterDisplayBytes)
                    return;
                float value = 0.0f;
                std::memcpy(&value, bytes + 8, sizeof value);
                for (auto& [key, l] : listeners)
                    l->parameterDisplay(bytes[1], slot, bytes[5], bytes[6], value);
                return;
            }
            uint16_t length = 0;
            std::memcpy(&length, bytes + 6, sizeof length);
            // The smaller of the stated length and the bytes really present is passed on, so
            // listeners are not told of data beyond the report.
            const int n = std::min<int>(length, size - Report::moduleDataHeaderBytes);
            for (auto& [key, l] : listeners)
                l->moduleData(bytes[1], slot, bytes[5], bytes + Report::moduleDataHeaderBytes, n);
        });
}
} // namespace meridan
