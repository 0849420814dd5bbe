// The kernel's part graphs, voices and note handling. Audio thread (message application
// and block processing), inside the filter's lock; allocation-free: module states come
// from the pools, signal blocks from the buffer pool.

#include "engines/meridan/synth/ModuleCurves.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "engines/meridan/synth/SoftwareKernel.h"
#include "engines/meridan/synth/VoiceModules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace meridan
{
namespace
{
// Keeps each part's module graph, the voices that play it and the choice of voices for incoming
// notes. A part's positions run voice modules first, then part modules, then global ones; each
// voice owns states for the first range and borrows pointers to the rest. buildPart takes the
// part's states and binds their sources, noteEvent then starts or moves voices, and processVoices
// and runStage run a block over the same connection tables. Sources are counted references on
// ports, dropped before the module states of the graph being released go back to their pools.
constexpr int kVoiceSlots = 20; // slots 0-19 are voice modules
constexpr int kNoteGateSlot = 0;
constexpr int kKeyboardSlot = 1;
// The stage of the envelope in this slot decides whether a released voice goes on sounding.
constexpr int kAliveEnvelopeSlot = 6;
// Low 28 bits of a voice's sorting key; the four bits above them hold the part's priority.
constexpr uint32_t kKeyMask = (1u << 28) - 1u;

// Takes a reference on a source port: a buffer for a signal port (false when none is
// free), nothing more for a control port.
bool takeReference(ModulePort& port) noexcept
{
    if (!isSignalPort(port))
        return true;
    // A failed acquire is undone by the release below. The caller does not record the port in that
    // case, so nobody else would give the reference back.
    acquireBuffer(port);
    if (portHasBuffer(port))
        return true;
    releaseBuffer(port);
    return false;
}

// Null is accepted because a connection that could not be bound leaves a null entry in the source
// tables.
void dropReference(ModulePort* port) noexcept
{
    if (port != nullptr && isSignalPort(*port))
        releaseBuffer(*port);
}

// Drops the reference of every bound source and unbinds it.
void dropReferences(std::array<ModulePort*, PartProgram::kMaxConnections>& sources) noexcept
{
    for (ModulePort*& port : sources)
    {
        dropReference(port);
        port = nullptr;
    }
}
} // namespace

// Resets the module while its state is still owned, then hands the state to its pool. The caller's
// pointer is cleared through the reference, so the table it sits in no longer names a state that
// another voice may take.
void SoftwareKernel::returnModule(ModuleState*& s, int pool) noexcept
{
    resetModule(*s, &pools);
    if (ModulePoolBase* owner = pools.pool(pool))
        owner->release(s);
    s = nullptr;
}

// ------------------------------------------------------------------------- note lists

void NoteList::removeAt(int i) noexcept
{
    // Closes the gap by moving later entries down one, which keeps the order of the rest. The
    // index must be below count; removing the last entry moves nothing.
    for (int k = i; k + 1 < count; ++k)
    {
        notes[static_cast<size_t>(k)] = notes[static_cast<size_t>(k + 1)];
        velocities[static_cast<size_t>(k)] = velocities[static_cast<size_t>(k + 1)];
    }
    --count;
}

// Adds at the end and answers whether the list was empty before. A full list loses its first entry
// to make room, so an append does not fail.
bool NoteList::append(int note, int velocity) noexcept
{
    const bool wasEmpty = count == 0;
    if (count >= kCapacity)
        removeAt(0);
    notes[static_cast<size_t>(count)] = static_cast<uint8_t>(note);
    velocities[static_cast<size_t>(count)] = static_cast<uint8_t>(velocity);
    ++count;
    return wasEmpty;
}

// Keeps ascending order and answers the index used, or -1 when the list is full; unlike append it
// drops nothing. With 60 and 64 stored, 62 stops the search at 60, goes to index 1 and pushes 64
// to index 2. A note equal to a stored one goes after it.
int NoteList::insertSorted(int note, int velocity) noexcept
{
    if (count >= kCapacity)
        return -1;
    int at = 0;
    for (int i = count - 1; i >= 0; --i)
        if (notes[static_cast<size_t>(i)] <= note)
        {
            at = i + 1;
            break;
        }
    // Runs from the top down so that each entry is copied before its place is overwritten.
    for (int k = count; k > at; --k)
    {
        notes[static_cast<size_t>(k)] = notes[static_cast<size_t>(k - 1)];
        velocities[static_cast<size_t>(k)] = velocities[static_cast<size_t>(k - 1)];
    }
    notes[static_cast<size_t>(at)] = static_cast<uint8_t>(note);
    velocities[static_cast<size_t>(at)] = static_cast<uint8_t>(velocity);
    ++count;
    return at;
}

// Removes the latest copy of the note. Answers 1 when that emptied the list, 0 when entries remain
// and -1 when the note was not there; noteOffPoly relies on the 1 to detect the last key up.
int NoteList::remove(int note) noexcept
{
    for (int i = count - 1; i >= 0; --i)
        if (notes[static_cast<size_t>(i)] == note)
        {
            removeAt(i);
            return count == 0 ? 1 : 0;
        }
    return -1;
}

// Takes the entry at index 0, the oldest in a list filled by append, and answers its note or -1
// when empty.
int NoteList::removeFirst() noexcept
{
    if (count == 0)
        return -1;
    const int n = notes[0];
    removeAt(0);
    return n;
}

// Lowering count is enough here, since entries at or above it are not read.
int NoteList::removeLast() noexcept
{
    if (count == 0)
        return -1;
    --count;
    return notes[static_cast<size_t>(count)];
}

// Answers the velocity of the first copy, not its index, or -1 when the note is absent.
int NoteList::find(int note) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (notes[static_cast<size_t>(i)] == note)
            return velocities[static_cast<size_t>(i)];
    return -1;
}

// ------------------------------------------------------------------------- part graphs

int SoftwareKernel::buildPart(PartProgram& p) noexcept
{
    // A part that is still built gives back its voices and states first; otherwise clearing the
    // tables below would lose them.
    teardownPart(p);
    const ModuleManager& m = p.manager;
    // Null entries matter if the build stops halfway: the teardown returns just the positions that
    // were filled.
    p.states.fill(nullptr);
    p.sources.fill(nullptr);
    // The ranges follow on from each other. With 12 voice modules and 5 part modules, positions
    // 0-11 belong to voices, 12-16 to the part and 17 onwards to global modules.
    const int firstPart = m.voiceModuleCount;
    const int firstGlobal = firstPart + m.partModuleCount;
    bool ok = true;
    for (int pos = firstPart; pos < firstPart + m.partModuleCount && ok; ++pos)
    {
        const int slot = m.orderSlot[static_cast<size_t>(pos)];
        ModulePoolBase* pool = pools.pool(m.orderPool[static_cast<size_t>(pos)]);
        ModuleState* s = pool != nullptr ? pool->allocate() : nullptr;
        if (s == nullptr)
        {
            ok = false;
            break;
        }
        // Stored before anything later can fail, so that the teardown finds it.
        p.states[static_cast<size_t>(pos)] = s;
        initModule(*s, slotKind(slot), &p.records[static_cast<size_t>(slot)], 0, &context);
    }
    // Global modules are shared pointers: they are neither allocated here nor returned by the
    // teardown.
    for (int pos = firstGlobal; pos < m.moduleCount && ok; ++pos)
        p.states[static_cast<size_t>(pos)] = globalModule(m.orderSlot[static_cast<size_t>(pos)]);

    // Needs the part and global states in place, since sources are found through their positions.
    if (ok && bindPartSources(p) != 0)
        ok = false;
    if (!ok)
    {
        p.built = true; // so that the teardown returns what was taken
        teardownPart(p);
        return -1;
    }
    // Part gates run after the voices, every other part module before them.
    for (int pos = firstPart; pos < firstGlobal; ++pos)
    {
        const int slot = m.orderSlot[static_cast<size_t>(pos)];
        p.records[static_cast<size_t>(slot)].header.stage = slotKind(slot) == Kind::gate ? 1 : 0;
    }
    p.built = true;
    return 0;
}

int SoftwareKernel::bindPartSources(PartProgram& p) noexcept
{
    // Connections into part modules read part and global sources.
    const ModuleManager& m = p.manager;
    // Overwrites the table without dropping anything, so references held from an earlier binding
    // must be released first.
    p.sources.fill(nullptr);
    // The table is indexed by connection number, the same index as m.entry(i), which lets runStage
    // use one offset for both.
    for (int i = m.voiceConnectionCount; i < m.voiceOrPartConnectionCount; ++i)
    {
        const ConnectionEntry& c = m.entry(i);
        // The clamp keeps the lookup inside the position table: numbers above 40 all read entry
        // 40.
        const int source = m.positionOf[static_cast<size_t>(std::min(c.moduleB(), 40))];
        // A part module cannot read a voice module, because there is one such state per voice and
        // none in p.states.
        if (c.moduleB() < kVoiceSlots || source < 0)
            continue;
        ModuleState* s = p.states[static_cast<size_t>(source)];
        ModulePort* port = s != nullptr ? modulePort(*s, c.portB()) : nullptr;
        if (port == nullptr)
            continue;
        // On failure the references taken so far stay recorded in p.sources, where a later drop
        // finds them.
        if (!takeReference(*port))
            return -1;
        p.sources[static_cast<size_t>(i)] = port;
    }
    return 0;
}

// Binds the inputs of a voice's own modules. The source may be the voice's own or a shared part or
// global module, since v.modules holds pointers to all three. On -1 the references already taken
// stay in v.sources for the caller to drop. As in bindPartSources, earlier references must be gone
// before the call.
int SoftwareKernel::bindVoiceSources(VoiceRecord& v, PartProgram& p) noexcept
{
    const ModuleManager& m = p.manager;
    v.sources.fill(nullptr);
    for (int i = 0; i < m.voiceConnectionCount; ++i)
    {
        const ConnectionEntry& c = m.entry(i);
        const int a = m.positionOf[static_cast<size_t>(std::min(c.moduleA(), 40))];
        const int b = m.positionOf[static_cast<size_t>(std::min(c.moduleB(), 40))];
        if (a < 0 || b < 0 || v.modules[static_cast<size_t>(b)] == nullptr)
            continue;
        ModulePort* port = modulePort(*v.modules[static_cast<size_t>(b)], c.portB());
        if (port == nullptr)
            continue;
        if (!takeReference(*port))
            return -1;
        v.sources[static_cast<size_t>(i)] = port;
    }
    // A slave oscillator placed before its master in the order reads the master's sync
    // positions of the block before.
    for (int pos = 0; pos < m.voiceModuleCount; ++pos)
        if (ModuleState* s = v.modules[static_cast<size_t>(pos)])
            setLaggingSlave(*s, nullptr);
    for (int i = 0; i < m.voiceConnectionCount; ++i)
    {
        const ConnectionEntry& c = m.entry(i);
        const int a = m.positionOf[static_cast<size_t>(std::min(c.moduleA(), 40))];
        const int b = m.positionOf[static_cast<size_t>(std::min(c.moduleB(), 40))];
        // Module A reads module B, so A is the slave and B the master. With b <= a the master has
        // already run when the slave reads it and nothing lags; with the slave at 8 and the master
        // at 9, the master is told of the slave's record.
        if (a < 0 || b <= a || b >= m.voiceModuleCount || c.portA() != 3 || c.portB() != 4 ||
            slotKind(c.moduleA()) != Kind::oscillator || slotKind(c.moduleB()) != Kind::oscillator)
            continue;
        if (ModuleState* master = v.modules[static_cast<size_t>(b)])
            setLaggingSlave(*master, &p.records[static_cast<size_t>(c.moduleA())]);
    }
    return 0;
}

// Copies the order, pools and range sizes, so that relinkPart can still find each state's old
// place and pool once the manager describes a new order.
SoftwareKernel::PartLayout SoftwareKernel::layoutOf(const ModuleManager& m) noexcept
{
    PartLayout l;
    l.slots = m.orderSlot;
    l.pools = m.orderPool;
    l.voiceModules = m.voiceModuleCount;
    l.partModules = m.partModuleCount;
    return l;
}

void SoftwareKernel::releaseSources(
    std::array<ModulePort*, PartProgram::kMaxConnections>& sources) noexcept
{
    dropReferences(sources);
}

// Carries states to the new position of their slot, so a module that stays in the graph keeps its
// running state. A slot now missing, or placed outside the new range, has its state returned. If
// slot 6 moves from position 3 to 4, its pointer moves too and is not initialised again.
void SoftwareKernel::remapModules(ModuleTable& modules, const PartLayout& old, int from, int to,
                                  const ModuleManager& m, int newFrom, int newTo) noexcept
{
    // A separate table is needed: moving in place could overwrite a state that has not been moved
    // yet.
    ModuleTable moved{};
    for (int pos = from; pos < to; ++pos)
    {
        ModuleState* s = modules[static_cast<size_t>(pos)];
        if (s == nullptr)
            continue;
        const int np = m.positionOf[static_cast<size_t>(old.slots[static_cast<size_t>(pos)])];
        if (np >= newFrom && np < newTo)
            moved[static_cast<size_t>(np)] = s;
        else
            returnModule(s, old.pools[static_cast<size_t>(pos)]);
    }
    // Writes the new range alone. Entries outside it keep their old pointers, which the caller
    // must clear or replace.
    for (int pos = newFrom; pos < newTo; ++pos)
        modules[static_cast<size_t>(pos)] = moved[static_cast<size_t>(pos)];
}

// Allocates and initialises one module at a position. Answers -2 when the order names a pool that
// does not exist, -1 when the pool has no state left; the position is left as it was in both
// cases.
int SoftwareKernel::insertModule(ModuleTable& modules, PartProgram& p, int position,
                                 int voice) noexcept
{
    const ModuleManager& m = p.manager;
    const int slot = m.orderSlot[static_cast<size_t>(position)];
    ModulePoolBase* pool = pools.pool(m.orderPool[static_cast<size_t>(position)]);
    ModuleState* s = pool != nullptr ? pool->allocate() : nullptr;
    if (s == nullptr)
        return pool == nullptr ? -2 : -1;
    initModule(*s, slotKind(slot), &p.records[static_cast<size_t>(slot)], voice, &context);
    // A key source gets the addresses of the part's own bend and pressure fields.
    if (slotKind(slot) == Kind::keySource)
        bindKeySource(*s, &p.bend, &p.pressureNote, &p.pressure);
    modules[static_cast<size_t>(position)] = s;
    return 0;
}

// Fits a built part and its voices to a changed order without stopping them. It goes on after a
// failure and answers the last error met; a position left null is passed over when blocks are run.
// Part modules come first, because the voices then copy the part's new pointers.
int SoftwareKernel::relinkPart(PartProgram& p, const PartLayout& old) noexcept
{
    if (!p.built)
        return 0;
    const ModuleManager& m = p.manager;
    const int newPart = m.voiceModuleCount;
    const int newGlobal = newPart + m.partModuleCount;
    int result = 0;

    // Part modules: every reference goes, states follow their slots, the rest is renewed.
    releaseSources(p.sources);
    ModuleTable states = p.states;
    remapModules(states, old, old.voiceModules, old.voiceModules + old.partModules, m, newPart,
                 newGlobal);
    // When the voice range grows, say from 10 to 12 modules, old part pointers at positions 10 and
    // 11 would otherwise remain in it.
    for (int pos = 0; pos < newPart; ++pos)
        states[static_cast<size_t>(pos)] = nullptr;
    for (int pos = newPart; pos < newGlobal; ++pos)
        if (states[static_cast<size_t>(pos)] == nullptr)
            if (const int r = insertModule(states, p, pos, 0); r != 0)
                result = r;
    for (int pos = newGlobal; pos < ConnectionManager::kMaxPositions; ++pos)
        states[static_cast<size_t>(pos)] =
            pos < m.moduleCount ? globalModule(m.orderSlot[static_cast<size_t>(pos)]) : nullptr;
    p.states = states;
    // Modules just added need their stage too, since runStage selects by it.
    for (int pos = newPart; pos < newGlobal; ++pos)
    {
        const int slot = m.orderSlot[static_cast<size_t>(pos)];
        p.records[static_cast<size_t>(slot)].header.stage = slotKind(slot) == Kind::gate ? 1 : 0;
    }
    if (bindPartSources(p) != 0)
        result = -1;

    // Every voice of the part: the same for its voice modules.
    for (VoiceRecord& v : voices)
    {
        // Free voices and voices of other parts have nothing laid out in this order.
        if (v.part != p.number || !v.hasModules)
            continue;
        releaseSources(v.sources);
        ModuleTable modules = v.modules;
        for (int pos = old.voiceModules; pos < ConnectionManager::kMaxPositions; ++pos)
            modules[static_cast<size_t>(pos)] = nullptr; // shared modules, not the voice's
        remapModules(modules, old, 0, old.voiceModules, m, 0, newPart);
        for (int pos = 0; pos < newPart; ++pos)
            if (modules[static_cast<size_t>(pos)] == nullptr)
                if (const int r = insertModule(modules, p, pos, v.number); r != 0)
                    result = r;
        // Part states may have been moved, returned or newly made above, so the voice's borrowed
        // pointers are read again from the part.
        for (int pos = newPart; pos < ConnectionManager::kMaxPositions; ++pos)
            modules[static_cast<size_t>(pos)] =
                pos < m.moduleCount ? p.states[static_cast<size_t>(pos)] : nullptr;
        v.modules = modules;
        // Binding looks at both own and borrowed modules, so it waits until the whole table is in
        // place.
        if (bindVoiceSources(v, p) != 0)
            result = -1;
    }
    return result;
}

// Does nothing for a part that is not built, so it may be called again. The ranges and pools are
// read from the present manager, which must therefore still describe the layout the states were
// taken with.
void SoftwareKernel::teardownPart(PartProgram& p) noexcept
{
    if (!p.built)
        return;
    // Voices go first: their sources can hold references on ports of the part modules returned
    // below.
    for (VoiceRecord& v : voices)
        if (v.part == p.number)
            freeVoice(v);
    p.held.clear();
    p.released.clear();
    p.activeVoices = 0;
    p.lastNote = -1;
    dropReferences(p.sources);
    const ModuleManager& m = p.manager;
    for (int pos = m.voiceModuleCount; pos < m.voiceModuleCount + m.partModuleCount; ++pos)
    {
        ModuleState*& s = p.states[static_cast<size_t>(pos)];
        if (s != nullptr)
            returnModule(s, m.orderPool[static_cast<size_t>(pos)]);
    }
    // This also forgets the global modules, which stay alive for other users.
    p.states.fill(nullptr);
    p.built = false;
}

// Runs the part modules of one stage, in order: stage 0 is everything but the gates, stage 1 the
// gates.
void SoftwareKernel::runStage(PartProgram& p, int stage) noexcept
{
    const ModuleManager& m = p.manager;
    for (int pos = m.voiceModuleCount; pos < m.voiceModuleCount + m.partModuleCount; ++pos)
    {
        ModuleState* s = p.states[static_cast<size_t>(pos)];
        const int slot = m.orderSlot[static_cast<size_t>(pos)];
        if (s == nullptr || p.records[static_cast<size_t>(slot)].header.stage != stage)
            continue;
        // A slot's connections lie in one run starting here. If it starts at 37, entry 37 and
        // p.sources[37] describe the same connection, and the counts from base say how many belong
        // to each input port.
        const int first = m.firstConnectionOf[static_cast<size_t>(slot)];
        const int base = slotInputBase(slot);
        if (first == ConnectionManager::kNone || base < 0)
            processModule(*s, nullptr, nullptr, nullptr);
        else
            processModule(*s, m.data() + first, p.sources.data() + first,
                          m.portConnectionCount.data() + base);
    }
}

void SoftwareKernel::keyEdge(PartProgram& p, int edge) noexcept
{
    // The part gates see the first key down (1) and the last key up (3).
    for (int slot = 20; slot <= 22; ++slot)
    {
        const int pos = p.manager.positionOf[static_cast<size_t>(slot)];
        ModuleState* s = pos >= 0 ? p.states[static_cast<size_t>(pos)] : nullptr;
        // The slot may be unused or hold another kind of module, and then has no gate to move.
        if (s == nullptr || s->kind() != Kind::gate)
            continue;
        // The edge is written to the module and to its output port, so both show the same state.
        s->gateState = edge;
        s->ports[0].gateState = edge;
    }
}

// ------------------------------------------------------------------------- voices

int SoftwareKernel::startVoice(VoiceRecord& v, PartProgram& p) noexcept
{
    // Gives a free voice its modules and sources but leaves it in state 0, silent until noteOn
    // sets a note and state 1. On failure the voice is free again. The count of active voices is
    // left to the caller.
    const ModuleManager& m = p.manager;
    v.part = p.number;
    v.state = 0;
    v.releasedFlag = false;
    v.modules.fill(nullptr);
    v.sources.fill(nullptr);
    // All states are allocated before the first is initialised, so running out costs a plain
    // release with no reset.
    for (int pos = 0; pos < m.voiceModuleCount; ++pos)
    {
        ModulePoolBase* pool = pools.pool(m.orderPool[static_cast<size_t>(pos)]);
        ModuleState* s = pool != nullptr ? pool->allocate() : nullptr;
        if (s == nullptr)
        {
            // Nothing is initialised yet: the states taken go straight back.
            for (int back = 0; back < pos; ++back)
                if (ModulePoolBase* taken = pools.pool(m.orderPool[static_cast<size_t>(back)]))
                    taken->release(v.modules[static_cast<size_t>(back)]);
            v.modules.fill(nullptr);
            v.part = VoiceRecord::kFreePart;
            return -1;
        }
        v.modules[static_cast<size_t>(pos)] = s;
    }
    v.hasModules = true;
    for (int pos = 0; pos < m.voiceModuleCount; ++pos)
    {
        const int slot = m.orderSlot[static_cast<size_t>(pos)];
        ModuleState& s = *v.modules[static_cast<size_t>(pos)];
        initModule(s, slotKind(slot), &p.records[static_cast<size_t>(slot)], v.number, &context);
        if (slotKind(slot) == Kind::keySource)
            bindKeySource(s, &p.bend, &p.pressureNote, &p.pressure);
    }
    // Borrowed from the part: releaseVoiceModules leaves these states alone.
    for (int pos = m.voiceModuleCount; pos < m.moduleCount; ++pos)
        v.modules[static_cast<size_t>(pos)] = p.states[static_cast<size_t>(pos)];
    if (bindVoiceSources(v, p) != 0)
    {
        // Everything taken goes back; the voice stays free.
        releaseVoiceModules(v, p);
        v.part = VoiceRecord::kFreePart;
        v.state = 0;
        return -1;
    }
    return 0;
}

// Drops the references while the ports they point at still exist, then returns the voice's own
// states. The shared pointers are merely forgotten.
void SoftwareKernel::releaseVoiceModules(VoiceRecord& v, PartProgram& p) noexcept
{
    dropReferences(v.sources);
    const ModuleManager& m = p.manager;
    for (int pos = 0; pos < m.voiceModuleCount; ++pos)
    {
        ModuleState*& s = v.modules[static_cast<size_t>(pos)];
        if (s != nullptr)
            returnModule(s, m.orderPool[static_cast<size_t>(pos)]);
    }
    v.modules.fill(nullptr);
    v.hasModules = false;
}

// Ends a voice at once, with no release phase. A voice that is already free is left alone, so the
// active count is not lowered twice.
void SoftwareKernel::freeVoice(VoiceRecord& v) noexcept
{
    if (v.part == VoiceRecord::kFreePart)
        return;
    PartProgram& p = parts[static_cast<size_t>(v.part & 3)];
    p.activeVoices = std::max(p.activeVoices - 1, 0);
    if (v.hasModules)
        releaseVoiceModules(v, p);
    // Takes out one copy of the note, matching the one copy noteOffPoly adds per released voice.
    p.released.remove(v.note);
    v.part = VoiceRecord::kFreePart;
    v.state = 0;
}

// Does nothing when the graph has no note gate; the voice's state is set by the caller in any
// case.
void SoftwareKernel::setVoiceGate(VoiceRecord& v, PartProgram& p, int32_t state) noexcept
{
    const int pos = p.manager.positionOf[kNoteGateSlot];
    ModuleState* gate = pos >= 0 ? v.modules[static_cast<size_t>(pos)] : nullptr;
    if (gate == nullptr)
        return;
    gate->gateState = state;
    gate->ports[0].gateState = state;
}

// Passes pitch and velocity on without touching the gate, which lets noteOn and noteOffMono change
// the note of a sounding voice without a new attack.
void SoftwareKernel::voiceNoteOn(VoiceRecord& v, PartProgram& p, int note, int velocity) noexcept
{
    const int pos = p.manager.positionOf[kKeyboardSlot];
    if (ModuleState* key = pos >= 0 ? v.modules[static_cast<size_t>(pos)] : nullptr)
        keySourceNoteOn(*key, note, velocity);
}

void SoftwareKernel::processVoice(VoiceRecord& v, float* left, float* right) noexcept
{
    VoiceRecord* one[1] = {&v};
    processVoices(one, 1, left, right);
}

// Up to kMaxVoiceGroup voices of one part, in the block's order. They run their envelopes,
// then their other modules position by position, then their amplifiers and gates one voice
// after the other: the voices share nothing they write but the part's buses, which receive
// the voices' amplifiers in the order they would running one by one.
void SoftwareKernel::processVoices(VoiceRecord* const* group, int count, float* left,
                                   float* right) noexcept
{
    // The first voice supplies the program for the whole group, so count must be at least 1 and
    // the voices must share a part.
    PartProgram& p = parts[static_cast<size_t>(group[0]->part & 3)];
    const ModuleManager& m = p.manager;
    // A module with no outgoing connection is skipped, as nobody reads it, unless the caller asks
    // for it regardless.
    const auto active = [&](const VoiceRecord& v, int pos, bool always) -> ModuleState*
    {
        ModuleState* s = v.modules[static_cast<size_t>(pos)];
        if (s == nullptr)
            return nullptr;
        const int slot = m.orderSlot[static_cast<size_t>(pos)];
        if (!always && p.records[static_cast<size_t>(slot)].header.connectionsOut == 0)
            return nullptr;
        return s;
    };
    const auto run = [&](VoiceRecord& v, int pos, bool always)
    {
        ModuleState* s = active(v, pos, always);
        if (s == nullptr)
            return;
        const int slot = m.orderSlot[static_cast<size_t>(pos)];
        const int first = m.firstConnectionOf[static_cast<size_t>(slot)];
        const int base = slotInputBase(slot);
        if (first == ConnectionManager::kNone || base < 0)
            processModule(*s, nullptr, nullptr, nullptr);
        else
            processModule(*s, m.data() + first, v.sources.data() + first,
                          m.portConnectionCount.data() + base);
    };
    // Voice modules are ordered gates, keyboard, envelopes, amplifiers, then the rest. With 1, 1,
    // 3 and 2 of the first four, envelopes start at 2, amplifiers at 5 and general modules at 7.
    const int envelopes = m.gateCount + m.keyboardCount;
    const int amplifiers = envelopes + m.envelopeCount;
    const int general = amplifiers + m.amplifierCount;

    // The envelopes; false when the voice has ended (or has nothing to run).
    const auto runEnvelopes = [&](VoiceRecord& v) -> bool
    {
        if (v.state == 0 || !v.hasModules)
            return false;
        // Stays false when the deciding envelope is absent or unconnected, so such a voice ends in
        // the first block after its release.
        bool alive = false;
        for (int pos = envelopes; pos < amplifiers; ++pos)
        {
            run(v, pos, false);
            const int slot = m.orderSlot[static_cast<size_t>(pos)];
            if (slot == kAliveEnvelopeSlot && v.modules[static_cast<size_t>(pos)] != nullptr &&
                p.records[static_cast<size_t>(slot)].header.connectionsOut > 0)
                alive = envelopeStage(*v.modules[static_cast<size_t>(pos)]) != kEnvelopeIdle;
        }
        // A held voice goes on even with an idle envelope; a released one ends. State 3 keeps it
        // out of orderVoices, while its modules stay allocated until it is freed or taken over.
        if (v.state == 2 && !alive)
        {
            v.state = 3;
            return false;
        }
        return true;
    };
    const auto finish = [&](VoiceRecord& v)
    {
        for (int pos = amplifiers; pos < general; ++pos)
        {
            // Amplifiers add to the buses handed in, so these are set before each run, and they
            // run even without an outgoing connection.
            if (ModuleState* amp = v.modules[static_cast<size_t>(pos)])
                setAmplifierOutputs(*amp, left, right);
            run(v, pos, true);
        }
        if (m.gateCount > 0)
            if (ModuleState* gate = v.modules[0])
            {
                // Edges last one block. They are moved on here, after the voice's modules have
                // run, so that each module sees the edge once; gates come first in the order,
                // hence position 0.
                if (gate->gateState == Gate::rising)
                    gate->gateState = Gate::held;
                else if (gate->gateState == Gate::falling)
                    gate->gateState = Gate::off;
                gate->ports[0].gateState = gate->gateState;
            }
    };
    const auto runOne = [&](VoiceRecord& v)
    {
        // The keyboard module sits directly after the gates and runs before the general modules
        // that may read it.
        if (m.keyboardCount > 0)
            run(v, m.gateCount, false);
        for (int pos = general; pos < m.voiceModuleCount; ++pos)
            run(v, pos, false);
        finish(v);
    };

    // Holds at most kMaxVoiceGroup voices, which is the upper limit for count.
    VoiceRecord* running[kMaxVoiceGroup];
    int n = 0;
    for (int j = 0; j < count; ++j)
        if (runEnvelopes(*group[j]))
            running[n++] = group[j];
    if (n == 1)
    {
        runOne(*running[0]);
        return;
    }
    if (n == 0)
        return;
    if (m.keyboardCount > 0)
        for (int j = 0; j < n; ++j)
            run(*running[j], m.gateCount, false);
    for (int pos = general; pos < m.voiceModuleCount; ++pos)
    {
        const int slot = m.orderSlot[static_cast<size_t>(pos)];
        const int first = m.firstConnectionOf[static_cast<size_t>(slot)];
        const int base = slotInputBase(slot);
        ModuleState* states[kMaxVoiceGroup];
        const ConnectionEntry* connections[kMaxVoiceGroup];
        const ModulePort* const* sources[kMaxVoiceGroup];
        // Modules are processed as a group when the slot has connected inputs and every running
        // voice has an active state here. Otherwise each voice runs alone, and run skips the ones
        // without a state.
        bool together = first != ConnectionManager::kNone && base >= 0;
        for (int j = 0; together && j < n; ++j)
        {
            states[j] = active(*running[j], pos, false);
            connections[j] = m.data() + first;
            sources[j] = running[j]->sources.data() + first;
            together = states[j] != nullptr;
        }
        if (together)
            processModuleGroup(states, connections, sources, n,
                               m.portConnectionCount.data() + base);
        else
            for (int j = 0; j < n; ++j)
                run(*running[j], pos, false);
    }
    for (int j = 0; j < n; ++j)
        finish(*running[j]);
}

// Rebuilds the list of sounding voices, held or released, sorted by part priority and then by
// level.
void SoftwareKernel::orderVoices() noexcept
{
    orderCount = 0;
    for (VoiceRecord& v : voices)
    {
        if (v.state != 1 && v.state != 2)
            continue;
        const PartProgram& p = parts[static_cast<size_t>(v.part & 3)];
        const ModuleManager& m = p.manager;
        float peak = 0.0f;
        if (m.amplifierCount > 0)
        {
            // Position of the first amplifier; its first port still holds the samples last
            // written, which give the level.
            const int pos = m.gateCount + m.keyboardCount + m.envelopeCount;
            if (ModuleState* amp = v.modules[static_cast<size_t>(pos)])
                peak = blockPeak(portSamples(amp->ports[0]));
        }
        // The level term would overflow 32 bits: it is held in the 28 bits below the
        // priority.
        const double level = std::min(2e24 * static_cast<double>(peak), double{kKeyMask});
        v.key = (static_cast<uint32_t>(p.voiceAssign.priority & 0xF) << 28) |
                (static_cast<uint32_t>(level) & kKeyMask);
        // The number is used below as an index into voices, so the two must agree.
        order[static_cast<size_t>(orderCount++)] = v.number;
    }
    // Highest key first; equal keys keep voice order (an insertion sort: at most 32
    // entries, and no temporary storage on the audio thread).
    for (int i = 1; i < orderCount; ++i)
    {
        const int v = order[static_cast<size_t>(i)];
        const uint32_t key = voices[static_cast<size_t>(v)].key;
        int j = i - 1;
        // The strict comparison stops at equal keys, which is what keeps voices of the same key in
        // voice order.
        while (j >= 0 && voices[static_cast<size_t>(order[static_cast<size_t>(j)])].key < key)
        {
            order[static_cast<size_t>(j + 1)] = order[static_cast<size_t>(j)];
            --j;
        }
        order[static_cast<size_t>(j + 1)] = v;
    }
}

// ------------------------------------------------------------------------- notes

void SoftwareKernel::noteEvent(int note, int status, int velocity) noexcept
{
    // The low two bits choose one of four parts and the high nibble the message: 0x92 is a note-on
    // for part 2, and 0x96 reaches part 2 as well.
    PartProgram& p = parts[static_cast<size_t>(status & 3)];
    const int type = (status >> 4) & 0xF;
    // A note-on with velocity 0 is a note-off in MIDI and falls through to the test below.
    if (type == 9 && velocity > 0)
    {
        noteOn(p, note, velocity);
        return;
    }
    // A note-off for a key no longer listed, for example one pushed out by newer keys, is ignored.
    if ((type == 8 || type == 9) && p.held.contains(note))
    {
        if (p.voiceAssign.polyphony == 1)
            noteOffMono(p, note);
        else
            noteOffPoly(p, note);
    }
}

// Answers 0, or a negative value when the part is not built, has no voices per note or a voice
// could not be started.
int SoftwareKernel::noteOn(PartProgram& p, int a, int velocity) noexcept
{
    if (!p.built)
        return -1;
    const int P = p.voiceAssign.polyphony;
    const int mode = p.voiceAssign.assignMode();
    const int N = p.voiceAssign.voicesPerNote();
    if (N == 0)
        return -1;
    // Tested before the key is listed, so that only the first key down raises the part gates.
    if (p.held.empty())
        keyEdge(p, Gate::rising);

    const bool mono = mode >= 4 && mode <= 6;
    // The note whose voices the new one takes over; -1 means that free voices are to be used.
    int f = -1;
    if (!mono)
    {
        if (P != 1 && (mode == 0 || mode == 1))
        {
            // Mode 0 takes over voices of the same note, released or held, so a repeated key does
            // not pile up voices.
            if (mode == 0)
            {
                if (p.released.contains(a))
                {
                    p.released.remove(a);
                    f = a;
                }
                else if (p.held.contains(a))
                {
                    p.held.remove(a);
                    f = a;
                }
            }
            else if (p.held.contains(a))
            {
                p.held.remove(a);
                f = a;
            }
            else if (!p.released.empty())
            {
                // Mode 1 also reuses releasing voices of other notes: the same note if there is
                // one, else the one released first.
                f = p.released.contains(a) ? a : p.released.first();
                p.released.remove(f);
            }
            if (p.held.size() >= NoteList::kCapacity)
            {
                // The list cannot grow, so the oldest held key gives up its place and its voices.
                f = p.held.removeFirst();
                p.held.append(a, velocity);
            }
            else
            {
                p.held.append(a, velocity);
                // Each held key needs N voices and each released entry stands for one. With P = 8,
                // N = 2, four held keys and one released entry, 4 * 2 + 1 = 9 exceeds 8, and a
                // released note is given up before a held one.
                if (p.held.size() * N + p.released.size() > P)
                {
                    if (mode == 0 && p.released.contains(a))
                    {
                        p.released.remove(a);
                        f = a;
                    }
                    else if (!p.released.empty())
                        f = p.released.removeFirst();
                    else
                        f = p.held.removeFirst();
                }
            }
        }
        else
            p.held.append(a, velocity);
    }

    int result = 0;
    if (!mono)
    {
        // s counts voices given to this note, o the part's other voices passed on the way.
        int s = 0, o = 0;
        for (VoiceRecord& v : voices)
        {
            bool handedOver = false;
            if (v.part == p.number && f >= 0 && v.note == f)
            {
                if (v.state != 0)
                {
                    // The voice is counted again below, so its earlier count is taken off first.
                    p.activeVoices = std::max(p.activeVoices - 1, 0);
                    p.released.remove(f);
                }
                handedOver = true;
                if (N == 1)
                    f = -1;
            }
            else if (v.part == p.number)
            {
                ++o;
                const int target = p.held.size() * N + p.released.size();
                // Stops once the part's other voices form whole groups of N and fill the target.
                // With N = 2, two held keys and nothing released, the target is 4 and the fourth
                // other voice ends the search.
                if (o % N == 0 && o >= target)
                    break;
                continue;
            }
            else if (v.part != VoiceRecord::kFreePart || f >= 0)
                continue;

            // Reached by a voice of note f, or by a free voice when f is -1.
            ++s;
            ++p.activeVoices;
            if (!handedOver)
            {
                // A voice taken over keeps its modules and their states; it gets just a new gate
                // edge and note.
                result = startVoice(v, p);
                if (result < 0)
                {
                    --p.activeVoices;
                    break;
                }
            }
            v.part = p.number;
            v.note = a;
            v.state = 1;
            v.releasedFlag = false;
            setVoiceGate(v, p, Gate::rising);
            voiceNoteOn(v, p, a, velocity);
            if (s >= N)
                break;
        }
        return result;
    }

    // Monophonic priorities: the part keeps N voices and moves them between notes. A key
    // struck again before its note-off is one key: listed twice, its one note-off would
    // leave the voice on the copy with no key left to end it.
    for (int i = 0; i < NoteList::kCapacity; ++i)
        if (p.held.remove(a) < 0)
            break;
    // insertSorted refuses a full list, so room is made beforehand.
    if (p.held.size() >= NoteList::kCapacity)
        p.held.removeFirst();
    // A key that does not win is still listed and may get the voices in noteOffMono when another
    // key is let go.
    bool wins = false;
    if (mode == 4)
    {
        p.held.append(a, velocity);
        wins = a <= p.held.first();
    }
    else if (mode == 5)
    {
        p.held.insertSorted(a, velocity);
        // The list is sorted, so its last entry is the highest key: with 60 held, 64 takes the
        // voices and 55 waits.
        wins = a >= p.held.last();
    }
    else
    {
        p.held.append(a, velocity);
        wins = true;
    }
    int have = 0;
    for (const VoiceRecord& v : voices)
        have += v.part == p.number ? 1 : 0;
    for (VoiceRecord& v : voices)
    {
        if (have >= N)
            break;
        if (v.part != VoiceRecord::kFreePart)
            continue;
        result = startVoice(v, p);
        if (result < 0)
            return result;
        // A placeholder outside the MIDI note range; the voice stays in state 0 until a note is
        // given to it.
        v.note = 255;
        ++have;
    }
    // A monophonic part counts as one active voice, whatever its voices per note.
    if (p.activeVoices == 0)
        p.activeVoices = 1;
    if (!wins)
        return result;
    p.lastNote = a;
    // The new key is already listed, so a size above 1 means that another key is still down.
    const bool glide = p.voiceAssign.legato() && p.held.size() > 1;
    int touched = 0;
    for (VoiceRecord& v : voices)
    {
        if (v.part != p.number)
            continue;
        // In mode 6 with several voices per note, a glide moves all the part's voices; the other
        // cases stop at N.
        if (glide && (mode == 6 ? (N == 1 && touched >= 1) : touched >= N))
            break;
        if (!glide && touched >= N)
            break;
        ++touched;
        v.note = a;
        // A sounding voice changes note without a gate edge, so its envelopes run on. A voice in
        // state 0 has nothing to continue and starts normally below.
        if (glide && v.state != 0)
        {
            voiceNoteOn(v, p, a, velocity);
            continue;
        }
        v.state = 1;
        v.releasedFlag = false;
        setVoiceGate(v, p, Gate::rising);
        voiceNoteOn(v, p, a, velocity);
    }
    return result;
}

// Releases every held voice of the note; they sound on in state 2 until their envelope ends.
void SoftwareKernel::noteOffPoly(PartProgram& p, int a) noexcept
{
    for (VoiceRecord& v : voices)
    {
        if (v.part != p.number || v.state != 1 || v.note != a)
            continue;
        v.state = 2;
        v.releasedFlag = true;
        setVoiceGate(v, p, Gate::falling);
        // One entry per voice, so that the size of the released list counts voices, as the limit
        // in noteOn expects.
        p.released.append(a, 0);
    }
    if (p.held.remove(a) == 1)
        keyEdge(p, Gate::falling);
}

void SoftwareKernel::noteOffMono(PartProgram& p, int a) noexcept
{
    const int mode = p.voiceAssign.assignMode();
    const int N = p.voiceAssign.voicesPerNote();
    if (mode >= 4 && mode <= 6)
    {
        p.held.remove(a);
        if (!p.held.empty())
        {
            // The voices fall back to a key still held: the first entry in mode 4, the last in
            // modes 5 and 6. With 60 and 64 held in mode 5, letting 64 go returns to 60.
            const int next = mode == 4 ? p.held.first() : p.held.last();
            const int velocity = p.held.velocityOf(next);
            int moved = 0;
            for (VoiceRecord& v : voices)
            {
                // Voices already in release are moved too, but their gate is left as it is.
                if (v.part != p.number || (v.state != 1 && v.state != 2) || moved >= N)
                    continue;
                ++moved;
                v.note = next;
                voiceNoteOn(v, p, next, velocity);
            }
        }
        else
        {
            p.lastNote = -1;
            for (VoiceRecord& v : voices)
            {
                if (v.part != p.number)
                    continue;
                // Mode 6 leaves voices that are already releasing alone; modes 4 and 5 give them
                // the falling edge again.
                if (v.state == 1 || (mode != 6 && v.state == 2))
                {
                    v.state = 2;
                    v.releasedFlag = true;
                    setVoiceGate(v, p, Gate::falling);
                }
            }
        }
    }
    else
        noteOffPoly(p, a);
    // After noteOffPoly has sent the last key up, this writes the same edge again, which changes
    // nothing.
    if (p.held.empty())
        keyEdge(p, Gate::falling);
}

// Cuts the part's voices without a release phase and forgets its keys, while the part graph stays
// built for the next note.
void SoftwareKernel::releaseAllVoices(PartProgram& p) noexcept
{
    for (VoiceRecord& v : voices)
        if (v.part == p.number)
            freeVoice(v);
    p.held.clear();
    p.released.clear();
    p.activeVoices = 0;
}
} // namespace meridan
