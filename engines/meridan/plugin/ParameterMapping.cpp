/*
 * Translates a flat array of normalised parameters into edits of the kernel program mirror, and
 * reads them back. An index leads to a mapper that knows the record words or module connections
 * behind it, and one mapper may serve several indices that share state. setValue runs the mapper
 * and then fills the cache; getValue and refresh ask the mapper and fall back on the cache when it
 * answers -1. Where one setting decides how another is written, a mapper reaches the other through
 * resend or refresh. MeridanParameters fills the table, both parts first and the globals after,
 * and then refreshes every index.
 */
#include "engines/meridan/plugin/ParameterMapping.h"

#include "engines/meridan/plugin/EffectMappers.h"
#include "engines/meridan/plugin/VelmoraAudioFilter.h"
#include "engines/meridan/synth/SoftwareKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace meridan
{
// Turns a lower-part index into its upper-part twin, so a mapper serving both parts can compare
// with one set of constants. The ranges 92 to 183, 222 to 232 and 610 to 970 land on 0 to 91, 211
// to 221 and 249 to 609; for example 100 becomes 8. Other indices, the upper part's and the global
// ones, pass unchanged.
int normalisedIndex(int index) noexcept
{
    if (index >= 92 && index <= 183)
        return index - 92;
    if (index >= 222 && index <= 232)
        return index - 11;
    if (index >= 610 && index <= 970)
        return index - 361;
    return index;
}

// Answers 0 for the upper part, 1 for the lower and -1 for an index that belongs to neither, such
// as 240 or 971. The ranges have to agree with those of normalisedIndex.
int partOfIndex(int index) noexcept
{
    if ((index >= 0 && index <= 91) || (index >= 211 && index <= 221) ||
        (index >= 249 && index <= 609))
        return 0;
    if ((index >= 92 && index <= 183) || (index >= 222 && index <= 232) ||
        (index >= 610 && index <= 970))
        return 1;
    return -1;
}

int partIndex(int part, int upperIndex) noexcept
{
    return VelmoraAudioFilter::partParameterIndex(part, upperIndex);
}

int stepOf(int n, float x) noexcept
{
    return VelmoraAudioFilter::stepIndex(n, x);
}

// ---------------------------------------------------------------------------------------
// The table.

ParameterMapping::ParameterMapping(MeridanKernelProgram& program, MapperManagerListener* l)
    : mirror(program)
    , listener(l)
{
}

ParameterMapping::~ParameterMapping()
{
    // The table only borrows its mappers: the objects are handed to own() when built, and one
    // object may stand at several indices, so nothing is deleted through these pointers.
    mappers.fill(nullptr);
}

void ParameterMapping::place(int index, ParameterMapper* m) noexcept
{
    // Indices outside the table are dropped silently. Placing at an occupied index replaces the
    // mapper there.
    if (index >= 0 && index < kCount)
        mappers[static_cast<size_t>(index)] = m;
}

ParameterMapper* ParameterMapping::mapper(int i) const noexcept
{
    return i >= 0 && i < kCount ? mappers[static_cast<size_t>(i)] : nullptr;
}

float ParameterMapping::cached(int i) const noexcept
{
    // Reads the cache without asking the mapper. Mappers that look up their own parameters need
    // this one: the router's get calls state(), and going through getValue there would call get
    // again without end.
    return i >= 0 && i < kCount ? cache[static_cast<size_t>(i)] : 0.0f;
}

void ParameterMapping::resend(int i)
{
    // Sends the cached value through the mapper once more, without touching the cache or telling
    // the listener. It serves settings whose written form depends on another setting that has just
    // changed.
    if (ParameterMapper* m = mapper(i))
        m->set(i, cache[static_cast<size_t>(i)]);
}

void ParameterMapping::refresh(int i, float v)
{
    if (i < 0 || i >= kCount)
        return;
    ParameterMapper* m = mapper(i);
    // -1 lies outside the range of a parameter and means "no answer" on both sides. The mapper's
    // own reading wins, then v, and if both are -1 the cache stays as it is: refresh(i, 0.0f)
    // gives an unreadable parameter the value 0, refresh(i, -1.0f) leaves it alone.
    const float own = m != nullptr ? m->get(i) : -1.0f;
    if (own != -1.0f)
        cache[static_cast<size_t>(i)] = own;
    else if (v != -1.0f)
        cache[static_cast<size_t>(i)] = v;
    // Told on every refresh, even when the value has not changed.
    if (listener != nullptr)
        listener->parameterRefreshed(i, cache[static_cast<size_t>(i)]);
}

void ParameterMapping::setValue(int i, float x)
{
    if (i < 0 || i >= kCount)
        return;
    // The mapper runs before the cache is written, so while it works cached(i) still gives the
    // previous value. The routers rely on this to find the route they are about to move. An index
    // without a mapper is simply cached, and the listener is not told in either case.
    if (ParameterMapper* m = mapper(i))
        m->set(i, x);
    cache[static_cast<size_t>(i)] = x;
}

float ParameterMapping::getValue(int i)
{
    if (i < 0 || i >= kCount)
        return 0.0f;
    if (ParameterMapper* m = mapper(i))
    {
        // The mirror's reading is returned without being stored; bringing the cache up to date is
        // the task of refresh.
        const float v = m->get(i);
        if (v != -1.0f)
            return v;
    }
    return cache[static_cast<size_t>(i)];
}

juce::String ParameterMapping::getShortName(int i)
{
    ParameterMapper* m = mapper(i);
    return m != nullptr ? m->getShortName(i) : juce::String();
}

juce::String ParameterMapping::getLongName(int i)
{
    ParameterMapper* m = mapper(i);
    return m != nullptr ? m->getLongName(i) : juce::String();
}

juce::String ParameterMapping::getValueText(int i)
{
    ParameterMapper* m = mapper(i);
    // Formats the cached value, so the text shows what was last set or refreshed, not a change
    // made to the mirror since.
    return m != nullptr ? m->getValueText(i, cache[static_cast<size_t>(i)]) : juce::String();
}

namespace
{
int16_t q14(float x) noexcept
{
    return toQ14(x);
}

float fromQ14(int v) noexcept
{
    return static_cast<float>(v) / kQ14One;
}

const char* offOn(float x)
{
    // The border lies at 0.5, which already counts as On: 2 * 0.5 truncates to 1, 2 * 0.49 to 0.
    return static_cast<int>(2.0f * x) >= 1 ? "On" : "Off";
}

int recordWord(const SoftwareKernelProgram& p, int target, int slot, int word) noexcept
{
    // A missing record reads as 0. The word index is not checked, so it must lie inside the
    // module's record.
    const int16_t* r = p.record(target, slot);
    return r != nullptr ? r[word] : 0;
}

// A module connection: source (slot, port) to destination (slot, port) of one type.
struct Route
{
    int sourceSlot, sourcePort, destSlot, destPort, type;
};

bool exists(const SoftwareKernelProgram& p, int t, const Route& r)
{
    // The look-up gives a position in the connection table, and a negative one means the route is
    // not there.
    return p.findConnection(t, r.destSlot, r.destPort, r.sourceSlot, r.sourcePort, r.type) >= 0;
}
int amountOf(const SoftwareKernelProgram& p, int t, const Route& r)
{
    return p.getConnectionAmount(t, r.destSlot, r.destPort, r.sourceSlot, r.sourcePort, r.type);
}
void setAmount(SoftwareKernelProgram& p, int t, const Route& r, int16_t a)
{
    p.setConnectionAmount(t, r.destSlot, r.destPort, r.sourceSlot, r.sourcePort, r.type, a);
}
void add(SoftwareKernelProgram& p, int t, const Route& r, int16_t a, int curve)
{
    p.addConnection(t, r.destSlot, r.destPort, r.sourceSlot, r.sourcePort, r.type, a,
                    static_cast<int16_t>(curve));
}
void remove(SoftwareKernelProgram& p, int t, const Route& r)
{
    // The mirror's calls differ in argument order: look-up, amount and add take the destination
    // first, remove and replace the source. These wrappers keep that difference in one place, so
    // mappers can deal in whole routes.
    p.removeConnection(t, r.sourceSlot, r.sourcePort, r.type, r.destSlot, r.destPort);
}
void replace(SoftwareKernelProgram& p, int t, const Route& from, const Route& to, int16_t a,
             int curve)
{
    // Only the source of the old route is passed on; destination and type are taken from the new
    // one, so both routes must agree in these.
    p.replaceConnection(t, from.sourceSlot, from.sourcePort, to.sourceSlot, to.sourcePort, to.type,
                        to.destSlot, to.destPort, a, static_cast<int16_t>(curve));
}

// Targets the global ("double") mappers edit: the upper part, and the lower part too
// unless the key mode is Whole.
int doubleTargets(const MeridanKernelProgram& p) noexcept
{
    // Used as the upper bound of loops that start at target 1: Whole edits target 1 alone, the
    // other modes targets 1 and 2. The key mode is read afresh at each edit.
    return p.getKeyMode() == MeridanKernelProgram::whole ? 1 : 2;
}

// ---------------------------------------------------------------------------------------
// Value mappers.

class ParameterMapperNormal : public ParameterMapper
{
public:
    // Binds one continuous parameter to one Q14 word of a module record. The target is 1 for the
    // upper part and 2 for the lower, and 0 for the modules that belong to neither, as buildPart
    // and buildGlobal pass it.
    ParameterMapperNormal(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt, int sl,
                          int param)
        : ParameterMapper(std::move(s), std::move(l), false)
        , program(p)
        , target(tgt)
        , slot(sl)
        , parameter(param)
    {
    }
    void set(int, float x) override { program.setParameterFloat(target, slot, parameter, x); }
    float get(int) override { return fromQ14(recordWord(program, target, slot, parameter)); }

protected:
    MeridanKernelProgram& program;
    int target, slot, parameter;
};

class LfoRateMapper final : public ParameterMapperNormal
{
public:
    // Fixes the module and word of the rate; writing and reading are those of the base class.
    LfoRateMapper(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt)
        : ParameterMapperNormal(std::move(s), std::move(l), p, tgt, 23, 8)
    {
    }
};

class LfoRiseTimeMapper final : public ParameterMapperNormal
{
public:
    // The names are copied and not moved, because the base class is built first and inner still
    // needs them afterwards.
    LfoRiseTimeMapper(juce::String s, juce::String l, MeridanKernelProgram& p)
        : ParameterMapperNormal(s, l, p, 1, 30, 7)
        , inner(s, l, p, 2, 30, 7)
    {
    }
    void set(int i, float x) override
    {
        ParameterMapperNormal::set(i, x);
        // One control sets both parts: the base class writes target 1 and inner target 2. Reading
        // back uses the base class alone, so target 1 answers for both.
        inner.set(i, x);
    }

private:
    ParameterMapperNormal inner;
};

class ParameterMapperDiscrete : public ParameterMapper
{
public:
    // A stepped parameter whose table translates step numbers into record values. With {-1, 0, 1,
    // 2} the first of the four steps writes -1 and the last writes 2.
    ParameterMapperDiscrete(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt,
                            int sl, int param, int steps, std::vector<int> values = {})
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , target(tgt)
        , slot(sl)
        , parameter(param)
        , n(steps)
        , table(std::move(values))
    {
        // A table that does not have exactly n entries, above all the empty default, is replaced
        // by the identity 0 to n - 1. After this the step number can index it without a check.
        if (static_cast<int>(table.size()) != n)
        {
            table.resize(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k)
                table[static_cast<size_t>(k)] = k;
        }
    }
    void set(int, float x) override
    {
        // setParameter takes the slot before the target, while setParameterFloat takes the target
        // first; swapping the two would still compile, since both are plain integers.
        program.setParameter(-1, slot, target, parameter,
                             static_cast<int16_t>(table[static_cast<size_t>(stepOf(n, x))]));
    }
    float get(int) override
    {
        // Searches the table backwards from value to step, and the first match wins. A stored
        // value that is not in the table gives -1, which leaves the answer to the cache.
        const int v = recordWord(program, target, slot, parameter);
        for (int k = 0; k < n; ++k)
            if (table[static_cast<size_t>(k)] == v)
                return stepValue(k, n);
        return -1.0f;
    }
    juce::String getValueText(int, float x) override
    {
        const int v = table[static_cast<size_t>(stepOf(n, x))];
        // Tables of two steps read as a switch, judged by the stored value and not by the step
        // number.
        if (n == 2)
            return v != 0 ? "On" : "Off";
        return juce::String(v);
    }

protected:
    MeridanKernelProgram& program;
    int target, slot, parameter, n;
    std::vector<int> table;
};

juce::String textOf(std::initializer_list<const char*> texts, int n, float x)
{
    // There is no bounds check: texts must hold at least n entries.
    return *(texts.begin() + stepOf(n, x));
}

class Vco1WaveMapper final : public ParameterMapperDiscrete
{
public:
    // In this table the steps Rectangle and Square both store 1, so the record alone cannot tell
    // them apart.
    Vco1WaveMapper(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt,
                   ParameterMapping& t, int part)
        : ParameterMapperDiscrete(std::move(s), std::move(l), p, tgt, 2, 12, 4, {3, 0, 1, 1})
        , params(t)
        , partNumber(part)
    {
    }
    void set(int i, float x) override
    {
        ParameterMapperDiscrete::set(i, x);
        // Pulse-width mode and amount edit oscillator 1 only while its wave is Rectangle.
        if (stepOf(n, x) >= 2)
        {
            params.resend(partIndex(partNumber, ParameterIndex::pwMode));
            params.resend(partIndex(partNumber, ParameterIndex::pwAmount));
        }
    }
    float get(int) override
    {
        // Replaces the table search of the base class, which would report every stored 1 as
        // Rectangle. Here 0 gives the middle of the Saw step, 0.375, and 3 the middle of the
        // Triangle step, 0.125; for 1 the answer is -1, so the cached value keeps Rectangle and
        // Square distinct.
        const int v = recordWord(program, target, slot, parameter);
        return v == 0 ? 0.375f : (v == 3 ? 0.125f : -1.0f);
    }
    juce::String getValueText(int, float x) override
    {
        return textOf({"Triangle", "Saw", "Rectangle", "Square"}, 4, x);
    }

private:
    ParameterMapping& params;
    int partNumber;
};

class Vco1Range final : public ParameterMapperDiscrete
{
public:
    // The stored value counts octaves from the 8' register: 16' is -1, 4' is 1 and 2' is 2.
    Vco1Range(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt)
        : ParameterMapperDiscrete(std::move(s), std::move(l), p, tgt, 2, 7, 4, {-1, 0, 1, 2})
    {
    }
    juce::String getValueText(int, float x) override
    {
        return textOf({"16'", "8'", "4'", "2'"}, 4, x);
    }
};

class WaveMapper final : public ParameterMapperDiscrete
{
public:
    // The table of four stored values is fixed and only the step names vary, so names must hold
    // four entries. They are copied into a vector because the initializer list's array does not
    // outlive the call; the texts themselves are kept as pointers and must be literals or live as
    // long.
    WaveMapper(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt, int sl, int param,
               std::initializer_list<const char*> names)
        : ParameterMapperDiscrete(std::move(s), std::move(l), p, tgt, sl, param, 4, {2, 0, 1, 5})
        , texts(names)
    {
    }
    juce::String getValueText(int, float x) override
    {
        return texts[static_cast<size_t>(stepOf(4, x))];
    }

private:
    std::vector<const char*> texts;
};

class LfoSyncMapper final : public ParameterMapperDiscrete
{
public:
    LfoSyncMapper(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt,
                  ParameterMapping& t, int part)
        : ParameterMapperDiscrete(std::move(s), std::move(l), p, tgt, 23, 11, 2)
        , params(t)
        , partNumber(part)
    {
    }
    void set(int i, float x) override
    {
        ParameterMapperDiscrete::set(i, x);
        params.resend(partIndex(partNumber, ParameterIndex::lfoRate)); // rate read by the mode
    }

private:
    ParameterMapping& params;
    int partNumber;
};

class Vco2LowFreq final : public ParameterMapper
{
public:
    Vco2LowFreq(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , target(tgt)
    {
    }
    void set(int, float x) override
    {
        const int k = stepOf(2, x);
        // The switch is held in two modules at once, slot 3 word 17 and slot 26 word 13, and both
        // must be written together. get reads the first of them only.
        program.setParameter(-1, 3, target, 17, static_cast<int16_t>(k));
        program.setParameter(-1, 26, target, 13, static_cast<int16_t>(k != 0 ? 1 : 0));
    }
    float get(int) override
    {
        // Clamped so that an unexpected stored word still gives one of the two half-range middles,
        // 0.25 or 0.75.
        const int v = std::clamp(recordWord(program, target, 3, 17), 0, 1);
        return 0.25f + 0.5f * static_cast<float>(v);
    }
    juce::String getValueText(int, float x) override { return offOn(x); }

private:
    MeridanKernelProgram& program;
    int target;
};

class ParameterMapperPanAmount final : public ParameterMapper
{
public:
    ParameterMapperPanAmount(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , target(tgt)
    {
    }
    void set(int, float x) override
    {
        // Each side stays at full level up to the centre and falls linearly beyond it. x = 0.25
        // writes 1.0 and 0.5, x = 0.5 writes 1.0 twice, and x = 0.75 writes 0.5 and 1.0.
        program.setParameterFloat(target, 9, 7, x < 0.5f ? 1.0f : 2.0f * (1.0f - x));
        program.setParameterFloat(target, 9, 8, x < 0.5f ? 2.0f * x : 1.0f);
    }
    float get(int) override
    {
        // Inverts the law above by asking which side is below full level. A first word of 0.5
        // gives (2 - 0.5) / 2 = 0.75; with the first at full level, a second word of 0.5 gives
        // 0.25. The comparison is exact, so full level has to be stored as kQ14One itself.
        const int a = recordWord(program, target, 9, 7);
        if (a != kQ14One)
            return (2.0f - fromQ14(a)) / 2.0f;
        return fromQ14(recordWord(program, target, 9, 8)) / 2.0f;
    }

private:
    MeridanKernelProgram& program;
    int target;
};

class ParameterMapperIncrementFilterSlope final : public ParameterMapper
{
public:
    ParameterMapperIncrementFilterSlope(juce::String s, juce::String l, MeridanKernelProgram& p,
                                        int tgt, int sl, ParameterMapping& t, int part)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , params(t)
        , target(tgt)
        , slot(sl)
        , partNumber(part)
    {
    }
    void set(int, float x) override
    {
        program.setParameter(-1, slot, target, 11, static_cast<int16_t>(slope(stepOf(2, x))));
        params.resend(partIndex(partNumber, ParameterIndex::resonance)); // read by the slope
    }
    float get(int) override
    {
        // Any word other than the one for the first step reads as the steeper slope.
        return recordWord(program, target, slot, 11) == slope(0) ? 0.0f : 1.0f;
    }
    juce::String getValueText(int, float x) override { return stepOf(2, x) == 0 ? "12dB" : "24dB"; }

private:
    // Slot 4 numbers its slopes from 4 and other slots from 0: the second step is 5 in slot 4 and
    // 1 in slot 5. Both set and get go through here, so they cannot disagree.
    int slope(int k) const noexcept { return slot == 4 ? 4 + k : k; }
    MeridanKernelProgram& program;
    ParameterMapping& params;
    int target, slot, partNumber;
};

class ParameterMapperLFOButton final : public ParameterMapper
{
public:
    ParameterMapperLFOButton(juce::String s, juce::String l, MeridanKernelProgram& p)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
    {
    }
    void set(int, float x) override
    {
        // The button acts on both parts whatever the key mode is.
        program.setParameterFloat(1, 21, 5, x);
        program.setParameterFloat(2, 21, 5, x);
    }
    // The button's position is not read back from the record; -1 leaves the cached one standing.
    float get(int) override { return -1.0f; }

private:
    MeridanKernelProgram& program;
};

class ParameterMapperSeqManualButton final : public ParameterMapper
{
public:
    ParameterMapperSeqManualButton(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , target(tgt)
    {
    }
    void set(int, float x) override
    {
        std::printf("Seq %s\n", x > 0.5f ? "On" : "Off");
        std::fflush(stdout);
        // SeqTrigMapper clears this same word when the trigger choice moves away from the button.
        program.setParameterFloat(target, 22, 5, x);
    }
    float get(int) override { return -1.0f; }

private:
    MeridanKernelProgram& program;
    int target;
};

class ParameterMapperPortamentoAmount final : public ParameterMapper
{
public:
    ParameterMapperPortamentoAmount(juce::String s, juce::String l, MeridanKernelProgram& p)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
    {
    }
    // In Off nothing is written, yet setValue caches x all the same.
    // ParameterMapperPortamentoIncrement fetches that time through getValue when it switches
    // portamento back on, so a time dialled in while Off is not lost.
    void set(int, float x) override
    {
        if (mode == 1)
            return; // Off: every part's time stays 0 until the mode changes
        program.setParameterFloat(1, 1, 20, x);
        if (mode == 0)
            program.setParameterFloat(2, 1, 20, x);
    }
    // The time cannot be read from the record, because Off stores 0 there; -1 makes the cache the
    // answer.
    float get(int) override { return -1.0f; }
    int mode = 0; // 0 On, 1 Off, 2 Up

private:
    MeridanKernelProgram& program;
};

class ParameterMapperPortamentoIncrement final : public ParameterMapper
{
public:
    ParameterMapperPortamentoIncrement(juce::String s, juce::String l, MeridanKernelProgram& p,
                                       ParameterMapperPortamentoAmount& a, ParameterMapping& t)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , amount(a)
        , params(t)
    {
    }
    void set(int, float x) override
    {
        // The product reaches 3 at x = 1, which the clamp brings back to the last mode, 2.
        const int m = std::clamp(static_cast<int>(3.0f * x), 0, 2);
        // The mode is handed to the time mapper first, since it decides which parts later changes
        // of the time will reach.
        amount.mode = m;
        const float b = params.getValue(ParameterIndex::portamentoTime);
        if (m == 2)
        {
            // In Up the upper part glides with the cached time while the lower part's is held at
            // 0.
            program.setParameterFloat(1, 1, 20, b);
            program.setParameter(-1, 1, 2, 20, 0);
        }
        else
        {
            // On writes the cached time to every part, Off writes 0 to every part.
            for (int t = 1; t <= kNumParts; ++t)
            {
                if (m == 1)
                    program.setParameter(-1, 1, t, 20, 0);
                else
                    program.setParameterFloat(t, 1, 20, b);
            }
        }
    }
    float get(int) override { return 0.0f; }
    juce::String getValueText(int, float x) override
    {
        if (x < 0.25f)
            return "On";
        if (x > 0.25f && x < 0.75f)
            return "Off";
        if (x > 0.75f)
            return "Up";
        return {};
    }

private:
    MeridanKernelProgram& program;
    ParameterMapperPortamentoAmount& amount;
    ParameterMapping& params;
};

// ---------------------------------------------------------------------------------------
// Connection and modulation mappers.

class ParameterMapperConnectionAmount final : public ParameterMapper
{
public:
    ParameterMapperConnectionAmount(juce::String s, juce::String l, MeridanKernelProgram& p,
                                    int tgt, Route r)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , target(tgt)
        , route(r)
    {
    }
    void set(int, float x) override
    {
        // Remembered so that get can still answer while the route is absent from the connection
        // table.
        last = x;
        setAmount(program, target, route, q14(x));
    }
    float get(int) override
    {
        // The mirror is the authority as long as the route exists, and its amount also renews the
        // remembered one. Without the route, the value last set or read is returned.
        if (exists(program, target, route))
            last = fromQ14(amountOf(program, target, route));
        return last;
    }

private:
    MeridanKernelProgram& program;
    int target;
    Route route;
    float last = 0.0f;
};

class ParameterMapper2ConnectionAmount final : public ParameterMapper
{
public:
    ParameterMapper2ConnectionAmount(juce::String s, juce::String l, MeridanKernelProgram& p,
                                     int tgt)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , target(tgt)
    {
    }
    static Route route(int k) noexcept
    {
        // The two possible sources, envelope 1 in slot 7 and envelope 2 in slot 6, share
        // destination and type. That is what lets the switch replace one by the other.
        return k == 0 ? Route{7, 0, 5, 1, 0} : Route{6, 0, 5, 1, 0};
    }
    void set(int, float x) override
    {
        amount = q14(x);
        // The amount goes to the route the selector names at this moment, so the switch must
        // change the selector before it sends an amount again.
        setAmount(program, target, route(selector), static_cast<int16_t>(amount));
    }
    float get(int) override
    {
        if (exists(program, target, route(selector)))
            amount = amountOf(program, target, route(selector));
        return fromQ14(amount);
    }
    // Written by the switch: 0 for envelope 1, 1 for envelope 2.
    int selector = 0;
    // The amount as a Q14 word. It answers until a route has been found in the mirror or a value
    // has been set.
    int amount = 16000;

private:
    MeridanKernelProgram& program;
    int target;
};

class ParameterMapper2ConnectionSwitch final : public ParameterMapper
{
public:
    ParameterMapper2ConnectionSwitch(juce::String s, juce::String l, MeridanKernelProgram& p,
                                     int tgt, ParameterMapper2ConnectionAmount& a, int amountIdx)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , target(tgt)
        , amount(a)
        , amountIndex(amountIdx)
    {
    }
    void set(int, float x) override
    {
        const int k = stepOf(2, x);
        if (k == state)
            return; // the same source again leaves the table as it is
        // Read while the selector still names the old route. After the change the look-up would
        // search for a route that does not exist yet. The call also renews amount.amount, from
        // which the replacement takes its word.
        const float t = amount.get(amountIndex);
        amount.selector = k;
        state = k;
        const auto q = static_cast<int16_t>(amount.amount);
        // The old route, 1 - k, gives way to the new one at the same amount, so changing the
        // source does not change the depth.
        replace(program, target, ParameterMapper2ConnectionAmount::route(1 - k),
                ParameterMapper2ConnectionAmount::route(k), q, 65);
        // Sends the amount again, now through the new selector.
        amount.set(amountIndex, t);
    }
    float get(int) override
    {
        // Read from the mirror, so the early return in set compares with the connection that is
        // really there. A missing envelope 1 route counts as envelope 2.
        state = exists(program, target, ParameterMapper2ConnectionAmount::route(0)) ? 0 : 1;
        return static_cast<float>(state);
    }
    juce::String getValueText(int, float x) override { return stepOf(2, x) == 0 ? "Env1" : "Env2"; }

private:
    MeridanKernelProgram& program;
    int target;
    ParameterMapper2ConnectionAmount& amount;
    int amountIndex;
    // Matches neither step, so a set that comes before any get is not mistaken for a repeat.
    int state = 2;
};

class ParameterMapperOscModAmount final : public ParameterMapper
{
public:
    ParameterMapperOscModAmount(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt,
                                int sourceSlot)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , target(tgt)
        , toOsc1{sourceSlot, 0, 2, 0, 0}
        , toOsc2{sourceSlot, 0, 3, 0, 0}
    {
    }
    void set(int, float x) override
    {
        last = x;
        const int16_t q = q14(x);
        // Both connections stay in the table; the oscillator left out simply gets amount 0. With
        // routing 0 only oscillator 2 receives x, with 2 only oscillator 1, with 1 both receive
        // the same amount.
        setAmount(program, target, toOsc1, routing == 0 ? int16_t{0} : q);
        setAmount(program, target, toOsc2, routing == 2 ? int16_t{0} : q);
    }
    float get(int) override { return fromQ14(amountOf(program, target, toOsc1)); }
    int routing = 1; // 0 oscillator 2, 1 both, 2 oscillator 1

private:
    MeridanKernelProgram& program;
    int target;
    Route toOsc1, toOsc2;
    float last = 0.0f;
};

class ParameterMapperOscMod3Switch final : public ParameterMapper
{
public:
    ParameterMapperOscMod3Switch(juce::String s, juce::String l, ParameterMapperOscModAmount& l1,
                                 ParameterMapperOscModAmount& e1, ParameterMapping& t, int part)
        : ParameterMapper(std::move(s), std::move(l))
        , lfo(l1)
        , env(e1)
        , params(t)
        , partNumber(part)
    {
    }
    void set(int, float x) override
    {
        // The routing must be in both amount mappers before the resends, because each resend runs
        // their set, which distributes the amount by it.
        lfo.routing = env.routing = stepOf(3, x);
        params.resend(partIndex(partNumber, ParameterIndex::oscLfoMod));
        params.resend(partIndex(partNumber, ParameterIndex::oscEnvMod));
    }
    // Answered from the routing held in the envelope's mapper, not from the connections; set keeps
    // the two mappers' routings equal.
    float get(int) override { return stepValue(std::min(env.routing, 2), 3); }
    juce::String getValueText(int, float x) override
    {
        return textOf({"VCO 2", "VCO 1 & 2", "VCO 1"}, 3, x);
    }

private:
    ParameterMapperOscModAmount& lfo;
    ParameterMapperOscModAmount& env;
    ParameterMapping& params;
    int partNumber;
};

class KeyFollow2EnvMapper final : public ParameterMapper
{
public:
    KeyFollow2EnvMapper(juce::String s, juce::String l, MeridanKernelProgram& p, int tgt,
                        int envSlot)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , target(tgt)
        , slot(envSlot)
    {
    }
    void set(int, float x) override
    {
        const bool on = static_cast<int>(2.0f * x) >= 1;
        // Key follow consists of three connections from one source to ports 2, 3 and 5 of the
        // envelope. They are added and removed together, so get can judge by port 2 alone.
        for (int port : {2, 3, 5})
        {
            const Route r{1, 1, slot, port, 0};
            if (on)
                add(program, target, r, q14(1.0f), 176);
            else
                remove(program, target, r);
        }
    }
    float get(int) override { return exists(program, target, {1, 1, slot, 2, 0}) ? 0.75f : 0.25f; }
    juce::String getValueText(int, float x) override { return offOn(x); }

private:
    MeridanKernelProgram& program;
    int target, slot;
};

class ParameterMapperPWMMod final : public ParameterMapper
{
public:
    ParameterMapperPWMMod(MeridanKernelProgram& p, int tgt, ParameterMapping& t, int part,
                          juce::String letter)
        : ParameterMapper({}, {})
        , program(p)
        , params(t)
        , target(tgt)
        , partNumber(part)
        , prefix(std::move(letter))
    {
    }
    // One object serves the mode and the amount index and tells them apart by the normalised
    // index, so the lower part's twins work alike. Slot 3, oscillator 2, is edited in every case.
    // Slot 2, oscillator 1, follows only when rectangle() holds; otherwise it loses both
    // modulation routes and its width word goes to 0.
    void set(int index, float x) override
    {
        const bool rect = rectangle();
        if (normalisedIndex(index) == ParameterIndex::pwMode)
        {
            mode = stepOf(3, x);
            applyMode(3);
            if (rect)
                applyMode(2);
        }
        else
        {
            applyAmount(3, x);
            if (rect)
                applyAmount(2, x);
            // Kept so that a later change of mode can carry the amount over to the new source.
            amount = x;
        }
        if (!rect)
        {
            remove(program, target, envRoute(2));
            remove(program, target, lfoRoute(2));
            program.setParameterFloat(target, 2, 8, 0.0f);
        }
    }
    float get(int index) override
    {
        // Oscillator 2 is consulted because its routes are maintained whatever oscillator 1's wave
        // is.
        const bool env = exists(program, target, envRoute(3));
        const bool lfo = exists(program, target, lfoRoute(3));
        if (normalisedIndex(index) == ParameterIndex::pwMode)
        {
            // The mode is not stored as such but follows from the connections: an envelope route
            // means 0, an LFO route 2, and neither means manual, 1. Reading the mode index
            // therefore also brings the remembered mode in line with the mirror.
            mode = env ? 0 : (lfo ? 2 : 1);
            return stepValue(mode, 3);
        }
        // The amount lives in a different place for each mode: in a connection's amount when
        // modulated, in word 8 of slot 3 when manual.
        int a = 0;
        if (mode == 0)
            a = amountOf(program, target, envRoute(3));
        else if (mode == 2)
            a = amountOf(program, target, lfoRoute(3));
        else if (mode == 1)
            a = recordWord(program, target, 3, 8);
        else if (env) // not yet set: whichever source is there
            a = amountOf(program, target, envRoute(3));
        else if (!lfo)
            a = recordWord(program, target, 3, 8);
        else
            a = amountOf(program, target, lfoRoute(3));
        amount = fromQ14(a);
        return amount;
    }
    juce::String getShortName(int index) override
    {
        return prefix + (normalisedIndex(index) == ParameterIndex::pwMode ? "OscPwmS" : "OscPwmM");
    }
    juce::String getLongName(int index) override
    {
        if (normalisedIndex(index) == ParameterIndex::pwMode)
            return "VCO PW Mode";
        // The long name of the amount follows the mode, so it has to be asked for again after the
        // mode changes.
        switch (mode)
        {
        case 0:
            return "Env1 PW Mod Amount";
        case 1:
            return "PW";
        case 2:
            return "LFO PW Mod Amount";
        default:
            return {};
        }
    }
    juce::String getValueText(int index, float x) override
    {
        if (normalisedIndex(index) == ParameterIndex::pwMode)
            return textOf({"Env 1 Mod", "Manual", "LFO Mod"}, 3, x);
        return ParameterMapper::getValueText(index, x);
    }

private:
    static Route envRoute(int osc) noexcept { return {7, 0, osc, 2, 0}; }
    static Route lfoRoute(int osc) noexcept { return {29, 0, osc, 2, 0}; }
    bool rectangle()
    {
        // Holds for values from 0.5 up to but not including 0.75, the third of four steps. The
        // value comes through getValue, since the stored word is the same for Rectangle and
        // Square.
        return static_cast<int>(
                   4.0f * params.getValue(partIndex(partNumber, ParameterIndex::osc1Wave))) == 2;
    }
    void applyMode(int osc)
    {
        const int16_t q = q14(amount);
        if (mode == 1)
        {
            // Manual has no source: the route present is taken out and the amount becomes the
            // fixed width in word 8.
            if (exists(program, target, envRoute(osc)))
                remove(program, target, envRoute(osc));
            else
                remove(program, target, lfoRoute(osc));
            program.setParameterFloat(target, osc, 8, amount);
            return;
        }
        const Route wanted = mode == 0 ? envRoute(osc) : lfoRoute(osc);
        const Route other = mode == 0 ? lfoRoute(osc) : envRoute(osc);
        // The two sources use different curves, which are passed along with the new route.
        const int curve = mode == 0 ? 0 : 1;
        // With a modulation source the fixed width must not add to it, so word 8 is cleared first.
        program.setParameterFloat(target, osc, 8, 0.0f);
        // Three cases: the other source's route is replaced, no route at all means a new one is
        // added, and a route already wanted is left as it is. The check for the wanted route keeps
        // a repeated mode from adding it twice.
        if (exists(program, target, other))
            replace(program, target, other, wanted, q, curve);
        else if (!exists(program, target, wanted))
            add(program, target, wanted, q, curve);
    }
    void applyAmount(int osc, float x)
    {
        // Before the mode is known, at -1, no branch applies and nothing is written; set still
        // remembers the amount.
        if (mode == 0)
            setAmount(program, target, envRoute(osc), q14(x));
        else if (mode == 1)
            program.setParameterFloat(target, osc, 8, x);
        else if (mode == 2)
            setAmount(program, target, lfoRoute(osc), q14(x));
    }

    MeridanKernelProgram& program;
    ParameterMapping& params;
    int target, partNumber;
    juce::String prefix;
    float amount = 0.0f;
    int mode = -1; // -1 not yet set, 0 envelope, 1 manual, 2 LFO
};

class ParameterMapperDoubleConnectionAmount : public ParameterMapper
{
public:
    ParameterMapperDoubleConnectionAmount(juce::String s, juce::String l, MeridanKernelProgram& p,
                                          Route r)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , route(r)
    {
    }
    void set(int, float x) override
    {
        last = x;
        // Reaches the lower part only when the key mode is not Whole at the time of the call.
        for (int t = 1; t <= doubleTargets(program); ++t)
            setAmount(program, t, route, q14(x));
    }
    float get(int) override
    {
        // Target 1 answers for both parts, since it is the one that is written in every key mode.
        if (exists(program, 1, route))
            last = fromQ14(amountOf(program, 1, route));
        return last;
    }

protected:
    MeridanKernelProgram& program;
    Route route;
    float last = 0.0f;
};

class MdVCFBendAmount final : public ParameterMapperDoubleConnectionAmount
{
public:
    MdVCFBendAmount(juce::String s, juce::String l, MeridanKernelProgram& p)
        : ParameterMapperDoubleConnectionAmount(std::move(s), std::move(l), p, {1, 5, 5, 1, 0})
    {
    }
    void set(int i, float x) override
    {
        // Quantises to 25 steps, 0 to 24, and scales so that the last one is exactly 1.0. Step 12
        // sends 0.5, and getValueText shows it as 12 semitones.
        ParameterMapperDoubleConnectionAmount::set(i, static_cast<float>(stepOf(25, x)) / 24.0f);
    }
    juce::String getValueText(int, float x) override
    {
        return juce::String::formatted("+/- %d semi-tones", stepOf(25, x));
    }
};

class ParameterMapper2DoubleConnectionAmount : public ParameterMapper
{
public:
    ParameterMapper2DoubleConnectionAmount(juce::String s, juce::String l, MeridanKernelProgram& p,
                                           Route r1, Route r2)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , first(r1)
        , second(r2)
    {
    }
    void set(int, float x) override
    {
        amount = q14(x);
        for (int t = 1; t <= doubleTargets(program); ++t)
        {
            // Both routes get the same word, so reading the first is enough in get.
            setAmount(program, t, first, static_cast<int16_t>(amount));
            setAmount(program, t, second, static_cast<int16_t>(amount));
        }
    }
    float get(int) override
    {
        if (exists(program, 1, first))
            amount = amountOf(program, 1, first);
        return fromQ14(amount);
    }

protected:
    MeridanKernelProgram& program;
    Route first, second;
    int amount = 16000;
};

class MerVCOBendAmount final : public ParameterMapper2DoubleConnectionAmount
{
public:
    MerVCOBendAmount(juce::String s, juce::String l, MeridanKernelProgram& p)
        : ParameterMapper2DoubleConnectionAmount(std::move(s), std::move(l), p, {1, 5, 2, 0, 0},
                                                 {1, 5, 3, 0, 0})
    {
    }
    void set(int i, float x) override
    {
        // The same 25 steps as for the filter bend, here sent to both oscillators.
        ParameterMapper2DoubleConnectionAmount::set(i, static_cast<float>(stepOf(25, x)) / 24.0f);
    }
    juce::String getValueText(int, float x) override
    {
        return juce::String::formatted("+/- %d semi-tones", stepOf(25, x));
    }
};

// Bend and bend-LFO switches (one or two routes): add with amount 0, then re-apply the
// amount parameter; off removes.
class ParameterMapperDoubleConnectionSwitch final : public ParameterMapper
{
public:
    ParameterMapperDoubleConnectionSwitch(juce::String s, juce::String l, MeridanKernelProgram& p,
                                          ParameterMapping& t, std::vector<Route> r, int c,
                                          int amountIdx)
        : ParameterMapper(std::move(s), std::move(l))
        , program(p)
        , params(t)
        , routes(std::move(r))
        , curve(c)
        , amountIndex(amountIdx)
    {
    }
    void set(int, float x) override
    {
        const bool on = static_cast<int>(2.0f * x) >= 1;
        // The routes are handled in every target the key mode makes editable, so a switch with two
        // routes makes up to four edits.
        for (int t = 1; t <= doubleTargets(program); ++t)
            for (const Route& r : routes)
            {
                if (on)
                    add(program, t, r, 0, curve);
                else
                    remove(program, t, r);
            }
        // Must follow the loop: the connections have just been added with amount 0 and stay
        // without effect until the amount parameter's cached value is sent to them.
        if (on)
            params.resend(amountIndex);
    }
    // The first route in target 1 stands for all of them, as set adds and removes them together.
    float get(int) override { return exists(program, 1, routes.front()) ? 1.0f : 0.0f; }
    juce::String getValueText(int, float x) override { return x > 0.5f ? "On" : "Off"; }

private:
    MeridanKernelProgram& program;
    ParameterMapping& params;
    std::vector<Route> routes;
    int curve, amountIndex;
};

struct Endpoint
{
    // A negative slot marks the "none" choice. The curve matters for destinations only; a source's
    // curve is not read when a route is added.
    int slot, port, curve;
};

class ParameterMapperRouter : public ParameterMapper
{
public:
    struct Indices
    {
        // -1 means the router has no such parameter. Its source or destination is then fixed at
        // the first entry, and its amount at 1.0.
        int source = -1, destination = -1, amount = -1;
    };
    ParameterMapperRouter(MeridanKernelProgram& p, ParameterMapping& t, int tgt, int connType,
                          std::vector<Endpoint> src, std::vector<Endpoint> dst, Indices idx,
                          bool bipolar, juce::String baseName, juce::String longName)
        : ParameterMapper({}, std::move(longName))
        , program(p)
        , params(t)
        , target(tgt)
        , type(connType)
        , sources(std::move(src))
        , dests(std::move(dst))
        , indices(idx)
        , bipolarText(bipolar)
        , base(std::move(baseName))
    {
    }
    void set(int index, float x) override
    {
        // The present route is determined before anything is edited, because the removal, the kept
        // end and the kept amount all come from it.
        State st = state();
        if (index == indices.amount)
        {
            // With the "none" destination chosen there is no connection to write to, but setValue
            // caches the amount for the next route.
            if (valid(st.s, st.d))
                setAmount(program, target, route(st.s, st.d), q14(x));
            return;
        }
        // Only one end moves, so the route as a whole is taken out and built again. Moving to the
        // empty destination just removes it; on the next real destination state() supplies the
        // cached amount, and the connection returns at its old depth.
        if (st.live)
            remove(program, target, route(st.s, st.d));
        if (index == indices.source)
            st.s = stepOf(static_cast<int>(sources.size()), x);
        else
            st.d = stepOf(static_cast<int>(dests.size()), x);
        // A moved route keeps its amount; the empty destination adds nothing.
        if (valid(st.s, st.d))
            add(program, target, route(st.s, st.d), q14(st.v),
                dests[static_cast<size_t>(st.d)].curve);
    }
    float get(int index) override
    {
        // Without a live connection the mirror cannot say what was chosen, so -1 leaves all three
        // parameters to the cache.
        const State st = state();
        if (!st.live)
            return -1.0f;
        if (index == indices.source)
            return stepValue(st.s, static_cast<int>(sources.size()));
        if (index == indices.destination)
            return stepValue(st.d, static_cast<int>(dests.size()));
        return st.v;
    }
    juce::String getShortName(int index) override
    {
        // The shared base name gets a letter for the role: S for source, D for destination, A for
        // amount.
        return base + (index == indices.source ? "S" : (index == indices.destination ? "D" : "A"));
    }
    juce::String getValueText(int, float x) override
    {
        // The bipolar form spreads the range around the centre: 0.5 shows as +0.000, 0 as -1.000
        // and 1 as +1.000.
        return bipolarText ? juce::String::formatted("%+.3f", 2.0f * x - 1.0f)
                           : juce::String::formatted("%.3f", x);
    }

protected:
    struct State
    {
        // Steps of source and destination, the amount, and whether a connection with these ends is
        // in the mirror. When live is false the other fields are merely the cached wishes.
        int s = 0, d = 0;
        float v = 1.0f;
        bool live = false;
    };
    Route route(int s, int d) const noexcept
    {
        const Endpoint& a = sources[static_cast<size_t>(s)];
        const Endpoint& b = dests[static_cast<size_t>(d)];
        return {a.slot, a.port, b.slot, b.port, type};
    }
    bool valid(int s, int d) const noexcept
    {
        // The steps index the vectors unchecked, so they must come from stepOf or from a loop over
        // the sizes.
        return sources[static_cast<size_t>(s)].slot >= 0 && dests[static_cast<size_t>(d)].slot >= 0;
    }
    bool live(int s, int d) const { return valid(s, d) && exists(program, target, route(s, d)); }
    State state() const
    {
        State st;
        const int ns = static_cast<int>(sources.size());
        const int nd = static_cast<int>(dests.size());
        // The cached steps are tried first. They name the right route in the normal case, and they
        // decide which one counts if more than one pair is connected.
        st.s = indices.source < 0 ? 0 : stepOf(ns, params.cached(indices.source));
        st.d = indices.destination < 0 ? 0 : stepOf(nd, params.cached(indices.destination));
        st.v = indices.amount < 0 ? 1.0f : params.cached(indices.amount);
        if (live(st.s, st.d))
        {
            st.live = true;
            st.v = fromQ14(amountOf(program, target, route(st.s, st.d)));
            return st;
        }
        // Reached when the cache and the mirror disagree, for instance when the mirror's
        // connections were changed without setValue. All pairs are searched, the first live one is
        // taken and its amount read. If none is live, the cached steps and amount are returned
        // with live false.
        for (int i = 0; i < ns; ++i)
            for (int j = 0; j < nd; ++j)
                if (live(i, j))
                {
                    st.s = i;
                    st.d = j;
                    st.live = true;
                    st.v = fromQ14(amountOf(program, target, route(i, j)));
                    return st;
                }
        return st;
    }

    MeridanKernelProgram& program;
    ParameterMapping& params;
    int target, type;
    std::vector<Endpoint> sources, dests;
    Indices indices;
    bool bipolarText;
    juce::String base;
};

class SeqOutConnMapper final : public ParameterMapperRouter
{
public:
    using ParameterMapperRouter::ParameterMapperRouter;
    void set(int index, float x) override
    {
        // Overrides the amount of the base class for one source: with the second source, step 1,
        // the word written is full scale whatever x says.
        if (index == indices.amount)
        {
            const State st = state();
            // The sequencer's gate output always drives at full amount.
            if (valid(st.s, st.d))
                setAmount(program, target, route(st.s, st.d), q14(st.s == 1 ? 1.0f : x));
            return;
        }
        ParameterMapperRouter::set(index, x);
        // The base class has moved the route with its old amount, which need not fit the new
        // source, so the amount is sent once more through the rule above. The cache still holds
        // the old step at this point; state() finds the newly added route by its search.
        params.resend(indices.amount);
    }
    juce::String getLongName(int index) override
    {
        return index == indices.amount ? longText : juce::String();
    }
};

class SeqTrigMapper final : public ParameterMapperRouter
{
public:
    using ParameterMapperRouter::ParameterMapperRouter;
    void set(int index, float x) override
    {
        // The choice is worked out here only to notice a move away from step 0, the source in slot
        // 22 that the manual button drives. Its word is cleared then, so that a button left
        // pressed does not stay on unseen.
        const int k = std::clamp(static_cast<int>(3.0f * x), 0, 2);
        if (k >= 1 && lastChoice == 0)
            program.setParameterFloat(target, 22, 5, 0.0f); // release the trigger button
        ParameterMapperRouter::set(index, x);
        lastChoice = k;
    }
    juce::String getShortName(int) override { return base + "S"; }

private:
    // Starts at a step other than 0, so the first set does not release a button nobody has
    // pressed.
    int lastChoice = 1;
};

class SeqTrigStepMapper final : public ParameterMapper
{
public:
    SeqTrigStepMapper(MeridanKernelProgram& p, ParameterMapping& t, int tgt, int part,
                      juce::String letter)
        : ParameterMapper({}, {})
        , program(p)
        , params(t)
        , target(tgt)
        , partNumber(part)
        , prefix(std::move(letter))
    {
    }
    // Serves the mode index and the 32 step indices of one part.
    void set(int index, float x) override
    {
        const int n = normalisedIndex(index);
        if (n == ParameterIndex::seqTrigMode)
        {
            // Kept here as well: the refreshes below run before the table caches x.
            mode = x;
            const bool on = static_cast<int>(2.0f * x) >= 1;
            // The 32 words 87 to 118 hold one entry per step with inverted meaning: 1 stands for a
            // step that does not trigger. Turning the mode on therefore starts with all steps off,
            // and turning it off clears every word.
            for (int p = 87; p <= 118; ++p)
                program.setParameter(-1, 24, target, p, on ? 1 : 0);
            if (on)
                for (int i = 0; i < 32; ++i)
                    params.refresh(partIndex(partNumber, ParameterIndex::seqTrigStep1 + i), -1.0f);
            return;
        }
        const int b = static_cast<int>(2.0f * x);
        const int e = static_cast<int>(2.0f * modeValue());
        // A step index less 395 is its word, so 482 goes to 87 and 513 to 118. The word becomes 1
        // only if the mode is on and the step is off; with the mode off it is 0 for either
        // position.
        program.setParameter(-1, 24, target, n - 395, e >= 1 && b == 0 ? 1 : 0);
    }
    float get(int index) override
    {
        const int n = normalisedIndex(index);
        if (n == ParameterIndex::seqTrigMode)
            return -1.0f;
        // With the mode off the words are all 0 and say nothing about the steps, so the cached
        // positions are kept.
        if (static_cast<int>(2.0f * modeValue()) < 1)
            return -1.0f;
        const int v = recordWord(program, target, 24, n - 395);
        // Inverted like the writing side: 0 reads as the on position, 0.75, and 1 as the off
        // position, 0.25.
        return v == 0 ? 0.75f : (v == 1 ? 0.25f : -1.0f);
    }
    juce::String getShortName(int index) override
    {
        const int n = normalisedIndex(index);
        if (n == ParameterIndex::seqTrigMode)
            return prefix + "SeqTgMd";
        return prefix + juce::String::formatted("SeqTg%2d", n - ParameterIndex::seqTrigStep1 + 1);
    }

private:
    int modeIndex() const noexcept { return partIndex(partNumber, ParameterIndex::seqTrigMode); }
    // The mode last set, or the cache before any set (a loaded preset sets it too).
    float modeValue() const { return mode >= 0.0f ? mode : params.cached(modeIndex()); }

    MeridanKernelProgram& program;
    ParameterMapping& params;
    int target, partNumber;
    juce::String prefix;
    // Negative until the mode is first set through this mapper, which sends modeValue to the
    // cache.
    float mode = -1.0f;
};

// ---------------------------------------------------------------------------------------
// Multi settings and play modes.

class MeridanMultiParamsMapper final : public ParameterMapper
{
public:
    MeridanMultiParamsMapper(MeridanKernelProgram& p, MeridanParameters& t)
        : ParameterMapper({}, {})
        , program(p)
        , params(t)
    {
    }
    void set(int index, float x) override
    {
        namespace I = ParameterIndex;
        switch (index)
        {
        case I::volume:
        {
            int length = 0;
            // The record is edited in place after its length has been checked, and the send that
            // follows passes the module on.
            int16_t* r = program.getModuleParameters(0, Slot::outputMixer, length);
            if (r != nullptr && length > kVolumeWord)
                r[kVolumeWord] = q14(x);
            program.sendModuleParameters(Slot::outputMixer, 0);
            break;
        }
        case I::balance:
            program.setBalance(x);
            break;
        case I::masterTune:
            program.getKernel().setTuning(x);
            break;
        case I::detune:
            program.getKernel().setDetune(x);
            break;
        case I::upperHold:
        case I::lowerHold:
        {
            const bool on = x > 0.5f;
            const int own = index == I::upperHold ? 0 : 1;
            program.setHold(own, on);
            // The key mode is taken from the cache, not from the program.
            if (stepOf(3, params.cached(I::keyMode)) == MeridanKernelProgram::dual)
            {
                program.setHold(1 - own, on); // in Dual the two holds move together
                // Brings the partner's cached value and the listener along. The value stored is
                // the one get reads from the mirror, 0.75 or 0.25; x is only the fallback.
                params.refresh(index == I::upperHold ? I::lowerHold : I::upperHold, x);
            }
            break;
        }
        case I::monoPriority:
            program.setMonoPriority(stepOf(3, x));
            program.updatePlayModes();
            break;
        case I::unisonVoices:
            // Three steps give 2 to 4 voices; polyphony below does the same with 31 steps for 2 to
            // 32. get subtracts the 2 again and clamps before it turns the count into a step.
            program.setUnisonVoices(2 + stepOf(3, x));
            program.updatePlayModes();
            break;
        case I::pitchWheel:
            program.setPitchWheel(x);
            // The program keeps the wheel as 0 to 1, while pitchWheel gets it centred on zero: 0.5
            // becomes 0 and 1 becomes 1.
            params.pitchWheel(2.0f * x - 1.0f);
            break;
        case I::polyphony:
            program.setPolyphony(2 + stepOf(31, x));
            program.updatePlayModes();
            break;
        default:
            break;
        }
    }
    float get(int index) override
    {
        namespace I = ParameterIndex;
        switch (index)
        {
        case I::volume:
            return fromQ14(recordWord(program, 0, Slot::outputMixer, kVolumeWord));
        case I::balance:
        {
            // Reads the balance back from two level words, at most one of which is expected below
            // full. A second word of 0.5 gives 0.75; with the second at 1.0, a first word of 0.5
            // gives 0.25, and both at 1.0 give the centre.
            const float first = fromQ14(recordWord(program, 0, Slot::outputMixer, 7));
            const float second = fromQ14(recordWord(program, 0, Slot::outputMixer, 11));
            return second != 1.0f ? (2.0f - second) / 2.0f : first / 2.0f;
        }
        case I::masterTune:
            // The tuning spans 26 Hz around 440: 427 Hz reads as 0, 440 as 0.5 and 453 as 1.
            // getValueText uses the same line the other way round.
            return (program.getKernel().tuning() - 440.0f) / 26.0f + 0.5f;
        case I::detune:
            // The kernel keeps only the depth its decibel curve made of x: the cache answers.
            return -1.0f;
        case I::upperHold:
            return program.getHold(0) ? 0.75f : 0.25f;
        case I::lowerHold:
            return program.getHold(1) ? 0.75f : 0.25f;
        case I::monoPriority:
            return stepValue(std::min(program.getMonoPriority(), 2), 3);
        case I::unisonVoices:
            return stepValue(std::clamp(program.getUnisonVoices() - 2, 0, 2), 3);
        case I::pitchWheel:
            return program.getPitchWheel();
        case I::polyphony:
            return stepValue(std::clamp(program.getPolyphony() - 2, 0, 30), 31);
        default:
            return -1.0f;
        }
    }
    juce::String getShortName(int index) override { return names(index).first; }
    juce::String getLongName(int index) override { return names(index).second; }
    juce::String getValueText(int index, float x) override
    {
        if (index == ParameterIndex::masterTune)
            return juce::String::formatted("%.2f Hz", 440.0f + 26.0f * (x - 0.5f));
        // The centre shows as +0% and the ends as -100% and +100%.
        if (index == ParameterIndex::pitchWheel)
            return juce::String::formatted("%+d%%", static_cast<int>((x - 0.5f) * 200.0f));
        return ParameterMapper::getValueText(index, x);
    }

private:
    static constexpr int kVolumeWord = 28;
    static std::pair<const char*, const char*> names(int index)
    {
        namespace I = ParameterIndex;
        switch (index)
        {
        case I::volume:
            return {"Volume", "Volume"};
        case I::balance:
            return {"Balance", "Balance"};
        case I::masterTune:
            return {"MasTune", "Master Tune"};
        case I::detune:
            return {"MasDTune", "Detune"};
        case I::upperHold:
            return {"UHhold", "Hold"};
        case I::lowerHold:
            return {"LHold", "Hold"};
        case I::monoPriority:
            return {"PlPrio", "PlPrio"};
        case I::unisonVoices:
            return {"UniVPN", "UniVPN"};
        case I::pitchWheel:
            return {"PWheel", "Pitch Wheel"};
        case I::polyphony:
            return {"Polyphon", "Polyphon"};
        default:
            return {"", ""};
        }
    }
    MeridanKernelProgram& program;
    MeridanParameters& params;
};

class PlayModeMapper final : public ParameterMapper
{
public:
    PlayModeMapper(MeridanKernelProgram& p, ParameterMapping& t)
        : ParameterMapper({}, {})
        , program(p)
        , params(t)
    {
    }
    // Key mode, split key, play mode and arpeggiator depend on one another, so a change to one is
    // followed by a refresh of those it may have altered.
    void set(int index, float x) override
    {
        namespace I = ParameterIndex;
        switch (index)
        {
        case I::keyMode:
            program.setKeyMode(stepOf(3, x));
            // Both are read again from the program once the key mode is in place; -1 keeps the
            // cache if there is no answer.
            params.refresh(I::playMode, -1.0f);
            params.refresh(I::arpMode, -1.0f);
            break;
        case I::splitKey:
            program.setSplitKey(stepOf(128, x));
            // The key is stored in every mode but put into effect only while the mode is Split.
            if (program.getKeyMode() == MeridanKernelProgram::split)
                program.applySplitKey();
            break;
        case I::playMode:
        {
            // Play mode and arpeggiator exclude each other here: a play mode above 0 switches the
            // arpeggiator off first. updatePlayModes comes after both have been stored, so it sees
            // the final pair.
            const int mode = stepOf(5, x);
            if (mode > 0)
                program.setArpeggiator(0);
            program.setStoredPlayMode(mode);
            program.updatePlayModes();
            params.refresh(I::arpMode, -1.0f);
            break;
        }
        case I::arpMode:
        {
            const int mode = stepOf(5, x);
            // The counterpart of the rule above, with one exception: in Split an arpeggiator mode
            // leaves the stored play mode alone.
            if (mode > 0 && program.getKeyMode() != MeridanKernelProgram::split)
                program.setStoredPlayMode(0);
            program.setArpeggiator(mode);
            program.updatePlayModes();
            params.refresh(I::playMode, -1.0f);
            break;
        }
        default:
            break;
        }
    }
    float get(int index) override
    {
        namespace I = ParameterIndex;
        switch (index)
        {
        case I::keyMode:
            return stepValue(std::clamp(program.getKeyMode(), 0, 2), 3);
        case I::splitKey:
            return stepValue(std::clamp(program.getSplitKey(), 0, 127), 128);
        case I::playMode:
            // The values are clamped before the conversion, so one out of range reads as the
            // nearest step.
            return stepValue(std::clamp(program.getPlayMode(), 0, 4), 5);
        case I::arpMode:
            return stepValue(std::clamp(program.getArpeggiator(), 0, 4), 5);
        default:
            return -1.0f;
        }
    }
    juce::String getShortName(int index) override
    {
        switch (index)
        {
        case ParameterIndex::keyMode:
            return "MultiMod";
        case ParameterIndex::splitKey:
            return "SplitKey";
        case ParameterIndex::playMode:
            return "PolyMod";
        case ParameterIndex::arpMode:
            return "ArpegMod";
        default:
            return {};
        }
    }

private:
    MeridanKernelProgram& program;
    ParameterMapping& params;
};
} // namespace

// ---------------------------------------------------------------------------------------

MeridanParameters::MeridanParameters(MeridanKernelProgram& program, MapperManagerListener* l,
                                     PitchWheelSink pitchWheelSink)
    : ParameterMapping(program, l)
    , wheelSink(std::move(pitchWheelSink))
{
    build();
}

void MeridanParameters::build()
{
    // Parts and globals have to be in place before the refresh loop, because a mapper's get may
    // consult other parameters through the table.
    buildPart(0);
    buildPart(1);
    buildGlobal();
    // Fills the cache from the mirror and reports every index to the listener. The 0.0f is taken
    // only where a mapper gives no answer or none is placed.
    for (int i = 0; i < kCount; ++i)
        refresh(i, 0.0f);
}

void MeridanParameters::buildPart(int part)
{
    MeridanKernelProgram& p = mirror;
    // Part 0 edits target 1 and part 1 target 2, since target 0 holds what the parts share.
    const int t = part + 1;
    const juce::String u = part == 0 ? "U" : "L";
    // All indices below are written as the upper part's, and at() moves them to the part being
    // built, so one body of code serves both.
    auto at = [part](int upper) { return partIndex(part, upper); };
    auto normal = [&](int index, const char* s, const char* l, int slot, int param) {
        place(at(index), own(std::make_unique<ParameterMapperNormal>(u + s, l, p, t, slot, param)));
    };
    auto discrete = [&](int index, juce::String s, juce::String l, int slot, int param, int n)
    {
        place(at(index),
              own(std::make_unique<ParameterMapperDiscrete>(u + s, l, p, t, slot, param, n)));
    };
    auto amount = [&](int index, const char* s, const char* l, Route r) {
        place(at(index), own(std::make_unique<ParameterMapperConnectionAmount>(u + s, l, p, t, r)));
    };

    place(at(0), own(std::make_unique<LfoRateMapper>(u + "LfoRate", "LFO Rate", p, t)));
    normal(1, "LfoDeca", "LFO Delay", 29, 7);
    place(at(2), own(std::make_unique<Vco1Range>(u + "Osc1Rng", "Osc 1 Coarse", p, t)));
    normal(3, "Osc2Rng", "Oscillator 2 coarse", 3, 10);
    normal(4, "Osc2FiT", "Oscillator 2 fine tune", 3, 9);
    discrete(5, "Osc2Syn", "Oscillator 2 sync", 3, 11, 2);
    // The pointers to the two amount mappers are kept because the oscillator select switch at 216
    // needs both.
    auto* lfoMod =
        own(std::make_unique<ParameterMapperOscModAmount>(u + "OscLfoM", "VCO LFO Mod", p, t, 29));
    auto* envMod =
        own(std::make_unique<ParameterMapperOscModAmount>(u + "OscEnvM", "VCO Env1 Mod", p, t, 7));
    place(at(6), lfoMod);
    place(at(7), envMod);
    // One object at two indices, as mode and amount share the remembered state inside it.
    auto* pwm = own(std::make_unique<ParameterMapperPWMMod>(p, t, *this, part, u));
    place(at(8), pwm);
    place(at(217), pwm);
    amount(9, "OscCMod", "Oscillator cross-modulation", {3, 0, 2, 0, 0});
    place(at(10),
          own(std::make_unique<ParameterMapperPanAmount>(u + "OscMix", "Oscillator Mixer", p, t)));
    normal(11, "HpfCut", "HPF cutoff", 4, 7);
    normal(12, "LpfCut", "Cutoff", 5, 7);
    normal(13, "LpfRes", "Resonance", 5, 8);
    place(at(14), own(std::make_unique<ParameterMapperIncrementFilterSlope>(
                      u + "LpfSlop", "Filter slope", p, t, 5, *this, part)));
    // Built before the switch at 15, which holds a reference to it and addresses it by index 16.
    auto* envAmount = own(std::make_unique<ParameterMapper2ConnectionAmount>(
        u + "LpfEnvM", "Filter envelope modulation amount", p, t));
    place(at(15),
          own(std::make_unique<ParameterMapper2ConnectionSwitch>(
              u + "LpfEnvS", "Filter envelope modulation source", p, t, *envAmount, at(16))));
    place(at(16), envAmount);
    amount(17, "LfoFilt", "Filter LFO modulation amount", {29, 0, 5, 1, 0});
    amount(18, "FiltKF", "Filter Keyboard Follow Amount", {1, 0, 5, 1, 0});
    amount(19, "VcaEnv", "VCA envelope 2 modulation amount", {6, 0, 8, 4, 0});
    amount(20, "VcaLfo", "VCA LFO modulation amount", {29, 0, 8, 2, 0});
    static constexpr const char* kStages[] = {"Att", "Dec", "Sus", "Rel"};
    static constexpr const char* kStageNames[] = {"Attack", "Decay", "Sustain", "Release"};
    static constexpr int kStageWords[] = {8, 10, 15, 11};
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 4; ++k)
        {
            const juce::String n(e + 1);
            // Four consecutive indices per envelope: envelope 1 takes 21 to 24 and envelope 2
            // takes 25 to 28, so the release of envelope 2 is 21 + 4 + 3 = 28. Envelope 1 lives in
            // slot 7 and envelope 2 in slot 6.
            place(at(21 + 4 * e + k),
                  own(std::make_unique<ParameterMapperNormal>(u + "Env" + n + kStages[k],
                                                              "Env " + n + " " + kStageNames[k], p,
                                                              t, e == 0 ? 7 : 6, kStageWords[k])));
        }
    for (int k = 0; k < 3; ++k)
    {
        const juce::String n(k + 1);
        place(at(29 + k), own(std::make_unique<ParameterMapperNormal>(
                              u + "TrxRat" + n, "Trelix Lfo" + n + " Rate", p, t, 25, 11 + k)));
    }
    normal(32, "TrxAng", "Trelix Angle", 25, 20);
    normal(39, "SeqRate", "Sequencer Rate", 24, 9);
    normal(40, "SeqAccA", "Sequencer Accent Attack", 24, 20);
    normal(41, "SeqAccD", "Sequencer Accent Decay", 24, 22);
    normal(42, "SeqAccL", "Sequencer Accent Level", 24, 21);
    normal(43, "SeqGlid", "Sequencer Smooth", 24, 19);
    normal(44, "SeqSwng", "Sequence Swing", 24, 13);

    for (int line = 0; line < 2; ++line)
    {
        // Each effect line has a single selector standing at all the indices of that line.
        auto* selector = own(std::make_unique<EffectSelectorMapper>(*this, p, part, line));
        for (int i : effectLineIndices(part, line))
            place(i, selector);
    }

    place(at(211), own(std::make_unique<WaveMapper>(
                       u + "LfoWave", "LFO Wave Shape", p, t, 23, 16,
                       std::initializer_list<const char*>{"Sine", "Saw", "Square", "Noise"})));
    place(at(212),
          own(std::make_unique<LfoSyncMapper>(u + "LfoSync", "LFO Sync", p, t, *this, part)));
    place(at(213), own(std::make_unique<Vco1WaveMapper>(u + "Osc1Wav", "Oscillator 1 Wave Shape", p,
                                                        t, *this, part)));
    place(at(214), own(std::make_unique<WaveMapper>(
                       u + "Osc2Wav", "Oscillator 2 Wave Shape", p, t, 3, 12,
                       std::initializer_list<const char*>{"Sine", "Saw", "Rectangle", "Noise"})));
    place(at(215),
          own(std::make_unique<Vco2LowFreq>(u + "Osc2CoT", "Oscillator 2 Low Freq", p, t)));
    place(at(216), own(std::make_unique<ParameterMapperOscMod3Switch>(
                       u + "OscModS", "VCO Mod Select", *lfoMod, *envMod, *this, part)));
    place(at(218), own(std::make_unique<KeyFollow2EnvMapper>(
                       u + "Env1KF", "Envelope 1 keyboard follow", p, t, 7)));
    discrete(219, "Env1Pol", "Envelope 1 polarity", 7, 21, 2);
    place(at(220), own(std::make_unique<KeyFollow2EnvMapper>(
                       u + "Env2KF", "Envelope 2 keyboard follow", p, t, 6)));
    place(at(221), own(std::make_unique<ParameterMapperSeqManualButton>(u + "SeqTrBt",
                                                                        "Seq Trig Button", p, t)));

    discrete(439, "TrxFree", "Trelix Free Running", 25, 22, 2);
    discrete(440, "TrxSync", "Trelix Midi Sync", 25, 21, 2);
    for (int k = 0; k < 3; ++k)
    {
        const juce::String s = "TrxSha" + juce::String(k + 1);
        discrete(441 + k, s, u + s, 25, 8 + k, 4);
    }

    // Routers: Trelix X and Y, velocity and aftertouch, sequencer outputs, sequencer clock.
    const std::vector<Endpoint> none{{-1, 0, 0}};
    auto dests = [](std::array<int, 9> curves)
    {
        // The order of these nine entries is the order of the destination steps, and the curves
        // passed in follow it one to one. Entry 0 has slot -1, so the first step disconnects the
        // route.
        static constexpr int kDest[9][2] = {{-1, 0}, {2, 0}, {3, 0}, {2, 2}, {3, 2},
                                            {4, 1},  {5, 1}, {5, 2}, {8, 2}};
        std::vector<Endpoint> d;
        for (int i = 0; i < 9; ++i)
            d.push_back({kDest[i][0], kDest[i][1], curves[static_cast<size_t>(i)]});
        return d;
    };
    const auto trelixDests = dests({0, 114, 114, 1, 1, 147, 147, 0, 1});
    const auto keyDests = dests({0, 127, 127, 15, 15, 159, 159, 0, 15});
    const auto seqDests = dests({0, 49, 49, 1, 1, 65, 65, 0, 1});
    auto router = [&](Endpoint src, const std::vector<Endpoint>& d, int type, int dst, int amt,
                      bool bipolar, const char* fmt, const juce::String& longName)
    {
        // idx.source stays at -1: these routers have one fixed source and offer a destination and
        // an amount.
        ParameterMapperRouter::Indices idx;
        idx.destination = at(dst);
        idx.amount = at(amt);
        auto* m = own(std::make_unique<ParameterMapperRouter>(
            p, *this, t, type, std::vector<Endpoint>{src}, d, idx, bipolar,
            juce::String::formatted(fmt, u.toRawUTF8(), type), longName));
        place(idx.destination, m);
        place(idx.amount, m);
    };
    // n numbers three parallel routers per source and is also their connection type, which keeps
    // their routes distinct even with equal ends. For n = 1 the X axis uses destination index 444
    // and amount index 33.
    for (int n = 1; n <= 3; ++n)
    {
        const juce::String num(n);
        router({25, 4, 0}, trelixDests, n, 443 + n, 32 + n, false, "%sTXRot%1d",
               "X Axis Mod " + num + " Amount");
        router({25, 5, 0}, trelixDests, n, 446 + n, 35 + n, false, "%sTYRot%1d",
               "Y Axis Mod " + num + " Amount");
        router({1, 4, 0}, keyDests, n, 589 + n, 592 + n, true, "%sKeybV%1d",
               "Keyb Velo " + num + " Amount");
        router({1, 6, 0}, keyDests, n, 599 + n, 602 + n, true, "%sKeybA%1d",
               "Keyb Aftertouch " + num + " Amount");
        ParameterMapperRouter::Indices idx;
        idx.source = at(585 + n);
        idx.destination = at(582 + n);
        idx.amount = at(44 + n);
        // The sequencer outputs choose a source as well, and their connection types run from 0 to
        // 2. For n = 1 the indices are 586 for the source, 583 for the destination and 45 for the
        // amount.
        auto* out = own(std::make_unique<SeqOutConnMapper>(
            p, *this, t, n - 1, std::vector<Endpoint>{{24, 0, 0}, {24, 1, 0}}, seqDests, idx, false,
            juce::String::formatted("%sSqOut%1d", u.toRawUTF8(), n),
            juce::String::formatted("Ouput %d Amount", n)));
        place(idx.source, out);
        place(idx.destination, out);
        place(idx.amount, out);
    }
    {
        ParameterMapperRouter::Indices idx;
        // Only the source can be chosen here. Destination and amount keep -1, so the route ends at
        // the one destination given and is added at full amount.
        idx.source = at(578);
        place(idx.source,
              own(std::make_unique<SeqTrigMapper>(
                  p, *this, t, 0, std::vector<Endpoint>{{22, 0, 0}, {20, 0, 0}, {32, 0, 0}},
                  std::vector<Endpoint>{{24, 0, 0}}, idx, false, u + "SqPlM", "USqPlM")));
    }

    for (int s = 1; s <= 32; ++s)
    {
        const juce::String two = juce::String::formatted("%2d", s);
        // Steps count from 1 here, and the groups of words lie side by side in slot 24: accents 23
        // to 54, gates 55 to 86, trigger words 87 to 118 and step values 119 to 150. The pointers
        // from toRawUTF8 are good only until the call returns; the text is copied into the
        // mapper's strings before that.
        normal(449 + s, ("SeqS" + two).toRawUTF8(), ("Step " + juce::String(s - 1)).toRawUTF8(), 24,
               118 + s);
        discrete(513 + s, "SeqG" + two, u + "SeqG" + two, 24, 54 + s, 2);
        discrete(545 + s, "SeqA" + two, u + "SeqA" + two, 24, 22 + s, 2);
    }
    // Mode and steps share one mapper, since a step's word depends on the mode.
    auto* trig = own(std::make_unique<SeqTrigStepMapper>(p, *this, t, part, u));
    for (int s = 0; s < 32; ++s)
        place(at(ParameterIndex::seqTrigStep1 + s), trig);
    place(at(ParameterIndex::seqTrigMode), trig);
    discrete(579, "SeqMode", "Sequencer Mode", 24, 14, 5);
    discrete(580, "SeqSync", "Sequencer Synchro", 24, 15, 2);
    discrete(581, "SeqQ", "Sequencer Time Quantize", 24, 10, 129);
    discrete(582, "SeqLen", "Sequence Length", 24, 12, 32);
    static constexpr const char* kCurve[] = {"Y0", "X1", "Y1", "Y2"};
    for (int k = 0; k < 4; ++k)
    {
        // The four points of each curve are neighbouring words of slot 1: 31 to 34 for velocity,
        // 35 to 38 for aftertouch.
        place(at(596 + k), own(std::make_unique<ParameterMapperNormal>(
                               u + "Velo" + kCurve[k], juce::String("Velocity Curve ") + kCurve[k],
                               p, t, 1, 31 + k)));
        place(at(606 + k), own(std::make_unique<ParameterMapperNormal>(
                               u + "After" + kCurve[k],
                               juce::String("Aftertouch Curve ") + kCurve[k], p, t, 1, 35 + k)));
    }
}

void MeridanParameters::buildGlobal()
{
    MeridanKernelProgram& p = mirror;
    namespace I = ParameterIndex;
    // One mapper for settings that go to the program or the kernel through calls of their own
    // rather than through a plain record word.
    auto* multi = own(std::make_unique<MeridanMultiParamsMapper>(p, *this));
    for (int i : {I::volume, I::balance, I::masterTune, I::detune, I::upperHold, I::lowerHold,
                  I::monoPriority, I::unisonVoices, I::pitchWheel, I::polyphony})
        place(i, multi);
    // Target 0, because the arpeggiator belongs to neither part.
    place(I::arpRate, own(std::make_unique<ParameterMapperNormal>("ArpRate", "ArpRate", p, 0,
                                                                  Slot::arpeggiator, 13)));
    place(I::arpSync, own(std::make_unique<ParameterMapperDiscrete>("ArpSync", "ArpSync", p, 0,
                                                                    Slot::arpeggiator, 14, 2)));
    place(975, own(std::make_unique<ParameterMapperDiscrete>("ArpRange", "ArpRange", p, 0,
                                                             Slot::arpeggiator, 11, 4)));
    auto doubleSwitch = [&](int index, const char* s, const char* l, std::vector<Route> r,
                            int curve, int amountIndex)
    {
        place(index, own(std::make_unique<ParameterMapperDoubleConnectionSwitch>(
                         s, l, p, *this, std::move(r), curve, amountIndex)));
    };
    // This switch and the next have a route each but share one amount parameter, so turning on
    // either sends the common bend range again.
    doubleSwitch(236, "VCO1BndS", "VCO1BendSw", {{1, 5, 2, 0, 0}}, 160, I::vcoBendAmount);
    doubleSwitch(237, "VCO2BndS", "VCO2BendSw", {{1, 5, 3, 0, 0}}, 160, I::vcoBendAmount);
    place(I::vcoBendAmount, own(std::make_unique<MerVCOBendAmount>("VCOBndAm", "VCOBendAmt", p)));
    doubleSwitch(239, "VCFBendS", "VCFBendSw", {{1, 5, 5, 1, 0}}, 160, I::vcfBendAmount);
    place(I::vcfBendAmount, own(std::make_unique<MdVCFBendAmount>("VCFBndAm", "VCFBendAmt", p)));
    doubleSwitch(241, "VCOLFOSw", "VCOLFOSw", {{30, 0, 2, 0, 0}, {30, 0, 3, 0, 0}}, 114,
                 I::vcoLfoAmount);
    place(I::vcoLfoAmount,
          own(std::make_unique<ParameterMapper2DoubleConnectionAmount>(
              "VCOLFOAm", "VCOLFOAmt", p, Route{30, 0, 2, 0, 0}, Route{30, 0, 3, 0, 0})));
    doubleSwitch(243, "VCFBndSw", "VCFBndSw", {{30, 0, 5, 1, 0}}, 147, I::vcfLfoAmount);
    place(I::vcfLfoAmount, own(std::make_unique<ParameterMapperDoubleConnectionAmount>(
                               "VCFLFOAm", "VCFLFOAmt", p, Route{30, 0, 5, 1, 0})));
    place(245, own(std::make_unique<ParameterMapperLFOButton>("LFOTrBtn", "LFOTrBtn", p)));
    place(246, own(std::make_unique<LfoRiseTimeMapper>("LfoRiseT", "LFO Rise Time", p)));
    // Built before its switch, which keeps a reference to it and sets its mode.
    auto* portamento =
        own(std::make_unique<ParameterMapperPortamentoAmount>("Port", "Portamento", p));
    place(247, own(std::make_unique<ParameterMapperPortamentoIncrement>(
                   "PortSw", "Portamento Switch", p, *portamento, *this)));
    place(I::portamentoTime, portamento);
    for (int s = 0; s < 2; ++s)
    {
        auto* selector = own(std::make_unique<FxSelectorMapper>(*this, p, s));
        for (int i : fxSlotIndices(s))
            place(i, selector);
    }
    auto* playModes = own(std::make_unique<PlayModeMapper>(p, *this));
    // Covers every index from keyMode to arpMode, so these constants must stay consecutive with
    // nothing foreign between them.
    for (int i = I::keyMode; i <= I::arpMode; ++i)
        place(i, playModes);
}
} // namespace meridan
