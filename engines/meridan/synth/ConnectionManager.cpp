/*
 * Maintains a borrowed, sorted array of connections and derives from it the port index and the
 * order in which modules run. The edits that look a connection up by its ends refresh only the
 * port index, while attach, insertAt, removeAt and the last chunk of loadChunk go through
 * computeOrder, which rebuilds the order and then the index. replace, setAmount, setCurve and
 * setEntry change an entry in place and refresh nothing. Sorted order is a precondition here: add
 * searches by it, and indexPorts expects the entries of one destination module side by side.
 */
#include "engines/meridan/synth/ConnectionManager.h"

#include "engines/meridan/synth/CommandWords.h"

#include <algorithm>

namespace meridan
{
namespace
{
ConnectionEntry withGroup(ConnectionEntry e) noexcept
{
    const int g = slotGroup(e.moduleA());
    // The group occupies the low two bits of routing; a slot without a group (negative) is stored
    // as group 0.
    e.routing = (e.routing & ~0x3u) | (static_cast<uint32_t>(g < 0 ? 0 : g) & 0x3u);
    return e;
}
} // namespace

void ConnectionManager::attach(ConnectionEntry* list, int entryCount) noexcept
{
    entries = list;
    // A null list gets count 0, so the loops over the entries do not touch the pointer.
    count = list != nullptr ? std::clamp(entryCount, 0, kCapacity) : 0;
    // Drops a chunked load that was still being gathered.
    loadTotal = 0;
    computeOrder(nullptr);
}

// The five values together identify a connection; amount, curve and extra are not compared. With
// duplicates the first one is returned.
int ConnectionManager::find(int moduleB, int portB, int type, int moduleA, int portA) const noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto& e = entries[i];
        if (e.moduleB() == moduleB && e.portB() == portB && e.type() == type &&
            e.moduleA() == moduleA && e.portA() == portA)
            return i;
    }
    return -1;
}

int ConnectionManager::add(int moduleB, int portB, int type, int moduleA, int portA, int16_t amount,
                           int16_t curve, int extra) noexcept
{
    if (entries == nullptr || count > kCapacity - 1)
        return -1;
    const ConnectionEntry e =
        packConnection(type, portA, extra, 0, moduleB, portB, moduleA, amount, curve);
    int index = 0;
    // Stops at the first key that is not smaller, so an equal key goes in front: 20 added to 10,
    // 20, 30 lands at index 1.
    while (index < count && entries[index].sortKey() < e.sortKey())
        ++index;
    // Runs from the end so that no entry is overwritten before it has moved. The capacity test
    // above leaves room for the one extra entry.
    for (int i = count; i > index; --i)
        entries[i] = entries[i - 1];
    entries[index] = e;
    ++count;
    // The module order and its counts keep their old values until computeOrder runs.
    indexPorts();
    return index;
}

int ConnectionManager::remove(int moduleB, int portB, int type, int moduleA, int portA) noexcept
{
    const int index = find(moduleB, portB, type, moduleA, portA);
    if (index < 0)
        return -1;
    for (int i = index; i + 1 < count; ++i)
        entries[i] = entries[i + 1];
    --count;
    indexPorts();
    return index;
}

int ConnectionManager::update(int moduleB, int portB, int type, int moduleA, int portA,
                              int16_t amount, int16_t curve, int extra) noexcept
{
    const int index = find(moduleB, portB, type, moduleA, portA);
    if (index < 0)
        return -1;
    auto& e = entries[index];
    // Extra fills bits 14 to 16 and only its low three bits are kept: 5 sets 0x14000, and 9 is
    // stored as 1. The entry stays at its index.
    e.routing = (e.routing & ~(0x7u << 14)) | ((static_cast<uint32_t>(extra) & 0x7u) << 14);
    e.amount = amount;
    e.curve = curve;
    indexPorts();
    return index;
}

int ConnectionManager::replace(int oldModuleB, int oldPortB, int newModuleB, int newPortB, int type,
                               int moduleA, int portA, int16_t amount, int16_t curve,
                               int extra) noexcept
{
    if (entries == nullptr || count >= kCapacity)
        return -1;
    // Only the sort key of this entry is used, as the lower bound of the search below.
    const ConnectionEntry oldEntry =
        packConnection(type, portA, extra, 0, oldModuleB, oldPortB, moduleA, amount, curve);
    const ConnectionEntry newEntry =
        packConnection(type, portA, extra, 0, newModuleB, newPortB, moduleA, amount, curve);
    for (int i = 0; i < count; ++i)
        if (entries[i].sortKey() >= oldEntry.sortKey() && entries[i].moduleB() == oldModuleB)
        {
            entries[i] = newEntry;
            return i;
        }
    return -1;
}

void ConnectionManager::setAmount(int index, int16_t value) noexcept
{
    // A failed edit's -1 can be passed on as the index and changes nothing.
    if (index >= 0 && index < count)
        entries[index].amount = value;
}

void ConnectionManager::setCurve(int index, int16_t value) noexcept
{
    if (index >= 0 && index < count)
        entries[index].curve = value;
}

void ConnectionManager::setEntry(int index, const ConnectionEntry& e) noexcept
{
    // The caller must choose an entry whose key fits between its neighbours, as nothing is moved.
    if (index >= 0 && index < count)
        entries[index] = e;
}

void ConnectionManager::insertAt(int index, const ConnectionEntry& e, int8_t* remap) noexcept
{
    // Callers stay within the list; a full list or a wrong index changes nothing.
    if (entries == nullptr || count >= kCapacity || index < 0 || index > count)
        return;
    for (int i = count; i > index; --i)
        entries[i] = entries[i - 1];
    // The index is taken as given and the key is not checked, so the caller is responsible for
    // keeping the list sorted.
    entries[index] = e;
    ++count;
    computeOrder(remap);
}

void ConnectionManager::removeAt(int index, int8_t* remap) noexcept
{
    if (index < 0 || index >= count)
        return;
    for (int i = index; i + 1 < count; ++i)
        entries[i] = entries[i + 1];
    --count;
    computeOrder(remap);
}

// Gathers a list over several calls, appending each chunk at loadTotal; the caller must pass the
// same list for all of them. The manager switches to the new list only on the last chunk. Nothing
// is sorted here, so records have to arrive in key order.
void ConnectionManager::loadChunk(const int16_t* words, int n, ConnectionEntry* list) noexcept
{
    if (words == nullptr || list == nullptr)
        return;
    // The high byte is the chunk number and the low byte the last-chunk flag: 0x0201 is chunk 2
    // and ends the load. Chunk 0 has three more words before its records and restarts the total,
    // which discards an unfinished load.
    const int chunk = highByte(words[1]);
    const bool last = lowByte(words[1]) != 0;
    const int16_t* records = words + (chunk == 0 ? 5 : 2);
    if (chunk == 0)
        loadTotal = 0;
    // The room shrinks as chunks arrive: with 90 entries gathered, at most 6 more are accepted.
    const int gathered =
        readConnectionRecords(records, std::max(n, 0), list + loadTotal, kCapacity - loadTotal);
    loadTotal += gathered;
    if (!last)
        return;
    entries = list;
    count = loadTotal;
    loadTotal = 0;
    computeOrder(nullptr);
}

void ConnectionManager::indexPorts() noexcept
{
    firstPortOf.fill(kNone);
    firstConnectionOf.fill(kNone);
    portConnectionCount.fill(0);
    int previous = -1;
    for (int i = 0; i < count; ++i)
    {
        const int a = entries[i].moduleA();
        const int base = slotInputBase(a);
        // A change of module A marks the start of its run, so only the first entry of a run is
        // recorded.
        if (a != previous && a < kNumSlots)
        {
            firstConnectionOf[static_cast<size_t>(a)] = static_cast<uint8_t>(i);
            // A base of -1 is stored as 255, the same value as kNone.
            firstPortOf[static_cast<size_t>(a)] = static_cast<uint8_t>(base & 0xFF);
        }
        previous = a;
        // Ports are numbered across all slots: base 10 with port A 2 counts at index 12.
        const int port = base + entries[i].portA();
        if (base >= 0 && port < kNumInputPorts)
            ++portConnectionCount[static_cast<size_t>(port)];
    }
}

// Collects the modules in the order the list first names them, then places them by class: gate,
// key source, envelopes, amplifiers, other voice modules, part modules and global modules. Within
// a class the list order remains, so the result depends only on the entries.
void ConnectionManager::computeOrder(int8_t* remap) noexcept
{
    // Admits each slot once, which also keeps the per-class arrays, sized for all slots, from
    // overflowing.
    std::array<bool, kNumSlots> seen{};
    int gate = -1, keyboard = -1;
    std::array<uint8_t, kNumSlots> envelopes{}, amplifiers{}, others{}, partList{}, globalList{};
    int nEnv = 0, nAmp = 0, nOther = 0, nPart = 0, nGlobal = 0;
    int voiceModules = 0;
    voiceConnectionCount = 0;
    voiceOrPartConnectionCount = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& e = entries[i];
        const int group = e.groupA();
        if (group == kGroupVoice)
            ++voiceConnectionCount;
        if (group <= kGroupPart)
            ++voiceOrPartConnectionCount;
        const int a = e.moduleA();
        // Modules are otherwise collected as module B. An amplifier is also taken as module A, so
        // a voice amplifier that feeds nothing still gets a position.
        if (a < kNumSlots && slotKind(a) == Kind::amplifier && !seen[static_cast<size_t>(a)])
        {
            seen[static_cast<size_t>(a)] = true;
            if (a < 20) // voice slots 0-19
            {
                ++voiceModules;
                amplifiers[static_cast<size_t>(nAmp++)] = static_cast<uint8_t>(a);
            }
        }
        const int b = e.moduleB();
        if (b >= kNumSlots || seen[static_cast<size_t>(b)])
            continue;
        seen[static_cast<size_t>(b)] = true;
        const int kind = slotKind(b);
        if (b < 20)
        {
            // Counts the slot before its kind is examined, so a second gate or key source is
            // included here although it gets no position.
            ++voiceModules;
            if (kind == Kind::gate && gate < 0)
                gate = b;
            else if (kind == Kind::keySource && keyboard < 0)
                keyboard = b;
            else if (kind == Kind::envelope)
                envelopes[static_cast<size_t>(nEnv++)] = static_cast<uint8_t>(b);
            else if (kind == Kind::amplifier)
                amplifiers[static_cast<size_t>(nAmp++)] = static_cast<uint8_t>(b);
            else if (kind != Kind::gate && kind != Kind::keySource)
                others[static_cast<size_t>(nOther++)] = static_cast<uint8_t>(b);
        }
        else if (b < kFirstGlobalSlot)
            partList[static_cast<size_t>(nPart++)] = static_cast<uint8_t>(b);
        else
            globalList[static_cast<size_t>(nGlobal++)] = static_cast<uint8_t>(b);
    }

    // The old positions must be copied before the table is cleared, because the remap below
    // compares both.
    const auto oldPositions = positionOf;
    positionOf.fill(-1);
    int position = 0;
    // Writes both directions, position to slot and slot to position, so the two tables stay each
    // other's inverse.
    auto place = [&](int slot)
    {
        if (position >= kMaxPositions)
            return;
        orderSlot[static_cast<size_t>(position)] = static_cast<uint8_t>(slot);
        orderPool[static_cast<size_t>(position)] = kindPool(slotKind(slot));
        positionOf[static_cast<size_t>(slot)] = static_cast<int8_t>(position);
        ++position;
    };
    if (gate >= 0)
        place(gate);
    if (keyboard >= 0)
        place(keyboard);
    for (int i = 0; i < nEnv; ++i)
        place(envelopes[static_cast<size_t>(i)]);
    for (int i = 0; i < nAmp; ++i)
        place(amplifiers[static_cast<size_t>(i)]);
    for (int i = 0; i < nOther; ++i)
        place(others[static_cast<size_t>(i)]);
    for (int i = 0; i < nPart; ++i)
        place(partList[static_cast<size_t>(i)]);
    for (int i = 0; i < nGlobal; ++i)
        place(globalList[static_cast<size_t>(i)]);

    // Maps old positions to new ones, so that state kept by position can follow its module. If a
    // module moves from 4 to 5, remap[4] is 5; a module that left reads -1, and a new one has no
    // entry.
    if (remap != nullptr)
    {
        std::fill(remap, remap + kRemapEntries, static_cast<int8_t>(-1));
        for (int s = 0; s < kNumSlots; ++s)
        {
            const int was = oldPositions[static_cast<size_t>(s)];
            const int now = positionOf[static_cast<size_t>(s)];
            if (was >= 0 && was < kRemapEntries && now >= 0)
                remap[was] = static_cast<int8_t>(now);
        }
    }

    moduleCount = position;
    gateCount = gate >= 0 ? 1 : 0;
    keyboardCount = keyboard >= 0 ? 1 : 0;
    envelopeCount = nEnv;
    amplifierCount = nAmp;
    voiceModuleCount = voiceModules;
    partModuleCount = nPart;
    globalModuleCount = nGlobal;
    indexPorts();
}

int ConnectionManager::sortConnections(ConnectionEntry* list, int n) noexcept
{
    n = std::clamp(n, 0, kCapacity);
    // The group bits must be set before sorting, as the group leads the sort order.
    for (int i = 0; i < n; ++i)
        list[i] = withGroup(list[i]);
    // A heap sort works in place without allocating. It is not stable, so entries with equal keys
    // may change their relative order. Both calls must use the same comparison.
    std::make_heap(list, list + n,
                   [](const ConnectionEntry& a, const ConnectionEntry& b)
                   { return a.sortKey() < b.sortKey(); });
    std::sort_heap(list, list + n,
                   [](const ConnectionEntry& a, const ConnectionEntry& b)
                   { return a.sortKey() < b.sortKey(); });
    return n;
}
} // namespace meridan
