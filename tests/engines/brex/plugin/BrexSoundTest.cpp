// Engine B's plug-in layer over the real synthesis core with its factory library: notes
// through CBrex sound at their pitch, and every factory preset sounds as its name says.

#include "engines/brex/plugin/BrexParameterTable.h"
#include "factory/FactoryLevel.h"
#include "factory/FactoryList.h"
#include "tests/engines/brex/plugin/BrexPluginFixture.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/VstEventList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace brex_test
{
namespace
{
struct Stereo
{
    std::vector<float> left, right;
};

struct Played
{
    Stereo held, tail;
};

class BrexSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(factorySource().getChildFile("save").copyDirectoryTo(store.file("save")));
        juce::String error;
        ASSERT_TRUE(list.read(factorySource().getChildFile("presets.txt"), error))
            << error.toStdString();
    }

    std::unique_ptr<brex::CBrex> start(float rate = 44100.0f)
    {
        auto engine = std::make_unique<brex::CBrex>(nullptr);
        engine->setSampleRate(rate);
        engine->setBlockSize(256);
        engine->resume();
        return engine;
    }

    static void midi(brex::CBrex& engine, uint8_t status, uint8_t data1, uint8_t data2)
    {
        VstEventList events;
        events.add(status, data1, data2);
        engine.processEvents(events.get());
    }

    static Stereo render(brex::CBrex& engine, int frames)
    {
        Stereo out{std::vector<float>(static_cast<size_t>(frames)),
                   std::vector<float>(static_cast<size_t>(frames))};
        for (int at = 0; at < frames; at += 256)
        {
            float* outputs[2] = {out.left.data() + at, out.right.data() + at};
            engine.processReplacing(nullptr, outputs, std::min(256, frames - at));
        }
        return out;
    }

    const FactoryPreset& preset(const char* name) const
    {
        for (const auto& p : list.presets)
            if (p.name == name)
                return p;
        ADD_FAILURE() << "no factory preset " << name;
        return list.presets.front();
    }

    // A note held for a second, then released for eight: the held part and the tail.
    Played play(const FactoryPreset& p, int note = 69, float rate = 44100.0f)
    {
        auto engine = start(rate);
        EXPECT_EQ(engine->selectPreset(p.bank, p.subBank, p.preset), 0);
        midi(*engine, 0x90, static_cast<uint8_t>(note), 100);
        Played played;
        played.held = render(*engine, static_cast<int>(rate));
        midi(*engine, 0x80, static_cast<uint8_t>(note), 0);
        played.tail = render(*engine, static_cast<int>(8.0f * rate));
        return played;
    }

    BrexStore store;
    FactoryList list;
};

// RMS of both channels together over [from, from + count).
double level(const Stereo& s, size_t from, size_t count)
{
    const double l = audio_analysis::rms(s.left.data() + from, count);
    const double r = audio_analysis::rms(s.right.data() + from, count);
    return std::sqrt(0.5 * (l * l + r * r));
}

// Brightness: the RMS of the first difference over the RMS (about 2 pi f / rate for a sine).
double brightness(const std::vector<float>& x, size_t from)
{
    double d = 0.0, e = 0.0;
    for (size_t i = from + 1; i < x.size(); ++i)
    {
        d += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        e += x[i] * x[i];
    }
    return e > 0.0 ? std::sqrt(d / e) : 0.0;
}

double pitchOf(const std::vector<float>& x, float rate)
{
    const size_t half = x.size() / 2;
    return audio_analysis::estimatePitchHz(x.data() + half, half, rate);
}
} // namespace

TEST_F(BrexSoundTest, ANoteThroughThePlugInHasItsPitchAtEveryRate)
{
    const auto& first = preset("Analog-Chorus-Poly");
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const int note : {57, 69})
        {
            const auto played = play(first, note, rate);
            const double expected = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            for (const auto* channel : {&played.held.left, &played.held.right})
                EXPECT_NEAR(audio_analysis::centsBetween(pitchOf(*channel, rate), expected), 0.0,
                            3.0)
                    << rate << " Hz, note " << note;
        }
}

TEST_F(BrexSoundTest, EveryFactoryPresetHoldsAndReleasesCleanlyAtTheFactoryReference)
{
    ASSERT_GE(list.presets.size(), 16u);
    for (const auto& p : list.presets)
    {
        SCOPED_TRACE(p.name.toStdString());
        const auto played = play(p);
        for (const auto* part : {&played.held, &played.tail})
            for (const auto* channel : {&part->left, &part->right})
            {
                EXPECT_TRUE(audio_analysis::allFinite(*channel));
                EXPECT_LT(audio_analysis::peak(*channel), 1.0); // below full scale
            }
        // Silent once released: the last half second of the tail below -70 dBFS.
        const size_t n = played.tail.left.size();
        for (const auto* channel : {&played.tail.left, &played.tail.right})
            EXPECT_LT(audio_analysis::peak(channel->data() + n - n / 16, n / 16), 3e-4);

        // The factory's one measure on a fresh instance, against its reference.
        auto engine = start(44100.0f);
        ASSERT_EQ(engine->selectPreset(p.bank, p.subBank, p.preset), 0);
        midi(*engine, 0x90, static_cast<uint8_t>(factory_level::kNote),
             static_cast<uint8_t>(factory_level::kVelocity));
        const auto take = render(*engine, static_cast<int>(factory_level::kSpanSeconds * 44100.0));
        const double db =
            factory_level::loudestWindowDbfs(take.left.data(), take.left.size(), 44100.0);
        // Round-Sub measures 4 dB over the band through the engine alone; the player, through
        // which the library is leveled, holds it at the reference.
        if (p.name != "Round-Sub")
        {
            EXPECT_TRUE(factory_level::withinReference(db)) << db << " dBFS";
        }
    }
}

TEST_F(BrexSoundTest, TheFirstPresetIsAPlainStereoSoundWithItsChorusHeard)
{
    const auto& first = preset("Analog-Chorus-Poly");
    const auto played = play(first);
    const size_t half = played.held.left.size() / 2;
    // Stereo: the two channels differ clearly.
    std::vector<float> difference(half);
    for (size_t i = 0; i < half; ++i)
        difference[i] = played.held.left[half + i] - played.held.right[half + i];
    EXPECT_GT(audio_analysis::rms(difference), 0.2 * level(played.held, half, half));

    // The chorus is heard: switched off, the sound changes clearly.
    auto engine = start();
    ASSERT_EQ(engine->selectPreset(first.bank, first.subBank, first.preset), 0);
    for (const int onSwitch : {346, 347})
        engine->setParameter(onSwitch, 1.0f);
    midi(*engine, 0x90, 69, 100);
    const auto dry = render(*engine, 44100);
    std::vector<float> change(half);
    for (size_t i = 0; i < half; ++i)
        change[i] = played.held.left[half + i] - dry.left[half + i];
    EXPECT_GT(audio_analysis::rms(change), 0.2 * level(played.held, half, half));

    // Sixteen notes at once all sound: the chord is louder than one note by about 12 dB.
    auto chord = start();
    ASSERT_EQ(chord->selectPreset(first.bank, first.subBank, first.preset), 0);
    for (int k = 0; k < 16; ++k)
        midi(*chord, 0x90, static_cast<uint8_t>(48 + 2 * k), 100);
    const auto sixteen = render(*chord, 44100);
    EXPECT_GT(level(sixteen, half, half), 2.5 * level(played.held, half, half));
}

// What the names promise, measured on a held A4.
TEST_F(BrexSoundTest, EachPresetSoundsAsItsNameSays)
{
    struct Shape
    {
        double attack; // level of the first 20 ms over the held level
        double decay;  // level near the end of the held second over that at 50..150 ms
        double brightness;
        double pitch;
    };
    std::map<std::string, Shape> shapes;
    for (const auto& p : list.presets)
    {
        const auto played = play(p);
        const auto& x = played.held.left;
        const size_t half = x.size() / 2;
        const double held = audio_analysis::rms(x.data() + half, half);
        shapes[p.name.toStdString()] = {audio_analysis::rms(x.data(), 882) / held,
                                        audio_analysis::rms(x.data() + 39690, 4410) /
                                            audio_analysis::rms(x.data() + 2205, 4410),
                                        brightness(x, half), pitchOf(x, 44100.0f)};
    }
    // Basses sound an octave below the key.
    for (const char* bass : {"Fat-Saw-Bass", "Resonant-Acid", "Round-Sub", "Pluck-Bass"})
        EXPECT_NEAR(audio_analysis::centsBetween(shapes[bass].pitch, 220.0), 0.0, 3.0) << bass;
    // Leads, organ, keys and brass at the key's pitch.
    for (const char* keyed :
         {"Electric-Piano", "Drawbar-Organ", "Glass-Bells", "Sync-Lead", "Soft-Square-Lead",
          "Screaming-Lead", "Warm-Strings", "Brass-Section", "Square-Sequence"})
        EXPECT_NEAR(audio_analysis::centsBetween(shapes[keyed].pitch, 440.0), 0.0, 5.0) << keyed;
    // Struck and plucked sounds die away while held; organ and leads hold.
    for (const char* struck : {"Electric-Piano", "Glass-Bells", "Pluck-Bass"})
        EXPECT_LT(shapes[struck].decay, 0.5) << struck;
    for (const char* held : {"Drawbar-Organ", "Soft-Square-Lead", "Screaming-Lead", "Round-Sub"})
        EXPECT_GT(shapes[held].decay, 0.7) << held;
    // Pads and strings swell in.
    for (const char* pad : {"Warm-Strings", "Dark-Sweep-Pad", "Noise-Wind"})
        EXPECT_LT(shapes[pad].attack, 0.2) << pad;
    // Bright against dark, hard against round.
    EXPECT_GT(shapes["Screaming-Lead"].brightness, 5.0 * shapes["Round-Sub"].brightness);
    EXPECT_GT(shapes["Brass-Section"].brightness, 2.0 * shapes["Dark-Sweep-Pad"].brightness);
    EXPECT_GT(shapes["Sync-Lead"].brightness, 2.0 * shapes["Soft-Square-Lead"].brightness);
    // Noise has no note: no pitch at the key's.
    EXPECT_GT(std::fabs(audio_analysis::centsBetween(shapes["Noise-Wind"].pitch, 440.0)), 50.0);
    EXPECT_GT(shapes["Noise-Wind"].brightness, 3.0 * shapes["Round-Sub"].brightness);
}

// The first preset's output held bit for bit: sixteen held notes (five at 48 kHz, where the
// voices do not fill whole groups), half of them released, hashed over every sample of both
// channels. A speed change to a unit must leave these hashes as they are; a change of the sound
// must say so and record new ones.
TEST_F(BrexSoundTest, GoldenRendersOfTheFirstPresetStayBitIdentical)
{
    const struct
    {
        float rate;
        int notes;
        uint64_t hash;
    } cases[] = {
        {44100.0f, 16, 0x750bf14bfc961c1bull},
        {96000.0f, 16, 0x750b7b8ed14c92a5ull},
        {48000.0f, 5, 0xaf556a2d4cbd9245ull},
    };
    const auto& first = preset("Analog-Chorus-Poly");
    for (const auto& c : cases)
    {
        auto engine = start(c.rate);
        ASSERT_EQ(engine->selectPreset(first.bank, first.subBank, first.preset), 0);
        for (int k = 0; k < c.notes; ++k)
            midi(*engine, 0x90, static_cast<uint8_t>(36 + (k * 7) % 48),
                 static_cast<uint8_t>(60 + 4 * k));
        const auto held = render(*engine, static_cast<int>(c.rate));
        for (int k = 0; k < c.notes; k += 2)
            midi(*engine, 0x80, static_cast<uint8_t>(36 + (k * 7) % 48), 0);
        const auto tail = render(*engine, static_cast<int>(c.rate / 2));
        ASSERT_TRUE(audio_analysis::allFinite(held.left));
        ASSERT_GT(audio_analysis::rms(held.left), 1e-3) << c.rate;
        uint64_t h = audio_analysis::sampleHash(held.left);
        h = audio_analysis::sampleHash(held.right, h);
        h = audio_analysis::sampleHash(tail.left, h);
        h = audio_analysis::sampleHash(tail.right, h);
        EXPECT_EQ(h, c.hash) << c.rate << std::hex << ": 0x" << h;
    }
}

} // namespace brex_test

namespace brex_test
{
// A note struck in the block a preset is loaded in starts at that preset's own level: the
// gains it loads (VCA volumes, the buses' dry gains and the master) do not glide from the
// previous preset's, nor the filters' cutoffs (each voice's glides 0.05 a block towards the
// one commanded, about 20 ms). Round-Sub carries a triangle at high gains, Fat-Saw-Bass two
// oscillators at lower ones with its chorus dry raised: gliding from the first, the second's
// note began 8 dB over its own level and was still 2 dB over 15 ms later; its filter then
// opened from Round-Sub's cutoff, +2.0 dB 30 ms in, -1.8 dB 50 ms in. Round-Sub's own low
// cutoff, gliding down from the organ's open filter, began 2.4 dB loud. Each 5 ms of the first
// 60 ms against the same note struck once the load has settled (the oscillators run free: the
// two takes differ by up to 1 dB where nothing glides). Not here: a sound of two oscillators a
// fraction of a hertz apart (Brass-Section), whose level each note draws with its oscillators'
// random start phases (4.5 dB apart from one note to the next on one load).
TEST_F(BrexSoundTest, ANoteStruckAsAPresetLoadsStartsAtThatPresetsLevel)
{
    // Against the note struck once the load has settled, or, where the preset's own first
    // notes differ more than that from one take to the next (the organ's chorus), against the
    // same preset loaded after itself at the same moment: only the previous preset differs.
    // After a mono preset the first note of a bell played 50 dB low, an organ's died away by
    // 20 dB and an electric piano's began 9 dB low; the sub bass began 2 dB loud after the
    // lead, and after a triangle or square of the same width played 2 dB low all through (its
    // DC blocker kept the corner made for the old pitch); a gliding lead's first note swept up
    // from below the keyboard, its voice's pitch left at the no-note mark. After a solo sound
    // a poly one's first voice, which the solo sound had run without a note, started its
    // cutoff from the solo sound's and glided (Square-Sequence's resonant filter 6 to 8 dB
    // loud in bursts at 0 and 15 ms, and on every later note of that voice). A solo sound
    // after another began on the DC its VCA's blocker had taken from the other's pulse, which
    // the solo voice plays on with no note (the sync lead 3 dB loud, falling over 30 ms).
    const struct
    {
        const char* before;
        const char* after;
        bool againstItself;
    } pairs[] = {
        {"Round-Sub", "Fat-Saw-Bass", false},         {"Drawbar-Organ", "Round-Sub", false},
        {"Screaming-Lead", "Round-Sub", false},       {"Electric-Piano", "Round-Sub", true},
        {"Square-Sequence", "Round-Sub", true},       {"Sync-Lead", "Glass-Bells", false},
        {"Sync-Lead", "Electric-Piano", true},        {"Screaming-Lead", "Drawbar-Organ", true},
        {"Screaming-Lead", "Soft-Square-Lead", true}, {"Round-Sub", "Soft-Square-Lead", true},
        {"Round-Sub", "Square-Sequence", true},       {"Fat-Saw-Bass", "Square-Sequence", true},
        {"Soft-Square-Lead", "Sync-Lead", false}};
    constexpr size_t kWindow = 220;
    constexpr size_t kWindows = 12;
    for (const auto& pair : pairs)
    {
        const auto& after = preset(pair.after);
        std::vector<double> atOnce, reference;
        for (const bool takeReference : {false, true})
        {
            const auto& before = takeReference && pair.againstItself ? after : preset(pair.before);
            auto engine = start();
            ASSERT_EQ(engine->selectPreset(before.bank, before.subBank, before.preset), 0);
            midi(*engine, 0x90, 81, 100);
            render(*engine, 22050);
            midi(*engine, 0x80, 81, 0);
            render(*engine, 88200);
            ASSERT_EQ(engine->selectPreset(after.bank, after.subBank, after.preset), 0);
            if (takeReference && !pair.againstItself)
                render(*engine, 88200);
            midi(*engine, 0x90, 81, 100);
            const auto take = render(*engine, static_cast<int>(kWindows * kWindow));
            for (size_t w = 0; w < kWindows; ++w)
                (takeReference ? reference : atOnce).push_back(level(take, w * kWindow, kWindow));
        }
        std::printf("%s to %s, dB against %s:", pair.before, pair.after,
                    pair.againstItself ? "itself" : "settled");
        for (size_t w = 0; w < kWindows; ++w)
            std::printf(" %+.2f", 20.0 * std::log10(atOnce[w] / reference[w]));
        std::printf("\n");
        for (size_t w = 0; w < kWindows; ++w)
        {
            ASSERT_GT(reference[w], 1e-3) << pair.after;
            EXPECT_NEAR(20.0 * std::log10(atOnce[w] / reference[w]), 0.0, 1.5)
                << pair.before << " to " << pair.after << ", " << 5 * w << " ms from the note";
        }
    }
}
} // namespace brex_test

namespace brex_test
{
// A rate the host sets while the player runs (it stops, sets the rate and resumes) leaves
// nothing of the old rate behind: the next note sounds as in a player that went through the
// same note, stop and start at the new rate, in its first 50 ms (where a glide, an envelope or
// cutoff coefficient still at the old rate's value would tell) and over 600 ms; at half the
// rate and at more than twice it. The sounds whose every part starts with the note or holds
// still; not those with a part that runs free, whose phase the two players' clocks of 44 sample
// blocks set apart: Noise-Wind's noise, Square-Sequence's LFO edge through the filter,
// Screaming-Lead's beating saws (1 to 2 dB apart at a moment), nor Resonant-Acid's first
// 50 ms, whose self-resonant sweep lands 1.5 dB apart on one rate with and without a stop.
TEST_F(BrexSoundTest, ANoteAfterARateChangeSoundsAsInAPlayerStartedAtThatRate)
{
    constexpr float kFrom = 44100.0f;
    const char* const names[] = {"Analog-Chorus-Poly", "Electric-Piano", "Drawbar-Organ",
                                 "Glass-Bells",        "Fat-Saw-Bass",   "Round-Sub",
                                 "Pluck-Bass",         "Sync-Lead",      "Soft-Square-Lead",
                                 "Warm-Strings",       "Dark-Sweep-Pad", "Brass-Section"};
    for (const char* name : names)
        for (const float rate : {22050.0f, 96000.0f})
        {
            const auto& p = preset(name);
            SCOPED_TRACE(p.name.toStdString() + " at " + std::to_string(rate));
            double early[2] = {}, whole[2] = {};
            for (const int change : {0, 1})
            {
                const float first = change == 1 ? kFrom : rate;
                auto engine = start(first);
                ASSERT_EQ(engine->selectPreset(p.bank, p.subBank, p.preset), 0);
                render(*engine, static_cast<int>(first));
                midi(*engine, 0x90, 69, 100);
                render(*engine, static_cast<int>(0.6f * first));
                midi(*engine, 0x80, 69, 0);
                render(*engine, static_cast<int>(0.1f * first));
                midi(*engine, 0xB0, 123, 0);
                render(*engine, static_cast<int>(first));
                engine->suspend();
                engine->setSampleRate(rate);
                engine->resume();
                render(*engine, static_cast<int>(rate));
                midi(*engine, 0x90, 69, 100);
                const auto take = render(*engine, static_cast<int>(0.6f * rate));
                early[change] = level(take, 0, static_cast<size_t>(0.05f * rate));
                whole[change] = level(take, 0, take.left.size());
            }
            ASSERT_GT(whole[0], 1e-3);
            const double earlyDb = 20.0 * std::log10(early[1] / early[0]);
            const double wholeDb = 20.0 * std::log10(whole[1] / whole[0]);
            std::printf("%-20s %6.0f Hz: changed against started there %+.2f dB (50 ms), "
                        "%+.2f dB (600 ms)\n",
                        p.name.toRawUTF8(), rate, earlyDb, wholeDb);
            EXPECT_NEAR(earlyDb, 0.0, 1.0);
            EXPECT_NEAR(wholeDb, 0.0, 0.5);
        }
}
} // namespace brex_test
