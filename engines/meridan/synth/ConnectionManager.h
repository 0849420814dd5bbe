#pragma once

// A patch's connection list: kept sorted by destination (group, module A, port A, type),
// counted per destination input port, and the source of the order in which a part's
// modules are instantiated and run. The host-side program mirror holds one per part; the
// kernel holds one per part program and one for its global modules (ModuleManager).
//
// The entry array belongs to the owner (96 entries); the manager only points at it.
// Threads: the owner's (the message thread for the mirror, the audio thread for the
// kernel's lists); allocation-free.

#include "engines/meridan/synth/ConnectionRecord.h"
#include "engines/meridan/synth/ModuleSlots.h"

#include <array>
#include <cstdint>

namespace meridan
{
class ConnectionManager
{
public:
    static constexpr int kCapacity = 96;
    static constexpr int kMaxPositions = 53;
    static constexpr int kRemapEntries = 48;
    static constexpr uint8_t kNone = 255;

    ConnectionManager() noexcept
    {
        positionOf.fill(-1);
        firstPortOf.fill(kNone);
        firstConnectionOf.fill(kNone);
    }
    virtual ~ConnectionManager() = default;

    void attach(ConnectionEntry* list, int entryCount) noexcept;

    // Host-side edits; each re-indexes the ports unless stated.
    int add(int moduleB, int portB, int type, int moduleA, int portA, int16_t amount, int16_t curve,
            int extra) noexcept;
    int remove(int moduleB, int portB, int type, int moduleA, int portA) noexcept;
    int update(int moduleB, int portB, int type, int moduleA, int portA, int16_t amount,
               int16_t curve, int extra) noexcept;
    // Overwrites the first entry at or after the old key with module B oldModuleB (no
    // re-sort, no re-index).
    int replace(int oldModuleB, int oldPortB, int newModuleB, int newPortB, int type, int moduleA,
                int portA, int16_t amount, int16_t curve, int extra) noexcept;
    void setAmount(int index, int16_t value) noexcept;
    void setCurve(int index, int16_t value) noexcept;
    void setEntry(int index, const ConnectionEntry& entry) noexcept;

    // Kernel-side edits; each recomputes the order with the caller's remap table (48 bytes,
    // or null).
    void insertAt(int index, const ConnectionEntry& entry, int8_t* remap) noexcept;
    void removeAt(int index, int8_t* remap) noexcept;
    // words: word 2 of a connection chunk; n records. On the last chunk the gathered list
    // (in `list`, which must hold 96 entries) becomes this manager's.
    void loadChunk(const int16_t* words, int n, ConnectionEntry* list) noexcept;

    void indexPorts() noexcept;
    void computeOrder(int8_t* remap) noexcept;

    // Sets the group bits and sorts by key; at most 96 entries are kept. Returns the count.
    static int sortConnections(ConnectionEntry* list, int n) noexcept;

    int size() const noexcept { return count; }
    const ConnectionEntry& entry(int i) const noexcept { return entries[i]; }
    const ConnectionEntry* data() const noexcept { return entries; }

    int moduleCount = 0;
    int gateCount = 0;
    int keyboardCount = 0;
    int envelopeCount = 0;
    int amplifierCount = 0;
    int voiceModuleCount = 0;
    int partModuleCount = 0;
    int globalModuleCount = 0;
    int voiceConnectionCount = 0;
    int voiceOrPartConnectionCount = 0;
    std::array<uint8_t, kMaxPositions> orderSlot{};
    std::array<uint8_t, kMaxPositions> orderPool{};
    std::array<int8_t, kNumSlots> positionOf{};
    std::array<uint8_t, kNumSlots> firstPortOf{};
    std::array<uint8_t, kNumSlots> firstConnectionOf{};
    std::array<int, kNumInputPorts> portConnectionCount{};

private:
    int find(int moduleB, int portB, int type, int moduleA, int portA) const noexcept;

    ConnectionEntry* entries = nullptr;
    int count = 0;
    int loadTotal = 0;
};

// The kernel's form of the manager, with the same operations.
class ModuleManager : public ConnectionManager
{
};
} // namespace meridan
