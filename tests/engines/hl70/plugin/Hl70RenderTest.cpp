// Notes through Hl70 and the real synthesis core.

#include "tests/engines/hl70/plugin/Hl70PluginFixture.h"
#include "tests/support/AudioAnalysis.h"

#include <vector>

namespace hl70_test
{
namespace
{
VstMidiEvent noteOn(int note, int offset = 0)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = offset;
    e.midiData[0] = static_cast<char>(0x90);
    e.midiData[1] = static_cast<char>(note);
    e.midiData[2] = static_cast<char>(100);
    return e;
}

void sendMidi(hl70::hl70Lib& lib, int status, int data1, int data2)
{
    VstMidiEvent e = noteOn(data1);
    e.midiData[0] = static_cast<char>(status);
    e.midiData[2] = static_cast<char>(data2);
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&e);
    lib.dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
}

void sendNote(hl70::hl70Lib& lib, int note, bool on)
{
    sendMidi(lib, on ? 0x90 : 0x80, note, 100);
}

std::vector<float> renderFor(hl70::hl70Lib& lib, int frames)
{
    std::vector<float> left(static_cast<size_t>(frames)), right(left.size());
    for (int done = 0; done < frames; done += 256)
    {
        float* outputs[2] = {left.data() + done, right.data() + done};
        lib.processReplacing(nullptr, outputs, std::min(256, frames - done));
    }
    return left;
}

std::vector<float> play(hl70::hl70Lib& lib, int note, float rate, int frames)
{
    lib.setSampleRate(rate);
    VstMidiEvent e = noteOn(note);
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&e);
    lib.dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
    std::vector<float> left(static_cast<size_t>(frames)), right(left.size());
    for (int done = 0; done < frames; done += 256)
    {
        float* outputs[2] = {left.data() + done, right.data() + done};
        lib.processReplacing(nullptr, outputs, std::min(256, frames - done));
    }
    return left;
}
} // namespace

TEST(Hl70Render, ANoteHasItsPitch)
{
    Hl70Store store;
    const struct
    {
        float rate;
        int note;
        double hz;
    } cases[] = {{44100.0f, 69, 440.0}, {48000.0f, 57, 220.0}, {96000.0f, 69, 440.0}};
    for (const auto& c : cases)
    {
        hl70::hl70Lib lib(nullptr);
        // Both layers follow the keys, the general tune at its neutral point, and no vibrato
        // (the default sub-oscillator amount lifts the pitch by about half a semitone).
        lib.setParameter(497, 0.0f);
        lib.setParameter(1002, 1.0f);
        lib.setParameter(1012, 1.0f);
        lib.setParameter(2105, 33.8f / 63.0f);
        const int frames = static_cast<int>(c.rate) / 2;
        const auto out = play(lib, c.note, c.rate, frames);
        ASSERT_TRUE(audio_analysis::allFinite(out));
        const size_t half = out.size() / 2;
        EXPECT_GT(audio_analysis::rms(out.data() + half, half), 1e-3) << c.rate;
        EXPECT_LT(audio_analysis::peak(out), 1.0) << c.rate;
        const double hz = audio_analysis::estimatePitchHz(out.data() + half, half, c.rate);
        EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, c.hz)), 5.0) << c.rate << " " << hz;
    }
}

// LFO 1 of patch block 0 at its slowest rate (a sawtooth of 80 s) bends oscillator 1 by up to
// two octaves through modulation line 1. In trigger mode each note, and each legato note of a
// mono zone, starts the LFO at its phase 0, so the note begins at its own pitch; running free
// the LFO has moved on and the pitch with it.
TEST(Hl70Render, LfoTriggerModeRestartsTheLfoAtEachNote)
{
    Hl70Store store;
    constexpr float kRate = 44100.0f;
    constexpr int kWindow = 4096;          // about 93 ms, from 12 ms after the note-on
    constexpr double kBendOffCents = 10.0; // the LFO moves about 2 cents in the window
    const struct
    {
        const char* name;
        bool trigger;
        bool legato;
    } cases[] = {{"trigger, repeated notes", true, false},
                 {"free, repeated notes", false, false},
                 {"trigger, legato notes", true, true}};
    for (const auto& c : cases)
    {
        hl70::hl70Lib lib(nullptr);
        lib.setSampleRate(kRate);
        lib.setParameter(497, 0.0f);
        lib.setParameter(1002, 1.0f);
        lib.setParameter(1012, 1.0f);
        lib.setParameter(2105, 33.8f / 63.0f);
        lib.setParameter(0, 0.0f);                       // LFO 1 at 0.0125 Hz
        lib.setParameter(1007, 0.58f);                   // a sawtooth
        lib.setParameter(1008, c.trigger ? 0.5f : 0.0f); // trigger or free
        lib.setParameter(1024, 0.0f);                    // line 1 into oscillator 1's pitch
        lib.setParameter(1025, 0.0f);                    // from LFO 1
        lib.setParameter(52, 1.0f);                      // at full amount
        lib.setParameter(2088, 1.0f);                    // the modulation lines on
        if (c.legato)
            lib.setParameter(2064, 6.0f); // zone 1 mono
        double worst = 0.0;
        for (const int gapMs : {700, 1300, 2100, 2900, 3700})
        {
            // Legato: a held note sounds through the gap and the measured note starts over it.
            if (c.legato)
                sendNote(lib, 57, true);
            renderFor(lib, static_cast<int>(kRate) * gapMs / 1000);
            sendNote(lib, 69, true);
            const auto out = renderFor(lib, 512 + kWindow);
            ASSERT_TRUE(audio_analysis::allFinite(out)) << c.name;
            const double hz = audio_analysis::estimatePitchHz(out.data() + 512, kWindow, kRate);
            worst = std::max(worst, std::abs(audio_analysis::centsBetween(hz, 440.0)));
            sendNote(lib, 69, false);
            if (c.legato)
                sendNote(lib, 57, false);
        }
        if (c.trigger)
            EXPECT_LT(worst, kBendOffCents) << c.name;
        else
            EXPECT_GT(worst, 100.0) << c.name; // the bend this setup gives a free LFO
    }
}

// The sub-oscillator vibrato, at 1 Hz with its filter and amplifier depths off, read as the
// pitch's swing over two seconds of one note: its own depth, the pressure's depth under
// channel pressure, and the modulation wheel standing in for the pressure while its switch
// is on. Depths are host values (the store keeps 1 - v); 0.5 on their curve is 0.0625 of a
// 12-semitone swing, 75 cents either way.
TEST(Hl70Render, VibratoDepthPressureAndWheelSwingThePitch)
{
    Hl70Store store;
    constexpr float kRate = 44100.0f;
    const struct
    {
        const char* name;
        float depth, pressureDepth;
        bool wheelToVibrato;
        int wheel, pressure;
        double swingCents; // peak to peak
    } cases[] = {
        {"no depth", 0.0f, 0.5f, false, 0, 0, 0.0},
        {"own depth", 0.5f, 0.5f, false, 0, 0, 150.0},
        {"deeper", 0.7f, 0.5f, false, 0, 0, 720.0},
        {"channel pressure", 0.0f, 0.5f, false, 0, 127, 150.0},
        {"pressure without its depth", 0.0f, 0.0f, false, 0, 127, 0.0},
        {"wheel as pressure", 0.0f, 0.5f, true, 127, 0, 150.0},
        {"wheel half way", 0.0f, 0.5f, true, 64, 0, 75.6},
        {"wheel, switch off", 0.0f, 0.5f, false, 127, 0, 0.0},
        {"wheel without the pressure depth", 0.0f, 0.0f, true, 127, 0, 0.0},
        {"own depth and wheel", 0.5f, 0.5f, true, 127, 0, 300.0},
    };
    for (const auto& c : cases)
    {
        hl70::hl70Lib lib(nullptr);
        lib.setSampleRate(kRate);
        lib.setParameter(1002, 1.0f);
        lib.setParameter(1012, 1.0f);
        lib.setParameter(2105, 33.8f / 63.0f);
        lib.setParameter(496, 0.4f);  // 1 Hz
        lib.setParameter(2040, 1.0f); // a sine
        lib.setParameter(498, 0.0f);  // off the filters
        lib.setParameter(499, 0.0f);  // and the amplifiers
        lib.setParameter(508, 0.0f);  // the pressure leaves the rate alone
        lib.setParameter(497, c.depth);
        lib.setParameter(509, c.pressureDepth);
        lib.setParameter(2092, c.wheelToVibrato ? 1.0f : 0.0f);
        if (c.wheel > 0)
            sendMidi(lib, 0xB0, 1, c.wheel);
        renderFor(lib, 512);
        sendNote(lib, 60, true);
        // The pressure reaches the notes that sound.
        renderFor(lib, 4410);
        if (c.pressure > 0)
            sendMidi(lib, 0xD0, c.pressure, 0);
        const auto out = renderFor(lib, 2 * static_cast<int>(kRate));
        ASSERT_TRUE(audio_analysis::allFinite(out)) << c.name;
        constexpr size_t kWindow = 1024;
        double lo = 1.0e9, hi = -1.0e9;
        for (size_t at = 0; at + kWindow <= out.size(); at += kWindow / 2)
        {
            const double hz =
                audio_analysis::estimatePitchHz(out.data() + at, kWindow, kRate, 40.0, 5000.0);
            ASSERT_GT(hz, 0.0) << c.name;
            const double cents = audio_analysis::centsBetween(hz, 261.6256);
            lo = std::min(lo, cents);
            hi = std::max(hi, cents);
        }
        EXPECT_NEAR(hi - lo, c.swingCents, 5.0 + 0.05 * c.swingCents) << c.name;
    }
}

TEST(Hl70Render, EveryEffectAtItsMostStaysBoundedAndFinite)
{
    Hl70Store store;
    hl70::hl70Lib lib(nullptr);
    lib.setParameter(1002, 1.0f);
    lib.setParameter(1012, 1.0f);
    lib.setParameter(515, 1.0f); // general level at its most
    for (int v = 0; v < 8; ++v)
    {
        lib.setParameter(530 + v, 1.0f);  // voice levels
        lib.setParameter(2032 + v, 1.0f); // effects on every voice
        lib.setParameter(2024 + v, 1.0f); // ring modulator on every voice
    }
    lib.setParameter(2043, 1.0f); // delay on, full feedback, all wet
    lib.setParameter(520, 1.0f);
    lib.setParameter(521, 1.0f);
    lib.setParameter(2041, 1.0f); // chorus on at full depth
    lib.setParameter(518, 1.0f);
    lib.setParameter(2106, 1.0f); // ring modulator on, deep
    lib.setParameter(502, 0.0f);
    lib.setParameter(7, 1.0f); // low-pass resonance of layer 1 at its most
    std::vector<float> out;
    for (const int note : {36, 60, 84})
    {
        const auto part = play(lib, note, 44100.0f, 44100);
        out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(audio_analysis::allFinite(out));
    EXPECT_FALSE(audio_analysis::hasDenormals(out));
    EXPECT_LE(audio_analysis::peak(out), 1.0);
    EXPECT_GT(audio_analysis::rms(out), 1e-3);
}

} // namespace hl70_test
