#pragma once

// Engine F's concrete kernel: the fixed global graph (output mixer, three global effect
// slots, part buses, transport gate) with its 16 connections, the global records and the
// transport. Threads as for SoftwareKernel.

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

protected:
    void getPartBuses(std::array<float*, 16>& buses) noexcept override;
    void processGlobals() noexcept override;
    void loadGlobalBlock(int slot, int count, const int16_t* values) noexcept override;
    void setGlobalParameter(int slot, int parameter, int16_t value, float& display,
                            int& unit) noexcept override;
    const float* outputLeft() const noexcept override;
    const float* outputRight() const noexcept override;
    void deletePrograms() override;

private:
    int buildGlobalGraph() noexcept;
    void bindSources() noexcept;
    void releaseGlobalGraph() noexcept;
    int effectIndex(int slot) const noexcept { return slot - Slot::effect1; }

    std::array<ConnectionEntry, kNumGlobalConnections> connections{};
    std::array<const ModulePort*, kNumGlobalConnections> sources{};
    std::array<int, 22> outputMixerCounts{};
    int outputMixerFirst = 0; // first connection into the output mixer
    int outputMixerConnections = 0;
    std::array<ModuleState*, kNumSlots> states{};
    std::array<int, kNumSlots> statePools{};
    std::array<ModuleRecord, kNumSlots - kFirstGlobalSlot> globalRecords{};
    std::array<ModuleRecord, 3> effectRecords{}; // the records of the effects the slots hold
    ModulePort* outputPair[2] = {nullptr, nullptr};
    bool graphBuilt = false;
};
} // namespace meridan
