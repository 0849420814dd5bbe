#pragma once

// The effect parameters of engine F's table. Each part has two effect lines, each a place
// in the voice path where one of five effects (or none) is wired in: line 1 between the
// oscillator mixer (slot 9) and the high-pass filter (slot 4), line 2 between the low-pass
// filter (slot 5) and the amplifier (slot 8). Every effect has its own module slot per
// line, so choosing one re-wires the line through that slot; the line's other indices
// follow the chosen effect. The two global effect slots (35, 36) hold an effect whose type
// a parameter chooses; their other indices follow that type.
//
// Index forms: a line's indices are 48-69 and 249-343 for line 1 of the upper part; line 2
// is the same shifted by 22 and 95, the lower part by the table's part offsets. Global
// effect slot 2 is slot 1's 189-199 and 979-993 shifted by 11 and 15.
//
// Threads: engine F's message thread only, like the table and the program mirror.

#include "engines/meridan/plugin/ParameterMapping.h"

#include <array>
#include <memory>
#include <vector>

namespace meridan
{
// The line form of a normalised (upper-part) index: 70-91 less 22, 344-438 less 95.
int lineIndex(int normalised) noexcept;
// The table index of a line-form index in the part and line.
int effectLineTableIndex(int part, int line, int lineFormIndex) noexcept;
// The line's 117 table indices (48-69 and 249-343 in its form), ascending.
std::vector<int> effectLineIndices(int part, int line);
// The global effect slot's 26 table indices (189-199 and 979-993 in its form), ascending.
std::vector<int> fxSlotIndices(int effectSlot);

// One effect of a line: its parameters at the line's indices (line form).
class EffectLineMapper : public ParameterMapper
{
public:
    EffectLineMapper(ParameterMapping& table, MeridanKernelProgram& program, int part, int line,
                     int slot);
    virtual void activate() {}
    virtual void deactivate() {}

    void set(int index, float x) override;
    float get(int index) override;
    juce::String getLongName(int index) override;
    juce::String getValueText(int index, float x) override;

    // How an index edits the effect's slot.
    enum class Edit
    {
        value,       // parameter a := trunc(x * 16384)
        steps,       // parameter a := step of x over b
        amount,      // amounts of the modulation routes into port a
        source,      // the modulation source of port a; then index b is sent again
        phaserStages // parameter a := 2 + step of x over 5
    };
    struct Entry
    {
        int index;
        Edit edit;
        int a, b;
        const char* longName;
    };

protected:
    void addEntries(std::initializer_list<Entry> list);
    const Entry* find(int index) const noexcept;

    ParameterMapping& table;
    MeridanKernelProgram& program;
    int part, line, slot, target;
    std::vector<Entry> entries;
};

class ModuleSelectorMapper : public ParameterMapper
{
public:
    using ParameterMapper::ParameterMapper;
};

// One part's line: index 249 (in line form) chooses the effect, the others reach it.
class EffectSelectorMapper final : public ModuleSelectorMapper
{
public:
    static constexpr int kChoices = 6;
    static constexpr int kSelector = 249;

    EffectSelectorMapper(ParameterMapping& table, MeridanKernelProgram& program, int part,
                         int line);
    ~EffectSelectorMapper() override;

    void set(int index, float x) override;
    float get(int index) override;
    juce::String getShortName(int index) override;
    juce::String getLongName(int index) override;
    juce::String getValueText(int index, float x) override;
    bool getFlag(int index) override;

    int currentEffect() const noexcept { return current; }

private:
    struct Route
    {
        int sourceSlot, sourcePort, destSlot, destPort;
    };
    struct Chain
    {
        int slot, input, output; // slot -1: the direct route
    };
    bool exists(const Route& r) const;
    void add(const Route& r);
    void remove(const Route& r);
    bool chainConnected(int k) const;
    void connectChain(int k);
    void disconnectChain(int k);
    int toLineForm(int index) const noexcept;
    EffectLineMapper* effect() const noexcept;

    ParameterMapping& table;
    MeridanKernelProgram& program;
    int part, line, target;
    Route lineRoute;
    std::array<Chain, kChoices> chains{};
    int current = 0;
    std::array<std::unique_ptr<EffectLineMapper>, kChoices> effects;
};

// One global effect type's parameters (slot 1's form); the bypass type edits nothing.
class FxMapper : public ParameterMapper
{
public:
    FxMapper(MeridanKernelProgram& program, int effectSlot);

    void set(int index, float x) override;
    float get(int index) override;
    juce::String getLongName(int index) override;
    juce::String getValueText(int index, float x) override;

    enum class Edit
    {
        value, // parameters a (and b when not -1) := trunc(x * 16384)
        steps, // parameter a := step of x over b
        none   // named, edits nothing
    };
    struct Entry
    {
        int index;
        Edit edit;
        int a, b;
        const char* longName;
    };

protected:
    void addEntries(std::initializer_list<Entry> list);
    const Entry* find(int index) const noexcept;

    MeridanKernelProgram& program;
    int effectSlot, slot;
    std::vector<Entry> entries;
};

// One global effect slot: index 979 (slot 1's form) chooses the type, the others reach it.
class FxSelectorMapper final : public ParameterMapper
{
public:
    static constexpr int kTypes = 5;
    static constexpr int kSelector = 979;

    FxSelectorMapper(ParameterMapping& table, MeridanKernelProgram& program, int effectSlot);
    ~FxSelectorMapper() override;

    void set(int index, float x) override;
    float get(int index) override;
    juce::String getShortName(int index) override;
    juce::String getLongName(int index) override;
    juce::String getValueText(int index, float x) override;
    bool getFlag(int index) override;

    int currentType() const noexcept { return current; }

private:
    int toSlotForm(int index) const noexcept;

    ParameterMapping& table;
    MeridanKernelProgram& program;
    int effectSlot;
    int current = 0;
    std::array<std::unique_ptr<FxMapper>, kTypes> types;
};
} // namespace meridan
