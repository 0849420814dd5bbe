// Build step: turns engine F's factory description (factory/meridan6/multis.txt) into its
// factory library: one ".mdp" file per program and one ".mdm" file per multi under the
// staged folder's "Factory" folder, and the player's database listing every multi.
//
//   wavorium_meridan_factory <description> <staged "Meridan-6" folder> <output 6.wvdtb>
//   wavorium_meridan_factory --list      (the parameter table: index, part, names, value)
//
// Every sound starts from the engine's default program: the tool builds an engine F filter,
// applies the description's values through the engine's own parameter table, levels the
// multi to the factory's reference (factory/FactoryLevel.h) through its amplifier and output
// levels, and takes the payloads from the filter's own chunk objects, so the
// files hold exactly what the engine would load. The engine itself writes no file.
#include "engines/meridan/plugin/MeridanAudioFilter.h"
#include "engines/meridan/synth/ModuleSlots.h"
#include "factory/FactoryLevel.h"
#include "factory/FactoryList.h"
#include "player/PlayerDataStream.h"
#include "player/presets/PresetVocabulary.h"
#include "plugin_filter/PluginMessageThread.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Not an installation anyone registers: the filter's scan finds no preset file, so the
// default program and multi are what the values go over.
constexpr const char* kToolEngineName = "Meridan-6 factory tool";

constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 512;
constexpr uint64_t kTicksPerReading = 37;

// One engine F filter at the default program, created and destroyed on the message thread.
class Engine
{
public:
    Engine()
    {
        PluginMessageThread::runOnMessageThread(
            [this]
            {
                folder = std::make_unique<meridan::VelmoraFindFolder>(kToolEngineName);
                filter = std::make_unique<meridan::MeridanAudioFilter>(*folder);
                usable = filter->initialise();
                // The oscillators take their start phases from the clock. Read from the
                // real one, the level each multi is set to moved from one build to the next
                // (by up to 0.7 dB) with no sound changed; a counter makes it the same on
                // every build.
                if (usable && filter->getKernel() != nullptr)
                    filter->getKernel()->getContext().ticks = meridan::TickSource{
                        [](void* user) -> uint64_t
                        { return *static_cast<uint64_t*>(user) += kTicksPerReading; },
                        &clock};
                if (usable)
                    filter->prepareToPlay(kSampleRate, kBlock);
            });
    }
    ~Engine()
    {
        PluginMessageThread::runOnMessageThread([this] { filter.reset(); });
    }
    bool isUsable() const noexcept { return usable; }
    meridan::MeridanAudioFilter& get() { return *filter; }

    template <typename Function>
    void onMessageThread(Function&& f)
    {
        PluginMessageThread::runOnMessageThread(std::forward<Function>(f));
    }

    // The factory's level of the sound (factory/FactoryLevel.h), in dBFS; then the release
    // until the output is silent (at most 20 s), so that the next measurement starts from
    // silence.
    double heldNoteLevel()
    {
        juce::AudioSampleBuffer in(0, kBlock), out(2, kBlock);
        const int held = static_cast<int>(factory_level::kSpanSeconds * kSampleRate) / kBlock + 1;
        const int release = static_cast<int>(20.0 * kSampleRate) / kBlock;
        std::vector<float> left;
        left.reserve(static_cast<size_t>(held * kBlock));
        // Four blocks first: the values reach the kernel.
        for (int b = 0; b < 4 + held + release; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 4)
                midi.addEvent(
                    juce::MidiMessage::noteOn(1, factory_level::kNote,
                                              static_cast<juce::uint8>(factory_level::kVelocity)),
                    0);
            if (b == 4 + held)
                midi.addEvent(juce::MidiMessage::noteOff(1, factory_level::kNote), 0);
            out.clear();
            filter->processBlock(in, out, false, midi);
            if (b >= 4 + held && out.getMagnitude(0, kBlock) < 1.0e-6f)
                break;
            if (b >= 4 && b < 4 + held)
                left.insert(left.end(), out.getReadPointer(0), out.getReadPointer(0) + kBlock);
        }
        return factory_level::loudestWindowDbfs(left.data(), left.size(), kSampleRate);
    }

    // The largest sample of both channels while the keys are held for the seconds and over
    // their release (at most 3 s), ending in silence for the next measurement.
    double heldPeak(const std::vector<int>& keys, double seconds)
    {
        juce::AudioSampleBuffer in(0, kBlock), out(2, kBlock);
        const int held = static_cast<int>(seconds * kSampleRate) / kBlock;
        const int release = static_cast<int>(3.0 * kSampleRate) / kBlock;
        double peak = 0.0;
        for (int b = 0; b < 4 + held + release; ++b)
        {
            juce::MidiBuffer midi;
            for (const int key : keys)
            {
                if (b == 4)
                    midi.addEvent(juce::MidiMessage::noteOn(
                                      1, key, static_cast<juce::uint8>(factory_level::kVelocity)),
                                  0);
                if (b == 4 + held)
                    midi.addEvent(juce::MidiMessage::noteOff(1, key), 0);
            }
            out.clear();
            filter->processBlock(in, out, false, midi);
            peak = std::max({peak, static_cast<double>(out.getMagnitude(0, 0, kBlock)),
                             static_cast<double>(out.getMagnitude(1, 0, kBlock))});
            if (b >= 4 + held && out.getMagnitude(0, kBlock) < 1.0e-6f)
                break;
        }
        return peak;
    }

private:
    juce::SharedResourcePointer<PluginMessageThread> messageThread;
    uint64_t clock = 0; // the kernel's ticks; outlives the filter that reads it
    std::unique_ptr<meridan::VelmoraFindFolder> folder;
    std::unique_ptr<meridan::MeridanAudioFilter> filter;
    bool usable = false;
};

// ---------------------------------------------------------------------------------------
// The description.
//
//   program <id> <Type> <Characteristic[,Characteristic...]> <Name>
//   multi <id> <Whole|Dual|Split> <Type> <Characteristic[,...]> <Name>
//   upper <program id>          (the multi's upper program, "Program1")
//   cpu <class>                 (the multi's CPU column, as bench/factory measures it)
//   lower <program id>          (its lower program, "Program2"; the upper one when absent)
//   set <key> <value> ...       (values of the program or multi declared last)
//   programs <key> <value> ...  (values every program starts from, before its own)
//   multis <key> <value> ...    (values every multi starts from, before its own)
//   knob <knob> <index>         (the multi declared last moves this engine parameter with the
//                                player's knob, named as the player names it, instead of the
//                                one the map gives)
//
// A program's keys are its part's parameters in upper-part form: the short name without
// the part letter ("LpfCut") or the index (12); the tool applies them to whichever part
// plays the program. A multi's keys are global parameters, by short name or index. Values
// are normalised 0..1, applied in the order given, over the default program. A name is one
// word, its words joined by hyphens, as the other engines' factory names are.

struct Settings
{
    juce::StringArray words; // key, value, key, value ...
};

struct ProgramEntry
{
    juce::String id, type, name;
    juce::StringArray characteristics;
    Settings settings;
    bool written = false;
};

struct MultiEntry
{
    juce::String id, mode, type, name;
    juce::StringArray characteristics;
    juce::String upper, lower;
    juce::String cpuClass; // "cpu <class>" after the multi: its CPU column (bench/factory)
    Settings settings;
    std::vector<std::pair<int, int32_t>> knobs; // "knob" lines: performance index, parameter
};

// The engine's vocabularies (the managers' attribute tables).
const juce::StringArray kTypes{"Bass",  "Brass", "Efx",        "Fm",    "Guitar",   "Lead",
                               "Organ", "Pad",   "Percussive", "Piano", "Sequence", "Strings"};
const juce::StringArray kCharacteristics{"Acid",    "Agressive", "Ambient",   "Bizarre",  "Bright",
                                         "Complex", "Dark",      "Digital",   "Ensemble", "Funky",
                                         "Hard",    "Long",      "Noise",     "Quiet",    "Short",
                                         "Simple",  "Soft",      "Soundtrack"};
const juce::StringArray kModes{"Whole", "Dual", "Split"};

struct Description
{
    std::vector<ProgramEntry> programs;
    std::vector<MultiEntry> multis;
    juce::String bendRangeStep;          // "range <step>": every multi's pitch-bend range
    std::vector<int32_t> performanceMap; // "map <17 engine parameters>": every multi's knobs
    Settings everyProgram;               // "programs <key> <value> ...": under every program's
    Settings everyMulti;                 // "multis <key> <value> ...": under every multi's

    ProgramEntry* program(const juce::String& id)
    {
        for (auto& p : programs)
            if (p.id == id)
                return &p;
        return nullptr;
    }

    bool read(const juce::File& file, juce::String& error)
    {
        juce::StringArray lines;
        lines.addLines(file.loadFileAsString());
        Settings* last = nullptr;
        for (int n = 0; n < lines.size(); ++n)
        {
            juce::StringArray w;
            w.addTokens(lines[n], " \t", "");
            w.removeEmptyStrings();
            if (w.isEmpty() || w[0].startsWithChar('#'))
                continue;
            const auto where = file.getFileName() + ":" + juce::String(n + 1) + ": ";
            // The name closes the line: a blank in it would list "BRASS SECTION" apart from
            // the other libraries' "BRASS-SECTION".
            const auto oneWordName = [&](int at, juce::String& name)
            {
                if (w.size() != at + 1)
                {
                    error = where + "a name is one word (join its words with hyphens)";
                    return false;
                }
                name = w[at];
                return true;
            };
            const auto categories =
                [&](const juce::String& type, const juce::String& list, juce::StringArray& out)
            {
                if (!kTypes.contains(type, false) || kTypes[kTypes.indexOf(type)] != type)
                {
                    error = where + "unknown type " + type;
                    return false;
                }
                out.addTokens(list, ",", "");
                for (const auto& c : out)
                    if (kCharacteristics.indexOf(c) < 0)
                    {
                        error = where + "unknown characteristic " + c;
                        return false;
                    }
                return true;
            };
            if (w[0] == "program" && w.size() >= 5)
            {
                ProgramEntry p;
                p.id = w[1];
                p.type = w[2];
                if (!oneWordName(4, p.name))
                    return false;
                if (!categories(p.type, w[3], p.characteristics))
                    return false;
                if (program(p.id) != nullptr)
                {
                    error = where + "program " + p.id + " again";
                    return false;
                }
                programs.push_back(p);
                last = &programs.back().settings;
            }
            else if (w[0] == "multi" && w.size() >= 6)
            {
                MultiEntry m;
                m.id = w[1];
                m.mode = w[2];
                m.type = w[3];
                if (!oneWordName(5, m.name))
                    return false;
                if (kModes.indexOf(m.mode) < 0)
                {
                    error = where + "unknown mode " + m.mode;
                    return false;
                }
                if (!categories(m.type, w[4], m.characteristics))
                    return false;
                multis.push_back(m);
                last = &multis.back().settings;
            }
            else if ((w[0] == "upper" || w[0] == "lower") && w.size() == 2 && !multis.empty())
            {
                if (program(w[1]) == nullptr)
                {
                    error = where + "no program " + w[1];
                    return false;
                }
                (w[0] == "upper" ? multis.back().upper : multis.back().lower) = w[1];
            }
            else if (w[0] == "range" && w.size() == 2 && w[1].containsOnly("0123456789"))
            {
                bendRangeStep = w[1];
            }
            else if (w[0] == "cpu" && w.size() == 2 && w[1].containsOnly("0123456789") &&
                     !multis.empty())
            {
                multis.back().cpuClass = w[1];
            }
            else if (w[0] == "map")
            {
                if (!parsePerformanceMap(w, 1, performanceMap))
                {
                    error = where + "a map names 17 engine parameters, each once";
                    return false;
                }
            }
            else if (w[0] == "knob" && w.size() == 3 && !multis.empty() &&
                     last == &multis.back().settings)
            {
                const int knob = performanceIndexOf(w[1]);
                if (knob < 0 || !w[2].containsOnly("0123456789") || w[2].isEmpty())
                {
                    error = where + "a knob line names a knob and an engine parameter";
                    return false;
                }
                multis.back().knobs.emplace_back(knob, w[2].getIntValue());
            }
            else if (w[0] == "set" && w.size() % 2 == 1 && last != nullptr)
            {
                for (int i = 1; i < w.size(); ++i)
                    last->words.add(w[i]);
            }
            else if ((w[0] == "programs" || w[0] == "multis") && w.size() % 2 == 1)
            {
                for (int i = 1; i < w.size(); ++i)
                    (w[0] == "programs" ? everyProgram : everyMulti).words.add(w[i]);
            }
            else
            {
                error = where + "not a program, multi, upper, lower, set, cpu, range, map, "
                                "knob, programs or multis line";
                return false;
            }
        }
        for (auto& m : multis)
        {
            if (!m.knobs.empty() && withKnobs(performanceMap, m.knobs).empty())
            {
                error = "multi " + m.id + ": its knobs need the map, and move no parameter twice";
                return false;
            }
            if (m.upper.isEmpty())
            {
                error = "multi " + m.id + " without its upper program";
                return false;
            }
            if (m.lower.isEmpty())
                m.lower = m.upper;
        }
        // A program is written as the part of a multi that plays it.
        for (const auto& p : programs)
            if (std::none_of(multis.begin(), multis.end(),
                             [&p](const MultiEntry& m)
                             { return m.upper == p.id || m.lower == p.id; }))
            {
                error = "program " + p.id + " is played by no multi";
                return false;
            }
        return true;
    }
};

// The table index a key names: a number, else the short name among the indices of the
// given part (0 upper, -1 global), with or without the part letter.
int indexOfKey(meridan::ParameterMapping& table, const juce::String& key, int part)
{
    if (key.containsOnly("0123456789"))
        return key.getIntValue();
    for (int i = 0; i < meridan::ParameterIndex::count; ++i)
        if (meridan::partOfIndex(i) == part &&
            (table.getShortName(i) == key || (part == 0 && table.getShortName(i) == "U" + key)))
            return i;
    return -1;
}

bool apply(meridan::ParameterMapping& table, const Settings& settings, int part,
           const juce::String& owner, juce::String& error)
{
    for (int i = 0; i + 1 < settings.words.size(); i += 2)
    {
        const int upperForm = indexOfKey(table, settings.words[i], part < 0 ? -1 : 0);
        const auto& text = settings.words[i + 1];
        const float value = text.getFloatValue();
        if (upperForm < 0 || upperForm >= meridan::ParameterIndex::count ||
            meridan::partOfIndex(upperForm) != (part < 0 ? -1 : 0) ||
            !text.containsOnly("0123456789.") || value < 0.0f || value > 1.0f)
        {
            error = owner + ": cannot set " + settings.words[i] + " to " + text;
            return false;
        }
        table.setValue(part < 0 ? upperForm : meridan::partIndex(part, upperForm), value);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The files.

// "XML\0", the header's length with its zero byte, the header, "DATA\0", flags 1 and the
// payload compressed in the zlib format. False for a header character beyond U+00FF or a
// file that cannot be written.
bool writePresetFile(const juce::File& file, const juce::XmlElement& header,
                     const juce::MemoryBlock& payload)
{
    const auto text = header.toString(juce::XmlElement::TextFormat().withoutHeader().singleLine());
    // The header holds one byte per character (U+0000 to U+00FF) and ends with a zero byte,
    // which its length counts.
    juce::MemoryBlock latin1;
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
    {
        if (*c > 0xFF)
            return false;
        const char byte = static_cast<char>(*c);
        latin1.append(&byte, 1);
    }
    latin1.append("", 1);
    juce::MemoryOutputStream out;
    out.write("XML", 4);
    out.writeInt(static_cast<int>(latin1.getSize()));
    out.write(latin1.getData(), latin1.getSize());
    out.write("DATA", 5);
    out.writeInt(1);
    {
        juce::GZIPCompressorOutputStream zlib(out, 9);
        zlib.write(payload.getData(), payload.getSize());
        zlib.flush();
    }
    return file.getParentDirectory().createDirectory() &&
           file.replaceWithData(out.getData(), out.getDataSize());
}

std::unique_ptr<juce::XmlElement>
headerOf(const char* tag, const juce::String& id, const juce::String& name,
         const std::vector<std::pair<juce::String, juce::String>>& single,
         const juce::StringArray& characteristics)
{
    auto root = std::make_unique<juce::XmlElement>(tag);
    auto* presetId = root->createNewChildElement("PresetId");
    presetId->setAttribute("ids", id);
    presetId->setAttribute("name", name);
    auto* attributes = root->createNewChildElement("PresetAttributes");
    for (const auto& [key, value] : single)
        attributes->setAttribute(key, value);
    // A key holds one value per XML attribute: each further characteristic goes into an
    // element of its own, which the reader adds to the same key.
    for (int c = 0; c < characteristics.size(); ++c)
        (c == 0 ? attributes : root->createNewChildElement("PresetAttributes"))
            ->setAttribute("Characteristics", characteristics[c]);
    return root;
}

juce::MemoryBlock chunkBytes(meridan::VelmoraPresetChunkInterface& chunk)
{
    juce::MemoryOutputStream out;
    chunk.write(out);
    return out.getMemoryBlock();
}

// The player's words for the engine's ("Efx" is "EFX", "Agressive" "Aggressive").
juce::String playerWord(const juce::String& word, const juce::String* table, int count)
{
    for (int i = 1; i < count; ++i)
        if (table[i].equalsIgnoreCase(word))
            return table[i];
    return word == "Agressive" ? juce::String("Aggressive") : word;
}

// Free-running oscillators start every note at other phases, and two of them beat: the
// mean of three notes in a row steadies the measure. In dBFS.
double loudness(Engine& engine)
{
    double sum = 0.0;
    for (int n = 0; n < 3; ++n)
        sum += std::pow(10.0, engine.heldNoteLevel() / 20.0);
    return 20.0 * std::log10(std::max(sum / 3.0, 1.0e-10));
}

// The gains of engine F's own records that the parameter table does not reach: each part's
// voice amplifier level (slot 8, word 7, a fader position: 1.0 is +12 dB, where the default
// program's 0.7 is -2.4 dB), and the output mixer's output levels a, b and c (slot 34, words
// 25 to 27), whose sum multiplies the output; the default program uses c alone. The global
// Volume (index 184), which the player's Level knob moves, stands where the description sets
// it: the output levels make up the rest.
constexpr float kAmplifierLevel = 1.0f;
constexpr int kAmplifierSlot = 8;
constexpr int kAmplifierLevelWord = 7;
constexpr int kOutputMixerSlot = 34;
constexpr int kFirstOutputLevelWord = 25;
constexpr double kMostOutputLevels = 3.0; // a, b and c all at 1.0: +9.5 dB

void setAmplifierLevels(Engine& engine)
{
    engine.onMessageThread(
        [&]
        {
            auto* program = engine.get().getProgram();
            for (const int target : {1, 2}) // the upper and the lower part
            {
                program->setParameterFloat(target, kAmplifierSlot, kAmplifierLevelWord,
                                           kAmplifierLevel);
                program->sendModuleParameters(kAmplifierSlot, target);
            }
        });
}

// c carries the first 1.0 of the sum, a and b share the rest.
void setOutputLevels(Engine& engine, double sum)
{
    const auto c = static_cast<float>(std::min(sum, 1.0));
    const auto ab = static_cast<float>(std::max(0.0, (sum - 1.0) / 2.0));
    engine.onMessageThread(
        [&]
        {
            auto* program = engine.get().getProgram();
            int length = 0;
            int16_t* record = program->getModuleParameters(0, kOutputMixerSlot, length);
            if (record == nullptr || length < kFirstOutputLevelWord + 3)
                return;
            record[kFirstOutputLevelWord] = meridan::toQ14(ab);
            record[kFirstOutputLevelWord + 1] = meridan::toQ14(ab);
            record[kFirstOutputLevelWord + 2] = meridan::toQ14(c);
            program->sendModuleParameters(kOutputMixerSlot, 0);
        });
}

// The output levels' sum for the reference: the loudness rises with it, so halve the
// interval 12 times. Returns the level reached (below the reference when even the largest
// sum is quieter) and the sum.
double level(Engine& engine, double& sum)
{
    setAmplifierLevels(engine);
    double low = 0.0, high = kMostOutputLevels;
    for (int step = 0; step < 12; ++step)
    {
        sum = 0.5 * (low + high);
        setOutputLevels(engine, sum);
        (loudness(engine) < factory_level::kReferenceDbfs ? low : high) = sum;
    }
    sum = 0.5 * (low + high);
    setOutputLevels(engine, sum);
    return loudness(engine);
}

// The loudest peak the sound reaches at the current levels: single notes from C1 to C8 and,
// for the types played as held chords, the eight-note chord. Both scale with the output
// levels, as the reference does.
double loudestPeak(Engine& engine, bool chords)
{
    double peak = 0.0;
    for (int key = factory_level::kLowestC; key <= factory_level::kHighestC; key += 12)
        peak = std::max(peak, engine.heldPeak({key}, 0.5));
    if (chords)
        peak = std::max(
            peak, engine.heldPeak(
                      {std::begin(factory_level::kChord), std::end(factory_level::kChord)}, 2.0));
    return peak;
}

// Lowers a sound leveled at the reference whose peaks would pass the ceiling, as far as the
// lowest level allows. Returns the level reached.
double keepHeadroom(Engine& engine, bool chords, double reached, double& sum, double& peak)
{
    peak = loudestPeak(engine, chords);
    if (peak <= factory_level::kPeakCeiling)
        return reached;
    const double lowest = std::pow(10.0, (factory_level::kLowestDbfs - reached) / 20.0);
    sum *= std::max(factory_level::kPeakCeiling / peak, lowest);
    setOutputLevels(engine, sum);
    // The loudness follows the sum only roughly once a and b carry part of it, so a sound
    // lowered past the lowest level is brought back to it, in a few steps.
    double reachedNow = loudness(engine);
    for (int step = 0; step < 4 && reachedNow < factory_level::kLowestDbfs; ++step)
    {
        sum *= std::pow(10.0, (factory_level::kLowestDbfs + 0.05 - reachedNow) / 20.0);
        setOutputLevels(engine, sum);
        reachedNow = loudness(engine);
    }
    peak = loudestPeak(engine, chords);
    return reachedNow;
}

int build(const juce::File& descriptionFile, const juce::File& staged, const juce::File& database)
{
    Description description;
    juce::String error;
    if (!descriptionFile.existsAsFile() || !description.read(descriptionFile, error))
    {
        std::fprintf(stderr, "%s\n", error.isEmpty() ? "missing description" : error.toRawUTF8());
        return 1;
    }
    const auto factory = staged.getChildFile("Factory");
    // Files of sounds no longer described would stay listed: start from an empty folder.
    factory.deleteRecursively();

    FactoryList list;
    juce::StringArray offReference;
    for (const auto& multi : description.multis)
    {
        Engine engine;
        if (!engine.isUsable())
        {
            std::fprintf(stderr, "engine F did not initialise\n");
            return 1;
        }
        auto* upper = description.program(multi.upper);
        auto* lower = description.program(multi.lower);
        bool ok = true;
        engine.onMessageThread(
            [&]
            {
                auto& table = *engine.get().getParameters();
                table.setValue(meridan::ParameterIndex::keyMode,
                               meridan::stepValue(kModes.indexOf(multi.mode), 3));
                ok = apply(table, description.everyProgram, 0, upper->id, error) &&
                     apply(table, upper->settings, 0, upper->id, error) &&
                     apply(table, description.everyProgram, 1, lower->id, error) &&
                     apply(table, lower->settings, 1, lower->id, error) &&
                     apply(table, description.everyMulti, -1, multi.id, error) &&
                     apply(table, multi.settings, -1, multi.id, error);
            });
        if (!ok)
        {
            std::fprintf(stderr, "%s\n", error.toRawUTF8());
            return 1;
        }
        double sum = 0.0, peak = 0.0;
        const double reached =
            keepHeadroom(engine, factory_level::playsHeldChords(multi.type.toRawUTF8()),
                         level(engine, sum), sum, peak);
        std::printf("%-24s %-10s %6.1f dBFS at output levels %.3f, peak %.2f\n",
                    multi.name.toRawUTF8(), multi.type.toRawUTF8(), reached, sum, peak);
        // Reported after every multi has been measured, so one run shows them all.
        if (!factory_level::withinReference(reached))
            offReference.add(multi.id);

        juce::MemoryBlock upperBytes, lowerBytes, multiBytes;
        engine.onMessageThread(
            [&]
            {
                upperBytes = chunkBytes(engine.get().getUpperChunk());
                lowerBytes = chunkBytes(engine.get().getLowerChunk());
                multiBytes = chunkBytes(engine.get().getMultiChunk());
            });
        for (auto [program, bytes] : {std::pair{upper, &upperBytes}, std::pair{lower, &lowerBytes}})
        {
            if (program->written)
                continue;
            program->written = true;
            const auto header = headerOf("MeridanProgram", program->id, program->name,
                                         {{"Type", program->type}}, program->characteristics);
            const auto file = factory.getChildFile("Programs")
                                  .getChildFile(program->type)
                                  .getChildFile(program->id + ".mdp");
            if (!writePresetFile(file, *header, *bytes))
            {
                std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
        }
        const auto header = headerOf("MeridanMulti", multi.id, multi.name,
                                     {{"Project", "Factory"},
                                      {"Mode", multi.mode},
                                      {"Type", multi.type},
                                      {"Program1", multi.upper},
                                      {"Program2", multi.lower}},
                                     multi.characteristics);
        const auto file =
            factory.getChildFile("Multis").getChildFile(multi.type).getChildFile(multi.id + ".mdm");
        if (!writePresetFile(file, *header, multiBytes))
        {
            std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }

        FactoryPreset entry;
        entry.indexInBank = static_cast<int32_t>(list.presets.size());
        entry.preset = entry.indexInBank;
        entry.name = multi.name;
        entry.cpuClass = multi.cpuClass;
        entry.knobs = multi.knobs;
        entry.type = playerWord(multi.type, presetTypes, numPresetTypes);
        for (const auto& c : multi.characteristics)
            entry.characteristics.add(
                playerWord(c, presetCharacteristics, numPresetCharacteristics));
        list.presets.push_back(entry);
    }
    if (!offReference.isEmpty())
    {
        std::fprintf(stderr, "out of the reference even at the extreme output levels: %s\n",
                     offReference.joinIntoString(" ").toRawUTF8());
        return 1;
    }
    list.bankNames.add("Factory");
    list.bendRangeStep = description.bendRangeStep;
    list.performanceMap = description.performanceMap;

    // The player selects an engine F preset by its "idj", the multi's identifier.
    auto presetList = list.toPresetList("MERIDAN-6", "MD6");
    size_t n = 0;
    for (auto* preset : presetList->getChildWithTagNameIterator("Preset"))
        if (auto* id = preset->getChildByName("PresetId"))
            id->setAttribute("idj", description.multis[n++].id);
    if (!database.getParentDirectory().createDirectory() ||
        !PlayerDataStream::writeFile(database, *presetList))
    {
        std::fprintf(stderr, "cannot write %s\n", database.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}

int listParameters()
{
    Engine engine;
    if (!engine.isUsable())
        return 1;
    engine.onMessageThread(
        [&]
        {
            auto& table = *engine.get().getParameters();
            for (int i = 0; i < meridan::ParameterIndex::count; ++i)
                std::printf("%4d %2d %-10s %-40s %.6f %s\n", i, meridan::partOfIndex(i),
                            table.getShortName(i).toRawUTF8(), table.getLongName(i).toRawUTF8(),
                            static_cast<double>(table.getValue(i)),
                            table.getValueText(i).toRawUTF8());
        });
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && juce::String(argv[1]) == "--list")
        return listParameters();
    if (argc == 4)
        return build(juce::File(juce::String::fromUTF8(argv[1])),
                     juce::File(juce::String::fromUTF8(argv[2])),
                     juce::File(juce::String::fromUTF8(argv[3])));
    std::fprintf(stderr, "usage: %s <description> <staged folder> <output .wvdtb> | --list\n",
                 argv[0]);
    return 2;
}
