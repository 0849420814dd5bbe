// Every engine as the player loads it (engines A, B, C and F from their files, both models of
// engine E compiled in), fed what a careless host or a damaged state may hand it: random
// parameter sets, and values far outside 0..1 on every parameter. A held chord must stay
// finite and bounded, and a clean program afterwards must sound as it should.

#include "platform/Registry.h"
#include "player/CDovQXEx.h"
#include "player/CDovrel3Ex.h"
#include "player/CMd6xEx.h"
#include "player/CPluginProxy.h"
#include "player/EngineHost.h"
#include "tests/player/engines/TestEngines.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
// Far above any level an engine's own ranges produce, far below a runaway state.
constexpr double kSanePeak = 100.0;

// One row of the parameter table. It holds a factory and not an instance, so each test builds and
// loads an engine of its own.
struct EngineCase
{
    const char* name;
    std::function<std::unique_ptr<CVelmoraInstrument>()> make;
    // Every index the engine takes, beyond those it announces to the player.
    int32_t indexCount;
};

// The counts can be far above what getNumParameters returns: engine B announces 391 parameters and
// is listed with 799 indices.
const EngineCase kEngines[] = {
    {"A", [] { return std::make_unique<CPluginProxy<0>>(); }, 164},
    {"C", [] { return std::make_unique<CPluginProxy<1>>(); }, 2109},
    {"B", [] { return std::make_unique<CPluginProxy<2>>(); }, 799},
    {"E QX", [] { return std::make_unique<CDovQXEx>(); }, 221},
    {"E 3", [] { return std::make_unique<CDovrel3Ex>(); }, 221},
    {"F", [] { return std::make_unique<CMd6xEx>(); }, 1010},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EngineCase. Without it, failures would show the parameter as raw bytes.
void PrintTo(const EngineCase& c, std::ostream* out)
{
    *out << "engine " << c.name;
}

struct Measure
{
    double peak = 0.0;
    // Starts true and can only turn false. It is kept apart from peak because std::max in play
    // drops a NaN given as its second argument, so a peak can look ordinary although samples were
    // not finite.
    bool finite = true;
};

// Loads one engine per test and records its parameters as the clean state. Tests then alternate
// between writing parameters, play and release, and use restoreClean to get back to the recorded
// values.
class EngineBoundsTest : public ::testing::TestWithParam<EngineCase>
{
protected:
    // The order matters: engine files, registry entries and presets have to be in place before
    // load, and the snapshot in clean comes last, after the preset is selected and some blocks are
    // rendered. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        // All four files are staged whichever engine is under test, so each case starts from the
        // same folder.
        install = TestEngines::stage(env, {{"solvane.dll", juce::File(WAVORIUM_SOLVANE_ENGINE)},
                                           {"hl70.dll", juce::File(WAVORIUM_HL70_ENGINE)},
                                           {"bxm.dll", juce::File(WAVORIUM_BXM_ENGINE)},
                                           {"meridan6.dll", juce::File(WAVORIUM_MERIDAN_ENGINE)}});
        // The engines' own stores; engines B and C get one sounding preset each, engine A's
        // default program sounds by itself.
        for (const char* store : {"solvane", "Brex2", "Hl70"})
        {
            const auto folder = install.getChildFile(store);
            folder.getChildFile("save").createDirectory();
            folder.getChildFile("save/controlMidi").replaceWithText("");
            Registry::writeString(RegistryHive::LocalMachine,
                                  std::string("SOFTWARE\\Velmora\\Wavorium\\") + store,
                                  "installdir", folder.getFullPathName().toStdString() + "/");
        }
        write("Brex2", "save/P0/NomPreset", "Factory FACTORY\n");
        write("Brex2", "save/P0/B0/NomBanque", "Keys\n");
        write("Brex2", "save/P0/B0/I0/NomInstrument", "Saw\n");
        write("Brex2", "save/P0/B0/I0/Parametres",
              "Nom Saw\nINPUT_FILTRE1 OUT_OSC1_SAW\nINPUT_VCA1 OUT_FILT1_OUTPUT\n"
              "FREQ_FILTRE1 0.5\nVOLUME_VCA1 0.75\nIN_TRIGG_ADSR_VCA1 OUT_TRIGG_CLAVIER\n"
              "SEUIL_SUIVIT2 0\nPIVOT_SUIVIT2 0.4724\nPENTE_SUIVIT2 0.25\nVOLUME_GENERAL 0.6\n");
        write("Hl70", "save/P0/NomPreset", "Factory FACTORY\n");
        write("Hl70", "save/P0/B0/NomBanque", "Keys\n");
        write("Hl70", "save/P0/B0/I0/NomInstrument", "Plain\n");
        juce::String plain = "Nom Plain\nVOLUME 0.7\n";
        // Writes eight lines, NUM_PATCH_VOIE1 to NUM_PATCH_VOIE8, each with the value 0.
        for (int v = 1; v <= 8; ++v)
            plain << "NUM_PATCH_VOIE" << v << " 0\n";
        write("Hl70", "save/P0/B0/I0/Parametres", plain);
        write("Hl70", "save/P0/B0/I0/Patch1", "OSC1_KEYB 1\nOSC2_KEYB 1\n");
        proxy = GetParam().make();
        ASSERT_EQ(proxy->load(), EngineHost::kLoadOk);
        engine = proxy->getEngine();
        ASSERT_NE(engine, nullptr);
        // The bank count is tested first, so presets are not asked of a bank that does not exist.
        // An engine without banks or presets keeps its default program.
        if (engine->getNumBanks() > 0 && engine->getNumPresets(0, 0) > 0)
            engine->selectPreset(0, 0, 0);
        proxy->setSampleRate(kRate);
        proxy->setTune(0.5f);
        play(4 * kBlock, false); // engine F's default program reaches its kernel
        // Position i in clean holds parameter i, which restoreClean relies on. This has to run
        // before a test writes any parameter.
        for (int32_t i = 0; i < GetParam().indexCount; ++i)
            clean.push_back(engine->getParameter(i));
    }

    // The engine pointer is not cleared here, so it must not be used after this.
    void TearDown() override { proxy.reset(); }

    void write(const char* store, const char* relative, const juce::String& text) const
    {
        // Creating the parent folders first lets the preset files be written without preparing
        // their directories.
        const auto file = install.getChildFile(store).getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    }

    // Frames of the held chord C-E-G (struck in the first block when `strike`), both channels.
    Measure play(int frames, bool strike)
    {
        Measure m;
        juce::AudioSampleBuffer output(2, kBlock);
        // Renders whole blocks, so the length is rounded up: 44100 frames become 87 blocks, or
        // 44544 frames.
        for (int done = 0; done < frames; done += kBlock)
        {
            // A fresh buffer for each block keeps the note-ons in the first one; a reused buffer
            // would strike the chord again every 512 frames.
            juce::MidiBuffer events;
            if (strike && done == 0)
                for (const int note : {60, 64, 67})
                    events.addEvent(
                        juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
            proxy->render(output, false, events, nullptr);
            for (int c = 0; c < 2; ++c)
            {
                const float* s = output.getReadPointer(c);
                // Once a block has failed, the short circuit keeps the result false for the rest
                // of the run.
                m.finite = m.finite && audio_analysis::allFinite(s, kBlock);
                m.peak = std::max(m.peak, audio_analysis::peak(s, kBlock));
            }
        }
        return m;
    }

    // Ends the chord that play struck, so the notes have to match the ones there. It renders a
    // single block and measures nothing; whatever still rings carries over into the next play.
    void release()
    {
        juce::AudioSampleBuffer output(2, kBlock);
        juce::MidiBuffer events;
        for (const int note : {60, 64, 67})
            events.addEvent(juce::MidiMessage::noteOff(1, note), 0);
        proxy->render(output, false, events, nullptr);
    }

    // Goes up to indexCount and not getNumParameters, so indices the engine does not announce are
    // hit as well.
    void setEvery(float value)
    {
        for (int32_t i = 0; i < GetParam().indexCount; ++i)
            engine->setParameter(i, value);
    }

    // Puts back parameter values only. Sound already in the engine is untouched, which is why the
    // caller renders for a while before measuring again.
    void restoreClean()
    {
        for (int32_t i = 0; i < GetParam().indexCount; ++i)
            engine->setParameter(i, clean[static_cast<size_t>(i)]);
    }

    // Declared first and so destroyed last, after the members that work inside it.
    ScopedTestEnvironment env;
    juce::File install;
    std::unique_ptr<CVelmoraInstrument> proxy;
    // Borrowed from proxy once load has succeeded.
    IVelmoraPlugin* engine = nullptr;
    std::vector<float> clean;
};

// One engine instance goes through four random sets in a row, each overwriting the announced
// parameters of the one before. Indices beyond the announced ones keep their clean values.
TEST_P(EngineBoundsTest, RandomParameterSetsPlayAChordFiniteAndBounded)
{
    constexpr unsigned kSeed = 20261215;
    // The generator runs on across the sets, so set 2 can be reproduced only by drawing sets 0 and
    // 1 first. The distribution's algorithm is left to the standard library, so another library
    // may give other values for the same seed.
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int set = 0; set < 4; ++set)
    {
        SCOPED_TRACE(testing::Message()
                     << "engine " << GetParam().name << ", seed " << kSeed << ", set " << set);
        for (int32_t i = 0; i < engine->getNumParameters(); ++i)
            engine->setParameter(i, unit(random));
        const Measure m = play(static_cast<int>(kRate), true);
        // Lets go of the chord before the next set, so its notes are not still held when the same
        // keys are struck again.
        release();
        EXPECT_TRUE(m.finite);
        EXPECT_LT(m.peak, kSanePeak);
        std::printf("engine %s, random set %d: peak %g%s\n", GetParam().name, set, m.peak,
                    m.finite ? "" : " (not finite)");
    }
}

// Runs six extreme values through the same engine instance, each followed by a return to the clean
// parameters. Lasting damage from one value would therefore also show in the rounds after it.
TEST_P(EngineBoundsTest, HostileValuesOnEveryParameterStayFiniteAndACleanProgramRecovers)
{
    // NaN fails every ordered comparison, so a clamp built from comparisons can let it through.
    // 3.4e38 lies just under the largest float, about 3.4028e38, so even doubling it overflows to
    // infinity.
    const float hostile[] = {2.0f,
                             1e30f,
                             std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             -1.0f,
                             3.4e38f};
    const Measure before = play(static_cast<int>(kRate / 2), true);
    release();
    // Fatal, because recovery means nothing if the clean program was not finite to begin with.
    ASSERT_TRUE(before.finite);
    std::printf("engine %s, clean program: peak %g\n", GetParam().name, before.peak);
    for (const float value : hostile)
    {
        SCOPED_TRACE(testing::Message() << "engine " << GetParam().name << ", value " << value);
        setEvery(value);
        const Measure during = play(static_cast<int>(kRate / 4), true);
        release();
        // Only finiteness is required while the extreme value is in force; the level is printed,
        // and the bound applies to the clean program afterwards.
        EXPECT_TRUE(during.finite);

        restoreClean();
        // Rendered without a new strike and with the result dropped: 11025 frames round up to 22
        // blocks, which pass before the next chord is measured.
        play(static_cast<int>(kRate / 4), false); // the hostile program's tail
        const Measure after = play(static_cast<int>(kRate / 2), true);
        release();
        EXPECT_TRUE(after.finite);
        EXPECT_LT(after.peak, kSanePeak);
        std::printf("engine %s, every parameter %g: peak %g%s; clean program after: peak %g%s\n",
                    GetParam().name, static_cast<double>(value), during.peak,
                    during.finite ? "" : " (not finite)", after.peak,
                    after.finite ? "" : " (not finite)");
    }
}

INSTANTIATE_TEST_SUITE_P(AllEngines, EngineBoundsTest, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<EngineCase>& param)
                         {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "E QX" becomes "E_QX".
                             std::string name = param.param.name;
                             for (auto& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });
} // namespace
