#pragma once

// Engine F's parameter table: 1010 normalised parameters (0..1), one mapper per index. A
// mapper turns a value into edits of the host-side program mirror (which posts them to the
// kernel), reads the mirror back where it can (-1 when it cannot) and names the parameter
// and its value. Next to the mappers the table keeps the last value of every index (the
// cache), which answers for mappers that cannot read back.
//
// Threads: one owner at a time, like the program mirror the mappers edit: the filter's
// render inside its guard bracket, or a thread inside one of the guard's sections. The
// table has no lock; the filter hands every other caller's change over (VelmoraAudioFilter).

#include "engines/meridan/synth/KernelProgram.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace meridan
{
// Told after every refresh of an index (message thread).
class MapperManagerListener
{
public:
    virtual ~MapperManagerListener() = default;
    virtual void parameterRefreshed(int index, float value) = 0;
};

// Parameter indices the code names (upper-part form where a part owns them).
namespace ParameterIndex
{
inline constexpr int count = 1010;
inline constexpr int lfoRate = 0;
inline constexpr int pwAmount = 8;
inline constexpr int oscLfoMod = 6;
inline constexpr int oscEnvMod = 7;
inline constexpr int resonance = 13;
inline constexpr int volume = 184;
inline constexpr int balance = 185;
inline constexpr int arpRate = 186;
inline constexpr int masterTune = 187;
inline constexpr int detune = 188;
inline constexpr int osc1Wave = 213;
inline constexpr int pwMode = 217;
inline constexpr int arpSync = 233;
inline constexpr int upperHold = 234;
inline constexpr int lowerHold = 235;
inline constexpr int vcoBendAmount = 238;
inline constexpr int vcfBendAmount = 240;
inline constexpr int vcoLfoAmount = 242;
inline constexpr int vcfLfoAmount = 244;
inline constexpr int portamentoTime = 248;
inline constexpr int seqTrigStep1 = 482;
inline constexpr int seqTrigMode = 589;
inline constexpr int keyMode = 971;
inline constexpr int splitKey = 972;
inline constexpr int playMode = 973;
inline constexpr int arpMode = 974;
inline constexpr int monoPriority = 976;
inline constexpr int unisonVoices = 977;
inline constexpr int pitchWheel = 978;
inline constexpr int polyphony = 1009;
} // namespace ParameterIndex

// A lower-part index minus its offset; every other index unchanged.
int normalisedIndex(int index) noexcept;
// The part (0 upper, 1 lower) of a part index; -1 for a global one.
int partOfIndex(int index) noexcept;
// The index of upper-part index in part (0 or 1): VelmoraAudioFilter::partParameterIndex.
int partIndex(int part, int upperIndex) noexcept;
// trunc(n x) limited to 0 .. n - 1 (VelmoraAudioFilter::stepIndex); a step reads back as
// (k + 0.5) / n.
int stepOf(int n, float x) noexcept;
inline float stepValue(int k, int n) noexcept
{
    return (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
}

class ParameterMapping;

class ParameterMapper
{
public:
    ParameterMapper(juce::String shortName, juce::String longName, bool flag = true)
        : shortText(std::move(shortName))
        , longText(std::move(longName))
        , flagValue(flag)
    {
    }
    virtual ~ParameterMapper() = default;
    ParameterMapper(const ParameterMapper&) = delete;
    ParameterMapper& operator=(const ParameterMapper&) = delete;

    virtual void set(int index, float x) = 0;
    // -1 when the mapper has no value of its own (the cache answers).
    virtual float get(int index) = 0;
    virtual juce::String getShortName(int) { return shortText; }
    virtual juce::String getLongName(int) { return longText; }
    virtual bool getFlag(int) { return flagValue; }
    virtual juce::String getValueText(int, float x) { return juce::String::formatted("%.3f", x); }

protected:
    juce::String shortText;
    juce::String longText;
    bool flagValue;
};

class ParameterMapping
{
public:
    static constexpr int kCount = ParameterIndex::count;

    ParameterMapping(MeridanKernelProgram& program, MapperManagerListener* listener);
    virtual ~ParameterMapping();
    ParameterMapping(const ParameterMapping&) = delete;
    ParameterMapping& operator=(const ParameterMapping&) = delete;

    // Fills the 1010 entries, then refreshes every index in order.
    virtual void build() = 0;
    // Applies cache[i] again through i's mapper.
    virtual void resend(int i);
    // cache[i] := the mapper's value, else v unless v is -1; the listener hears (i, cache[i]).
    virtual void refresh(int i, float v);

    // The mapper's set, then the value into the cache (out-of-range indices do nothing).
    void setValue(int i, float x);
    // The mapper's value, or the cache when it answers -1; 0 out of range.
    float getValue(int i);
    float cached(int i) const noexcept;
    juce::String getShortName(int i);
    juce::String getLongName(int i);
    juce::String getValueText(int i);
    ParameterMapper* mapper(int i) const noexcept;
    MeridanKernelProgram& program() noexcept { return mirror; }

    // The value lists of the preset chunk streams ('cach' for a part, 0 upper or 1 lower;
    // 'cmul' for the globals): records of int32 index, zero-terminated UTF-8 short name,
    // float32 cached value. Readers go until the stream is exhausted and apply a record
    // only where its name matches (ParameterValueLists.cpp).
    void writePartValues(int part, juce::OutputStream& stream);
    void readPartValues(int part, juce::InputStream& stream, int version);
    void writeGlobalValues(juce::OutputStream& stream);
    void readGlobalValues(juce::InputStream& stream);

    // The host's state carries, in its value lists, every parameter as the host last saw
    // it. Applied as a preset's lists are, a mapper that keeps its value outside the part
    // record (a modulation amount whose route the program lacks, a step the record does
    // not show) would answer what this instance held before, and a stepped one its step's
    // middle: the host would not get back what it saved. So while the state is read,
    // every applied list record is also kept, and endStateRestore gives each index the
    // value saved: through its mapper where the mapper's own value is another setting
    // (another display text), into the cache in every case. Records apply in the order
    // read. Message thread.
    void beginStateRestore();
    void endStateRestore();

protected:
    // The table owns every mapper once; a shared mapper stands at several entries.
    template <typename M>
    M* own(std::unique_ptr<M> m)
    {
        M* raw = m.get();
        owned.push_back(std::move(m));
        return raw;
    }
    void place(int index, ParameterMapper* m) noexcept;

    MeridanKernelProgram& mirror;
    MapperManagerListener* listener;
    std::array<ParameterMapper*, kCount> mappers{};
    std::array<float, kCount> cache{};
    std::vector<std::unique_ptr<ParameterMapper>> owned;

private:
    void keepRestored(int i, float v);

    bool restoringState = false;
    std::vector<std::pair<int, float>> restoredValues;
};

// Engine F's table: the mapper classes at the indices they serve.
class MeridanParameters final : public ParameterMapping
{
public:
    // Called with the pitch-wheel value (-1..1) for the audio thread to apply.
    using PitchWheelSink = std::function<void(float)>;

    MeridanParameters(MeridanKernelProgram& program, MapperManagerListener* listener,
                      PitchWheelSink pitchWheel = {});
    void build() override;
    void pitchWheel(float bend) const
    {
        if (wheelSink)
            wheelSink(bend);
    }

private:
    void buildPart(int part);
    void buildGlobal();
    PitchWheelSink wheelSink;
};
} // namespace meridan
