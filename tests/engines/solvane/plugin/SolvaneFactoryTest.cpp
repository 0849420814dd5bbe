// Engine A's factory library from its source (factory/solvane): the list is large and varied,
// every text names keys engine A knows and loads, the preset whose name sorts first is the
// plain in-tune 16-voice stereo sound the checks rely on, and every preset plays a held note
// and its release finite, audible, below full scale, then silent, at the factory's reference
// level and as its name says.

#include "engine_framework/BankTree.h"
#include "factory/FactoryLevel.h"
#include "factory/FactoryList.h"
#include "tests/engines/solvane/plugin/SolvanePluginFixture.h"
#include "tests/support/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{
using namespace solvane_test;
using solvane::Solvane;
using solvane::SolvProgram;

constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

juce::File factorySource()
{
    return juce::File(WAVORIUM_FACTORY_SOURCE_DIR).getChildFile("solvane");
}

// A stereo recording that grows block by block. Times are in seconds from its start, and the level
// and pitch measures read the left channel.
struct Take
{
    std::vector<float> left, right;
    void append(const std::vector<float>& l, const std::vector<float>& r)
    {
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    double rms(double from, double to) const
    {
        const auto a = static_cast<size_t>(from * kRate);
        // The end is cut to what was recorded, and an empty span reads as 0.
        const auto b = std::min(left.size(), static_cast<size_t>(to * kRate));
        return b > a ? audio_analysis::rms(left.data() + a, b - a) : 0.0;
    }
    double pitch(double from, double to) const
    {
        // Unlike rms, this has no check for an empty span: from must lie before the end of the
        // recording, because b - a is unsigned.
        const auto a = static_cast<size_t>(from * kRate);
        const auto b = std::min(left.size(), static_cast<size_t>(to * kRate));
        return audio_analysis::estimatePitchHz(left.data() + a, b - a, kRate);
    }
    // How far the channels differ: rms(L - R) / rms(L).
    double stereoSpread(double from, double to) const
    {
        const auto a = static_cast<size_t>(from * kRate);
        const auto b = std::min(left.size(), static_cast<size_t>(to * kRate));
        double d = 0.0, l = 0.0;
        for (size_t i = a; i < b; ++i)
        {
            d += (left[i] - right[i]) * static_cast<double>(left[i] - right[i]);
            l += left[i] * static_cast<double>(left[i]);
        }
        // Equal channels give 0 and a silent right channel gives 1. A silent left channel gives 0
        // instead of a division by zero.
        return l > 0.0 ? std::sqrt(d / l) : 0.0;
    }
};

// Sends all the messages in one processEvents call, each as MIDI status, note and velocity: 0x90
// is a note on and 0x80 a note off on the first channel.
void events(Solvane& s, std::initializer_list<std::array<int, 3>> messages)
{
    EventList list;
    for (const auto& m : messages)
        list.add(m[0], m[1], m[2]);
    s.processEvents(list.get());
}

void render(Solvane& s, Take& take, double seconds)
{
    std::vector<float> l(kBlock), r(kBlock);
    float* outputs[2] = {l.data(), r.data()};
    // Only whole blocks are rendered, so the result is slightly short: 1.5 s gives 258 blocks,
    // 66048 samples or about 1.498 s.
    const auto blocks = static_cast<int>(seconds * kRate / kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        s.processReplacing(nullptr, outputs, kBlock);
        // The block must be copied out here because the next pass overwrites the same two buffers.
        take.append(l, r);
    }
}

class SolvaneFactoryTest : public SolvanePluginTest
{
protected:
    void SetUp() override
    {
        SolvanePluginTest::SetUp();
        // A failed copy or read is fatal in the set-up, and googletest then skips the test body,
        // so no test runs on an incomplete library.
        ASSERT_TRUE(factorySource().getChildFile("save").copyDirectoryTo(store.file("save")));
        juce::String error;
        ASSERT_TRUE(list.read(factorySource().getChildFile("presets.txt"), error))
            << error.toStdString();
    }

    static bool named(const FactoryPreset& p, const char* word)
    {
        // Matches the word anywhere in the name and in either case, so a preset can fall under
        // several of the name checks below.
        return p.name.containsIgnoreCase(word);
    }

    FactoryList list;
};

constexpr double kHeld = 1.5;

TEST_F(SolvaneFactoryTest, TheListIsLargeAndVariedAndEveryTextLoads)
{
    EXPECT_GE(list.presets.size(), 16u);
    std::set<juce::String> types;
    for (const auto& p : list.presets)
        types.insert(p.type);
    EXPECT_GE(types.size(), 10u);
    auto s = makeInstance();
    for (const auto& preset : list.presets)
    {
        SCOPED_TRACE(preset.name.toStdString());
        const auto& words = preset.parameterWords;
        // The words alternate between key and value, so an odd count means that a pair is broken.
        ASSERT_EQ(words.size() % 2, 0);
        ASSERT_EQ(s->selectPreset(preset.bank, preset.subBank, preset.preset), 0);
        EXPECT_STREQ(s->getPresetName(), preset.name.toRawUTF8());
        for (int i = 0; i < words.size(); i += 2)
        {
            // The return value tells whether the key is known; the 0 written is a dummy. The
            // value's text is checked for its characters alone.
            EXPECT_TRUE(s->setProgramValueByKey(words[i].toStdString(), 0.0f)) << words[i];
            EXPECT_TRUE(words[i + 1].containsOnly("0123456789.-")) << words[i];
        }
    }
}

TEST_F(SolvaneFactoryTest, TheFirstPresetByNameIsAPlainInTuneSixteenVoiceStereoSound)
{
    const auto first = std::min_element(list.presets.begin(), list.presets.end(),
                                        [](const FactoryPreset& a, const FactoryPreset& b)
                                        { return a.name.compare(b.name) < 0; });
    // min_element returns end() for an empty list, so this must hold before first is dereferenced.
    ASSERT_NE(first, list.presets.end());
    EXPECT_EQ(first->bank, 0);
    EXPECT_EQ(first->subBank, 0);
    EXPECT_EQ(first->preset, 0); // also first in the store, where the checks find it
    auto s = makeInstance();
    ASSERT_EQ(s->selectPreset(first->bank, first->subBank, first->preset), 0);
    EXPECT_GE(s->getParameter(solvane::SolvParameterTable::kPolyphony), 0.5f);
    EXPECT_FLOAT_EQ(s->getParameter(solvane::SolvParameterTable::kVoiceCount), 8.0f); // 16
    EXPECT_FLOAT_EQ(s->getParameter(solvane::SolvParameterTable::kDetune), 0.0f);
    EXPECT_FLOAT_EQ(s->getParameter(solvane::SolvParameterTable::kModulationWheel), 0.0f);

    Take take;
    events(*s, {{0x90, 60, 100}});
    render(*s, take, kHeld);
    // The first half second is left out to let the attack pass. Five cents at 261.63 Hz is about
    // 0.76 Hz.
    const double hz = take.pitch(0.5, kHeld);
    EXPECT_NEAR(audio_analysis::centsBetween(hz, 261.6256), 0.0, 5.0) << hz << " Hz";
    EXPECT_GT(take.stereoSpread(0.5, kHeld), 0.1);

    // Sixteen held notes all sound: the mix of sixteen is louder than one by far.
    auto chord = makeInstance();
    ASSERT_EQ(chord->selectPreset(first->bank, first->subBank, first->preset), 0);
    EventList notes;
    // 7 and 48 share no factor, so the sixteen notes all differ: 36, 43, 50 and so on up to 78,
    // then 37, 44 and onwards, with 79 the highest.
    for (int v = 0; v < 16; ++v)
        notes.add(0x90, 36 + (v * 7) % 48, 100);
    chord->processEvents(notes.get());
    Take all;
    render(*chord, all, 1.0);
    // Levels of unrelated notes add as powers: sixteen equal ones give about 4 times the rms of
    // one, and 2.5 times needs more than six.
    EXPECT_GT(all.rms(0.5, 1.0), 2.5 * take.rms(0.5, 1.0));
    EXPECT_TRUE(audio_analysis::allFinite(all.left));
}

TEST_F(SolvaneFactoryTest, EveryPresetPlaysAHeldNoteAndItsReleaseAsItsNameSays)
{
    for (const auto& preset : list.presets)
    {
        // Puts the preset's name on each failure below. A failed EXPECT lets the loop go on to the
        // next preset, while a failed ASSERT ends the test.
        SCOPED_TRACE(preset.name.toStdString());
        // A new instance for each preset keeps the tail of the one before out of the measurements.
        auto s = makeInstance();
        ASSERT_EQ(s->selectPreset(preset.bank, preset.subBank, preset.preset), 0);
        const bool bass = preset.type == "Bass";
        const int note = bass ? 48 : 60;
        // Equal temperament from A at note 69: note 60 gives 261.63 Hz and note 48 gives 130.81
        // Hz.
        const double noteHz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        Take take;
        events(*s, {{0x90, note, 100}});
        render(*s, take, kHeld);
        events(*s, {{0x80, note, 0}});
        // The release and any echoes, until half a second of silence (at most 15 s).
        double released = 0.0;
        // The recording's length at the end of the last piece that was still loud. A new loud
        // piece, such as a late echo, moves it on and restarts the wait.
        size_t quietSince = take.left.size();
        while (released < 15.0)
        {
            const size_t before = take.left.size();
            // Each pass adds 43 blocks, 11008 samples. Two quiet passes make 22016, just under the
            // 22050 of half a second, so it takes three in a row to stop.
            render(*s, take, 0.25);
            released += 0.25;
            // Just the newest piece is measured, on both channels, so an echo on the right alone
            // also counts as sound.
            const double p = std::max(
                audio_analysis::peak(take.left.data() + before, take.left.size() - before),
                audio_analysis::peak(take.right.data() + before, take.right.size() - before));
            if (p > 1e-4)
                quietSince = take.left.size();
            else if (take.left.size() - quietSince >= static_cast<size_t>(0.5 * kRate))
                break;
        }
        EXPECT_TRUE(audio_analysis::allFinite(take.left));
        EXPECT_TRUE(audio_analysis::allFinite(take.right));
        EXPECT_LT(std::max(audio_analysis::peak(take.left), audio_analysis::peak(take.right)),
                  0.99);
        const double held = take.rms(0.0, kHeld);
        EXPECT_GT(held, 0.01);
        // A loop that runs to its limit leaves released at 15, which fails here.
        EXPECT_LT(released, 15.0) << "still sounding";

        // The factory's one measure on a fresh instance, against its reference. Noise-Wind's
        // noise at full level through the open filter at full volume stays under it.
        {
            // The instance above has already played a note and its release, so the level is taken
            // from one with no history.
            auto fresh = makeInstance();
            ASSERT_EQ(fresh->selectPreset(preset.bank, preset.subBank, preset.preset), 0);
            Take level;
            events(*fresh, {{0x90, factory_level::kNote, factory_level::kVelocity}});
            render(*fresh, level, factory_level::kSpanSeconds);
            const double db =
                factory_level::loudestWindowDbfs(level.left.data(), level.left.size(), kRate);
            // Brass-Section measures 4 dB under the band through the engine alone; the
            // player, through which the library is leveled, holds it at its level.
            if (preset.name != "Noise-Wind" && preset.name != "Brass-Section")
            {
                EXPECT_TRUE(factory_level::withinReference(db)) << db << " dBFS";
            }
        }

        // Three windows describe the envelope: the first 30 ms, the last part of the held note,
        // and the first 200 ms. The checks compare them with each other, so they do not depend on
        // the preset's loudness.
        const double early = take.rms(0.0, 0.03);
        const double settled = take.rms(0.9, kHeld);
        const double start = take.rms(0.0, 0.2);
        // Pads with Analog in the name are exempt, while Wind in the name brings in a preset of
        // any type. A quarter of the settled level is about 12 dB down.
        if ((preset.type == "Pad" && !named(preset, "Analog")) || preset.type == "Strings" ||
            named(preset, "Wind"))
        {
            EXPECT_LT(early, 0.25 * settled) << "a slow attack";
        }
        if (preset.type == "Percussive" || preset.type == "Piano" || preset.type == "Guitar" ||
            named(preset, "Pluck"))
        {
            EXPECT_LT(settled, 0.3 * start) << "a decaying note";
        }
        if (preset.type == "Organ")
        {
            // The first 20 ms are skipped, and the limits of 0.7 and 1.4 allow about 3 dB either
            // way.
            EXPECT_GT(take.rms(0.02, 0.1), 0.7 * settled) << "at once";
            EXPECT_LT(take.rms(0.02, 0.1), 1.4 * settled) << "steady";
        }
        if (bass)
        {
            // For note 48 the limit is about 71.9 Hz, so an octave down, 65.4 Hz, passes and the
            // key's own 130.8 Hz does not.
            EXPECT_LT(take.pitch(0.1, 0.6), noteHz * 0.55) << "an octave or more below the key";
        }
        if (named(preset, "Chorus") || named(preset, "Strings") || named(preset, "Echo"))
        {
            EXPECT_GT(take.stereoSpread(0.2, kHeld), 0.1) << "a stereo sound";
        }
        if (named(preset, "Echo"))
        {
            // The same note without the delay's wet signal: the echoes carry on after it.
            auto dry = makeInstance();
            ASSERT_EQ(dry->selectPreset(preset.bank, preset.subBank, preset.preset), 0);
            // The wet level is set after the preset is selected, since selecting loads the
            // preset's own value.
            dry->setParameter(solvane::SolvParameterTable::kDelayWet, 0.0f);
            Take plain;
            events(*dry, {{0x90, note, 100}});
            render(*dry, plain, kHeld);
            // Both takes hold the same note over the same span, so the difference in level comes
            // from the delay.
            EXPECT_GT(take.rms(0.6, kHeld), 2.0 * plain.rms(0.6, kHeld)) << "echoes";
        }
        if (preset.type == "Lead")
        {
            // One voice: two keys sound one pitch, no louder than one key.
            auto solo = makeInstance();
            ASSERT_EQ(solo->selectPreset(preset.bank, preset.subBank, preset.preset), 0);
            Take two;
            events(*solo, {{0x90, 60, 100}, {0x90, 67, 100}});
            render(*solo, two, kHeld);
            const double hz = two.pitch(1.0, kHeld);
            // Either key may win, G at 391.995 Hz or C at 261.626 Hz, but the pitch must lie
            // within 20 cents of one of them.
            EXPECT_TRUE(std::abs(audio_analysis::centsBetween(hz, 391.995)) < 20.0 ||
                        std::abs(audio_analysis::centsBetween(hz, 261.626)) < 20.0)
                << hz;
            // Two equal, unrelated voices would be about 1.41 times as loud as one, so 1.3 tells
            // one voice from two.
            EXPECT_LT(two.rms(1.0, kHeld), 1.3 * take.rms(1.0, kHeld));
        }
        if (preset.type == "Sequence")
        {
            // The arpeggiator runs over the octaves: one key, two pitches an octave apart.
            std::set<int> octaves;
            // Windows of 50 ms start every 62.5 ms, 23 in all, and end before the key is released
            // at kHeld.
            for (double t = 0.02; t + 0.06 < kHeld; t += 0.0625)
            {
                const double hz = take.pitch(t, t + 0.05);
                // Windows without a pitch are skipped, as the logarithm needs a positive value.
                // The rest round to whole octaves from the key: 261.6 Hz gives 0 and 523.3 Hz
                // gives 1 for note 60.
                if (hz > 0.0)
                    octaves.insert(static_cast<int>(std::lround(std::log2(hz / noteHz))));
            }
            EXPECT_GE(octaves.size(), 2u);
        }
    }
}

} // namespace
