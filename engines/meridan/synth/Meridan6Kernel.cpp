/*
 * Builds and runs the global part of the synth: a fixed graph in which part buses feed a mixer
 * whose sends go out to effect slots. buildGlobalGraph takes module states from the pools, sorts
 * the connections and binds a source port to each, so connections and sources share one index. Per
 * block, processGlobals runs the mixer, which runs the effects between its own steps, and then the
 * gate. loadGlobalBlock and setGlobalParameter write the records and mixer values that this path
 * reads. bindSources has to run again after a step that may replace a module's ports.
 */
#include "engines/meridan/synth/Meridan6Kernel.h"

#include "engines/meridan/synth/CommandWords.h"
#include "engines/meridan/synth/ModuleRuntime.h"

#include <algorithm>
#include <cstddef>

namespace meridan
{
namespace
{
// One wire of the global graph, by slot and port number; the values used stay below 40, so int8_t
// holds them.
struct FixedConnection
{
    int8_t sourceSlot, sourcePort, destinationSlot, destinationPort;
};

// Mixer outputs 0-1, 2-3 and 4-5 go to slots 35, 36 and 37, whose outputs are wired back to mixer
// inputs 8-13. Slot 39 feeds mixer inputs 0-3. Inputs 4-7 have no wire, so the last two of the
// mixer's four input pairs stay silent.
constexpr FixedConnection kGlobalWiring[Meridan6Kernel::kNumGlobalConnections] = {
    {34, 0, 35, 0}, {34, 1, 35, 1}, {35, 0, 34, 8},  {35, 1, 34, 9},
    {34, 2, 36, 0}, {34, 3, 36, 1}, {36, 0, 34, 10}, {36, 1, 34, 11},
    {34, 4, 37, 0}, {34, 5, 37, 1}, {37, 0, 34, 12}, {37, 1, 34, 13},
    {39, 0, 34, 0}, {39, 1, 34, 1}, {39, 2, 34, 2},  {39, 3, 34, 3}};

// The modules of the global graph in processing order.
constexpr int kOrderedSlots[] = {Slot::partBuses, Slot::outputMixer, Slot::effect1, Slot::effect2,
                                 Slot::effect3};
// Shared by setGlobalParameter and the two transport commands, so sender and receiver agree on the
// number.
constexpr int kGateLevelParameter = 5;
// The main outputs follow the three stereo sends, which take mixer ports 0-5.
constexpr int kOutputLeftPort = 6;
constexpr int kOutputRightPort = 7;
// A block's values are its record from word 4 on: record word w is values[w - 4].
constexpr int kInnerKindWord = 11; // of an effect slot's record: inner kind in its high byte
constexpr int kInnerRecordWord = 10;
constexpr int kPartBlockWord = 7; // first word of part k's block in the part mixer: 7 + 10k
constexpr int kPartBlockWords = 10;
constexpr int kMixerFirstWord = 7; // the output mixer's 22 values: words 7-28
constexpr int kMixerValues = 22;

int16_t recordWord(const ModuleRecord& r, int word) noexcept
{
    return word >= kFirstValueWord && word < kFirstValueWord + r.valueCount
               ? r.values[static_cast<size_t>(word)]
               : 0;
}

// The flag word of a part block: bit 0 the enable bit (word f), and the low bits of words
// f + 2, f + 3, f + 1, f + 7, f + 6 and f + 5 in bits 1-2, 3-7, 8-11, 12-19, 20 and 21-28;
// bits 29-31 keep what they held. Only the enable bit is read by the kernel.
template <typename Word>
uint32_t packPartFlags(uint32_t previous, Word word) noexcept
{
    // Example: the block {1, 0, 0, 8, 12288, 0, 0, 0, 0, 127} gives 1 + (8 << 3) = 65. Words f +
    // 4, f + 8 and f + 9 are not packed.
    uint32_t flags = previous & 0xE0000000u;
    flags |= word(0) & 1u;
    flags |= (word(2) & 0x3u) << 1;
    flags |= (word(3) & 0x1Fu) << 3;
    flags |= (word(1) & 0xFu) << 8;
    flags |= (word(7) & 0xFFu) << 12;
    flags |= (word(6) & 0x1u) << 20;
    flags |= (word(5) & 0xFFu) << 21;
    return flags;
}

// Lists the kinds an effect slot may hold. loadGlobalBlock turns other kinds into noEffect, so a
// new effect has to be added here before it can be loaded.
bool isGlobalEffectKind(int kind) noexcept
{
    switch (kind)
    {
    case Kind::noEffect:
    case Kind::chorusFlanger:
    case Kind::stereoDelay:
    case Kind::reverb:
    case Kind::stereoPhaser:
        return true;
    default:
        return false;
    }
}

// Derives the whole header from the slot number, apart from the part, and leaves the record's
// values alone.
void stampHeader(ModuleRecord& r, int slot, int part) noexcept
{
    r.header.kind = static_cast<uint8_t>(slotKind(slot));
    r.header.instance = static_cast<uint8_t>(slotInstance(slot));
    r.header.group = static_cast<uint8_t>(slotGroup(slot));
    r.header.slot = static_cast<uint8_t>(slot);
    r.header.part = static_cast<uint8_t>(part);
}
} // namespace

Meridan6Kernel::~Meridan6Kernel()
{
    // The states belong to the pools, so they are handed back here; pools is not a member of this
    // class and still exists at this point.
    releaseGlobalGraph();
}

ModuleState* Meridan6Kernel::globalState(int slot) const noexcept
{
    // Part slots give null as well, because this class fills only the entries of its global
    // modules.
    return slot >= 0 && slot < kNumSlots ? states[static_cast<size_t>(slot)] : nullptr;
}

int Meridan6Kernel::transportGateState() const noexcept
{
    const ModuleState* gate = states[Slot::transportGate];
    return gate != nullptr ? gate->gateState : 0;
}

int Meridan6Kernel::initialise()
{
    // The context must be complete before the graph is built, because initModule receives its
    // address. The parts are readied even when the graph fails, and the graph's result is still
    // returned.
    context.stampBlockStart();
    context.kernel = this;
    const int result = buildGlobalGraph();
    initialiseParts();
    return result;
}

void Meridan6Kernel::deletePrograms()
{
    // Clears two flags per part and leaves the rest of the part untouched.
    for (auto& p : parts)
        p.built = p.on = false;
}

int Meridan6Kernel::buildGlobalGraph() noexcept
{
    // Returns states from an earlier build first, so a second call does not lose them.
    releaseGlobalGraph();
    for (int slot = kFirstGlobalSlot; slot < kNumSlots; ++slot)
        stampHeader(globalRecords[static_cast<size_t>(slot - kFirstGlobalSlot)], slot, 0);
    for (int i = 0; i < 3; ++i)
    {
        // Each effect slot has two records: its own in globalRecords and one here for the effect
        // it holds. Both start as noEffect, so the slot and its content agree before the first
        // load.
        ModuleRecord& inner = effectRecords[static_cast<size_t>(i)];
        inner.header.kind = Kind::noEffect;
        inner.header.group = kGroupGlobal;
        inner.header.instance = static_cast<uint8_t>(i);
        globalRecords[static_cast<size_t>(Slot::effect1 + i - kFirstGlobalSlot)].innerKind =
            Kind::noEffect;
    }

    for (int i = 0; i < kNumGlobalConnections; ++i)
    {
        // Each wire has amount 16384 and curve 0. The source end is read back later as moduleB and
        // portB.
        const auto& c = kGlobalWiring[i];
        connections[static_cast<size_t>(i)] = packConnection(
            0, c.destinationPort, 0, 0, c.sourceSlot, c.sourcePort, c.destinationSlot, 16384, 0);
    }
    // Sorting has to come before attach and bindSources: the manager's first-connection indices
    // and the sources array both refer to the sorted order.
    ConnectionManager::sortConnections(connections.data(), kNumGlobalConnections);
    globalManager.attach(connections.data(), kNumGlobalConnections);
    mixer = OutputMixerValues{};

    // Module states, in order; stop at the first that cannot be had.
    for (const int slot : kOrderedSlots)
    {
        // The pool index is kept beside the state, because releaseGlobalGraph must return the
        // state to the pool it came from. A slot left null by this loop is tolerated: the steps
        // below test for it.
        const int pool = kindPool(slotKind(slot));
        ModulePoolBase* from = pools.pool(pool);
        ModuleState* state = from != nullptr ? from->allocate() : nullptr;
        if (state == nullptr)
            break;
        states[static_cast<size_t>(slot)] = state;
        statePools[static_cast<size_t>(slot)] = pool;
        initModule(*state, slotKind(slot),
                   &globalRecords[static_cast<size_t>(slot - kFirstGlobalSlot)], 0, &context);
    }

    const int gatePool = kindPool(Kind::gate);
    ModulePoolBase* gates = pools.pool(gatePool);
    // -2 means there is no gate pool, -1 that the pool has no free state. States already taken
    // stay in the array, where releaseGlobalGraph finds them.
    if (gates == nullptr)
        return -2;
    ModuleState* gate = gates->allocate();
    if (gate == nullptr)
        return -1;
    states[Slot::transportGate] = gate;
    statePools[Slot::transportGate] = gatePool;
    // The transport starts stopped: 0 is also the level stopTransport sends.
    globalRecords[0].level = 0.0f;

    for (int i = 0; i < 3; ++i)
        if (ModuleState* slotState = states[static_cast<size_t>(Slot::effect1 + i)])
        {
            slotState->innerPool = kindPool(Kind::noEffect);
            wrapModule(*slotState, Kind::noEffect, &effectRecords[static_cast<size_t>(i)], &pools);
        }
    initModule(*gate, Kind::gate, &globalRecords[0], 0, &context);

    // Every reader of a signal port holds its buffer.
    for (const auto& c : connections)
        if (ModuleState* source = states[static_cast<size_t>(c.moduleB())])
            if (ModulePort* port = modulePort(*source, c.portB());
                port != nullptr && isSignalPort(*port))
                acquireBuffer(*port);
    // Runs after the effects are wrapped, so the pointers refer to the ports the slots have now.
    bindSources();

    if (ModuleState* mixerState = states[Slot::outputMixer])
    {
        // Ports 6 and 7 appear in no wiring entry, so the loop over the connections gives them no
        // buffer and they are acquired here.
        outputPair[0] = modulePort(*mixerState, kOutputLeftPort);
        outputPair[1] = modulePort(*mixerState, kOutputRightPort);
        for (ModulePort* port : outputPair)
            if (port != nullptr)
                acquireBuffer(*port);
    }
    graphBuilt = true;
    return 0;
}

void Meridan6Kernel::bindSources() noexcept
{
    for (int i = 0; i < kNumGlobalConnections; ++i)
    {
        // Entry i of sources belongs to entry i of the sorted connections. A missing source module
        // leaves null, which the mixer reads as silence.
        const auto& c = connections[static_cast<size_t>(i)];
        ModuleState* source = states[static_cast<size_t>(c.moduleB())];
        sources[static_cast<size_t>(i)] =
            source != nullptr ? modulePort(*source, c.portB()) : nullptr;
    }
}

void Meridan6Kernel::releaseGlobalGraph() noexcept
{
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        ModuleState* s = states[static_cast<size_t>(slot)];
        if (s == nullptr)
            continue;
        // The module is reset while it is still owned, and only then goes back to its pool.
        resetModule(*s, &pools);
        if (ModulePoolBase* pool = pools.pool(statePools[static_cast<size_t>(slot)]))
            pool->release(s);
        states[static_cast<size_t>(slot)] = nullptr;
    }
    // These pointers lead into the released states and would dangle if they were kept.
    outputPair[0] = outputPair[1] = nullptr;
    sources.fill(nullptr);
    graphBuilt = false;
}

void Meridan6Kernel::getPartBuses(std::array<float*, 16>& buses) noexcept
{
    // Buses without a port stay null, and all of them do when the bus module is missing.
    buses.fill(nullptr);
    ModuleState* busModule = states[Slot::partBuses];
    if (busModule == nullptr)
        return;
    // Buses 0 and 1 reach mixer input pair 0 through the wiring, buses 8 and 9 input pair 1.
    buses[0] = portSamples(busModule->ports[0]);
    buses[1] = portSamples(busModule->ports[1]);
    buses[8] = portSamples(busModule->ports[2]);
    buses[9] = portSamples(busModule->ports[3]);
}

void Meridan6Kernel::processGlobals() noexcept
{
    // The effects are not run from here: processOutputMixer runs them once their sends are filled.
    // The gate takes no inputs, hence the null arguments.
    if (ModuleState* mixerState = states[Slot::outputMixer];
        mixerState != nullptr &&
        globalManager.firstConnectionOf[Slot::outputMixer] != ConnectionManager::kNone)
        processOutputMixer(*mixerState);
    if (ModuleState* gate = states[Slot::transportGate])
        processModule(*gate, nullptr, nullptr, nullptr);
}

void Meridan6Kernel::runEffectSlot(int slot) noexcept
{
    ModuleState* s = states[static_cast<size_t>(slot)];
    // A slot's connections lie next to each other after sorting, so pointers to the first
    // connection and the first source are enough. The counts tell how many belong to each input
    // port.
    const int first = globalManager.firstConnectionOf[static_cast<size_t>(slot)];
    if (s == nullptr || first == ConnectionManager::kNone)
        return;
    processModule(*s, connections.data() + first, sources.data() + first,
                  globalManager.portConnectionCount.data() + slotInputBase(slot));
}

void Meridan6Kernel::processOutputMixer(ModuleState& m) noexcept
{
    constexpr int kPairs = 4;
    constexpr int kSends = 3;
    const auto& f = mixer.values;

    // Inputs 0-7: the first source of each connected port, else silence.
    const float* in[2 * kPairs] = {};
    // Inputs 8-13 are not gathered here, since the effects behind them have not run yet in this
    // block; addReturn reads the effects' own ports later.
    const int* counts = globalManager.portConnectionCount.data() + slotInputBase(Slot::outputMixer);
    int next = globalManager.firstConnectionOf[Slot::outputMixer];
    for (int port = 0; port < 2 * kPairs; ++port)
    {
        if (counts[port] > 0 && sources[static_cast<size_t>(next)] != nullptr)
            in[port] = portSamples(*sources[static_cast<size_t>(next)]);
        // Steps over all connections of the port, used or not, so that next stays aligned with the
        // sorted list. With one wire on each of ports 0-3 it ends at the first index plus 4.
        next += counts[port];
    }

    float* send[kSends][2];
    // Send k owns output ports 2k (left) and 2k + 1 (right).
    for (int k = 0; k < kSends; ++k)
        for (int ch = 0; ch < 2; ++ch)
            send[k][ch] = portSamples(m.ports[static_cast<size_t>(2 * k + ch)]);

    for (int k = 0; k < kSends; ++k)
        for (int ch = 0; ch < 2; ++ch)
        {
            float* out = send[k][ch];
            if (out == nullptr)
                continue;
            for (int i = 0; i < kBlockLength; ++i)
            {
                // Pair p enters send k at level f[4p] times gain f[4p + 1 + k]; pair 1 into the
                // third send uses f[4] * f[7]. The sum overwrites the buffer, so the effect
                // returns can be added only after this loop.
                float sum = 0.0f;
                for (int p = 0; p < kPairs; ++p)
                    if (const float* x = in[2 * p + ch])
                        sum += x[i] * f[static_cast<size_t>(4 * p)] *
                               f[static_cast<size_t>(4 * p + 1 + k)];
                out[i] = sum;
            }
        }

    // The effects in series: effect 1's output joins send 2, effect 2's joins send 3.
    auto addReturn = [&](int slot, int intoSend, float level)
    {
        ModuleState* s = states[static_cast<size_t>(slot)];
        if (s == nullptr)
            return;
        // Adds to what the send already holds; a missing buffer on either side skips that channel.
        for (int ch = 0; ch < 2; ++ch)
        {
            const ModulePort* port = modulePort(*s, ch);
            const float* x = port != nullptr ? portSamples(*port) : nullptr;
            float* out = send[intoSend][ch];
            if (x == nullptr || out == nullptr)
                continue;
            for (int i = 0; i < kBlockLength; ++i)
                out[i] += x[i] * level;
        }
    };
    // The order matters: each effect reads its send when it runs, so a return has to be added
    // before the next effect starts. Effect 2 therefore hears its own send plus effect 1 at level
    // f[16].
    runEffectSlot(Slot::effect1);
    addReturn(Slot::effect1, 1, f[16]);
    runEffectSlot(Slot::effect2);
    addReturn(Slot::effect2, 2, f[17]);
    runEffectSlot(Slot::effect3);

    const float gain = (f[18] + f[19] + f[20]) * f[21];
    ModuleState* last = states[Slot::effect2];
    for (int ch = 0; ch < 2; ++ch)
    {
        float* out = outputPair[ch] != nullptr ? portSamples(*outputPair[ch]) : nullptr;
        if (out == nullptr)
            continue;
        const ModulePort* port = last != nullptr ? modulePort(*last, ch) : nullptr;
        const float* x = port != nullptr ? portSamples(*port) : nullptr;
        for (int i = 0; i < kBlockLength; ++i)
            out[i] = x != nullptr ? x[i] * gain : 0.0f;
    }
}

const float* Meridan6Kernel::outputLeft() const noexcept
{
    // Null until the graph is built, and again after it is released.
    return outputPair[0] != nullptr ? portSamples(*outputPair[0]) : nullptr;
}

const float* Meridan6Kernel::outputRight() const noexcept
{
    return outputPair[1] != nullptr ? portSamples(*outputPair[1]) : nullptr;
}

void Meridan6Kernel::loadGlobalBlock(int slot, int count, const int16_t* values) noexcept
{
    if (slot < kFirstGlobalSlot || slot >= kNumSlots)
        return;
    ModuleRecord& record = globalRecords[static_cast<size_t>(slot - kFirstGlobalSlot)];
    stampHeader(record, slot, 0);
    switch (slot)
    {
    case Slot::transportGate:
        // Loading the gate's block closes it; the values passed in are ignored.
        record.level = 0.0f;
        break;
    case Slot::partMixer:
        loadParameters(record, values, count);
        for (int p = 0; p < kNumParts; ++p)
        {
            // Part 0's block starts at word 7, part 1's at 17, part 2's at 27.
            const int f = kPartBlockWord + kPartBlockWords * p;
            partEnabled[static_cast<size_t>(p)] = (recordWord(record, f) & 1) != 0;
            partFlags[static_cast<size_t>(p)] = packPartFlags(
                partFlags[static_cast<size_t>(p)],
                [&](int w) {
                    return static_cast<uint32_t>(static_cast<uint16_t>(recordWord(record, f + w)));
                });
            if (p < 2)
            {
                // Only the first two parts take a key range from their block. The voice assigner
                // keeps its own byte-sized copy, so both have to be written together.
                parts[static_cast<size_t>(p)].lowKey = recordWord(record, f + 8) & 0xFF;
                parts[static_cast<size_t>(p)].highKey = recordWord(record, f + 9) & 0xFF;
                parts[static_cast<size_t>(p)].voiceAssign.lowKey =
                    static_cast<uint8_t>(parts[static_cast<size_t>(p)].lowKey);
                parts[static_cast<size_t>(p)].voiceAssign.highKey =
                    static_cast<uint8_t>(parts[static_cast<size_t>(p)].highKey);
            }
        }
        break;
    case Slot::outputMixer:
        loadParameters(record, values, count);
        // Q14 to float: 16384 becomes 1.0 and 8192 becomes 0.5.
        for (int i = 0; i < kMixerValues; ++i)
            mixer.values[static_cast<size_t>(i)] =
                static_cast<float>(recordWord(record, kMixerFirstWord + i)) / kQ14One;
        break;
    case Slot::arpeggiator:
        loadParameters(record, values, count);
        break;
    case Slot::effect1:
    case Slot::effect2:
    {
        ModuleState* slotState = states[static_cast<size_t>(slot)];
        loadParameters(record, values, count);
        // values starts at record word 4, so word 11 is values[7]. A block too short to reach it
        // selects noEffect.
        int inner = count > kInnerKindWord - kFirstValueWord
                        ? highByte(values[kInnerKindWord - kFirstValueWord])
                        : Kind::noEffect;
        if (!isGlobalEffectKind(inner))
            inner = Kind::noEffect;
        record.innerKind = inner;
        ModuleRecord& innerRecord = effectRecords[static_cast<size_t>(effectIndex(slot))];
        innerRecord.header.kind = static_cast<uint8_t>(inner);
        // The inner record's word j is the slot's word 10 + j; its stored words start at 4.
        const int innerOffset = kInnerRecordWord;
        // Inner word 4 is slot word 14, which is values[10]; the two offsets of 4 cancel, so the
        // inner record's word number serves directly as the offset.
        if (count > innerOffset)
            loadParameters(innerRecord, values + innerOffset, count - innerOffset);
        // Without a module the records are still updated, but there is nothing to wrap.
        if (slotState == nullptr)
            break;
        // A newly wrapped effect needs buffers on its two output ports, as in buildGlobalGraph.
        if (wrapModule(*slotState, inner, &innerRecord, &pools))
            for (int port = 0; port < 2; ++port)
                if (ModulePort* p = modulePort(*slotState, port); p != nullptr && isSignalPort(*p))
                    acquireBuffer(*p);
        // The slot's ports may have changed, and the mixer and effects read through these
        // pointers.
        bindSources();
        break;
    }
    default:
        break; // the third effect keeps its pass-through; 38 and 39 hold nothing
    }
}

void Meridan6Kernel::setGlobalParameter(int slot, int parameter, int16_t value, float& display,
                                        int& unit) noexcept
{
    // These defaults are what the caller gets when the slot or parameter is not handled.
    display = 0.0f;
    unit = 7;
    switch (slot)
    {
    case Slot::transportGate:
        if (parameter == kGateLevelParameter)
        {
            // A value of 16384 opens the gate fully at 1.0, and the scaled level is also what is
            // displayed.
            globalRecords[0].level = static_cast<float>(value) / kQ14One;
            display = globalRecords[0].level;
            unit = 4;
        }
        break;
    case Slot::effect1:
    case Slot::effect2:
        // The parameter goes to the record of the effect inside the slot, not to the slot's own
        // record.
        setModuleParameter(effectRecords[static_cast<size_t>(effectIndex(slot))], parameter, value,
                           display, unit);
        break;
    case Slot::arpeggiator:
        setArpeggiatorParameter(globalRecords[static_cast<size_t>(slot - kFirstGlobalSlot)],
                                parameter, value, display, unit);
        break;
    default:
        break;
    }
}

void Meridan6Kernel::startTransport() noexcept
{
    // Sends the gate level as a command, in the same form as a parameter change from outside;
    // 16384 is 1.0.
    const int16_t words[4] = {commandWord(0, Opcode::setParameter),
                              commandWord(Kind::gate, kGroupGlobal),
                              commandWord(kGateLevelParameter, 0), 16384};
    executeCommands(words, 4);
}

void Meridan6Kernel::stopTransport() noexcept
{
    // The same command as in startTransport, with level 0.
    const int16_t words[4] = {commandWord(0, Opcode::setParameter),
                              commandWord(Kind::gate, kGroupGlobal),
                              commandWord(kGateLevelParameter, 0), 0};
    executeCommands(words, 4);
}
} // namespace meridan
