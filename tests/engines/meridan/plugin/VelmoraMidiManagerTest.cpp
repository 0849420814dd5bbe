// The MIDI controller manager: channel filter, clock tempo, assignments, learn, the
// settings file; and the installation folder it reads them from.

#include "engines/meridan/plugin/VelmoraMidiManager.h"
#include "engines/meridan/plugin/VelmoraFindFolder.h"
#include "platform/Registry.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace meridan;

namespace
{
// Keeps the calls in arrival order, since one controller can drive several parameters and the
// order is part of what is tested.
struct Sink : MidiParameterSink
{
    std::vector<std::pair<int, float>> calls;
    void controllerValue(int32_t index, float value) noexcept override
    {
        calls.emplace_back(index, value);
    }
};

juce::MidiBuffer buffer(std::initializer_list<std::pair<int, std::vector<uint8_t>>> events)
{
    juce::MidiBuffer b;
    for (const auto& [position, bytes] : events)
        b.addEvent(bytes.data(), static_cast<int>(bytes.size()), position);
    return b;
}

// Controllers 64, 74 and 71 are given two parameters each. For 64, parameter 235 is assigned
// before 234, and the values must arrive in that order.
void setDefaults(VelmoraMidiManager& m)
{
    const std::pair<int, int> defaults[] = {{1, 245}, {7, 184},  {8, 185}, {64, 235}, {64, 234},
                                            {74, 12}, {74, 104}, {71, 13}, {71, 105}};
    for (const auto& [cc, p] : defaults)
        m.assignController(cc, p);
}
} // namespace

TEST(MeridanMidiManager, ChannelFilter)
{
    VelmoraMidiManager m;
    // Channels count from 1 here, while a status byte counts from 0, so channel 3 lets 0x92 and
    // 0xB2 through. The note on 0x90 is dropped, as are clock, start and stop.
    m.setChannel(3);
    m.processMidi(buffer({{0, {0x92, 60, 100}},
                          {1, {0x90, 61, 100}},
                          {2, {0xF8}},
                          {3, {0xFA}},
                          {4, {0xFC}},
                          {5, {0xB2, 7, 10}}}),
                  64);
    ASSERT_EQ(m.getNumEvents(), 2);
    EXPECT_EQ(m.getEvent(0).status(), 0x92);
    EXPECT_EQ(m.getEvent(1).status(), 0xB2);

    // Channel 0 accepts every channel, so 0x90 now passes, and so does the start message 0xFA. A
    // count of 2 also shows that each processMidi call replaces the previous events.
    m.setChannel(0);
    m.processMidi(buffer({{0, {0x90, 61, 100}}, {3, {0xFA}}, {4, {0xC0, 5}}, {9, {0xF8}}}), 64);
    ASSERT_EQ(m.getNumEvents(), 2); // program change and clock are not copied
    EXPECT_EQ(m.getEvent(1).status(), 0xFA);
    EXPECT_EQ(m.getEvent(1).position, 3);
}

TEST(MeridanMidiManager, ClockTempoInSamples)
{
    struct Case
    {
        double bpm;
        double rate;
        int blockSize;
    };
    for (const auto& c :
         {Case{120.0, 48000.0, 512}, Case{125.4, 44100.0, 64}, Case{90.0, 44100.0, 4096}})
    {
        VelmoraMidiManager m;
        m.setSampleRate(c.rate);
        // MIDI clock runs at 24 per quarter note. At 120 bpm and 48000 Hz that is 1000 samples; at
        // 90 bpm and 44100 Hz it is 1225, so a block of 4096 can hold several clocks.
        const double spacing = 60.0 / c.bpm / 24.0 * c.rate; // samples between clocks
        int64_t start = 0;
        int sent = 0;
        while (sent < 96)
        {
            juce::MidiBuffer b;
            for (; sent < 96; ++sent)
            {
                // Each position is computed from the clock's number and not from the one before,
                // so rounding errors don't add up at 125.4 bpm, where the spacing is fractional.
                const auto at = static_cast<int64_t>(std::llround(sent * spacing));
                // Leaving here skips the increment, so the same clock is tried again in the next
                // block.
                if (at >= start + c.blockSize)
                    break;
                const uint8_t clock = 0xF8;
                b.addEvent(&clock, 1, static_cast<int>(at - start));
            }
            // Checked before this block is processed, so the tempo still reflects earlier blocks
            // only. When sent has reached 96, the last clock is in this block and the check no
            // longer applies.
            if (sent < 96)
            {
                EXPECT_EQ(m.getClockTempo(), 0.0) << "not before the 96th clock";
            }
            m.processMidi(b, c.blockSize);
            start += c.blockSize;
        }
        EXPECT_NEAR(m.getClockTempo(), c.bpm, 0.01) << c.bpm;
    }
}

TEST(MeridanMidiManager, DefaultAssignmentsApplyInOrderAtOnce)
{
    VelmoraMidiManager m;
    Sink sink;
    // Room is reserved ahead, so the two calls expected are recorded without allocating inside a
    // noexcept callback.
    sink.calls.reserve(8);
    m.setOwner(&sink);
    setDefaults(m);
    m.applyControllerAssignments(64, 127);
    // Controller 10 has no assignment and must add no call to the two from controller 64.
    m.applyControllerAssignments(10, 127);
    // On the audio thread, in the block the controller arrives in.
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0], std::make_pair(235, 1.0f));
    EXPECT_EQ(sink.calls[1], std::make_pair(234, 1.0f));
    EXPECT_EQ(m.getController(12), 74);
    EXPECT_EQ(m.getController(0), -1);

    // Parameter 235 moves from controller 64 to 5. Once 234 is removed as well, controller 64 has
    // nothing left and the sink stays empty.
    m.assignController(5, 235); // a parameter keeps one controller
    EXPECT_EQ(m.getController(235), 5);
    m.removeAssignments(234);
    sink.calls.clear();
    m.applyControllerAssignments(64, 64);
    EXPECT_TRUE(sink.calls.empty());
}

TEST(MeridanMidiManager, LearnTakesTheNextControllerOnTheMessageThread)
{
    VelmoraMidiManager m;
    m.startLearn(300);
    // Controller 123 is the MIDI "all notes off" message and is passed over, 20 is learned, and 21
    // comes too late. Learning takes nothing away: all three events are still copied.
    m.processMidi(buffer({{0, {0xB0, 123, 0}}, {1, {0xB0, 20, 5}}, {2, {0xB0, 21, 5}}}), 32);
    EXPECT_EQ(m.getLearnTarget(), -1);
    EXPECT_EQ(m.getNumEvents(), 3);
    EXPECT_EQ(m.getController(300), -1) << "applied on the message thread";
    m.drainOnMessageThread();
    EXPECT_EQ(m.getController(300), 20);
}

TEST(MeridanMidiManager, SettingsFile)
{
    ScopedTestEnvironment env;
    const auto file = env.root().getChildFile("midi.prefs");
    struct Case
    {
        const char* xml;
        bool loaded;
        int channel;
        int controllerOf12;
    };
    // In the second case the tag names match whatever their case, and entries with a missing
    // parameter, controller 300 or parameter 5000 are skipped without failing the file. A refused
    // file changes nothing: the last one names channel 2, yet the channel stays 0.
    const Case cases[] = {
        {"<VelmoraMidiMapping channel=\"4\"/>", true, 4, -1},
        {"<velmoramidimapping><cc cc_number=\"9\" param_number=\"12\"/>"
         "<CC cc_number=\"5\"/><CC cc_number=\"300\" param_number=\"13\"/>"
         "<CC cc_number=\"6\" param_number=\"5000\"/></velmoramidimapping>",
         true, 0, 9},
        {"<Other/>", false, 0, -1},
        {"not xml", false, 0, -1},
        // Refused before the XML reader sees them: it would read past the end of the
        // invalid UTF-8, and never return from the instruction.
        {"<VelmoraMidiMapping channel=\"4\xE5\xD0\xC1\xF5", false, 0, -1},
        {"<VelmoraMidiMapping channel=\"2\"><CC cc_number=\"9\" param_number=\"12\"/>"
         "<?p?>text</VelmoraMidiMapping>",
         false, 0, -1},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.replaceWithData(c.xml, std::strlen(c.xml)));
        // A new manager for each case, so that no channel or assignment carries over from the case
        // before.
        VelmoraMidiManager m;
        EXPECT_EQ(m.loadSettings(file), c.loaded) << c.xml;
        EXPECT_EQ(m.getChannel(), c.channel) << c.xml;
        EXPECT_EQ(m.getController(12), c.controllerOf12) << c.xml;
        EXPECT_EQ(m.getController(13), -1) << c.xml;
    }
    VelmoraMidiManager m;
    EXPECT_FALSE(m.loadSettings(env.root().getChildFile("missing.prefs")));
}

TEST(MeridanFindFolder, RegistryValueOrProgramFiles)
{
    ScopedTestEnvironment env;
    {
        // With no registry value written yet, the folder falls back to one ending in
        // Wavorium/Meridan-6.
        const VelmoraFindFolder folder("Meridan-6");
        EXPECT_EQ(folder.getInstallFolder().getFileName(), "Meridan-6");
        EXPECT_EQ(folder.getInstallFolder().getParentDirectory().getFileName(), "Wavorium");
    }
    const auto install = env.root().getChildFile("EngineF");
    // The value is written with a trailing slash, and the folder read back must still equal the
    // path without it.
    ASSERT_TRUE(Registry::writeString(RegistryHive::LocalMachine,
                                      "SOFTWARE\\Velmora\\Wavorium\\Meridan-6", "installdir",
                                      install.getFullPathName().toStdString() + "/"));
    // A new finder is made after the write, because the first one was built before the value
    // existed.
    const VelmoraFindFolder folder("Meridan-6");
    EXPECT_EQ(folder.getInstallFolder(), install);
    // Only the path is compared; the prefs file is not created in this test.
    EXPECT_EQ(folder.getMidiPrefsFile(), install.getChildFile("Save").getChildFile("midi.prefs"));
}
