/*
 * Plays notes on a BrexVoice, often after changing cords or parameters, and checks either the
 * rendered audio (pitch, level, spectrum, finite values) or state read straight from the core,
 * such as gates, voice notes and oscillator frequency. A test first writes record fields and then
 * sends the command that carries them, so the order of those two steps matters. Cases that need a
 * clean start build their own voice, because cords and record fields persist. Renders of 44 frames
 * step the core by one of its own blocks, and longer ones let a sound settle before it is
 * measured.
 */
#include "tests/engines/brex/synth/BrexVoiceFixture.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioAnalysis.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <new>

namespace brex_test
{

namespace source = brex::source;
namespace destination = brex::destination;

// One second is rendered and its first quarter dropped, so the attack does not disturb the pitch
// estimate.
TEST(BrexVoice, NoteSixtyNineSoundsFourForty)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        BrexVoice voice(rate);
        voice.noteOn(69);
        const std::vector<float> out = voice.render(static_cast<int>(rate));
        const std::vector<float> tail(out.begin() + static_cast<long>(rate / 4), out.end());
        const double hz = audio_analysis::estimatePitchHz(tail.data(), tail.size(), rate);
        // Below 1500 Hz every edge's step is shortened by up to 0.1 % (the step jitter), which
        // ends each cycle slightly early: about 1 cent sharp at 440 Hz. 1.6 cents holds it.
        EXPECT_NEAR(audio_analysis::centsBetween(hz, 440.0), 0.0, 1.6) << rate << " Hz: " << hz;
        // A level floor keeps the pitch check from passing on near silence.
        EXPECT_GT(audio_analysis::rms(tail), 0.05) << rate;
        EXPECT_TRUE(audio_analysis::allFinite(out));
    }
}

} // namespace brex_test

namespace brex_test
{

namespace
{
// These three are gate numbers for core.gate, which takes the gate first and the voice second.
constexpr int kKeyGate = 0;
constexpr int kKeyOffGate = 1;
// Gate of the first keyboard follower; follower 2 has the next number, kFollowerGate + 1 = 3.
constexpr int kFollowerGate = 2;

// Finds the lowest voice that carries the note and still has its key gate open. A releasing voice
// can keep its note with the gate shut, so it is passed over; -1 means that no voice plays the
// note.
int voicePlaying(const brex::bxmCore& core, int note)
{
    for (int v = 0; v < brex::bxmCore::kVoices; ++v)
        if (core.voiceNote(v) == note && core.gate(kKeyGate, v).state == 1)
            return v;
    return -1;
}
} // namespace

// Nothing is rendered here: the sampleRate command sent by the fixture must already have chosen
// the oscillator's figures. They are compared exactly, because each rate selects a fixed set.
TEST(BrexVoices, OscillatorClassFollowsTheRate)
{
    struct Case
    {
        float rate;
        int m;
        int q;
        int length;
    };
    for (const Case& c : {Case{44100.0f, 512, 8, 16384}, Case{48000.0f, 1024, 8, 34950},
                          Case{96000.0f, 2048, 4, 40400}})
    {
        BrexVoice voice(c.rate);
        EXPECT_EQ(voice.core.oscillatorUnit(0).oversampling(), c.m) << c.rate;
        EXPECT_EQ(voice.core.oscillatorUnit(0).eventDelay(), c.q) << c.rate;
        EXPECT_EQ(voice.core.oscillatorUnit(0).stepLength(), c.length) << c.rate;
    }
}

TEST(BrexVoices, FootageZeroDividesByThousandTwentyFourAndIsBlockConstant)
{
    BrexVoice voice;
    // Only the footage changes; the other oscillator fields are still those the fixture sent, so
    // the pitch keeps following the keyboard.
    voice.record.footage = 0;
    voice.core.command(brex::BrexCommand::oscillator, voice.record);
    voice.noteOn(69);
    voice.render(441);
    // 440 / 1024 is about 0.43 Hz. The note may have landed on voice 0 or voice 1, so the voice is
    // looked up before its frequency is read.
    EXPECT_NEAR(voice.core.oscillatorUnit(0).frequency(voice.core.voiceNote(0) == 69 ? 0 : 1),
                440.0 / 1024.0, 0.01);
    EXPECT_EQ(voice.core.oscillatorUnit(0).outputPort(brex::BrexOscillator::kSaw, 0)->constant, 1);
}

// With four voices all sounding, a fifth note has to take one over. The notes are struck 441
// frames apart so that their ages differ and 60 is clearly the oldest.
TEST(BrexVoices, PolyStealsTheOldestAndReusesAReleasingSameNote)
{
    BrexVoice voice;
    voice.record.voiceCount = 4;
    voice.core.command(brex::BrexCommand::voiceCount, voice.record);
    voice.record.releaseReserve = 3;
    voice.core.command(brex::BrexCommand::releaseReserve, voice.record);
    for (int note : {60, 62, 64, 65})
    {
        voice.noteOn(note);
        voice.render(441);
    }
    // The voice number is noted before the steal, since afterwards no voice plays 60 and it could
    // not be found.
    const int oldest = voicePlaying(voice.core, 60);
    voice.noteOn(67);
    voice.render(44);
    EXPECT_EQ(voicePlaying(voice.core, 67), oldest);
    EXPECT_EQ(voicePlaying(voice.core, 60), -1);

    // A releasing voice of the same note is taken again.
    voice.noteOff(64);
    // Two blocks are about 2 ms, short enough for the voice to be still in its release and to
    // carry note 64.
    voice.render(88);
    // The search goes by note alone: the key gate is already shut, so voicePlaying would return -1
    // for this voice.
    const int released = [&]
    {
        for (int v = 0; v < 4; ++v)
            if (voice.core.voiceNote(v) == 64)
                return v;
        return -1;
    }();
    // Without this check a lost note would give -1 here, and a failed search below would also give
    // -1 and match it.
    ASSERT_GE(released, 0);
    voice.noteOn(64);
    EXPECT_EQ(voicePlaying(voice.core, 64), released);
}

// Play mode 0 uses a single voice. The checks follow the note commands directly, without a render,
// so notes and gates have to change as soon as the command is handled.
TEST(BrexVoices, MonoLegatoChangesPitchWithoutRetrigger)
{
    BrexVoice voice;
    voice.record.playMode = 0;
    voice.core.command(brex::BrexCommand::playMode, voice.record);
    voice.noteOn(60);
    voice.render(441);
    voice.core.command(0, voice.record); // no code: nothing happens
    voice.noteOn(64);
    EXPECT_EQ(voice.core.voiceNote(0), 64);
    EXPECT_EQ(voice.core.gate(kKeyGate, 0).retrigger, 0);
    // The stack holds the keys under the sounding one, not the sounding key itself: with 60 and 64
    // down its depth is 1.
    EXPECT_EQ(voice.core.monoStackDepth(), 1);
    voice.noteOff(64);
    // Releasing the upper key takes 60 back from the stack, and the key gate stays open
    // throughout.
    EXPECT_EQ(voice.core.voiceNote(0), 60);
    EXPECT_EQ(voice.core.gate(kKeyGate, 0).state, 1);
    voice.noteOff(60);
    EXPECT_EQ(voice.core.gate(kKeyGate, 0).state, 0);
    // The last release shuts the key gate, opens the key-off gate and clears the note at once,
    // while a releasing poly voice still shows its note.
    EXPECT_EQ(voice.core.gate(kKeyOffGate, 0).state, 1);
    EXPECT_EQ(voice.core.voiceNote(0), -1);
}

// Overlapping notes of one key, as a sequencer sends them: struck twice, released once, the
// mono voice ends; with a key held under it, that key sounds again.
// A solo voice glides from one key to the next in the same time at every rate: the glide moves
// once per block of fixed length, so its step follows the rate.
TEST(BrexVoices, GlideLastsAsLongAtEveryRate)
{
    // Returns the pitch, in note numbers, that a solo voice has reached a given time after moving
    // from 57 to 69. A new voice for each call keeps an earlier glide from setting the start
    // point.
    const auto pitchAfter = [](float rate, double seconds)
    {
        BrexVoice voice(rate);
        voice.record.playMode = 0;
        voice.core.command(brex::BrexCommand::playMode, voice.record);
        voice.record.glideAlways = 1;
        voice.record.legato = 1;
        voice.record.switchOn = 1;
        voice.record.time = 100.0f;
        voice.core.command(brex::BrexCommand::glide, voice.record);
        voice.noteOn(57);
        // A fifth of a second on the first key gives the glide a settled start at 57.
        voice.render(static_cast<int>(rate * 0.2f));
        voice.noteOn(69);
        voice.render(static_cast<int>(rate * seconds));
        return voice.core.voicePitch(0);
    };
    const float reference = pitchAfter(44100.0f, 0.03);
    // The reference has to be caught in mid-glide. A glide that never started (57) or had already
    // ended (69) would agree at every rate and prove nothing.
    ASSERT_GT(reference, 58.0f);
    ASSERT_LT(reference, 68.0f);
    // The pitch moves in steps of one block, and 44 frames last 2 ms at 22050 Hz but 0.23 ms at
    // 192 kHz, so the 30 ms point falls on slightly different steps. The 0.4 semitone allows for
    // that.
    for (const float rate : {22050.0f, 48000.0f, 96000.0f, 192000.0f})
        EXPECT_NEAR(pitchAfter(rate, 0.03), reference, 0.4f) << rate;
}

TEST(BrexVoices, MonoKeyStruckTwiceEndsWithItsOneNoteOff)
{
    BrexVoice voice;
    voice.record.playMode = 0;
    voice.core.command(brex::BrexCommand::playMode, voice.record);
    voice.noteOn(60);
    voice.render(441);
    voice.noteOn(60);
    voice.render(441);
    // Striking the sounding key again pushes nothing. If it did, the single note-off below would
    // fall back to the stacked 60 and leave the gate open.
    EXPECT_EQ(voice.core.monoStackDepth(), 0);
    voice.noteOff(60);
    EXPECT_EQ(voice.core.gate(kKeyGate, 0).state, 0);

    voice.noteOn(48);
    voice.render(441);
    voice.noteOn(60);
    voice.noteOn(60);
    // The one entry is 48; the second 60 has not stacked the first.
    EXPECT_EQ(voice.core.monoStackDepth(), 1);
    voice.noteOff(60);
    EXPECT_EQ(voice.core.voiceNote(0), 48);
    EXPECT_EQ(voice.core.gate(kKeyGate, 0).state, 1);
    voice.noteOff(48);
    EXPECT_EQ(voice.core.gate(kKeyGate, 0).state, 0);
}

// Keys 30 to 61 are 32 held notes with one of them sounding, so 31 would want a place in the
// stack. The two oldest, 30 and 31, must still be there at the end, so a full stack may not push
// out its earliest notes.
TEST(BrexVoices, MonoStackKeepsThirtyNotes)
{
    BrexVoice voice;
    voice.record.playMode = 0;
    voice.core.command(brex::BrexCommand::playMode, voice.record);
    voice.noteOn(30);
    voice.render(441);
    for (int note = 31; note <= 61; ++note)
        voice.noteOn(note);
    EXPECT_EQ(voice.core.monoStackDepth(), brex::bxmCore::kMonoStack);
    // Released from the top, the voice walks back through the stacked notes only.
    for (int note = 61; note > 31; --note)
        voice.noteOff(note);
    EXPECT_EQ(voice.core.voiceNote(0), 31);
    EXPECT_EQ(voice.core.monoStackDepth(), 1); // the first note, 30, is still held
}

// When the low limit lies above the high one, the range splits in two: notes from 72 upwards and
// notes up to 60 fire, and 61 to 71 do not.
TEST(BrexVoices, FollowerRangeTriggersWrapAround)
{
    BrexVoice voice;
    voice.record.breakpoint = 0;
    voice.record.centre = 60;
    voice.record.slope = 0.0f;
    voice.record.triggerLow = 72;
    voice.record.triggerHigh = 60;
    voice.core.command(brex::BrexCommand::keyFollower2, voice.record); // follower 2
    struct Case
    {
        int note;
        int fires;
    };
    // Both limits belong to the range, so 72 and 60 fire while their inner neighbours 71 and 61
    // stay quiet.
    for (const Case& c :
         {Case{72, 1}, Case{90, 1}, Case{60, 1}, Case{30, 1}, Case{61, 0}, Case{71, 0}})
    {
        voice.noteOn(c.note);
        const int v = voicePlaying(voice.core, c.note);
        ASSERT_GE(v, 0);
        // The gate is read for the voice that took this note, before any render.
        EXPECT_EQ(voice.core.gate(kFollowerGate + 1, v).state, c.fires) << c.note;
        voice.noteOff(c.note);
        voice.render(44);
    }
}

// The same value field carries the pedal state and the note event code, so it has to be written
// again before each sustain command: after noteOff it holds 4.
TEST(BrexVoices, SustainHoldsGatesUntilReleased)
{
    BrexVoice voice;
    voice.record.value = 1;
    voice.core.command(brex::BrexCommand::sustain, voice.record);
    voice.noteOn(60);
    const int v = voicePlaying(voice.core, 60);
    voice.noteOff(60);
    // The key is up, but the pedal keeps the gate open; the pedal-up command below shuts it
    // without a render in between.
    EXPECT_EQ(voice.core.gate(kKeyGate, v).state, 1);
    voice.record.value = 0;
    voice.core.command(brex::BrexCommand::sustain, voice.record);
    EXPECT_EQ(voice.core.gate(kKeyGate, v).state, 0);
}

TEST(BrexVoices, VoiceFreesAfterItsEnvelopesEndAndTheTailIsSilent)
{
    BrexVoice voice;
    voice.noteOn(69);
    voice.render(4410);
    // The first note on a new core is expected on voice 0, and the state checks below rely on it.
    const int v = 0;
    EXPECT_EQ(voice.core.voiceState(v), brex::bxmCore::kStateSounding);
    voice.noteOff(69);
    std::vector<float> tail;
    // One block at a time, so the loop stops soon after the voice is freed. The limit of 200
    // blocks, about 0.2 s, keeps a voice that never ends from hanging the test.
    for (int b = 0; b < 200 && voice.core.voiceState(v) == brex::bxmCore::kStateSounding; ++b)
    {
        const std::vector<float> block = voice.render(44);
        tail.insert(tail.end(), block.begin(), block.end());
    }
    EXPECT_EQ(voice.core.voiceState(v), brex::bxmCore::kStateFree);
    EXPECT_EQ(voice.core.envelope(0).state(v), brex::BrexEnvelope::kIdle);
    const std::vector<float> after = voice.render(4410);
    // Denormal floats can slow arithmetic badly on many processors, and a decaying tail is where
    // they tend to appear.
    EXPECT_FALSE(audio_analysis::hasDenormals(tail));
    EXPECT_FALSE(audio_analysis::hasDenormals(after));
    EXPECT_LT(audio_analysis::peak(after), 1e-3);
}

TEST(BrexVoices, WidthZeroSilencesThePulseAndHalfMakesTwoRamps)
{
    for (float width : {0.0f, 0.5f})
    {
        BrexVoice voice;
        // The saw cord is taken out first, so that the pulse alone feeds the filter.
        voice.core.disconnect(destination::kFilterFirst + 4);
        voice.core.connect(destination::kFilterFirst + 4, source::kOscFirst + 1); // pulse
        voice.filter(11, 1000.0f, 0.0f);
        voice.record.width = width;
        // filter() has just left the follower selector at 0; without this line the oscillator
        // command would not tie the pitch to the keyboard.
        voice.record.followerSelector = 1;
        voice.core.command(brex::BrexCommand::oscillator, voice.record);
        voice.noteOn(57); // 220 Hz
        const std::vector<float> out = voice.render(22050);
        const std::vector<float> tail(out.begin() + 11025, out.end());
        if (width == 0.0f)
            // The rising and falling steps cancel but for the step jitter, which moves the
            // falling edge by a tenth of a sample at 220 Hz: about -40 dB of a full pulse.
            EXPECT_LT(audio_analysis::rms(tail), 0.01);
        else
            EXPECT_NEAR(
                audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0, 100.0, 400.0),
                220.0, 1.0);
    }
    // Width 0.5 on the saw: two equal ramps, an octave up.
    BrexVoice voice;
    // This voice keeps the fixture's saw cord, so the same width setting is now tried on the saw.
    voice.filter(11, 1000.0f, 0.0f);
    voice.record.width = 0.5f;
    voice.record.followerSelector = 1;
    voice.core.command(brex::BrexCommand::oscillator, voice.record);
    voice.noteOn(57);
    const std::vector<float> out = voice.render(22050);
    const std::vector<float> tail(out.begin() + 11025, out.end());
    // The search begins at 300 Hz, above the note's own 220 Hz, and looks for the doubled pitch.
    EXPECT_NEAR(audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0, 300.0, 1000.0),
                440.0, 2.0);
}

// The filtered-pulse triangle of a solo voice, whose oscillators run on through a rate change
// as a sub bass plays it: the level of a held note in a core that met another rate first is
// the level of a core started at the new rate.
TEST(BrexVoices, FilteredTriangleKeepsItsLevelAfterARateChange)
{
    // Plays one note for half a second and measures its second half, past the attack. The release
    // and another half second of render let the note die away, so a second call on the same voice
    // starts from rest.
    const auto heldLevel = [](BrexVoice& voice, float rate)
    {
        voice.noteOn(45); // 110 Hz
        const std::vector<float> out = voice.render(static_cast<int>(rate / 2));
        voice.noteOff(45);
        voice.render(static_cast<int>(rate / 2));
        return audio_analysis::rms(out.data() + out.size() / 2, out.size() / 2);
    };
    // Builds the triangle patch the same way for both cores, so that they differ only in the rates
    // they have been through.
    const auto triangleVoice = [](float rate)
    {
        auto voice = std::make_unique<BrexVoice>(rate);
        voice->core.disconnect(destination::kFilterFirst + 4);
        voice->core.connect(destination::kFilterFirst + 4, source::kOscFirst + 3);
        voice->filter(11, 1000.0f, 0.0f);
        voice->record.playMode = 0;
        voice->core.command(brex::BrexCommand::playMode, voice->record);
        return voice;
    };
    for (const float rate : {22050.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        auto fresh = triangleVoice(rate);
        const double expected = heldLevel(*fresh, rate);
        auto changed = triangleVoice(44100.0f);
        // The result is dropped: the call is made so that the oscillators have run at 44.1 kHz
        // before the rate changes.
        heldLevel(*changed, 44100.0f);
        changed->record.rate = rate;
        changed->core.command(brex::BrexCommand::sampleRate, changed->record);
        const double level = heldLevel(*changed, rate);
        // A reference near zero would make the level ratio below meaningless.
        ASSERT_GT(expected, 0.01) << rate;
        // 0.2 dB is a level difference of about 2.3 %.
        EXPECT_NEAR(20.0 * std::log10(level / expected), 0.0, 0.2) << rate << " Hz";
    }
}

} // namespace brex_test

namespace brex_test
{

// The core is called directly because render() builds vectors of its own, which would be counted.
// The buffers here are sized before counting starts.
TEST(BrexVoices, NotesAndRenderAllocateNothing)
{
    BrexVoice voice;
    voice.filter(12, 2000.0f, 10.0f);
    std::vector<float> left(4096), right(4096);
    AllocationCounter::start();
    for (int n = 0; n < 20; ++n)
    {
        voice.noteOn(48 + n);
        int frames = 44;
        int more = 0;
        voice.core.processReplacing(frames, left.data(), right.data(), more);
        // Every third step releases the note struck one step before. At n = 0 that is 47, which
        // was never struck, so a note-off without a matching voice is covered too.
        if (n % 3 == 0)
            voice.noteOff(48 + n - 1);
    }
    // Further blocks after the last event check that releases and held notes also run without
    // allocating.
    for (int b = 0; b < 200; ++b)
    {
        int frames = 44;
        int more = 0;
        voice.core.processReplacing(frames, left.data(), right.data(), more);
    }
    EXPECT_EQ(AllocationCounter::stop(), 0);
}

// From 440 Hz it takes about 5.5 octaves up to reach 20000 Hz and 12 octaves down to reach 440 /
// 4096, about 0.107 Hz. The wheel values push past both limits, so the frequency has to stop
// there.
TEST(BrexVoices, FrequencyIsClampedUnderExtremeModulation)
{
    struct Case
    {
        float wheel;
        float hz;
    };
    for (const Case& c : {Case{3.0f, 20000.0f}, Case{-3.0f, 440.0f / 4096.0f}})
    {
        BrexVoice voice;
        voice.core.connect(destination::kOscFirst, source::kWheel); // FM1 of OSC1
        voice.record.wheel = c.wheel;
        voice.core.command(brex::BrexCommand::wheel, voice.record);
        voice.noteOn(69);
        const std::vector<float> out = voice.render(8820);
        EXPECT_NEAR(voice.core.oscillatorUnit(0).frequency(0), c.hz, c.hz * 0.01f) << c.wheel;
        EXPECT_TRUE(audio_analysis::allFinite(out));
    }
}

TEST(BrexVoices, AudioRateFrequencyModulationKeepsTheGateShut)
{
    BrexVoice voice;
    // Oscillator inputs lie eight apart and oscillator outputs five apart, so + 8 is the second
    // oscillator's first input and + 5 its saw output.
    voice.core.connect(destination::kOscFirst + 8 * 1, source::kOscFirst); // OSC2 FM1 <- saw 1
    voice.core.connect(destination::kFilterFirst + 5 + 4, source::kOscFirst + 5);
    voice.core.connect(destination::kFilterFirst + 5, source::kOscTriggFirst + 1); // gate 2 read
    // The index picks the second oscillator; the remaining fields are the ones the fixture set for
    // the first.
    voice.record.index = 1;
    voice.core.command(brex::BrexCommand::oscillator, voice.record);
    voice.noteOn(69);
    voice.render(4410);
    // The port is fetched once, and its gate is read again after each later render.
    const brex::bxmPort* gate =
        voice.core.oscillatorUnit(1).outputPort(brex::BrexOscillator::kGate, 0);
    EXPECT_EQ(gate->gate->state, 0);
    // Without the cord the same oscillator's gate follows its pulse.
    voice.core.disconnect(destination::kOscFirst + 8 * 1);
    // The gate goes up and down with the pulse, so one block may catch it low. Over 100 blocks,
    // 4400 samples or 44 cycles at 440 Hz, it has to be seen high at least once.
    int high = 0;
    for (int b = 0; b < 100; ++b)
    {
        voice.render(44);
        high += gate->gate->state;
    }
    EXPECT_GT(high, 0);
}

// Both saws pass through the same measure at the same frequency and length. Since it is a share of
// each signal's own energy, their different levels do not matter.
TEST(BrexVoices, SawAliasesFarLessThanANaiveSaw)
{
    BrexVoice voice;
    voice.filter(11, 1000.0f, 0.0f);
    voice.record.width = 0.0f;
    voice.record.followerSelector = 1;
    voice.core.command(brex::BrexCommand::oscillator, voice.record);
    voice.noteOn(105); // 3520 Hz
    const std::vector<float> out = voice.render(44100);
    constexpr size_t kN = 16384;
    const std::vector<float> band(out.end() - kN, out.end());
    // The frequency the core really uses, not the nominal 3520 Hz, so that the harmonic grid fits
    // the signal.
    const double f0 = voice.core.oscillatorUnit(0).frequency(0);

    // The alias share of a spectrum: energy away from the harmonics over the total.
    const auto aliasShare = [&](const std::vector<float>& x)
    {
        std::vector<std::complex<double>> a(kN);
        // The Hann window keeps each harmonic's energy within a few bins; without it, leakage
        // across the spectrum would count as aliasing.
        for (size_t i = 0; i < kN; ++i)
            a[i] = x[i] * (0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * i / kN));
        audio_analysis::fft(a);
        double harmonic = 0.0, alias = 0.0;
        // Bin 0 is left out, and the upper half only mirrors the lower for real input.
        for (size_t k = 1; k < kN / 2; ++k)
        {
            const double hz = k * 44100.0 / kN;
            // At 3520 Hz the 7th harmonic, 24640 Hz, folds to 19460 Hz. Its nearest harmonic is
            // 21120 Hz, far outside the margin of 4 bins (about 10.8 Hz), so it counts as alias.
            // Bins 1 to 3 round to 0 Hz and fall on the harmonic side.
            const double nearest = std::round(hz / f0) * f0;
            const double e = std::norm(a[k]);
            (std::fabs(hz - nearest) < 4.0 * 44100.0 / kN ? harmonic : alias) += e;
        }
        return alias / (harmonic + alias);
    };
    std::vector<float> naive(kN);
    double phase = 0.0;
    for (size_t i = 0; i < kN; ++i)
    {
        // A plain falling ramp from 0.5 to -0.5 that jumps at the wrap without any smoothing.
        naive[i] = static_cast<float>(0.5 - phase);
        phase += f0 / 44100.0;
        phase -= std::floor(phase);
    }
    const double ours = aliasShare(band);
    const double theirs = aliasShare(naive);
    // A tenth of the energy share is 10 dB less aliasing.
    EXPECT_LT(ours, theirs * 0.1) << ours << " vs naive " << theirs;
}

} // namespace brex_test

namespace brex_test
{

// Coarse 2 spans 24 semitones around 0.5: 19 / 24 is 7 semitones up, about 330 Hz for a free
// slave, and 0 is 12 down, 110 Hz. In the windowed case the master's wrap comes halfway through
// the slave's cycle and is ignored, and the next one meets the cycle's end.
TEST(BrexVoices, HardSyncTakesTheMastersPeriod)
{
    struct Case
    {
        int mode;
        float slaveCoarse; // coarse 2 position of the slave
        double expectHz;
    };
    // Master OSC2 at 220 Hz; the slave (OSC1) a fifth (hard sync: 220 Hz) or an octave below
    // (windowed: starts before 75 % of its own cycle are ignored, so it keeps 110 Hz).
    for (const Case& c : {Case{1, 19.0f / 24.0f, 220.0}, Case{2, 0.0f, 110.0}})
    {
        BrexVoice voice;
        voice.filter(11, 1000.0f, 0.0f);
        // Offset + 7 is an oscillator's sync input, and + 5 + 4 is the second oscillator's sync
        // output.
        voice.core.connect(destination::kOscFirst + 7, source::kOscFirst + 5 + 4);
        voice.record.index = 1;
        voice.record.followerSelector = 1;
        voice.record.coarse1 = voice.record.coarse2 = 0.5f;
        // The master itself runs free. Both oscillators share one record, so its command goes out
        // before the fields are rewritten for the slave.
        voice.record.syncMode = 0;
        voice.core.command(brex::BrexCommand::oscillator, voice.record);
        voice.record.index = 0;
        voice.record.coarse1 = 0.5f;
        voice.record.coarse2 = c.slaveCoarse;
        voice.record.octaveSteps = 0;
        voice.record.syncMode = c.mode;
        voice.core.command(brex::BrexCommand::oscillator, voice.record);
        voice.noteOn(57);
        const std::vector<float> out = voice.render(22050);
        const std::vector<float> tail(out.begin() + 11025, out.end());
        // The range from 60 to 600 Hz includes the slave's free pitch of 330 Hz, so a missing sync
        // would show.
        EXPECT_NEAR(audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0, 60.0, 600.0),
                    c.expectHz, 1.0)
            << "mode " << c.mode;
    }
}

// A master wrapping faster than a slave's reset takes to arrive (its look-ahead) still resets
// it: the slave stays a bounded wave around zero, at every rate, instead of a saw held back
// from every edge and falling without end.
TEST(BrexVoices, HardSyncToAMasterFasterThanTheLookAheadStaysBounded)
{
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        // At 44.1 kHz the master's 8372 Hz gives a cycle of only about 5.3 samples.
        BrexVoice voice(rate);
        voice.filter(11, 1000.0f, 0.0f);
        voice.core.connect(destination::kOscFirst + 7, source::kOscFirst + 5 + 4);
        voice.record.index = 1;
        voice.record.followerSelector = 1;
        voice.record.coarse1 = 0.5f;
        voice.record.coarse2 = 1.0f; // an octave above the slave
        voice.record.syncMode = 0;
        voice.core.command(brex::BrexCommand::oscillator, voice.record);
        voice.record.index = 0;
        voice.record.coarse1 = voice.record.coarse2 = 0.5f;
        voice.record.octaveSteps = 0;
        voice.record.syncMode = 1;
        voice.core.command(brex::BrexCommand::oscillator, voice.record);
        voice.noteOn(108); // slave 4186 Hz, master 8372 Hz
        const std::vector<float> out = voice.render(static_cast<int>(rate / 2));
        double sum = 0.0;
        // The mean catches a slow drift that the peak limit alone could let through.
        for (const float x : out)
            sum += x;
        EXPECT_TRUE(audio_analysis::allFinite(out)) << rate;
        EXPECT_LT(audio_analysis::peak(out), 2.0) << rate;
        EXPECT_LT(std::fabs(sum / static_cast<double>(out.size())), 0.1) << rate;
    }
}

} // namespace brex_test

namespace brex_test
{

namespace
{
// Blocks from a note-on until the delay output's gate of voice 0 opens.
int blocksUntilOpen(BrexVoice& voice, int output)
{
    // The core hands out the trigger delay as const while outputPort is not a const method, hence
    // the cast. The pointer is fetched once and read after each block.
    const brex::bxmPort* gate =
        voice.core.triggerDelay().count(0) >= 0
            ? const_cast<brex::BrexTriggerDelay&>(voice.core.triggerDelay()).outputPort(output, 0)
            : nullptr;
    // The bound is about 2 s at 44.1 kHz; a gate that never opens gives -1.
    for (int b = 1; b < 2000; ++b)
    {
        voice.render(44);
        if (gate->gate->state == 1)
            return b;
    }
    return -1;
}
} // namespace

TEST(BrexTriggerDelay, OpensAfterTheSameTimeAtEveryRate)
{
    struct Case
    {
        float rate;
        float ms1;
        float ms2;
        int mode;
        int output;
        int blocks;
    };
    // 10 ms at 44.1 kHz is 441 samples, 10.02 blocks, so the gate opens in the 11th. In the third
    // case 44 / 44.1 ms is one block, and the extra 0.01 ms puts each delay just past a block
    // edge: together about 5.02 blocks, so the 6th. No delay opens in block 1.
    const Case cases[] = {
        {44100.0f, 10.0f, 0.0f, 0, 0, 11},
        {96000.0f, 10.0f, 0.0f, 0, 0, 22}, // 21.8 blocks of 44 at 96 kHz: the same 10 ms
        {44100.0f, 2.0f * 44.0f / 44.1f + 0.01f, 3.0f * 44.0f / 44.1f + 0.01f, 2, 1, 6},
        {44100.0f, 0.0f, 0.0f, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        BrexVoice voice(c.rate);
        voice.core.connect(destination::kTriggerDelayFirst, source::kTriggClavier);
        // The cord gives the tested output a reader in the patch.
        voice.core.connect(destination::kEnvelopeTriggFirst + 1,
                           source::kTriggerDelayFirst + c.output);
        voice.record.triggerDelayValue1 = c.ms1;
        voice.record.triggerDelayValue2 = c.ms2;
        voice.record.triggerDelayValue3 = c.mode;
        voice.core.command(brex::BrexCommand::triggerDelay, voice.record);
        voice.noteOn(60);
        // Counted from the block that sees the note (1: open in that block).
        EXPECT_EQ(blocksUntilOpen(voice, c.output), c.blocks) << c.rate << " mode " << c.mode;
    }
}

TEST(BrexSampleHold, ClockRatesFmAndGlide)
{
    struct Case
    {
        float clockHz;
        float fm;
        double expectRate;
    };
    // A modulation of 1 multiplies the clock by 64 and -1 divides it by 64, so 1 Hz becomes 64 Hz
    // and 64 Hz becomes 1 Hz.
    for (const Case& c : {Case{1.0f, 0.0f, 1.0}, Case{1.0f, 1.0f, 64.0}, Case{64.0f, -1.0f, 1.0}})
    {
        BrexVoice voice;
        // Sample and hold 1 samples the noise; its output drives VCA2 so that it runs.
        voice.core.connect(destination::kSampleHoldFirst, source::kNoiseFirst);
        voice.core.connect(destination::kSampleHoldFirst + 2, source::kWheel);
        voice.core.connect(destination::kAmVca1, source::kSampleHoldFirst);
        voice.record.wheel = c.fm;
        voice.core.command(brex::BrexCommand::wheel, voice.record);
        voice.record.lfoValues[0] = c.clockHz;
        voice.record.mixerValue3 = 0;
        voice.record.time = 0.0f;
        voice.record.values[0] = 1.0f;
        voice.core.command(brex::BrexCommand::sampleHold1, voice.record);
        voice.noteOn(60);
        voice.render(44100 * 2);
        // The tolerance grows with the rate: 0.001 Hz at 1 Hz and 0.064 Hz at 64 Hz.
        EXPECT_NEAR(voice.core.sampleHold(0).effectiveRate(), c.expectRate, c.expectRate * 1e-3);
    }

    // 1 Hz at 44.1 kHz: a new value every 44100 samples, held exactly in between (glide 0).
    BrexVoice voice;
    voice.core.connect(destination::kSampleHoldFirst, source::kNoiseFirst);
    voice.core.connect(destination::kAmVca1, source::kSampleHoldFirst);
    voice.record.lfoValues[0] = 1.0f;
    voice.record.time = 0.0f;
    voice.core.command(brex::BrexCommand::sampleHold1, voice.record);
    voice.noteOn(60);
    std::vector<float> held;
    // 1003 blocks are 44132 samples, just over one clock period, so three such runs hold at least
    // two changes.
    for (int b = 0; b < 3 * 1003; ++b)
    {
        voice.render(44);
        const float* y =
            const_cast<brex::BrexSampleHold&>(voice.core.sampleHold(0)).outputPort(0)->data;
        // The block is copied at once, because the next render writes new samples to the port.
        held.insert(held.end(), y, y + 44);
    }
    std::vector<size_t> changes;
    for (size_t i = 1; i < held.size(); ++i)
        if (held[i] != held[i - 1])
            changes.push_back(i);
    // This stops the test before changes[1] is read from a list that is too short.
    ASSERT_GE(changes.size(), 2u);
    // 44100 is not a multiple of 44, so the clock has to change its value inside a block and not
    // only at block edges.
    EXPECT_EQ(changes[1] - changes[0], 44100u);
}

} // namespace brex_test

namespace brex_test
{

// Every unit built so far patched at once, both buses with their effects: the render stays
// finite and bounded, its release tail carries no denormals and ends in silence.
void patchEverything(BrexVoice& voice)
{
    // The cords are laid first and the parameters follow. All units share one record, so each
    // group of fields must be sent before the next group overwrites it: lfoValues[0] is 440 for
    // the ring modulator, 150 for the shifter, 3 for the LFOs and 8 for the sample and hold.
    brex::bxmCore& core = voice.core;
    brex::bxmCommand& r = voice.record;
    core.connect(destination::kOscFirst + 0, source::kLfo1First);           // OSC1 FM1 <- LFO1 sine
    core.connect(destination::kOscFirst + 5, source::kLfo1First + 3);       // OSC1 PWM1 <- LFO1 tri
    core.connect(destination::kOscFirst + 8 + 7, source::kOscFirst + 4);    // OSC2 sync <- OSC1
    core.connect(destination::kMixerInputFirst, source::kOscFirst + 5 + 1); // OSC2 pulse
    core.connect(destination::kMixerInputFirst + 1, source::kNoiseFirst + 2);
    // The cords form long chains: oscillator 1 feeds the noise, the noise feeds the sample and
    // hold, that modulates the mixer, and the mixer feeds filter 2. Units must therefore be run in
    // a workable order.
    core.connect(destination::kMixerAmFirst, source::kSampleHoldFirst);
    core.connect(destination::kSampleHoldFirst, source::kNoiseFirst);
    core.connect(destination::kNoiseFirst, source::kOscFirst + 2);
    core.connect(destination::kFilterFirst + 5 + 4, source::kMixerFirst); // filter 2 <- mixer 1
    core.connect(destination::kFilterFirst + 5, source::kFollowerFirst);  // its FM1 <- follower 1
    core.connect(destination::kFollowerFirst, source::kOscFirst + 5);     // follower 1 <- OSC2 saw
    core.connect(destination::kInputVca2, source::kFilterFirst + 1);
    core.connect(destination::kEnvelopeTriggFirst + 1, source::kTriggerDelayFirst);
    core.connect(destination::kTriggerDelayFirst, source::kTriggClavier);
    core.connect(destination::kAmVca2, source::kLfo2First + 4);
    core.connect(destination::kRingModFirst, source::kOscFirst);      // ring <- saw 1
    core.connect(destination::kRingModFirst + 2, source::kLfo2First); // ring FM <- LFO2
    core.connect(destination::kMixerInputFirst + 2, source::kRingMod);
    core.connect(destination::kFormantFirst, source::kNoiseFirst + 3);     // vowel <- pink 1
    core.connect(destination::kFormantFirst + 13, source::kLfo1First + 1); // vowel mod <- saw
    core.connect(destination::kMixerInputFirst + 3, source::kFormant);
    core.connect(destination::kShiftFirst, source::kOscFirst + 5); // shifter <- saw 2
    core.connect(destination::kShiftFirst + 1, source::kLfo1First);
    core.connect(destination::kMixerInputFirst + 4, source::kShiftFirst + 2);
    for (int channel = 1; channel <= 4; ++channel)
    {
        r.mixerValue1 = channel;
        r.mixerValue3 = 1;
        core.command(brex::BrexCommand::mixerLink, r);
    }
    r.lfoValues[0] = 440.0f;
    r.level = 0.7f;
    r.value = 1;
    r.values[0] = 0.3f;
    core.command(brex::BrexCommand::ringModulator, r);
    r.lfoValues[0] = 150.0f;
    r.level = 0.5f;
    r.footage = 3;
    core.command(brex::BrexCommand::frequencyShifter, r);
    r.values[3] = 1.0f;
    r.filterValueB = 0.3f;
    core.command(brex::BrexCommand::vowel, r);
    // From here the index means the second oscillator, whose sync input was connected above; the
    // first keeps the fixture's settings.
    r.index = 1;
    r.followerSelector = 1;
    r.syncMode = 1;
    core.command(brex::BrexCommand::oscillator, r);
    r.lfoValues[0] = 3.0f;
    r.lfoValues[1] = 0.7f;
    r.values[0] = 0.2f;
    r.values[1] = 0.5f;
    core.command(brex::BrexCommand::lfo1, r);
    core.command(brex::BrexCommand::lfo2, r);
    r.filterMode = 12;
    r.baseCutoff = 3000.0f;
    r.filterValueA = 18.0f;
    core.command(brex::BrexCommand::filter2, r);
    // Slots 1 and 2 are not written, so they still hold the slope and decay of the fixture's own
    // envelope.
    r.envelopeValues[0] = 2.0f;
    r.envelopeValues[3] = 200.0f;
    r.envelopeValues[6] = 1.0f;
    r.envelopeValues[7] = 0.6f;
    r.value = 0; // no hold mode: the envelopes release
    core.command(brex::BrexCommand::vca2Envelope, r);
    core.command(brex::BrexCommand::vca2Level, r);
    r.gain1 = r.gain2 = 0.7f;
    core.command(brex::BrexCommand::busGainsLeft, r);
    core.command(brex::BrexCommand::busGainsRight, r);
    r.lowPassSetting = 2000.0f;
    r.highPassSetting = 200.0f;
    core.command(brex::BrexCommand::noise, r);
    r.lfoValues[0] = 8.0f;
    core.command(brex::BrexCommand::sampleHold1, r);
    r.triggerDelayValue1 = 20.0f;
    core.command(brex::BrexCommand::triggerDelay, r);
    // The follower reuses the envelope slots, which is harmless here because the VCA2 envelope has
    // already been sent.
    r.envelopeValues[0] = 5.0f;
    r.envelopeValues[4] = -20.0f;
    core.command(brex::BrexCommand::follower1, r);
    r.mixerValue1 = 1;
    r.level = -6.0f;
    core.command(brex::BrexCommand::mixerChannel, r);
    r.mixerValue1 = 0;
    r.level = 0.1f; // AM amount: 10^(2 x 0.4 x m)
    core.command(brex::BrexCommand::mixerModulation, r);
    // Both buses get the same settings; only the command code changes, so each bus has its own set
    // of effects running.
    for (int bus = 0; bus < 2; ++bus)
    {
        r.index = 5;
        r.resonatorValues[0] = 6.0f;
        r.resonatorValues[1] = 0.7f;
        r.switchOn = 1;
        core.command(brex::unitOf(brex::BrexCommand::resonatorBank1, bus), r);
        r.delayValues[0] = 250.0f;
        r.delayValues[2] = -12.0f;
        r.delayValues[4] = 375.0f;
        r.delayValues[5] = -12.0f;
        r.delayValues[6] = -20.0f;
        r.delayValues[7] = -20.0f;
        r.delayValues[10] = -6.0f;
        r.delayValues[11] = -3.0f;
        core.command(bus == 0 ? brex::BrexCommand::stereoDelay1 : brex::BrexCommand::stereoDelay2,
                     r);
        r.modulationValues[0] = 2.0f;
        r.modulationValues[1] = 0.4f;
        r.modulationValues[2] = 0.5f;
        r.modulationValues[3] = 0.2f;
        r.modulationValues[4] = 0.5f;
        r.modulationValues[5] = 8.0f;
        // Chorus, phaser and their combination all receive the same modulation values.
        core.command(brex::unitOf(brex::BrexCommand::chorus1, bus), r);
        core.command(brex::unitOf(brex::BrexCommand::phaser1, bus), r);
        core.command(brex::unitOf(brex::BrexCommand::chorusPhaser1, bus), r);
    }
}

TEST(BrexVoices, EveryUnitAtOnceStaysFiniteAndEndsInSilence)
{
    for (int chorus : {1, 0})
    {
        BrexVoice voice;
        patchEverything(voice);
        // This comes after patchEverything, which uses the value field itself and leaves it at 0.
        voice.record.value = chorus;
        voice.core.command(brex::BrexCommand::effectSelector, voice.record);
        // Six notes arrive without a render between them, so they all start in the same block.
        for (int note : {48, 55, 60, 64, 67, 72})
            voice.noteOn(note);
        const std::vector<float> held = voice.render(44100);
        EXPECT_TRUE(audio_analysis::allFinite(held)) << chorus;
        // The floor shows that the finite and bounded output is not simply silence.
        EXPECT_GT(audio_analysis::rms(held), 0.01) << chorus;
        EXPECT_LT(audio_analysis::peak(held), 20.0) << chorus;
        voice.record.value = 4;
        // Note -1 with the release code lets go of all held keys in one command.
        voice.record.note = -1;
        voice.core.command(brex::BrexCommand::noteEvent, voice.record);
        // Six seconds leave room for the envelope releases and for the delays of 250 and 375 ms to
        // die out.
        const std::vector<float> tail = voice.render(44100 * 6);
        EXPECT_TRUE(audio_analysis::allFinite(tail)) << chorus;
        EXPECT_FALSE(audio_analysis::hasDenormals(tail)) << chorus;
        // Only the last 0.1 s has to be quiet, with a peak below 1e-3, or -60 dB.
        const std::vector<float> end(tail.end() - 4410, tail.end());

        EXPECT_LT(audio_analysis::peak(end), 1e-3) << chorus;
    }
}

} // namespace brex_test
