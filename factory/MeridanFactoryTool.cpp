// Build step: turns engine F's factory description (factory/meridan6/multis.txt) into its
// factory library: one ".mdp" file per program and one ".mdm" file per multi under the
// staged folder's "Factory" folder, and the player's database listing every multi.
//
//   wavorium_meridan_factory <description> <staged "Meridan-6" folder> <output 6.wvdtb>
//   wavorium_meridan_factory --list      (the parameter table: index, part, names, value)
//
// Every sound starts from the engine's default program: the tool builds an engine F filter,
// applies the description's values through the engine's own parameter table, levels the
// multi by its volume, and takes the payloads from the filter's own chunk objects, so the
// files hold exactly what the engine would load. The engine itself writes no file.
#include "engines/meridan/plugin/MeridanAudioFilter.h"
#include "factory/FactoryList.h"
#include "player/PlayerDataStream.h"
#include "player/presets/PresetVocabulary.h"
#include "vst_shell/PluginMessageThread.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Not an installation anyone registers: the filter's scan finds no preset file, so the
// default program and multi are what the values go over.
constexpr const char* kToolEngineName = "Meridan-6 factory tool";

// The loudness every multi is brought to (Engine::heldNoteLoudness, about -28 dBFS), which
// leaves room for chords below full scale.
constexpr double kTargetRms = 0.04;
constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 512;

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

    // The loudness of a held note 60 at velocity 100: the largest RMS of the 0.1 s windows
    // of its first 1.5 s (so that a plucked sound counts by its attack and a slow pad by its
    // body), both channels; then the release until the output is silent (at most 20 s), so
    // that the next measurement starts from silence.
    double heldNoteLoudness()
    {
        juce::AudioSampleBuffer in(0, kBlock), out(2, kBlock);
        constexpr int window = static_cast<int>(kSampleRate / 10.0);
        const int held = static_cast<int>(1.5 * kSampleRate) / kBlock;
        const int release = static_cast<int>(20.0 * kSampleRate) / kBlock;
        double sum = 0.0, loudest = 0.0;
        int counted = 0;
        // Four blocks first: the values reach the kernel.
        for (int b = 0; b < 4 + held + release; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 4)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
            if (b == 4 + held)
                midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
            out.clear();
            filter->processBlock(in, out, false, midi);
            if (b >= 4 + held && out.getMagnitude(0, kBlock) < 1.0e-6f)
                break;
            if (b < 4 || b >= 4 + held)
                continue;
            for (int i = 0; i < kBlock; ++i)
            {
                const double l = out.getSample(0, i), r = out.getSample(1, i);
                sum += 0.5 * (l * l + r * r);
                if (++counted == window)
                {
                    loudest = std::max(loudest, std::sqrt(sum / window));
                    sum = 0.0;
                    counted = 0;
                }
            }
        }
        return loudest;
    }

private:
    juce::SharedResourcePointer<PluginMessageThread> messageThread;
    std::unique_ptr<meridan::VelmoraFindFolder> folder;
    std::unique_ptr<meridan::MeridanAudioFilter> filter;
    bool usable = false;
};

// ---------------------------------------------------------------------------------------
// The description.
//
//   program <id> <Type> <Characteristic[,Characteristic...]> <name ...>
//   multi <id> <Whole|Dual|Split> <Type> <Characteristic[,...]> <name ...>
//   upper <program id>          (the multi's upper program, "Program1")
//   lower <program id>          (its lower program, "Program2"; the upper one when absent)
//   set <key> <value> ...       (values of the program or multi declared last)
//
// A program's keys are its part's parameters in upper-part form: the short name without
// the part letter ("LpfCut") or the index (12); the tool applies them to whichever part
// plays the program. A multi's keys are global parameters, by short name or index. Values
// are normalised 0..1, applied in the order given, over the default program.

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
    Settings settings;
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
            const auto rest = [&w](int from)
            {
                juce::StringArray tail;
                for (int i = from; i < w.size(); ++i)
                    tail.add(w[i]);
                return tail.joinIntoString(" ");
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
                p.name = rest(4);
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
                m.name = rest(5);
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
            else if (w[0] == "set" && w.size() % 2 == 1 && last != nullptr)
            {
                for (int i = 1; i < w.size(); ++i)
                    last->words.add(w[i]);
            }
            else
            {
                error = where + "not a program, multi, upper, lower or set line";
                return false;
            }
        }
        for (auto& m : multis)
        {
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
// mean of three notes in a row steadies the measure.
double loudness(Engine& engine)
{
    double sum = 0.0;
    for (int n = 0; n < 3; ++n)
        sum += engine.heldNoteLoudness();
    return sum / 3.0;
}

// Volume (index 184) for the target loudness: the loudness rises with the volume, so
// halve the interval 12 times. Returns the loudness reached (below the target when even
// the full volume is quieter).
double level(Engine& engine, float& volume)
{
    float low = 0.0f, high = 1.0f;
    for (int step = 0; step < 12; ++step)
    {
        volume = 0.5f * (low + high);
        engine.onMessageThread([&] { engine.get().getParameters()->setValue(184, volume); });
        (loudness(engine) < kTargetRms ? low : high) = volume;
    }
    volume = 0.5f * (low + high);
    engine.onMessageThread([&] { engine.get().getParameters()->setValue(184, volume); });
    return loudness(engine);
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
    juce::StringArray tooQuiet;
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
                ok = apply(table, upper->settings, 0, upper->id, error) &&
                     apply(table, lower->settings, 1, lower->id, error) &&
                     apply(table, multi.settings, -1, multi.id, error);
            });
        if (!ok)
        {
            std::fprintf(stderr, "%s\n", error.toRawUTF8());
            return 1;
        }
        float volume = 0.0f;
        const double reached = level(engine, volume);
        std::printf("%-24s %-10s loudness %.4f at volume %.3f\n", multi.name.toRawUTF8(),
                    multi.type.toRawUTF8(), reached, static_cast<double>(volume));
        // Reported after every multi has been measured, so one run shows them all.
        if (volume > 0.99f && reached < 0.8 * kTargetRms)
            tooQuiet.add(multi.id);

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
        entry.type = playerWord(multi.type, presetTypes, numPresetTypes);
        for (const auto& c : multi.characteristics)
            entry.characteristics.add(
                playerWord(c, presetCharacteristics, numPresetCharacteristics));
        list.presets.push_back(entry);
    }
    if (!tooQuiet.isEmpty())
    {
        std::fprintf(stderr, "too quiet even at full volume: %s\n",
                     tooQuiet.joinIntoString(" ").toRawUTF8());
        return 1;
    }
    list.bankNames.add("Factory");

    // The player selects an engine F preset by its "idj", the multi's identifier.
    auto presetList = list.toPresetList("MERIDAN-6", "MD6");
    int n = 0;
    for (auto* preset : presetList->getChildWithTagNameIterator("Preset"))
        if (auto* id = preset->getChildByName("PresetId"))
            id->setAttribute("idj", description.multis[static_cast<size_t>(n++)].id);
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
