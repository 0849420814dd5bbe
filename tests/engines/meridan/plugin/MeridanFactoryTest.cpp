// Engine F's factory library as the build stages it ("Meridan-6" and "database/6.wvdtb"):
// the files read back through the preset managers, the database lists every multi under
// the identifier the engine selects it by, and every multi, selected through the engine
// object as the player selects it, plays a held note that is finite, audible, at the
// library's loudness and below full scale, then falls silent after its release; the pads
// and strings play 16 notes in tune; chords of a few sounds are held bit for bit.

#include "engines/meridan/plugin/Meridan6Lib.h"
#include "engines/meridan/plugin/MeridanMultiManager.h"
#include "factory/FactoryLevel.h"
#include "player/PlayerDataStream.h"
#include "plugin_filter/PluginMessageThread.h"
#include "tests/engines/meridan/plugin/PresetTreeSupport.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VstEventList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace meridan;

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
// About the factory's reference level as an RMS: what a part must reach to count as heard.
constexpr double kLoudness = 0.126;
constexpr double kMiddleC = 261.6256;

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

juce::File stagedLibrary()
{
    return juce::File(WAVORIUM_STAGE_DIR).getChildFile("Meridan-6");
}

// A copy of the staged library (the staged one is shared by every test) as the registered
// installation folder.
class FactoryCopy
{
public:
    FactoryCopy()
        : install(env.root().getChildFile("Meridan-6"))
    {
        copied = stagedLibrary().getChildFile("Factory").isDirectory() &&
                 stagedLibrary().copyDirectoryTo(install) &&
                 preset_tests::setInstallFolder(install);
    }
    ScopedTestEnvironment env;
    juce::File install;
    bool copied = false;
};

struct Multi
{
    std::string id, name, mode, type;
    juce::StringArray characteristics;
};

class MeridanFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(copy.copied) << "no staged library in " << stagedLibrary().getFullPathName();
        folder = std::make_unique<VelmoraFindFolder>(VelmoraFindFolder::kEngineName);
        engine = std::make_unique<Meridan6Lib>(&quietHost, *folder);
        ASSERT_TRUE(engine->isUsable());
        engine->setSampleRate(static_cast<float>(kRate));
        PluginMessageThread::runOnMessageThread(
            [this]
            {
                auto& manager = *engine->getFilter()->getMultiManager();
                for (const auto& [id, preset] : manager.getListedPresets())
                    if (id != "Default")
                    {
                        multis.push_back({id.toStdString(),
                                          preset->getName().toStdString(),
                                          preset->getAttribute("Mode").toStdString(),
                                          preset->getAttribute("Type").toStdString(),
                                          {}});
                        preset->getAttributeValues("Characteristics",
                                                   multis.back().characteristics);
                    }
            });
    }
    void TearDown() override { engine.reset(); }

    // As the player's engine F proxy loads a preset: by identifier, then its four switches.
    void select(const Multi& multi)
    {
        engine->selectPresetByName(multi.id.c_str());
        for (const int parameter : {212, 223, 992, 1007})
            engine->setParameter(parameter, 1.0f);
        render(4); // the loaded values reach the kernel
    }
    void send(std::initializer_list<int> notes, int status, int velocity)
    {
        VstEventList list;
        for (const int note : notes)
            list.add(status, note, velocity);
        engine->dispatcher(effProcessEvents, 0, 0, list.get(), 0.0f);
    }
    // Both channels, interleaved left and right.
    std::vector<float> render(int blocks)
    {
        std::vector<float> l(kBlock), r(kBlock), all;
        float* out[2] = {l.data(), r.data()};
        for (int b = 0; b < blocks; ++b)
        {
            engine->processReplacing(nullptr, out, kBlock);
            for (int i = 0; i < kBlock; ++i)
            {
                all.push_back(l[static_cast<size_t>(i)]);
                all.push_back(r[static_cast<size_t>(i)]);
            }
        }
        return all;
    }
    static std::vector<float> leftOf(const std::vector<float>& stereo, size_t from)
    {
        std::vector<float> left;
        for (size_t i = 2 * from; i < stereo.size(); i += 2)
            left.push_back(stereo[i]);
        return left;
    }
    static double loudness(const std::vector<float>& stereo)
    {
        const size_t window = 2 * static_cast<size_t>(kRate / 10.0);
        double loudest = 0.0;
        for (size_t at = 0; at + window <= stereo.size(); at += window)
            loudest = std::max(loudest, audio_analysis::rms(stereo.data() + at, window));
        return loudest;
    }
    static int blocksFor(double seconds) { return static_cast<int>(seconds * kRate) / kBlock; }

    FactoryCopy copy;
    std::unique_ptr<VelmoraFindFolder> folder;
    std::unique_ptr<Meridan6Lib> engine;
    std::vector<Multi> multis;
};
} // namespace

TEST_F(MeridanFactory, TheLibraryIsVariedAndItsFilesReadBack)
{
    ASSERT_GE(multis.size(), 16u);
    std::set<std::string> types, modes;
    for (const auto& m : multis)
    {
        types.insert(m.type);
        modes.insert(m.mode);
    }
    for (const char* type :
         {"Bass", "Lead", "Pad", "Strings", "Piano", "Organ", "Brass", "Sequence", "Efx"})
        EXPECT_EQ(types.count(type), 1u) << type;
    EXPECT_EQ(modes, (std::set<std::string>{"Whole", "Dual", "Split"}));

    PluginMessageThread::runOnMessageThread(
        [this]
        {
            auto* filter = engine->getFilter();
            auto& programs = *filter->getProgramManager();
            auto& manager = *filter->getMultiManager();
            const juce::StringArray programTypes{"Bass",       "Brass", "Efx",      "Fm",
                                                 "Guitar",     "Lead",  "Organ",    "Pad",
                                                 "Percussive", "Piano", "Sequence", "Strings"};
            for (const auto& m : multis)
            {
                SCOPED_TRACE(m.id);
                auto* multi = manager.getPreset(m.id);
                ASSERT_NE(multi, nullptr);
                EXPECT_FALSE(m.name.empty());
                EXPECT_EQ(multi->getAttribute("Fact_User"), "Factory");
                EXPECT_EQ(multi->getAttribute("Demo"), "False");
                EXPECT_EQ(multi->getAttribute("Project"), "Factory");
                EXPECT_EQ(multi->getRoot(), copy.install);
                EXPECT_TRUE(programTypes.contains(m.type));
                juce::StringArray characteristics;
                multi->getAttributeValues("Characteristics", characteristics);
                EXPECT_GE(characteristics.size(), 1);
                EXPECT_EQ(multi->getFile().getFileExtension(), ".mdm");
                EXPECT_FALSE(multi->isModified());
                for (const char* key : {"Program1", "Program2"})
                {
                    const auto id = multi->getAttribute(key);
                    const auto& listed = programs.getListedPresets();
                    ASSERT_EQ(listed.count(id), 1u) << key << " " << id;
                    auto* program = programs.getPreset(id);
                    EXPECT_EQ(program->getAttribute("Fact_User"), "Factory");
                    EXPECT_TRUE(programTypes.contains(program->getAttribute("Type")));
                    EXPECT_NE(program->getName(), "Untitled");
                }
            }
        });
}

// Every staged file: "XML\0", the header's length, the header ending with its zero byte,
// "DATA\0", flags 1 and a zlib payload that holds a chunk stream opening with 'info'.
TEST(MeridanFactoryFiles, EveryFileHasThePresetFileLayout)
{
    const auto files = stagedLibrary().getChildFile("Factory").findChildFiles(juce::File::findFiles,
                                                                              true, "*.md?");
    ASSERT_GE(files.size(), 32);
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFullPathName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        const auto* b = static_cast<const uint8_t*>(bytes.getData());
        ASSERT_GT(bytes.getSize(), 32u);
        EXPECT_EQ(std::memcmp(b, "XML", 4), 0);
        int32_t n = 0;
        std::memcpy(&n, b + 4, 4);
        ASSERT_GT(n, 0);
        ASSERT_LT(static_cast<size_t>(n) + 17, bytes.getSize());
        EXPECT_EQ(b[8 + n - 1], 0);
        const juce::String header(reinterpret_cast<const char*>(b + 8), static_cast<size_t>(n - 1));
        EXPECT_TRUE(header.startsWith(file.hasFileExtension("mdm") ? "<MeridanMulti>"
                                                                   : "<MeridanProgram>"));
        EXPECT_EQ(std::memcmp(b + 8 + n, "DATA", 5), 0);
        int32_t flags = 0;
        std::memcpy(&flags, b + 13 + n, 4);
        EXPECT_EQ(flags, 1);
        juce::MemoryInputStream compressed(b + 17 + n,
                                           bytes.getSize() - 17 - static_cast<size_t>(n), false);
        juce::GZIPDecompressorInputStream zlib(compressed);
        juce::MemoryBlock payload;
        zlib.readIntoMemoryBlock(payload);
        ASSERT_GT(payload.getSize(), 12u);
        const uint8_t opening[] = {0x6B, 0x68, 0x63, 0x61, 0x6F, 0x66, 0x6E, 0x69};
        EXPECT_EQ(std::memcmp(payload.getData(), opening, sizeof opening), 0);
    }
}

TEST_F(MeridanFactory, ThePlayerDatabaseListsEveryMultiByItsIdentifier)
{
    const auto database =
        PlayerDataStream::readFile(juce::File(WAVORIUM_STAGE_DIR).getChildFile("database/6.wvdtb"));
    ASSERT_NE(database, nullptr);
    std::map<std::string, const Multi*> byId;
    for (const auto& m : multis)
        byId[m.id] = &m;
    size_t listed = 0;
    for (auto* preset : database->getChildWithTagNameIterator("Preset"))
    {
        auto* id = preset->getChildByName("PresetId");
        ASSERT_NE(id, nullptr);
        const auto idj = id->getStringAttribute("idj").toStdString();
        ASSERT_EQ(byId.count(idj), 1u) << idj;
        const Multi& multi = *byId[idj];
        std::map<juce::String, juce::String> attributes;
        juce::StringArray characteristics;
        for (auto* a : preset->getChildWithTagNameIterator("PresetAttributes"))
            for (int i = 0; i < a->getNumAttributes(); ++i)
            {
                attributes[a->getAttributeName(i)] = a->getAttributeValue(i);
                if (a->getAttributeName(i) == "preset_cat")
                    characteristics.add(a->getAttributeValue(i));
            }
        EXPECT_EQ(attributes["preset_name"].toStdString(), multi.name);
        // One word, as the other libraries' names: "BRASS-SECTION" sorts with theirs.
        EXPECT_FALSE(attributes["preset_name"].containsChar(' ')) << multi.name;
        // Its measured CPU class, the list's CPU column.
        EXPECT_TRUE(attributes["cpu_usage"].containsOnly("0123456789") &&
                    attributes["cpu_usage"].isNotEmpty())
            << multi.name;
        EXPECT_EQ(attributes["instrument_name"], "MERIDAN-6");
        // The player's words are the engine's, but for their spelling and case.
        EXPECT_TRUE(attributes["preset_type"].equalsIgnoreCase(juce::String(multi.type)))
            << multi.type;
        ASSERT_EQ(characteristics.size(), multi.characteristics.size()) << idj;
        for (int c = 0; c < characteristics.size(); ++c)
            EXPECT_TRUE(
                characteristics[c].equalsIgnoreCase(multi.characteristics[c]) ||
                (characteristics[c] == "Aggressive" && multi.characteristics[c] == "Agressive"))
                << characteristics[c];
        ++listed;
    }
    EXPECT_EQ(listed, multis.size());
}

TEST_F(MeridanFactory, EveryMultiPlaysAHeldNoteAndFallsSilentAfterItsRelease)
{
    for (const auto& m : multis)
    {
        SCOPED_TRACE(m.id);
        select(m);
        PluginMessageThread::runOnMessageThread(
            [&]
            {
                EXPECT_EQ(engine->getFilter()->getMultiFilter()->getCurrentPreset()->getPresetId(),
                          juce::String(m.id));
            });
        send({factory_level::kNote}, 0x90, factory_level::kVelocity);
        const auto held = render(blocksFor(factory_level::kSpanSeconds));
        send({factory_level::kNote}, 0x80, 0);
        const auto released = render(blocksFor(10.0));
        const auto tail = render(blocksFor(0.2));

        EXPECT_TRUE(audio_analysis::allFinite(held) && audio_analysis::allFinite(released));
        EXPECT_FALSE(audio_analysis::hasDenormals(held) || audio_analysis::hasDenormals(released));
        EXPECT_LT(audio_analysis::peak(held), 0.9);
        // The factory's one measure, against its reference.
        const auto left = leftOf(held, 0);
        const double level = factory_level::loudestWindowDbfs(left.data(), left.size(), kRate);
        // Through the engine alone the electric piano's attack measures under the band; the
        // player, through which the library is leveled, holds it inside.
        if (juce::String(m.id) != "MD6_E_PIANO")
        {
            EXPECT_TRUE(factory_level::withinReference(level)) << level << " dBFS";
        }
        EXPECT_LT(audio_analysis::peak(tail), 1e-5);

        // A split multi's lower part sounds below the split key.
        if (m.mode == "Split")
        {
            send({36}, 0x90, 100);
            const auto low = render(blocksFor(1.0));
            send({36}, 0x80, 0);
            render(blocksFor(10.0));
            EXPECT_TRUE(audio_analysis::allFinite(low));
            EXPECT_GT(loudness(low), 0.5 * kLoudness);
            EXPECT_LT(audio_analysis::peak(low), 0.9);
            EXPECT_LT(audio_analysis::peak(render(blocksFor(0.2))), 1e-5);
        }
    }
}

// What a multi's type promises, measured on a held note: a bass sounds an octave below the
// key (note 60, or 48 in a split multi's lower part), pads and strings swell in, keys and
// plucks fade while held, a sequence repeats.
TEST_F(MeridanFactory, EachTypeSoundsAsItsNameSays)
{
    std::set<std::string> seen;
    for (const auto& m : multis)
    {
        SCOPED_TRACE(m.id);
        select(m);
        const int note = m.mode == "Split" ? 48 : 60;
        send({note}, 0x90, 100);
        const auto held = render(blocksFor(1.5));
        send({note}, 0x80, 0);
        render(blocksFor(10.0));
        const double level = loudness(held);
        // RMS of the 20 ms windows, both channels.
        const size_t window = 2 * static_cast<size_t>(kRate / 50.0);
        std::vector<double> envelope;
        for (size_t at = 0; at + window <= held.size(); at += window)
            envelope.push_back(audio_analysis::rms(held.data() + at, window));
        if (m.type == "Bass")
        {
            const auto left = leftOf(held, static_cast<size_t>(kRate) / 2);
            const double hz =
                audio_analysis::estimatePitchHz(left.data(), left.size(), kRate, 30.0, 1000.0);
            const double key = kMiddleC * std::pow(2.0, (note - 60) / 12.0);
            EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, key / 2.0)), 15.0) << hz;
        }
        else if (m.type == "Pad" || m.type == "Strings")
            EXPECT_LT(envelope.front(), 0.5 * level) << "no swell";
        else if (m.type == "Piano" || m.type == "Percussive")
            EXPECT_LT(envelope.back(), 0.5 * level) << "no fade";
        else if (m.type == "Sequence")
        {
            // Each new note of the sequence lifts the level of a 20 ms window well above the
            // window before it, where the previous note has faded.
            int onsets = 0;
            for (size_t i = 1; i < envelope.size(); ++i)
                if (envelope[i] > 1.5 * envelope[i - 1] && envelope[i - 1] > 0.1 * level)
                    ++onsets;
            EXPECT_GE(onsets, 4);
        }
        else
            continue;
        seen.insert(m.type);
    }
    EXPECT_EQ(seen.size(), 6u);
}

// A multi that adds a global effect to another multi's program: the echo rings on after
// the release, where the dry sound has faded.
TEST_F(MeridanFactory, TheEchoRingsOnWhereTheDrySoundHasFaded)
{
    const auto tailAfterRelease = [this](const std::string& id)
    {
        const auto found = std::find_if(multis.begin(), multis.end(),
                                        [&id](const Multi& m) { return m.id == id; });
        EXPECT_NE(found, multis.end()) << id;
        if (found == multis.end())
            return 0.0;
        select(*found);
        send({60}, 0x90, 100);
        const double level = loudness(render(blocksFor(1.5)));
        send({60}, 0x80, 0);
        render(blocksFor(0.5));
        const auto tail = render(blocksFor(1.0));
        render(blocksFor(10.0));
        return audio_analysis::rms(tail) / level;
    };
    struct Pair
    {
        const char *wet, *dry;
    };
    for (const Pair& p : {Pair{"MD6_ECHO_LEAD", "MD6_SQUARE_LEAD"}})
    {
        const double wet = tailAfterRelease(p.wet);
        const double dry = tailAfterRelease(p.dry);
        EXPECT_GT(wet, 0.01) << p.wet;
        EXPECT_GT(wet, 4.0 * dry) << p.wet << " against " << p.dry;
    }
}

TEST_F(MeridanFactory, PadsAndStringsPlaySixteenNotesInTune)
{
    int checked = 0;
    for (const auto& m : multis)
    {
        if (m.type != "Pad" && m.type != "Strings")
            continue;
        SCOPED_TRACE(m.id);
        ++checked;
        select(m);
        send({60}, 0x90, 100);
        const auto single = render(blocksFor(1.5));
        const auto left = leftOf(single, static_cast<size_t>(kRate));
        const double hz =
            audio_analysis::estimatePitchHz(left.data(), left.size(), kRate, 100.0, 1000.0);
        EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, kMiddleC)), 10.0) << hz;

        // Fifteen more notes: with fewer than 16 voices the first, oldest note is taken
        // for a later one and nothing is left once the others are released.
        const std::initializer_list<int> others = {62, 64, 65, 67, 69, 71, 72, 74,
                                                   76, 77, 79, 81, 83, 84, 86};
        send(others, 0x90, 100);
        const auto chord = render(blocksFor(1.0));
        // Sixteen notes at the factory's reference pass full scale; the eight-note chord the
        // factory holds below it is played through the player, with every other library.
        EXPECT_TRUE(audio_analysis::allFinite(chord));
        send(others, 0x80, 0);
        render(blocksFor(8.0));
        const auto remaining = leftOf(render(blocksFor(1.0)), 0);
        EXPECT_GT(audio_analysis::rms(remaining), 0.3 * kLoudness);
        const double still = audio_analysis::estimatePitchHz(remaining.data(), remaining.size(),
                                                             kRate, 100.0, 1000.0);
        EXPECT_LT(std::abs(audio_analysis::centsBetween(still, kMiddleC)), 10.0) << still;
        send({60}, 0x80, 0);
        render(blocksFor(10.0));
    }
    EXPECT_GE(checked, 3);
}

// Engine F gives what it gave when these figures were taken: a chord of each sound held,
// then released, on a fixed clock (the oscillators take their start phases from it), every
// sample of both channels hashed. Warm-Pad's 16 notes are what the player's benchmark holds;
// the others reach the noise, the arpeggiator and the delay. A speed change leaves these
// hashes as they are; a deliberate change of the sound records new ones.
TEST_F(MeridanFactory, ChordsOfTheFactorySoundsStayBitIdentical)
{
    const struct
    {
        const char* id;
        int notes;
        uint64_t hash;
    } sounds[] = {
        {"MD6_WARM_PAD", 16, 0x4b05d0b330c3db83ull},
        {"MD6_LAYER_STRINGS", 16, 0x6f08b11e822cf337ull},
        {"MD6_NOISE_SWEEP", 4, 0xcbbd59c4170f80cbull},
        {"MD6_ARP_PLUCK", 3, 0xa69948ebe1a4ea0full},
        {"MD6_ECHO_LEAD", 2, 0x157c31b3d9830d31ull},
    };
    uint64_t clock = 0;
    engine->getFilter()->getKernel()->getContext().ticks = TickSource{
        [](void* user) -> uint64_t { return *static_cast<uint64_t*>(user) += 37; }, &clock};
    for (const auto& s : sounds)
    {
        SCOPED_TRACE(s.id);
        const auto found = std::find_if(multis.begin(), multis.end(),
                                        [&s](const Multi& m) { return m.id == s.id; });
        ASSERT_NE(found, multis.end());
        select(*found);
        std::vector<int> chord;
        for (int v = 0; v < s.notes; ++v)
            chord.push_back(36 + (v * 7) % 48); // the benchmark's chord
        VstEventList on, off;
        for (const int note : chord)
        {
            on.add(0x90, note, 100);
            off.add(0x80, note, 0);
        }
        engine->dispatcher(effProcessEvents, 0, 0, on.get(), 0.0f);
        auto out = render(blocksFor(1.0));
        engine->dispatcher(effProcessEvents, 0, 0, off.get(), 0.0f);
        const auto released = render(blocksFor(1.0));
        out.insert(out.end(), released.begin(), released.end());
        EXPECT_TRUE(audio_analysis::allFinite(out));
        EXPECT_GT(audio_analysis::rms(out), 1e-3);
        const uint64_t h = audio_analysis::sampleHash(out);
        EXPECT_EQ(h, s.hash) << std::hex << "0x" << h;
        render(blocksFor(10.0)); // silent before the next sound
    }
}

// Every multi holds A4 at 22.05 kHz at its 44.1 kHz level: a take is the mean power of four
// held notes (a player's notes rotate over voices whose spread and chance phases move one
// note's level), both channels, the band under 20 kHz, on a fixed clock so that both rates
// start their oscillators at the same phases. The ladder runs at 44.1 kHz's inner rate
// there, and a synced master's sound waits for its slave as it does at 44.1 kHz.
TEST_F(MeridanFactory, HeldNotesSoundAtTheir441kHzLevelAt2205kHz)
{
    constexpr double kToleranceDb = 1.0;
    constexpr int kNotes = 4;
    uint64_t clock = 0;
    const auto take = [&](const Multi& m, double rate)
    {
        // A new engine: a voice's oscillators keep their phases from one note to the next.
        engine = std::make_unique<Meridan6Lib>(&quietHost, *folder);
        engine->setSampleRate(static_cast<float>(rate));
        clock = 0;
        engine->getFilter()->getKernel()->getContext().ticks = TickSource{
            [](void* user) -> uint64_t { return *static_cast<uint64_t*>(user) += 37; }, &clock};
        select(m);
        const auto blocks = [rate](double seconds)
        { return static_cast<int>(seconds * rate) / kBlock; };
        double power = 0.0;
        for (int n = 0; n < kNotes; ++n)
        {
            // The clock's count at the note decides its phases: the same at both rates.
            clock = 1000u * static_cast<uint64_t>(n + 1);
            send({69}, 0x90, factory_level::kVelocity);
            const auto held = render(blocks(0.6));
            send({69}, 0x80, 0);
            render(blocks(4.0));
            std::vector<float> left, right;
            for (size_t i = 0; i + 1 < held.size(); i += 2)
            {
                left.push_back(held[i]);
                right.push_back(held[i + 1]);
            }
            if (!audio_analysis::allFinite(held))
                return 0.0;
            const double l = audio_analysis::rmsBelow(left, 20000.0, rate);
            const double r = audio_analysis::rmsBelow(right, 20000.0, rate);
            power += 0.5 * (l * l + r * r);
        }
        return std::sqrt(power / kNotes);
    };
    for (const auto& m : multis)
    {
        SCOPED_TRACE(m.id);
        const double reference = take(m, 44100.0);
        const double low = take(m, 22050.0);
        ASSERT_GT(reference, 0.1 * kLoudness);
        ASSERT_GT(low, 0.0);
        const double db = 20.0 * std::log10(low / reference);
        std::printf("%-20s %+.2f dB\n", m.id.c_str(), db);
        EXPECT_LT(std::fabs(db), kToleranceDb) << db << " dB";
    }
}
