// The whole factory library played as a musician plays it, through "Wavorium.dll": on every
// preset of the six libraries the sustain pedal holds a released key as the held key sounds,
// the pitch wheel full up bends a whole tone, a hard strike sounds louder (or brighter) than a
// soft one, and a key struck twice before its one note-off (overlapping notes of one key in a
// sequencer) falls silent after that note-off.

#include "factory/FactoryLevel.h"
#include "tests/vst_shell/WavoriumLibrarySupport.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

using namespace WavoriumPluginTest;

namespace
{
constexpr int kKey = 60;
constexpr int kVelocity = 100;

// The left channel's level over [from, to) seconds of a take, in dBFS.
double windowDbfs(const std::vector<float>& left, double from, double to)
{
    const auto begin = std::min(left.size(), static_cast<size_t>(from * kRate));
    const auto end = std::min(left.size(), static_cast<size_t>(to * kRate));
    return end > begin ? dbfs(audio_analysis::rms(left.data() + begin, end - begin)) : -200.0;
}

// Appends seconds of output to the take's left channel, checking both channels are finite.
void renderInto(VstPluginHost& host, std::vector<float>& left, double seconds)
{
    const auto out = host.renderSamples(static_cast<int64_t>(seconds * kRate));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(audio_analysis::allFinite(out[0]) && audio_analysis::allFinite(out[1]));
    left.insert(left.end(), out[0].begin(), out[0].end());
}

// Pedal up, all notes off, then quiet, so that nothing of a take reaches the next.
void endTake(VstPluginHost& host)
{
    host.queueMidi(0, 0xB0, 64, 0);
    host.queueMidi(0, 0xB0, 123, 0);
    host.renderSamples(static_cast<int64_t>(0.25 * kRate));
    settle(host);
}

// The level 1.5 s to 2.5 s after the key went down: held the whole time, or struck with the pedal
// down and released after half a second. The pedal sends 127 when pressed, as a keyboard's does,
// and this is the first pedal message the engine hears in the take's player.
constexpr double kPedalFrom = 1.5, kPedalTo = 2.5;
constexpr double kPedalToleranceDb = 6.0;
constexpr double kDiedAwayDb = 20.0;

// The held take's level in the window, and the loudest 300 ms of its start.
struct Held
{
    double levelDbfs = -200.0, peakDbfs = -200.0;
};

Held heldLevel(VstPluginHost& host)
{
    std::vector<float> left;
    host.noteOn(kKey, kVelocity);
    renderInto(host, left, kPedalTo);
    host.noteOff(kKey);
    endTake(host);
    return {windowDbfs(left, kPedalFrom, kPedalTo),
            factory_level::loudestWindowDbfs(left.data(), left.size(), kRate)};
}

double pedalLevel(VstPluginHost& host)
{
    std::vector<float> left;
    host.queueMidi(0, 0xB0, 64, 127);
    host.render(kBlock);
    host.noteOn(kKey, kVelocity);
    renderInto(host, left, 0.5);
    host.noteOff(kKey);
    renderInto(host, left, kPedalTo - 0.5);
    endTake(host);
    return windowDbfs(left, kPedalFrom, kPedalTo);
}

// The key's pitch struck with the wheel at its centre, and struck again once the wheel is full
// up (a whole tone by the factory's range), in cents, over the 300 ms where the first take is
// loudest in its first second, so that plucks and slow swells are measured alike. The bent
// pitch is looked for between a semitone and three and a half above the plain one, so that a
// partial an octave away cannot be taken for it. None for a take without one steady pitch:
// where the plain take's reading moves by more than the tolerance within 100 ms (noise, a
// resonance that does not follow the key, chorus beating), no bend can be read against it.
constexpr double kBendToleranceCents = 10.0;

std::optional<double> bendCents(VstPluginHost& host)
{
    const auto strike = [&host](int wheelHigh)
    {
        std::vector<float> left;
        host.queueMidi(0, 0xE0, wheelHigh == 0x40 ? 0x00 : 0x7F, wheelHigh);
        host.renderSamples(static_cast<int64_t>(0.3 * kRate)); // the wheel's glide settles
        host.noteOn(kKey, kVelocity);
        renderInto(host, left, 1.4);
        host.noteOff(kKey);
        host.queueMidi(0, 0xE0, 0x00, 0x40);
        endTake(host);
        return left;
    };
    const auto plain = strike(0x40);
    const auto bent = strike(0x7F);
    const auto window = static_cast<size_t>(0.3 * kRate);
    const auto step = static_cast<size_t>(0.1 * kRate);
    size_t at = 0;
    double loudest = 0.0;
    for (size_t from = 0; from + window <= static_cast<size_t>(kRate); from += step)
    {
        const double r = audio_analysis::rms(plain.data() + from, window);
        if (r > loudest)
        {
            loudest = r;
            at = from;
        }
    }
    if (plain.size() < at + step + window || bent.size() < at + window)
        return std::nullopt;
    const auto pitchOf = [&](const std::vector<float>& x, size_t from, double lo, double hi)
    { return audio_analysis::estimatePitchHz(x.data() + from, window, kRate, lo, hi); };
    const double hz = pitchOf(plain, at, 40.0, 2500.0);
    const double later = pitchOf(plain, at + step, 40.0, 2500.0);
    if (hz <= 0.0 || later <= 0.0 ||
        std::abs(audio_analysis::centsBetween(later, hz)) > kBendToleranceCents)
        return std::nullopt;
    const double up =
        pitchOf(bent, at, hz * std::pow(2.0, 1.0 / 12.0), hz * std::pow(2.0, 3.5 / 12.0));
    return up > 0.0 ? audio_analysis::centsBetween(up, hz) : 0.0;
}

// Brightness: the first difference's RMS against the signal's, which grows with the weight
// of the upper partials (for a sine, 2 pi f / rate).
double brightness(const float* x, size_t n)
{
    double d = 0.0, e = 0.0;
    for (size_t i = 1; i < n; ++i)
    {
        d += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        e += x[i] * x[i];
    }
    return e > 0.0 ? std::sqrt(d / e) : 0.0;
}

// The spread of the pitch over 50 ms windows, in cents: vibrato widens it.
double pitchSpreadCents(const float* x, size_t n)
{
    const auto window = static_cast<size_t>(0.05 * kRate);
    std::vector<double> cents;
    for (size_t at = 0; at + window <= n; at += window / 2)
    {
        const double hz = audio_analysis::estimatePitchHz(x + at, window, kRate, 40.0, 2500.0);
        if (hz > 0.0)
            cents.push_back(1200.0 * std::log2(hz));
    }
    if (cents.size() < 4)
        return 0.0;
    const auto [lo, hi] = std::minmax_element(cents.begin(), cents.end());
    return *hi - *lo;
}

// The held key with the modulation wheel down, then full up: how much brighter (or darker)
// it sounds, as a ratio, and how much wider its pitch swings, in cents.
struct WheelEffect
{
    double brightnessRatio = 1.0;
    double addedSpreadCents = 0.0;
};

WheelEffect wheelEffect(VstPluginHost& host)
{
    std::vector<float> left;
    host.queueMidi(0, 0xB0, 1, 0);
    host.noteOn(kKey, kVelocity);
    renderInto(host, left, 1.5);
    host.queueMidi(0, 0xB0, 1, 127);
    renderInto(host, left, 1.5);
    host.queueMidi(0, 0xB0, 1, 0);
    host.noteOff(kKey);
    endTake(host);
    const auto from = [&](double seconds)
    { return left.data() + static_cast<size_t>(seconds * kRate); };
    const auto span = static_cast<size_t>(0.9 * kRate);
    WheelEffect effect;
    const double down = brightness(from(0.6), span), up = brightness(from(2.1), span);
    effect.brightnessRatio = down > 0.0 ? up / down : 1.0;
    effect.addedSpreadCents = pitchSpreadCents(from(2.1), span) - pitchSpreadCents(from(0.6), span);
    return effect;
}

// The key's first second at the velocity: its loudest 300 ms in dBFS, and its brightness.
struct VelocityTake
{
    double levelDbfs = -200.0, brightness = 0.0;
};

VelocityTake velocityTake(VstPluginHost& host, int velocity)
{
    std::vector<float> left;
    host.noteOn(kKey, velocity);
    renderInto(host, left, 1.0);
    host.noteOff(kKey);
    endTake(host);
    return {factory_level::loudestWindowDbfs(left.data(), left.size(), kRate),
            brightness(left.data(), left.size())};
}

// A hard strike (127) against a soft one (32): at least 6 dB louder, or, where brightness
// follows the velocity, as much brighter (the upper partials' weight twice the soft one's,
// 6 dB). Organs keep one level whatever the touch.
constexpr double kVelocitySpanDb = 6.0;
constexpr double kVelocityBrightnessRatio = 2.0;

bool playsAtOneLevel(const FactoryEntry& entry)
{
    return entry.type == "Organ";
}

// Sounds without one pitch to follow: noise, and an arpeggio that moves through notes; and
// two whose strong resonance, at a cutoff that does not follow the wheel, is what the pitch
// reading finds once the oscillators have moved (B's Screaming-Lead reads +154 cents and E's
// Acid-Squelch nothing near a whole tone, while both hold one pitch unbent).
bool hasNoPitch(const FactoryEntry& entry)
{
    return entry.type == "EFX" || entry.type == "Sequence" || entry.ids == "BXF0_10" ||
           entry.ids == "D3F0_1";
}

// The key struck twice, 0.2 s apart, then released once at 1 s (or, once, released after
// one strike): the level 2.5 s to 3 s after the note-off.
double levelAfterRelease(VstPluginHost& host, bool twice)
{
    std::vector<float> left;
    host.noteOn(kKey, kVelocity);
    renderInto(host, left, 0.2);
    if (twice)
        host.noteOn(kKey, kVelocity);
    renderInto(host, left, 0.8);
    host.noteOff(kKey);
    renderInto(host, left, 3.0);
    endTake(host);
    return windowDbfs(left, 3.5, 4.0);
}

// Below this a tail counts as silence. Above it, a stuck note sounds at its held level, far
// above the release of one strike; a second strike that takes a voice of its own releases
// both, and two voices' tails sum to at most 6 dB above one's.
constexpr double kSilentDbfs = -70.0;
constexpr double kStuckMarginDb = 9.0;

struct EngineCount
{
    int presets = 0, passed = 0;
};

void printCounts(const char* what, const std::map<juce::String, EngineCount>& counts)
{
    for (const auto& [engine, c] : counts)
        std::printf("%-14s %-28s %2d of %2d\n", engine.toRawUTF8(), what, c.passed, c.presets);
}
} // namespace

TEST(WavoriumPluginHands, EveryFactoryPresetSustainsBendsAWholeToneAndAnswersVelocity)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageLibrary(env)) << "staged library missing: build wavorium_factory";
    const auto entries = wholeLibrary();
    std::map<juce::String, EngineCount> sustains, bends, wheels, velocities;
    for (const auto& entry : entries)
    {
        SCOPED_TRACE((entry.ids + " " + entry.name).toStdString());
        // A player of its own for each preset: the pedal's first press is the first pedal
        // message its engine hears.
        auto host = playerOn(entry);
        ASSERT_NE(host, nullptr);

        const double pedal = pedalLevel(*host);
        const auto keys = heldLevel(*host);
        const double held = keys.levelDbfs;
        // With the pedal down the released key sounds on as the held key does, within what
        // the chorus and detuned voices move a level from take to take; a struck sound that
        // has decayed by then even with the key held says nothing of the pedal.
        const bool sustained =
            pedal >= held - kPedalToleranceDb || held < keys.peakDbfs - kDiedAwayDb;
        EXPECT_TRUE(sustained) << "pedal " << pedal << " dBFS, held " << held << " dBFS";
        ++sustains[entry.engine].presets;
        sustains[entry.engine].passed += sustained ? 1 : 0;

        const auto cents = bendCents(*host);
        const auto wheel = wheelEffect(*host);
        const auto hard = velocityTake(*host, 127), soft = velocityTake(*host, 32);
        const double velocitySpan = hard.levelDbfs - soft.levelDbfs;
        const double velocityBrightness =
            soft.brightness > 0.0 ? hard.brightness / soft.brightness : 1.0;
        std::printf("%-10s %-22s held %6.1f pedal %6.1f dBFS  bend %s  wheel brightness x%.2f "
                    "vibrato %+.1f cents  velocity %+.1f dB brightness x%.2f\n",
                    entry.ids.toRawUTF8(), entry.name.toRawUTF8(), held, pedal,
                    cents ? juce::String(*cents, 1).paddedLeft(' ', 7).toRawUTF8() : "   none",
                    wheel.brightnessRatio, wheel.addedSpreadCents, velocitySpan,
                    velocityBrightness);
        if (!playsAtOneLevel(entry))
        {
            const bool answers =
                velocitySpan >= kVelocitySpanDb || velocityBrightness >= kVelocityBrightnessRatio;
            EXPECT_TRUE(answers) << "velocity 127 against 32: " << velocitySpan << " dB, x"
                                 << velocityBrightness << " brightness";
            ++velocities[entry.engine].presets;
            velocities[entry.engine].passed += answers ? 1 : 0;
        }
        // Reported, not held to: how far the modulation wheel moves each sound.
        ++wheels[entry.engine].presets;
        wheels[entry.engine].passed +=
            std::abs(std::log(std::max(wheel.brightnessRatio, 1.0e-3))) > std::log(1.1) ||
                    wheel.addedSpreadCents > 8.0
                ? 1
                : 0;
        if (cents && !hasNoPitch(entry))
        {
            EXPECT_NEAR(*cents, 200.0, kBendToleranceCents) << "the wheel full up";
            ++bends[entry.engine].presets;
            bends[entry.engine].passed += std::abs(*cents - 200.0) <= kBendToleranceCents ? 1 : 0;
        }
    }
    printCounts("sustain with the pedal", sustains);
    printCounts("bend +200 cents", bends);
    printCounts("wheel: 10 % brightness or vibrato", wheels);
    printCounts("velocity: 6 dB or twice as bright", velocities);
}

TEST(WavoriumPluginHands, AKeyStruckTwiceFallsSilentAfterItsOneNoteOff)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageLibrary(env)) << "staged library missing: build wavorium_factory";
    const auto entries = wholeLibrary();
    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    host->render(kBlock);
    std::map<juce::String, EngineCount> releases;
    for (const auto& entry : entries)
    {
        SCOPED_TRACE((entry.ids + " " + entry.name).toStdString());
        ASSERT_TRUE(restore(*host, entry.ids)) << presetOf(*host);
        settle(*host);
        const double twice = levelAfterRelease(*host, true);
        // A sound whose own release or echo is still heard is held to the tail of one strike.
        const double once = twice > kSilentDbfs ? levelAfterRelease(*host, false) : -200.0;
        const bool released = twice < kSilentDbfs || twice <= once + kStuckMarginDb;
        EXPECT_TRUE(released) << "struck twice " << twice << " dBFS, once " << once << " dBFS";
        ++releases[entry.engine].presets;
        releases[entry.engine].passed += released ? 1 : 0;
    }
    printCounts("released after a double strike", releases);
}
