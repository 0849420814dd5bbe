// The whole factory library at the sample rates a host may set: "Wavorium.dll" over the
// private installation of every engine (as the library tests stage it). Every preset plays
// A4 at 22.05, 44.1, 48, 96 and 192 kHz, in a player started at that rate before its first
// note and in one player whose rate a host changes while it runs (it stops, sets the rate
// and resumes), and sounds at its 44.1 kHz level within 1 dB and at its 44.1 kHz pitch
// within 5 cents: a fresh take against the first 44.1 kHz take, a changed take against its
// twin at 44.1 kHz at the same moment. A take is one note, or the mean of a few where one
// note is one draw of what moves from note to note (phases drawn from the clock, a free
// chorus, noise). The figures go to the test's output, per preset and per engine.

#include "factory/FactoryLevel.h"
#include "tests/vst_shell/WavoriumLibrarySupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace WavoriumPluginTest;

namespace
{
constexpr double kRates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
constexpr int kRateCount = static_cast<int>(std::size(kRates));
constexpr int kReferenceRate = 1; // 44.1 kHz in kRates
// The order a running player meets the rates in: down, up, and back to where it started.
constexpr int kChangeOrder[] = {0, 2, 3, 4, 1};
constexpr double kLevelToleranceDb = 1.0;
constexpr double kPitchToleranceCents = 5.0;
constexpr double kHeldSeconds = 0.6;
constexpr double kLeadSeconds = 1.1;  // the restore's blocks take 1 s at 22.05 kHz
constexpr float kTailFloor = 1.0e-3f; // -60 dBFS, some 40 dB under every take
// Levels count what is heard: at 96 and 192 kHz a take may carry noise and aliases far above
// the audible band that no listener hears and no level should.
constexpr double kHeardHz = 20000.0;

struct Take
{
    double level = 0.0; // RMS of both channels over the held second
    double hz = 0.0;    // of the held second's second half; 0 for no clear pitch
    bool finite = true;
};

// A4 held and released, `notes` times over: the take's level is the mean power of its notes,
// its pitch their median estimate (one note's estimate may read where a chorus swings). A
// note that another follows in the same player ends every tail first; a level 60 dB under
// the take's changes its RMS by far less than the tolerance.
Take playA4(VstPluginHost& host, bool another, int notes)
{
    const double rate = host.getSettings().sampleRate;
    Take t;
    double power = 0.0;
    std::vector<double> hz;
    for (int n = 0; n < notes; ++n)
    {
        host.render(kBlock);
        host.noteOn(69, factory_level::kVelocity);
        const auto held = host.renderSamples(static_cast<int64_t>(kHeldSeconds * rate));
        if (another || n + 1 < notes)
        {
            host.noteOff(69);
            host.renderSamples(static_cast<int64_t>(0.1 * rate));
            host.queueMidi(0, 0xB0, 123, 0);
            settle(host, kTailFloor);
        }
        if (held.size() != 2 || held[0].empty())
        {
            t.finite = false;
            return t;
        }
        t.finite =
            t.finite && audio_analysis::allFinite(held[0]) && audio_analysis::allFinite(held[1]);
        const double l = audio_analysis::rmsBelow(held[0], kHeardHz, rate);
        const double r = audio_analysis::rmsBelow(held[1], kHeardHz, rate);
        power += 0.5 * (l * l + r * r);
        const size_t half = held[0].size() / 2;
        hz.push_back(audio_analysis::estimatePitchHz(held[0].data() + half, half, rate));
    }
    t.level = std::sqrt(power / notes);
    std::sort(hz.begin(), hz.end());
    const size_t middle = hz.size() / 2;
    t.hz = hz.size() % 2 == 1 ? hz[middle] : 0.5 * (hz[middle - 1] + hz[middle]);
    // A note without a clear pitch leaves the take without one.
    if (hz.front() <= 0.0)
        t.hz = 0.0;
    return t;
}

// Sounds whose single note is one draw of what moves from note to note, not the sound: each of
// their takes is the mean of several notes. Engine F starts its oscillators at phases drawn from
// the clock, so that two at one pitch sum to a level that moves by up to 1.5 dB from one voice to
// the next, at 44.1 kHz too; a player's notes alternate between two voices, and two notes hear
// both. Where a pad's or an organ's level moves from note to note as well, where noise rings and
// where a chorus sweeps (one note's pitch estimate in four reads the sweep: the take holds their
// median), four notes. Strings-and-Air layers strings and a triangle an octave over them, each
// note's oscillators at phases drawn afresh: a four-note take differs from the next by 0.43 dB (one
// deviation), as much at 44.1 kHz against itself, and sixteen hold it within 0.1 (its 44.1 kHz
// level over eight runs). Noise-Wind rings its noise through a narrow resonance, each note another
// stretch of the noise: sixteen notes. Every other sound holds its level from one note to the next
// within a tenth of a decibel, and one note says what it does (a note costs some 0.05 s).
struct Averaged
{
    const char* ids;
    int notes;
};
const Averaged kAveraged[] = {
    {"MD6F0_3", 2},  {"MD6F0_6", 2},  {"MD6F0_8", 2},  {"MD6F0_10", 2},
    {"MD6F0_13", 2}, {"MD6F0_19", 2}, {"MD6F0_9", 16}, {"MD6F0_11", 4},
    {"MD6F0_17", 4}, {"SVF0_0", 4},   {"BXF0_14", 4},  {"D3F0_15", 16},
};

int notesOf(const juce::String& ids)
{
    for (const auto& a : kAveraged)
        if (ids == a.ids)
            return a.notes;
    return 1;
}

// Takes at every rate: in a player started at the rate, and in one player whose rate changes.
// The player started at 44.1 kHz gives the reference take, then meets the changes. Each take
// of the changed player has its twin from a player that goes through the same stops and
// starts, at the same moments, but stays at 44.1 kHz: free-running LFOs, choruses and
// oscillators stand where they stand in the changed player, so the two differ only by what
// the rate does.
struct Measured
{
    FactoryEntry entry;
    Take fresh[kRateCount];
    Take changed[kRateCount];
    Take twin[kRateCount];
};

// A player and its clock in seconds since its start, over every rate it has run at.
struct Timed
{
    std::unique_ptr<VstPluginHost> host;
    double secondsBefore = 0.0; // at the rates before the present one
    int64_t framesBefore = 0;

    double rate() const { return host->getSettings().sampleRate; }
    double seconds() const
    {
        return secondsBefore + static_cast<double>(host->framesRendered() - framesBefore) / rate();
    }
    // When the next take's note would come if it started now (a take plays a block first).
    double nextNote() const { return seconds() + kBlock / rate(); }
    // Renders up to where the next take's note comes at `note` seconds.
    void takeAt(double note)
    {
        const auto frames = static_cast<int64_t>(std::lround((note - nextNote()) * rate()));
        if (frames > 0)
            host->renderSamples(frames);
    }
    void changeRate(double newRate)
    {
        secondsBefore = seconds();
        framesBefore = host->framesRendered();
        host->stop();
        host->setSampleRate(newRate);
        host->start();
    }
};

Timed timedPlayer(const FactoryEntry& entry, double rate)
{
    VstHostSettings settings;
    settings.sampleRate = rate;
    Timed p;
    p.host = playerOn(entry, settings, kTailFloor);
    // A player's first note comes as long after its start at every rate: a free-running LFO
    // meets it at the same phase.
    if (p.host != nullptr)
        p.takeAt(kLeadSeconds);
    return p;
}

Measured measure(const FactoryEntry& entry)
{
    Measured m;
    m.entry = entry;
    const int notes = notesOf(entry.ids);
    for (int i = 0; i < kRateCount; ++i)
    {
        if (i == kReferenceRate)
            continue;
        auto p = timedPlayer(entry, kRates[i]);
        if (p.host == nullptr)
            return m;
        m.fresh[i] = playA4(*p.host, false, notes);
    }
    auto changing = timedPlayer(entry, kRates[kReferenceRate]);
    auto twin = timedPlayer(entry, kRates[kReferenceRate]);
    if (changing.host == nullptr || twin.host == nullptr)
        return m;
    // The reference is both 44.1 kHz players' first take: where a player draws its phases,
    // two draws stand for the sound better than one.
    const Take first = playA4(*changing.host, true, notes);
    const Take twinFirst = playA4(*twin.host, true, notes);
    m.fresh[kReferenceRate] = first;
    m.fresh[kReferenceRate].level =
        std::sqrt(0.5 * (first.level * first.level + twinFirst.level * twinFirst.level));
    m.fresh[kReferenceRate].finite = first.finite && twinFirst.finite;
    for (const int i : kChangeOrder)
    {
        const bool another = i != kChangeOrder[kRateCount - 1];
        changing.changeRate(kRates[i]);
        twin.changeRate(kRates[kReferenceRate]);
        const double note = std::max(changing.nextNote(), twin.nextNote());
        changing.takeAt(note);
        twin.takeAt(note);
        m.changed[i] = playA4(*changing.host, another, notes);
        m.twin[i] = playA4(*twin.host, another, notes);
        // A sound whose pitch the estimate cannot hold in the first take (a wide detuned pad
        // reads now and then as a pitch tens of cents off) is judged by its level alone.
        if (m.fresh[kReferenceRate].hz <= 0.0)
            m.twin[i].hz = 0.0;
    }
    return m;
}

double levelDb(const Take& t, const Take& reference)
{
    return dbfs(t.level) - dbfs(reference.level);
}

// Cents from the reference; 0 when either has no clear pitch (noise, a pitch the estimate
// cannot hold), so that only a pitch that is there can be out of tune.
double cents(const Take& t, const Take& reference)
{
    return t.hz > 0.0 && reference.hz > 0.0 ? audio_analysis::centsBetween(reference.hz, t.hz)
                                            : 0.0;
}

bool withinTolerance(const Take& t, const Take& reference)
{
    return t.finite && std::fabs(levelDb(t, reference)) <= kLevelToleranceDb &&
           std::fabs(cents(t, reference)) <= kPitchToleranceCents;
}

// The sounds that do not yet stay within the tolerance, each held to the bound it measured
// at (with a margin for the spread of free-running phases from one take to the next), so
// that none moves further. A negative pitch bound: the sound has no pitch the estimate holds
// (noise, bells, echoes), and only its level counts.
const char* const kHiss = "noise: no pitch the estimate holds, its level alone counts";
const char* const kRinging = "noise through a ringing filter an LFO sweeps: the pitch estimate "
                             "reads where the sweep stands; its level alone counts";
const char* const kOpenNoise = "noise through an open filter: at 22.05 kHz the heard band above "
                               "11 kHz is missing";
const char* const kTwelfth = "a square a twelfth above beats at about 1.5 Hz with the lower "
                             "square's third harmonic, its echoes summing with the held note: "
                             "the beat's phase at the note's start moves with the rate (its first "
                             "low at 0.05 s at 44.1 and 48 kHz, 0.15 s at 96, 0.25 s at 192, "
                             "0.35 s at 22.05) and the held part meets another stretch of it; at "
                             "22.05 kHz the pitch estimate reads the upper square, 19 semitones "
                             "up; held 3 s, every rate sounds within 0.45 dB of 44.1 kHz and at "
                             "its pitch within 2 cents";

struct Limitation
{
    const char* ids;
    double levelDb;
    double cents;
    const char* why;
};
const Limitation kLimitations[] = {
    {"SVF0_14", 3.5, -1, kOpenNoise},
    {"BXF0_14", 1.0, -1, kRinging},
    {"HLF0_15", 1.0, -1, kHiss},

    {"D3F0_16", 1.0, -1, kTwelfth},
};

const Limitation* limitationOf(const juce::String& ids)
{
    for (const auto& l : kLimitations)
        if (ids == l.ids)
            return &l;
    return nullptr;
}

class Rates : public testing::TestWithParam<Library>
{
};

std::string libraryName(const testing::TestParamInfo<Library>& info)
{
    std::string name;
    for (const char* c = info.param.engine; *c != 0 && *c != ' ' && *c != '('; ++c)
        name += *c;
    return info.param.database == 4 ? "E_QX" : info.param.database == 5 ? "E_3" : name;
}

// One engine's library: its table in the test's output, each row a preset's dB and cents
// from its 44.1 kHz take (set before the first note) and from its 44.1 kHz twin (changed);
// then how many presets stay
// within the tolerance both ways at each rate.
TEST_P(Rates, EveryPresetSoundsAlikeAtEveryRate)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageLibrary(env)) << "staged library missing: build wavorium_factory";
    const auto entries = readLibrary(GetParam());
    ASSERT_GE(entries.size(), 16u);

    std::printf("%-10s %-22s %8s", "preset", "name", "44.1 RMS");
    for (const double rate : kRates)
        std::printf(" | %6.2f kHz set, changed", rate / 1000.0);
    std::printf("\n");
    int within[kRateCount] = {};
    for (const auto& entry : entries)
    {
        SCOPED_TRACE((entry.ids + " " + entry.name).toStdString());
        const auto m = measure(entry);
        const Take& reference = m.fresh[kReferenceRate];
        EXPECT_GT(reference.level, 1.0e-3) << "silent at 44.1 kHz";
        std::printf("%-10s %-22s %8.4f", entry.ids.toRawUTF8(), entry.name.toRawUTF8(),
                    reference.level);
        for (int i = 0; i < kRateCount; ++i)
        {
            std::printf(" | %+5.1f/%+4.0f %+5.1f/%+4.0f", levelDb(m.fresh[i], reference),
                        cents(m.fresh[i], reference), levelDb(m.changed[i], m.twin[i]),
                        cents(m.changed[i], m.twin[i]));
            within[i] +=
                withinTolerance(m.fresh[i], reference) && withinTolerance(m.changed[i], m.twin[i]);
        }
        std::printf("\n");
        std::fflush(stdout);

        const auto* limit = limitationOf(entry.ids);
        const double levelBound = limit != nullptr ? limit->levelDb : kLevelToleranceDb;
        const double pitchBound = limit != nullptr ? limit->cents : kPitchToleranceCents;
        const std::string why = limit != nullptr ? std::string("; ") + limit->why : "";
        for (int i = 0; i < kRateCount; ++i)
        {
            const std::pair<const Take*, const Take*> pairs[] = {{&m.fresh[i], &reference},
                                                                 {&m.changed[i], &m.twin[i]}};
            for (const auto& [take, against] : pairs)
            {
                const char* how = take == &m.fresh[i] ? "set before the first note" : "changed";
                EXPECT_TRUE(take->finite) << kRates[i] << " Hz, " << how;
                EXPECT_NEAR(levelDb(*take, *against), 0.0, levelBound)
                    << kRates[i] << " Hz, " << how << why;
                if (pitchBound >= 0.0)
                {
                    EXPECT_NEAR(cents(*take, *against), 0.0, pitchBound)
                        << kRates[i] << " Hz, " << how << " (" << take->hz << " against "
                        << against->hz << ")" << why;
                }
            }
        }
    }
    std::printf("%s: presets within %.0f dB and %.0f cents, both ways, of %d:", GetParam().engine,
                kLevelToleranceDb, kPitchToleranceCents, static_cast<int>(entries.size()));
    for (int i = 0; i < kRateCount; ++i)
        std::printf("  %.2f kHz %d", kRates[i] / 1000.0, within[i]);
    std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(EveryEngine, Rates, testing::ValuesIn(kLibraries), libraryName);
} // namespace
