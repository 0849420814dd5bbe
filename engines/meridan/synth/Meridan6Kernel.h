#pragma once

// Engine F's concrete kernel: the fixed global graph (output mixer, three global effect
// slots, part buses, transport gate) with its 16 connections, the global records and the
// transport. Threads as for SoftwareKernel.

#include "engines/meridan/synth/ConnectionManager.h"
#include "engines/meridan/synth/SoftwareKernel.h"

namespace meridan
{
class Meridan6Kernel final : public SoftwareKernel
{
public:
    static constexpr int kNumGlobalConnections = 16;

    Meridan6Kernel() = default;
    ~Meridan6Kernel() override;

    // Message thread, once, before audio runs: builds the global graph and readies the
    // parts and voices. 0, or -1/-2 when a pool cannot supply the global modules.
    int initialise() override;

    void startTransport() noexcept override;
    void stopTransport() noexcept override;

    const ConnectionEntry& globalConnection(int i) const noexcept
    {
        return connections[static_cast<size_t>(i)];
    }
    ModuleState* globalState(int slot) const noexcept;
    const ModuleRecord& globalRecord(int slot) const noexcept
    {
        return globalRecords[static_cast<size_t>(slot - kFirstGlobalSlot)];
    }
    int transportGateState() const noexcept;

    // The output mixer's 22 values (record words 7-28 / 16384): per input pair p its level
    // (4p) and its gains into sends 1-3 (4p + 1 .. 4p + 3); the returns of effects 1 and 2
    // (16, 17); output levels a, b, c (18-20); master (21). Kind defaults until a load.
    struct OutputMixerValues
    {
        std::array<float, 22> values{1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    };
    const OutputMixerValues& outputMixerValues() const noexcept { return mixer; }
    bool isPartEnabled(int p) const noexcept { return partEnabled[static_cast<size_t>(p)]; }
    // The packed flag word of part p's block in the part-mixer record (bit 0: enabled).
    uint32_t partFlagWord(int p) const noexcept { return partFlags[static_cast<size_t>(p)]; }

    // Audio thread: runs the global section once (what a block does after the voices).
    void mixGlobals() noexcept { processGlobals(); }
    const float* outputLeft() const noexcept override;
    const float* outputRight() const noexcept override;

protected:
    void getPartBuses(std::array<float*, 16>& buses) noexcept override;
    void processGlobals() noexcept override;
    void loadGlobalBlock(int slot, int count, const int16_t* values) noexcept override;
    void setGlobalParameter(int slot, int parameter, int16_t value, float& display,
                            int& unit) noexcept override;
    void deletePrograms() override;
    bool partBuildable(int p) const noexcept override { return isPartEnabled(p); }
    const ModuleRecord* arpeggiatorRecord() const noexcept override
    {
        return &globalRecords[static_cast<size_t>(Slot::arpeggiator - kFirstGlobalSlot)];
    }
    ModuleState* globalModule(int slot) noexcept override
    {
        return slot >= kFirstGlobalSlot && slot < kNumSlots ? states[static_cast<size_t>(slot)]
                                                            : nullptr;
    }

private:
    int buildGlobalGraph() noexcept;
    void bindSources() noexcept;
    void releaseGlobalGraph() noexcept;
    int effectIndex(int slot) const noexcept { return slot - Slot::effect1; }
    void processOutputMixer(ModuleState& mixerState) noexcept;
    void runEffectSlot(int slot) noexcept;

    std::array<ConnectionEntry, kNumGlobalConnections> connections{};
    std::array<const ModulePort*, kNumGlobalConnections> sources{};
    ModuleManager globalManager;
    OutputMixerValues mixer;
    std::array<bool, kNumParts> partEnabled{};
    std::array<uint32_t, kNumParts> partFlags{};
    std::array<ModuleState*, kNumSlots> states{};
    std::array<int, kNumSlots> statePools{};
    std::array<ModuleRecord, kNumSlots - kFirstGlobalSlot> globalRecords{};
    std::array<ModuleRecord, 3> effectRecords{}; // the records of the effects the slots hold
    ModulePort* outputPair[2] = {nullptr, nullptr};
    bool graphBuilt = false;
};
} // namespace meridan
