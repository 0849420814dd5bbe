/*
 * Turns float parameter values into edits of a kernel program and reads them back, for effects on
 * a part's two lines, which are wired in and out by connections, and for global effects, which are
 * chosen by a type number. A selector folds an index to the form of the first line or slot, then
 * hands it to the mapper of the effect currently chosen, whose entry table is interpreted by the
 * base-class set() and get(). The program holds the values, apart from a chorus mix set above its
 * cap. The selectors cache the current effect, and reading a selector's own index renews that
 * cache, so after the program changes underneath it must be read before the other indices.
 */
#include "engines/meridan/plugin/EffectMappers.h"

#include <algorithm>

namespace meridan
{
namespace
{
// Each shift equals the size of the range it moves (22, 95, 11 and 15 indices), so the second
// line's or slot's copy starts right after the first's and the two never overlap.
constexpr int kLineShiftA = 22; // 48-69 to 70-91
constexpr int kLineShiftC = 95; // 249-343 to 344-438
constexpr int kFxShiftA = 11;   // 189-199 to 200-210
constexpr int kFxShiftC = 15;   // 979-993 to 994-1008
// Every route searched for, added or removed here uses this one type, so connections of another
// type to the same ports are not asked for.
constexpr int kRouteType = 0;
// 2 to the 14th, which is 1.0 in Q14: a new route starts at full strength.
constexpr int16_t kFullAmount = 16384;
// The read-back of a source in EffectLineMapper::get() has the matching width of 0.1 written out,
// so a change of this count has to reach that line too.
constexpr int kSources = 10;

// Modulation sources an effect line's ports can take, (slot, port); entry 0 is none.
struct Source
{
    int slot, port;
};
// The position in this list is the value of a source parameter, so reordering or inserting entries
// changes what stored parameter values select. Entry 0 is a placeholder with no real slot, which
// is why the searches over this list start at 1.
constexpr std::array<Source, kSources> kModulationSources{
    {{-1, 0}, {1, 0}, {7, 0}, {6, 0}, {25, 4}, {25, 5}, {29, 0}, {24, 0}, {1, 4}, {1, 6}}};

float fromQ14(int v) noexcept
{
    return static_cast<float>(v) / kQ14One;
}

// A missing record reads as 0 rather than as an error, so a value entry then shows 0.0 and a steps
// entry its first step.
int recordWord(const SoftwareKernelProgram& p, int target, int slot, int w) noexcept
{
    const int16_t* r = p.record(target, slot);
    return r != nullptr ? r[w] : 0;
}

// A stored word past the last step reads as the last one: with n = 4, a word of 7 is taken as 3.
float stepsValue(int v, int n) noexcept
{
    return stepValue(std::min(v, n - 1), n);
}

// Only the dry/wet index is shown as a percentage: 0.5 gives 50.0% there and 0.500 anywhere else.
// The caller passes which index that is, since the line effects use 48 and the global ones 189.
juce::String defaultValueText(int index, float x, int dryWetIndex)
{
    if (index == dryWetIndex)
        return juce::String::formatted("%.1f%%", 100.0 * x);
    return juce::String::formatted("%.3f", x);
}

// ----------------------------------------------------------------- the five line effects

class EffectChorusFlangerMapper final : public EffectLineMapper
{
public:
    // The effect owns one slot per line, here 12 or 13. The same sum stands in the chain list of
    // EffectSelectorMapper, and the two must agree, or the knobs would edit a slot other than the
    // one wired into the line.
    EffectChorusFlangerMapper(ParameterMapping& t, MeridanKernelProgram& p, int partNumber,
                              int lineNumber)
        : EffectLineMapper(t, p, partNumber, lineNumber, 12 + lineNumber)
    {
        // The columns are index, kind of edit, a, b and name. For value and steps entries a is a
        // word of the slot's record, and b the number of steps. For amount and source entries a is
        // the input port being modulated, and a source's b is the index of its paired amount: 260
        // and 50 both work on port 2.
        addEntries({
            {48, Edit::value, 17, 0, "Chorus Flanger Dry/Wet"},
            {49, Edit::value, 8, 0, "Chorus Flanger Delay"},
            {50, Edit::amount, 2, 0, "Chorus Flanger Delay Modulation Amount"},
            {51, Edit::value, 12, 0, "Chorus Flanger Feedback"},
            {52, Edit::amount, 5, 0, "Chorus Flanger Feedback Modulation Amount"},
            {53, Edit::value, 9, 0, "Chorus Flanger Rate"},
            {54, Edit::amount, 3, 0, "Chorus Flanger Rate Modulation Amount"},
            {55, Edit::value, 10, 0, "Chorus Flanger Amount"},
            {56, Edit::amount, 4, 0, "Chorus Flanger Amount Modulation Amount"},
            {57, Edit::value, 13, 0, "Chorus Flanger Spread"},
            {69, Edit::value, 18, 0, "Chorus Flanger Output"},
            {260, Edit::source, 2, 50, "Chorus Flanger Delay Modulation Source"},
            {261, Edit::source, 5, 52, "Chorus Flanger Feedback  Modulation Source"},
            {262, Edit::source, 3, 54, "Chorus Flanger Rate  Modulation Source"},
            {263, Edit::source, 4, 56, "Chorus Flanger Amount  Modulation Source"},
            {329, Edit::steps, 19, 2, "Chorus Flanger Bypass"},
            {330, Edit::steps, 16, 2, "Chorus Flanger Sync"},
            {331, Edit::steps, 7, 4, "Chorus Flanger Type"},
        });
    }
    // The index arrives already folded to the first line's form by the selector, so 331 covers
    // both lines. The step counts from 0, hence the 1 added: the first step reads as 1 Stages.
    juce::String getValueText(int index, float x) override
    {
        if (index == 331)
            return juce::String::formatted("%d Stages", stepOf(4, x) + 1);
        return EffectLineMapper::getValueText(index, x);
    }
};

// Indices without an entry, such as 54 to 66 here, are ignored by set() and read as -1, because
// the base class finds nothing for them.
class EffectDistoMapper final : public EffectLineMapper
{
public:
    EffectDistoMapper(ParameterMapping& t, MeridanKernelProgram& p, int partNumber, int lineNumber)
        : EffectLineMapper(t, p, partNumber, lineNumber, 14 + lineNumber)
    {
        addEntries({
            {48, Edit::value, 14, 0, "Distortion Dry/Wet"},
            {49, Edit::value, 8, 0, "Distortion Drive"},
            {50, Edit::amount, 2, 0, "Distortion Drive Modulation Amount"},
            {51, Edit::value, 7, 0, "Distortion Feedback"},
            {52, Edit::amount, 3, 0, "Distortion Feedback Modulation Amount"},
            {53, Edit::value, 15, 0, "Distortion Symetry"},
            {67, Edit::steps, 12, 2, "Distortion Quality"},
            {69, Edit::value, 17, 0, "Distortion Output"},
            {280, Edit::source, 2, 50, "Distortion Drive Modulation Source"},
            {281, Edit::source, 3, 52, "Distortion Feedback Modulation Source"},
            {332, Edit::steps, 18, 2, "Distortion Bypass"},
        });
    }
};

// Ten of the EQ's controls follow one regular pattern of value, amount and source, so their
// entries are generated in the constructor. Only the controls outside that pattern are listed by
// hand.
class EffectParamEQMapper final : public EffectLineMapper
{
public:
    EffectParamEQMapper(ParameterMapping& t, MeridanKernelProgram& p, int partNumber,
                        int lineNumber)
        : EffectLineMapper(t, p, partNumber, lineNumber, 16 + lineNumber)
    {
        addEntries({
            {48, Edit::value, 21, 0, "EQ Dry/Wet"},
            {69, Edit::value, 23, 0, "EQ Output"},
            {334, Edit::steps, 24, 2, "EQ bypass"},
            {335, Edit::steps, 17, 2, "EQ LF Shelf On/Off"},
            {336, Edit::steps, 18, 2, "EQ Peak 1 On/Off"},
            {337, Edit::steps, 19, 2, "EQ Peak 2 On/Off"},
            {338, Edit::steps, 20, 2, "EQ HF Shelf On/Off"},
        });
        static constexpr const char* kNames[10] = {
            "EQ LF shelf cutoff", "EQ LF shelf gain",    "EQ Peak 1 frequency", "EQ Peak 1 gain",
            "EQ Peak 1 Q",        "EQ Peak 2 frequency", "EQ Peak 2 gain",      "EQ Peak 2 Q",
            "EQ HF shelf cutoff", "EQ HF shelf gain"};
        // Control j takes value index 49 + 2j on word 7 + j, amount index 50 + 2j and source index
        // 300 + j, the last two on port 2 + j. For j = 3, the Peak 1 gain, that is 55 on word 10,
        // with 56 and 303 on port 5.
        for (int j = 0; j < 10; ++j)
        {
            // An entry keeps only a pointer to its name, so these composed names need storage of
            // their own in the object. Amounts go to the even places and sources to the odd ones,
            // and the entries carry a null name that getLongName() fills in.
            names[static_cast<size_t>(2 * j)] = juce::String(kNames[j]) + " Modulation Amount";
            names[static_cast<size_t>(2 * j + 1)] = juce::String(kNames[j]) + " Modulation Source";
            entries.push_back({49 + 2 * j, Edit::value, 7 + j, 0, kNames[j]});
            entries.push_back({50 + 2 * j, Edit::amount, 2 + j, 0, nullptr});
            entries.push_back({300 + j, Edit::source, 2 + j, 50 + 2 * j, nullptr});
        }
    }
    juce::String getLongName(int index) override
    {
        // Undoes the layout of the constructor: amount 56 finds names[6] and source 303 finds
        // names[7], both for j = 3. Odd indices from 49 to 67 are the values themselves and fall
        // through to the table.
        if (index >= 50 && index <= 68 && (index & 1) == 0)
            return names[static_cast<size_t>(index - 50)];
        if (index >= 300 && index <= 309)
            return names[static_cast<size_t>(2 * (index - 300) + 1)];
        return EffectLineMapper::getLongName(index);
    }

private:
    std::array<juce::String, 20> names;
};

// The modulation ports do not follow the index order: 50 and 310 share port 3, while 56 and 313
// share port 2. The two entries of a pair must name the same port, or the amount would look for a
// connection that the source entry never makes.
class EffectPhaserMapper final : public EffectLineMapper
{
public:
    EffectPhaserMapper(ParameterMapping& t, MeridanKernelProgram& p, int partNumber, int lineNumber)
        : EffectLineMapper(t, p, partNumber, lineNumber, 18 + lineNumber)
    {
        addEntries({
            {48, Edit::value, 13, 0, "Phaser Dry/Wet"},
            {49, Edit::value, 9, 0, "Phaser Sweep Start"},
            {50, Edit::amount, 3, 0, "Phaser Sweep Start Modulation Amount"},
            {51, Edit::value, 8, 0, "Phaser Feedback"},
            {52, Edit::amount, 4, 0, "Phaser Feedback Modulation Amount"},
            {53, Edit::value, 10, 0, "Phaser Sweep Amount"},
            {54, Edit::amount, 5, 0, "Phaser Sweep Amount Modulation Amount"},
            {55, Edit::value, 11, 0, "Phaser Sweep Rate"},
            {56, Edit::amount, 2, 0, "Phaser Sweep Rate Modulation Amount"},
            {69, Edit::value, 18, 0, "Phaser Output"},
            {310, Edit::source, 3, 50, "Phaser Sweep Start Modulation Source"},
            {311, Edit::source, 4, 52, "Phaser Feedback Modulation Source"},
            {312, Edit::source, 5, 54, "Phaser Sweep Amount Modulation Source"},
            {313, Edit::source, 2, 56, "Phaser Sweep Rate Modulation Source"},
            {339, Edit::steps, 19, 2, "Phaser Bypass"},
            {340, Edit::steps, 14, 4, "Phaser LFO Shape"},
            {341, Edit::phaserStages, 7, 0, "Phaser Stages Number"},
            {342, Edit::steps, 17, 2, "Phaser Sync"},
        });
    }
};

// Alone among the line effects this one needs a route besides its chain, so it overrides
// activate() and deactivate(), which the selector calls when the choice changes.
class EffectRingModMapper final : public EffectLineMapper
{
public:
    EffectRingModMapper(ParameterMapping& t, MeridanKernelProgram& p, int partNumber,
                        int lineNumber)
        : EffectLineMapper(t, p, partNumber, lineNumber, 10 + lineNumber)
    {
        addEntries({
            {48, Edit::value, 15, 0, "RingMod Dry/Wet"},
            {49, Edit::value, 7, 0, "Ring Mod freq"},
            {50, Edit::amount, 3, 0, "Ring Mod Mod freq Modulation Amount"},
            {51, Edit::value, 8, 0, "Ring Mod amount"},
            {52, Edit::amount, 4, 0, "Ring Mod Mod amount Modulation Amount"},
            {53, Edit::value, 10, 0, "Ring Mod Attack"},
            {55, Edit::value, 12, 0, "Ring Mod Decay"},
            {69, Edit::value, 16, 0, "Ring Mod Output"},
            {320, Edit::source, 3, 50, "Ring Mod Mod freq Modulation Source"},
            {321, Edit::source, 4, 52, "Ring Mod Mod amount Modulation Source"},
            {343, Edit::steps, 17, 2, ""},
        });
    }
    // The carrier route: the note gate into input 0.
    void activate() override
    {
        program.addConnection(target, slot, 0, 0, 0, kRouteType, kFullAmount, 0);
    }
    // removeConnection() takes the source before the destination, the reverse of addConnection(),
    // so the arguments cannot be copied from one call to the other.
    void deactivate() override { program.removeConnection(target, 0, 0, kRouteType, slot, 0); }
};

// ----------------------------------------------------------------- the global effect types

class FxBypassMapper final : public FxMapper
{
public:
    using FxMapper::FxMapper;
};

class FxChorusMapper final : public FxMapper
{
public:
    FxChorusMapper(MeridanKernelProgram& p, int s)
        : FxMapper(p, s)
    {
        // In the global tables b is a second word to receive the same value, or -1 for none, when
        // the entry is a value; for a steps entry it is the number of steps.
        addEntries({
            {189, Edit::value, 17, -1, "Chorus Dry/Wet"},
            {190, Edit::value, 10, -1, "Chorus Depth"},
            {191, Edit::value, 9, -1, "Chorus Rate"},
            {192, Edit::value, 8, -1, "Chorus Delay Time"},
            {193, Edit::value, 12, -1, "Chorus Feedback"},
            {194, Edit::value, 13, -1, "Chorus Spread"},
            {199, Edit::value, 18, -1, "Chorus Output"},
            {986, Edit::steps, 19, 2, "Chorus Bypass"},
            {987, Edit::steps, 16, 2, "Chorus Midi Sync"},
        });
    }

    // Wetter than an equal mix the dry sound fades while the four taps, summed at half each,
    // rise up to 6 dB over it on a held chord: with every other knob at its loudest end a
    // fully wet chorus made Strings-and-Air and Wobble-Drone 6 dB louder still. The taps are
    // heard most against the dry sound at the equal mix, so a set mix stops there; a stored
    // program keeps its own.
    static constexpr float kWettest = 0.5f;
    void set(int index, float x) override
    {
        // The request is kept before it is capped, so that get() can return what was set: after
        // 0.8 the record holds 0.5 and asked holds 0.8.
        if (index == kDryWet)
            asked = x;
        FxMapper::set(index, index == kDryWet ? std::min(x, kWettest) : x);
    }
    // A mix set above the equal one reads back as set while the record holds the cap;
    // whatever else the record holds (a loaded program's mix) answers for itself.
    float get(int index) override
    {
        // The cap goes through the same Q14 rounding as the stored word before the two are
        // compared, which makes the exact float comparison valid. If a program with a mix of 0.7
        // is loaded after a request of 0.8, the record no longer matches the cap and 0.7 is
        // returned.
        const float held = FxMapper::get(index);
        return index == kDryWet && asked > kWettest && held == fromQ14(toQ14(kWettest)) ? asked
                                                                                        : held;
    }

private:
    static constexpr int kDryWet = 189;
    float asked = 0.0f;
};

class FxDelayMapper final : public FxMapper
{
public:
    FxDelayMapper(MeridanKernelProgram& p, int s)
        : FxMapper(p, s)
    {
        // Index 197 has a name but no word behind it: Edit::none makes set() do nothing and get()
        // return -1.
        addEntries({
            {189, Edit::value, 17, -1, "Delay Dry/Wet"},
            {190, Edit::value, 7, -1, "Delay Time 1"},
            {191, Edit::value, 9, -1, "Delay Feedback 1"},
            {192, Edit::value, 11, -1, "Delay Cross Feedback 1"},
            {193, Edit::value, 8, -1, "Delay Time 2"},
            {194, Edit::value, 10, -1, "Delay Feedback 2"},
            {195, Edit::value, 12, -1, "Delay Cross Feedback 2"},
            {196, Edit::value, 14, -1, "Delay Damping"},
            {197, Edit::none, 0, -1, "Delay ?? "},
            {199, Edit::value, 19, -1, "Delay Output"},
            {980, Edit::steps, 20, 2, "Delay Bypass"},
            {983, Edit::steps, 18, 2, "Delay Sync"},
            {984, Edit::steps, 16, 2, ""},
        });
    }
};

class FxReverbMapper final : public FxMapper
{
public:
    FxReverbMapper(MeridanKernelProgram& p, int s)
        : FxMapper(p, s)
    {
        // Size and high damping are each written to two words, 7 with 8 and 9 with 10, so that the
        // pair stays equal. Reading uses only the first word of each pair.
        addEntries({
            {189, Edit::value, 13, -1, "Reverb Dry/Wet"},
            {190, Edit::value, 7, 8, "Reverb Size"},
            {191, Edit::value, 9, 10, "Reverb High Damping"},
            {192, Edit::value, 12, -1, "Reverb Pre-Delay"},
            {193, Edit::value, 11, -1, "Reverb Low Damping"},
            {199, Edit::value, 15, -1, "Reverb Output"},
            {993, Edit::steps, 16, 2, "Reverb Bypass"},
        });
    }
};

class FxPhaserMapper final : public FxMapper
{
public:
    FxPhaserMapper(MeridanKernelProgram& p, int s)
        : FxMapper(p, s)
    {
        addEntries({
            {189, Edit::value, 25, -1, "Phaser Dry/Wet"},
            {190, Edit::value, 12, -1, "Phaser Rate 1"},
            {191, Edit::value, 10, -1, "Phaser Depth 1"},
            {192, Edit::value, 8, -1, "Phaser Feedback 1"},
            {193, Edit::value, 17, -1, "Phaser Rate 2"},
            {194, Edit::value, 15, -1, "Phaser Depth 2"},
            {195, Edit::value, 13, -1, "Phaser Feedback 2"},
            {199, Edit::value, 28, -1, "Phaser Output"},
            {988, Edit::steps, 29, 2, "Phaser "},
            {989, Edit::steps, 11, 4, "Phaser "},
            {990, Edit::steps, 16, 4, "Phaser "},
            {991, Edit::steps, 22, 2, "Phaser Link"},
            {992, Edit::steps, 20, 2, "Phaser Midi Sync"},
        });
    }
};

// With it, word 13 of the reverb is word 23 of the slot's record, and get() has to read it there.
constexpr int kFxRecordOffset = 10; // the embedded effect's word k is the slot's word k + 10
} // namespace

// --------------------------------------------------------------------------------- indices

int lineIndex(int normalised) noexcept
{
    // Folds the second line's two ranges onto the first's: 72 becomes 50 and 426 becomes 331. An
    // index of the first line, or one outside both ranges, passes unchanged. The part must already
    // have been taken out of the index.
    if (normalised >= 70 && normalised <= 91)
        return normalised - kLineShiftA;
    if (normalised >= 344 && normalised <= 438)
        return normalised - kLineShiftC;
    return normalised;
}

int effectLineTableIndex(int part, int line, int lineFormIndex) noexcept
{
    const int shift =
        line == 0 ? 0
                  : (lineFormIndex < EffectSelectorMapper::kSelector ? kLineShiftA : kLineShiftC);
    return partIndex(part, lineFormIndex + shift);
}

// Gives all 117 indices of one line, 22 knobs and 95 others, whether or not the current effect has
// an entry for them. A change of effect needs the full list, since indices the old effect used may
// mean nothing to the new one.
std::vector<int> effectLineIndices(int part, int line)
{
    std::vector<int> out;
    for (int i = 48; i <= 69; ++i)
        out.push_back(effectLineTableIndex(part, line, i));
    for (int i = 249; i <= 343; ++i)
        out.push_back(effectLineTableIndex(part, line, i));
    return out;
}

// Gives the 26 indices of one global slot, the selector's included. The ranges above leave room
// for effectSlot 0 and 1 only.
std::vector<int> fxSlotIndices(int effectSlot)
{
    std::vector<int> out;
    for (int i = 189; i <= 199; ++i)
        out.push_back(i + kFxShiftA * effectSlot);
    for (int i = 979; i <= 993; ++i)
        out.push_back(i + kFxShiftC * effectSlot);
    return out;
}

// --------------------------------------------------------------------------------- lines

EffectLineMapper::EffectLineMapper(ParameterMapping& t, MeridanKernelProgram& p, int partNumber,
                                   int lineNumber, int effectSlot)
    : ParameterMapper({}, {})
    , table(t)
    , program(p)
    , part(partNumber)
    , line(lineNumber)
    , slot(effectSlot)
    , target(partNumber + 1)
{
}

// Appends rather than replaces, so a constructor can add generated entries after its listed ones,
// as the EQ does.
void EffectLineMapper::addEntries(std::initializer_list<Entry> list)
{
    entries.insert(entries.end(), list.begin(), list.end());
}

// The first entry with the index wins, so an index must appear only once in a table. The result
// points into the vector and is valid only until entries are added.
const EffectLineMapper::Entry* EffectLineMapper::find(int index) const noexcept
{
    for (const Entry& e : entries)
        if (e.index == index)
            return &e;
    return nullptr;
}

void EffectLineMapper::set(int index, float x)
{
    const Entry* e = find(index);
    if (e == nullptr)
        return;
    switch (e->edit)
    {
    case Edit::value:
        program.setParameterFloat(target, slot, e->a, x);
        break;
    case Edit::steps:
        program.setParameter(-1, slot, target, e->a, static_cast<int16_t>(stepOf(e->b, x)));
        break;
    case Edit::phaserStages:
        // The record holds the number itself, 2 to 6, not the step counted from 0, which is why
        // this needs its own kind of edit.
        program.setParameter(-1, slot, target, e->a, static_cast<int16_t>(2 + stepOf(5, x)));
        break;
    case Edit::amount:
        // An amount lives in the connection and has no word of its own, so the connection is
        // looked up by trying each source. While no source is connected to the port, the value is
        // dropped and get() returns -1.
        for (int i = 1; i < kSources; ++i)
        {
            const Source& s = kModulationSources[static_cast<size_t>(i)];
            if (program.findConnection(target, slot, e->a, s.slot, s.port, kRouteType) >= 0)
                program.setConnectionAmount(target, slot, e->a, s.slot, s.port, kRouteType,
                                            toQ14(x));
        }
        break;
    case Edit::source:
    {
        const int c = stepOf(kSources, x);
        const Source& chosen = kModulationSources[static_cast<size_t>(c)];
        // Choosing the source that is already connected leaves its connection, and so the amount
        // set on it, as it is. Choice 0 never counts as present, so it always goes on to the
        // removal below.
        const bool present = c > 0 && program.findConnection(target, slot, e->a, chosen.slot,
                                                             chosen.port, kRouteType) >= 0;
        if (!present)
        {
            // The routes from the listed sources are cleared before the new one is added, so that
            // the port ends with one of them at most. With choice 0 nothing is added afterwards
            // and the port is left unmodulated.
            for (int i = 1; i < kSources; ++i)
            {
                const Source& s = kModulationSources[static_cast<size_t>(i)];
                if (program.findConnection(target, slot, e->a, s.slot, s.port, kRouteType) >= 0)
                    program.removeConnection(target, s.slot, s.port, kRouteType, slot, e->a);
            }
            // The new connection starts at full amount; the amount set for the previous source
            // went with the connection that held it.
            if (c > 0)
                program.addConnection(target, slot, e->a, chosen.slot, chosen.port, kRouteType,
                                      kFullAmount, 0);
        }
        // The paired amount may have changed with the connection, to full or to -1, so its
        // parameter is sent again. The entry's b is in first-line form and must be turned back
        // into a table index for this part and line.
        table.resend(effectLineTableIndex(part, line, e->b));
        break;
    }
    }
}

float EffectLineMapper::get(int index)
{
    const Entry* e = find(index);
    if (e == nullptr)
        return -1.0f;
    switch (e->edit)
    {
    case Edit::value:
        return fromQ14(recordWord(program, target, slot, e->a));
    case Edit::steps:
        return stepsValue(recordWord(program, target, slot, e->a), e->b);
    case Edit::phaserStages:
    {
        const int v = recordWord(program, target, slot, e->a);
        // Returns the middle of the fifth that selects the count: 4 gives 2 * 0.2 + 0.1 = 0.5. A
        // word outside 2 to 6 cannot come from the knob and reads as -1.
        return v >= 2 && v <= 6 ? static_cast<float>(v - 2) * 0.2f + 0.1f : -1.0f;
    }
    case Edit::amount:
        for (int i = 1; i < kSources; ++i)
        {
            const Source& s = kModulationSources[static_cast<size_t>(i)];
            if (program.findConnection(target, slot, e->a, s.slot, s.port, kRouteType) >= 0)
                return fromQ14(
                    program.getConnectionAmount(target, slot, e->a, s.slot, s.port, kRouteType));
        }
        return -1.0f;
    case Edit::source:
        for (int i = 1; i < kSources; ++i)
        {
            const Source& s = kModulationSources[static_cast<size_t>(i)];
            // The middle of the tenth belonging to the source, so that rounding cannot move it to
            // a neighbour: source 3 reads 0.35. If several listed sources feed the port, the first
            // in the list is reported.
            if (program.findConnection(target, slot, e->a, s.slot, s.port, kRouteType) >= 0)
                return static_cast<float>(i) * 0.1f + 0.05f;
        }
        return 0.0f;
    }
    return -1.0f;
}

juce::String EffectLineMapper::getLongName(int index)
{
    const Entry* e = find(index);
    // The null test is needed for the EQ's generated entries, which leave their names to its own
    // override.
    return e != nullptr && e->longName != nullptr ? juce::String(e->longName) : juce::String();
}

juce::String EffectLineMapper::getValueText(int index, float x)
{
    return defaultValueText(index, x, 48);
}

// --------------------------------------------------------------------------------- selector

EffectSelectorMapper::EffectSelectorMapper(ParameterMapping& t, MeridanKernelProgram& p,
                                           int partNumber, int lineNumber)
    : ModuleSelectorMapper({}, {})
    , table(t)
    , program(p)
    , part(partNumber)
    , line(lineNumber)
    , target(partNumber + 1)
{
    // The fields are source slot, source port, destination slot, destination port. This is the
    // direct route of the line, from slot 9 to 4 or from slot 5 to 8, and an inserted effect is
    // wired between the same two ends.
    lineRoute = line == 0 ? Route{9, 0, 4, 0} : Route{5, 0, 8, 0};
    // Ordered by selector choice, in step with effects below; slot -1 marks choice 0, the direct
    // route. The ring modulator is the one chain with a port other than 0, its input 0 being used
    // by the route that activate() adds.
    chains = {{{-1, 0, 0},
               {12 + line, 0, 0},
               {14 + line, 0, 0},
               {16 + line, 0, 0},
               {18 + line, 0, 0},
               {10 + line, 1, 0}}};
    // effects[0] stays null because the direct route has nothing to edit. This is why the callers
    // of effect() test its result.
    effects[1] = std::make_unique<EffectChorusFlangerMapper>(t, p, part, line);
    effects[2] = std::make_unique<EffectDistoMapper>(t, p, part, line);
    effects[3] = std::make_unique<EffectParamEQMapper>(t, p, part, line);
    effects[4] = std::make_unique<EffectPhaserMapper>(t, p, part, line);
    effects[5] = std::make_unique<EffectRingModMapper>(t, p, part, line);
}

EffectSelectorMapper::~EffectSelectorMapper() = default;

bool EffectSelectorMapper::exists(const Route& r) const
{
    return program.findConnection(target, r.destSlot, r.destPort, r.sourceSlot, r.sourcePort,
                                  kRouteType) >= 0;
}

void EffectSelectorMapper::add(const Route& r)
{
    program.addConnection(target, r.destSlot, r.destPort, r.sourceSlot, r.sourcePort, kRouteType,
                          kFullAmount, 0);
}

void EffectSelectorMapper::remove(const Route& r)
{
    program.removeConnection(target, r.sourceSlot, r.sourcePort, kRouteType, r.destSlot,
                             r.destPort);
}

// An effect counts as connected only when both its routes exist, into it and out of it; with just
// one of them the choice is treated as not wired.
bool EffectSelectorMapper::chainConnected(int k) const
{
    const Chain& c = chains[static_cast<size_t>(k)];
    if (c.slot < 0)
        return exists(lineRoute);
    return exists({lineRoute.sourceSlot, lineRoute.sourcePort, c.slot, c.input}) &&
           exists({c.slot, c.output, lineRoute.destSlot, lineRoute.destPort});
}

void EffectSelectorMapper::connectChain(int k)
{
    const Chain& c = chains[static_cast<size_t>(k)];
    if (c.slot < 0)
    {
        add(lineRoute);
        return;
    }
    add({c.slot, c.output, lineRoute.destSlot, lineRoute.destPort});
    add({lineRoute.sourceSlot, lineRoute.sourcePort, c.slot, c.input});
}

void EffectSelectorMapper::disconnectChain(int k)
{
    const Chain& c = chains[static_cast<size_t>(k)];
    if (c.slot < 0)
    {
        remove(lineRoute);
        return;
    }
    remove({c.slot, c.output, lineRoute.destSlot, lineRoute.destPort});
    remove({lineRoute.sourceSlot, lineRoute.sourcePort, c.slot, c.input});
}

// Takes out the part first and then the line, so one set of entry tables serves every part and
// line.
int EffectSelectorMapper::toLineForm(int index) const noexcept
{
    return lineIndex(normalisedIndex(index));
}

EffectLineMapper* EffectSelectorMapper::effect() const noexcept
{
    return effects[static_cast<size_t>(current)].get();
}

void EffectSelectorMapper::set(int index, float x)
{
    const int i = toLineForm(index);
    if (i != kSelector)
    {
        if (EffectLineMapper* e = effect())
            e->set(i, x);
        return;
    }
    const int k = stepOf(kChoices, x);
    // The old effect's own routes have to go while current still names it. Afterwards they would
    // no longer be found through effect().
    if (k != current && current > 0)
        effects[static_cast<size_t>(current)]->deactivate();
    // A choice that is already wired, for example by a loaded program, is left alone, which keeps
    // its connections as they are.
    if (!chainConnected(k))
    {
        // Tries every choice instead of only current, since the program's wiring can differ from
        // what this object last saw.
        for (int j = 0; j < kChoices; ++j)
            if (chainConnected(j))
                disconnectChain(j);
        connectChain(k);
    }
    if (k != current)
    {
        // current must change before activate() and the refresh, as every later call for this line
        // is passed on through it.
        current = k;
        if (EffectLineMapper* e = effect())
            e->activate();
        // The same indices now belong to another effect with other words and ports, so the whole
        // line is refreshed, not only the selector.
        for (int t : effectLineIndices(part, line))
            table.refresh(t, -1.0f);
    }
    if (EffectLineMapper* e = effect())
        e->set(i, x);
}

float EffectSelectorMapper::get(int index)
{
    const int i = toLineForm(index);
    if (i != kSelector)
    {
        EffectLineMapper* e = effect();
        return e != nullptr ? e->get(i) : -1.0f;
    }
    // The choice is read from the wiring itself, since the selector keeps no word in the program.
    // The first connected choice wins; if none is, the result is 0.0 and current stays as it was.
    for (int k = 0; k < kChoices; ++k)
        if (chainConnected(k))
        {
            // Takes over the effect found in the program without activate(), so reading adds no
            // route. Calls for the other indices go to this effect from here on.
            current = k;
            return stepValue(k, kChoices);
        }
    return 0.0f;
}

juce::String EffectSelectorMapper::getShortName(int index)
{
    const int i = toLineForm(index);
    juce::String name = juce::String(part == 0 ? "UEf" : "LEf") + juce::String(line + 1);
    if (i == 48)
        return name + "DW";
    if (i >= 49 && i <= 68)
        return name + ((i & 1) != 0 ? "Pr" : "Md") + juce::String((i - 49) / 2 + 1);
    // Value and amount of a pair share a number: 49 and 50 give Pr1 and Md1, 67 and 68 give Pr10
    // and Md10.
    if (i == 69)
        return name + "Out";
    if (i == kSelector)
        return name + "Typ";
    if (i > kSelector && i <= 343)
        return name + juce::String::formatted("N%3d", i - kSelector);
    return {};
}

juce::String EffectSelectorMapper::getLongName(int index)
{
    const int i = toLineForm(index);
    if (i == kSelector)
        return "Effect Selector";
    EffectLineMapper* e = effect();
    return e != nullptr ? e->getLongName(i) : juce::String();
}

juce::String EffectSelectorMapper::getValueText(int index, float x)
{
    EffectLineMapper* e = effect();
    return e != nullptr ? e->getValueText(toLineForm(index), x) : juce::String();
}

bool EffectSelectorMapper::getFlag(int index)
{
    EffectLineMapper* e = effect();
    // With no effect chosen the selector answers with its own flag.
    return e != nullptr ? e->getFlag(toLineForm(index)) : flagValue;
}

// --------------------------------------------------------------------------------- global

FxMapper::FxMapper(MeridanKernelProgram& p, int s)
    : ParameterMapper({}, {})
    , program(p)
    , effectSlot(s)
    , slot(Slot::effect1 + s)
{
}

void FxMapper::addEntries(std::initializer_list<Entry> list)
{
    entries.insert(entries.end(), list.begin(), list.end());
}

const FxMapper::Entry* FxMapper::find(int index) const noexcept
{
    for (const Entry& e : entries)
        if (e.index == index)
            return &e;
    return nullptr;
}

void FxMapper::set(int index, float x)
{
    const Entry* e = find(index);
    if (e == nullptr)
        return;
    switch (e->edit)
    {
    case Edit::value:
        // A global effect's word is given twice, as the slot's word with the offset and as the
        // effect's own number. The target is 0 here, while the line effects use the part number
        // plus 1.
        program.setParameter(e->a + kFxRecordOffset, slot, 0, e->a, toQ14(x));
        if (e->b >= 0)
            program.setParameter(e->b + kFxRecordOffset, slot, 0, e->b, toQ14(x));
        break;
    case Edit::steps:
        program.setParameter(e->a + kFxRecordOffset, slot, 0, e->a,
                             static_cast<int16_t>(stepOf(e->b, x)));
        break;
    case Edit::none:
        break;
    }
}

float FxMapper::get(int index)
{
    const Entry* e = find(index);
    if (e == nullptr)
        return -1.0f;
    // Read before the kind of edit is known; for an Edit::none entry the word is simply not used.
    const int v = recordWord(program, 0, slot, e->a + kFxRecordOffset);
    switch (e->edit)
    {
    case Edit::value:
        return fromQ14(v);
    case Edit::steps:
        return stepsValue(v, e->b);
    case Edit::none:
        break;
    }
    return -1.0f;
}

juce::String FxMapper::getLongName(int index)
{
    const Entry* e = find(index);
    return e != nullptr ? juce::String(e->longName) : juce::String();
}

juce::String FxMapper::getValueText(int index, float x)
{
    return defaultValueText(index, x, 189);
}

FxSelectorMapper::FxSelectorMapper(ParameterMapping& t, MeridanKernelProgram& p, int s)
    : ParameterMapper({}, {})
    , table(t)
    , program(p)
    , effectSlot(s)
{
    // Ordered by the type number that setFxType() and getFxType() use. Every place is filled,
    // bypass included with an empty table, so the calls through current need no null test, unlike
    // those for the line effects.
    types[0] = std::make_unique<FxBypassMapper>(p, s);
    types[1] = std::make_unique<FxChorusMapper>(p, s);
    types[2] = std::make_unique<FxDelayMapper>(p, s);
    types[3] = std::make_unique<FxReverbMapper>(p, s);
    types[4] = std::make_unique<FxPhaserMapper>(p, s);
}

FxSelectorMapper::~FxSelectorMapper() = default;

// Folds the second slot onto the first: 200 becomes 189 and 994 becomes 979. Both slots can then
// share the same entry tables.
int FxSelectorMapper::toSlotForm(int index) const noexcept
{
    if (index >= 200 && index <= 210)
        return index - kFxShiftA;
    if (index >= 994 && index <= 1008)
        return index - kFxShiftC;
    return index;
}

void FxSelectorMapper::set(int index, float x)
{
    const int i = toSlotForm(index);
    if (i == kSelector)
    {
        // current and the program's type change together and before the refresh, so that the
        // slot's other indices are already answered by the new type.
        current = stepOf(kTypes, x);
        program.setFxType(effectSlot, current);
        for (int t : fxSlotIndices(effectSlot))
            if (toSlotForm(t) != kSelector)
                table.refresh(t, -1.0f);
    }
    types[static_cast<size_t>(current)]->set(i, x);
}

float FxSelectorMapper::get(int index)
{
    const int i = toSlotForm(index);
    if (i != kSelector)
        return types[static_cast<size_t>(current)]->get(i);
    // The clamp keeps current a valid place in types whatever number the program holds. As with
    // the line selector, reading this index is what brings current into step with a loaded
    // program.
    current = std::clamp(program.getFxType(effectSlot), 0, kTypes - 1);
    // The middle of the type's fifth: type 3 reads 0.7.
    return 0.2f * static_cast<float>(current) + 0.1f;
}

juce::String FxSelectorMapper::getShortName(int index)
{
    // Looked up by distance from kSelector, so the list must reach as far as index 993. Short
    // names depend on the index alone and cover all types at once, whereas the long names below
    // come from the current type.
    static constexpr const char* kNames[15] = {"979",   "Dbp",   "Don1",  "Don2",  "Dsync",
                                               "Dlink", "Ddisp", "Fbp",   "Fsync", "Pbp",
                                               "Pshp1", "Pshp2", "Plink", "Psync", "Rbp"};
    const int i = toSlotForm(index);
    const juce::String name = effectSlot == 0 ? "FX1" : "FX2";
    if (i == 189)
        return name + "DW";
    if (i >= 190 && i <= 198)
        return name + "P" + juce::String(i - 189);
    if (i == 199)
        return name + "Out";
    if (i >= kSelector && i <= 993)
        return name + kNames[i - kSelector];
    return {};
}

juce::String FxSelectorMapper::getLongName(int index)
{
    return types[static_cast<size_t>(current)]->getLongName(toSlotForm(index));
}

juce::String FxSelectorMapper::getValueText(int index, float x)
{
    return types[static_cast<size_t>(current)]->getValueText(toSlotForm(index), x);
}

bool FxSelectorMapper::getFlag(int index)
{
    return types[static_cast<size_t>(current)]->getFlag(toSlotForm(index));
}
} // namespace meridan
