// The MIDI manager inside the player: its settings file and deferred save, the MIDI-clock
// tempo when no host gives one, and the keyboard's position display that reaches only the
// editor.

#include "tests/player/files/PlayerFilesTestSupport.h"

#include "player/EngineHost.h"

using namespace PlayerFilesTest;

namespace
{
using MidiWiringTest = PlayerFilesFixture;

// This is the time fakeTicks() hands out. Only the tempo test moves it, so the measured tempo does
// not depend on how fast the machine runs.
uint32_t fakeMilliseconds = 1000;
uint32_t fakeTicks()
{
    return fakeMilliseconds;
}

// Runs one stereo block of 256 frames with the callback lock held and drops the audio; only what
// the block's MIDI does to the player matters here.
void process(Tonedeck& p, juce::MidiBuffer& midi)
{
    juce::AudioSampleBuffer out(2, 256), noInput;
    const juce::ScopedLock lock(p.getCallbackLock());
    p.processBlock(noInput, out, false, midi);
}
} // namespace

TEST_F(MidiWiringTest, AnAssignmentChangeIsSavedToMidiPrefsByTheSaveTimer)
{
    auto& p = makePlayer();
    const auto file = CMidiManager::defaultSettingsFile();
    EXPECT_FALSE(file.exists()) << "the defaults are not written at start";
    p.getMidiManager()->assignController(30, 3);
    EXPECT_TRUE(p.isTimerRunning());
    ASSERT_TRUE(pumpUntil([&] { return file.exists(); }));
    // One change must give one deferred write; a count of 2 would mean that the timer saved again
    // with nothing new to save.
    EXPECT_EQ(p.getDeferredWriteCounts().midiSettings, 1);
    const auto root = juce::parseXML(file);
    ASSERT_NE(root, nullptr);
    // The checks on the entry sit inside the loop, so without this flag a file with no entry for
    // controller 30 would pass.
    bool found = false;
    for (auto* cc : root->getChildWithTagNameIterator("CC"))
        if (cc->getIntAttribute("cc_number") == 30)
        {
            found = true;
            EXPECT_EQ(cc->getIntAttribute("param_number"), 3);
            EXPECT_EQ(cc->getStringAttribute("param_name"), "LFO Rate")
                << "the player's own parameter name";
        }
    EXPECT_TRUE(found);
}

TEST_F(MidiWiringTest, AChangeStillWaitingForTheTimerIsWrittenAtShutdown)
{
    // Nothing here waits for the timer between the assignment and the close, so the change has to
    // be written by the shutdown itself.
    makePlayer().getMidiManager()->assignController(31, 4);
    closePlayer();
    const auto root = juce::parseXML(CMidiManager::defaultSettingsFile());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->toString().contains("cc_number=\"31\""));
}

TEST_F(MidiWiringTest, WithoutAHostTheTempoComesFromTheMidiClock)
{
    auto& p = makePlayer();
    p.getMidiManagerObject().setTickCounter(&fakeTicks);
    juce::MidiBuffer midi;
    process(p, midi);
    EXPECT_DOUBLE_EQ(p.getPlayPosition().bpm, 120.0) << "no clock yet: the fixed tempo";

    // 24 clocks a quarter note, one quarter note every 600 ms: 100 beats per minute.
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        // The time moves only between blocks, so all 24 clocks of a block carry the same tick. The
        // tempo can come only from the step between blocks: 60000 / 600 = 100.
        fakeMilliseconds += 600;
        juce::MidiBuffer clocks;
        for (int i = 0; i < 24; ++i)
            clocks.addEvent(juce::MidiMessage::midiClock(), i);
        process(p, clocks);
    }
    EXPECT_DOUBLE_EQ(p.getMidiManager()->getClockTempo(), 100.0);
    EXPECT_DOUBLE_EQ(p.getPlayPosition().bpm, 100.0);
    EXPECT_DOUBLE_EQ(EngineHost::getTempo(), 100.0) << "what the engines are told";
}

TEST_F(MidiWiringTest, TheKeyboardsPositionDisplayReachesOnlyTheEditor)
{
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S1"));
    RecordingEditor editor;
    p.setActiveEditor(&editor);
    // The engine's count of parameter sets is compared, not a value, so that a set to an unchanged
    // value would be noticed too.
    const int setsBefore = logOf(p, 0)->numParameterSets;
    const float levelBefore = p.getParameter(0);
    p.setParameter(200000 + 0, 0.4f);
    const std::vector<std::pair<int32_t, float>> expected{{200000, 0.4f}};
    EXPECT_EQ(editor.changes, expected);
    EXPECT_EQ(logOf(p, 0)->numParameterSets, setsBefore);
    EXPECT_FLOAT_EQ(p.getParameter(0), levelBefore);
    // The editor is a local object and the player outlives it, so it is detached before it goes
    // out of scope.
    p.setActiveEditor(nullptr);
}
