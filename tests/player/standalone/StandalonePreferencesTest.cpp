// "standalone.prefs": what is read back from good and damaged files, and how it
// is written.

#include "player/standalone/StandalonePreferences.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Each case pairs the bytes put on disk with one yes or no answer, so every kind of damage runs
// through the same test body.
struct ReadCase
{
    const char* name;
    const char* content; // null: no file at all
    // True only where a DEVICESETUP element sits inside Audio under the expected root; a
    // well-formed file that lacks one of these levels counts as having no state.
    bool hasState;
};

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture holds nothing itself: the temporary environment is made in the test body, so each
// case starts with its own folder.
class StandalonePreferencesRead : public testing::TestWithParam<ReadCase>
{
};
} // namespace

TEST_P(StandalonePreferencesRead, GivesTheSavedStateOrNothing)
{
    const auto& c = GetParam();
    ScopedTestEnvironment env;
    const auto file = env.root().getChildFile(StandalonePreferences::fileName);
    // A null content leaves the path without a file, while "" still goes through the write; the
    // two cases must not be merged.
    if (c.content != nullptr)
    {
        ASSERT_TRUE(file.replaceWithText(c.content));
    }

    const auto state = StandalonePreferences::readDeviceState(file);
    EXPECT_EQ(state != nullptr, c.hasState);
    if (state != nullptr)
    {
        // The element handed back is the DEVICESETUP child itself, not the Audio element or the
        // document root around it.
        EXPECT_TRUE(state->hasTagName("DEVICESETUP"));
        EXPECT_EQ(state->getStringAttribute("deviceType"), "JACK");
    }
}

// The last argument turns the case name into part of the test name, so names have to be unique and
// made of letters, digits or underscores. The truncated case stops inside an attribute value,
// whereas noAudioChild and emptyAudio are valid XML that merely holds no state.
INSTANTIATE_TEST_SUITE_P(
    StandalonePreferences, StandalonePreferencesRead,
    testing::Values(
        ReadCase{"missing", nullptr, false}, ReadCase{"empty", "", false},
        ReadCase{"truncated", "<StandalonePreferences><Audio><DEVICESETUP deviceType=\"JA", false},
        ReadCase{"foreignRoot",
                 "<WavoriumMidi><Audio><DEVICESETUP "
                 "deviceType=\"JACK\"/></Audio></WavoriumMidi>",
                 false},
        ReadCase{"notXml", "\x01\x02\x03 binary \xff\xfe", false},
        ReadCase{"noAudioChild", "<StandalonePreferences/>", false},
        ReadCase{"emptyAudio", "<StandalonePreferences><Audio/></StandalonePreferences>", false},
        ReadCase{"good",
                 "<?xml version=\"1.0\" "
                 "encoding=\"UTF-8\"?>\n<StandalonePreferences><Audio>"
                 "<DEVICESETUP deviceType=\"JACK\" "
                 "audioOutputDeviceName=\"system\"/>"
                 "</Audio></StandalonePreferences>",
                 true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(StandalonePreferences, WrittenStateReadsBack)
{
    ScopedTestEnvironment env;
    const auto file = env.root().getChildFile(StandalonePreferences::fileName);
    juce::XmlElement state("DEVICESETUP");
    state.setAttribute("deviceType", "JACK");
    state.setAttribute("audioOutputDeviceName", "system");
    state.createNewChildElement("MIDIINPUT")->setAttribute("identifier", "hw:1");

    ASSERT_TRUE(StandalonePreferences::write(file, &state));

    // The file is parsed here without readDeviceState, so a mistake shared by the writer and the
    // reader can't hide a wrong layout.
    const auto document = juce::parseXML(file);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->hasTagName("StandalonePreferences"));
    EXPECT_EQ(document->getNumChildElements(), 1);
    auto* audio = document->getChildByName("Audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->getNumChildElements(), 1);

    const auto back = StandalonePreferences::readDeviceState(file);
    ASSERT_NE(back, nullptr);
    // The false makes the order of the attributes count too, and the comparison goes down into
    // children, so the MIDIINPUT element has to survive as well.
    EXPECT_TRUE(back->isEquivalentTo(&state, false));
}

TEST(StandalonePreferences, WithoutAStateTheAudioElementStaysEmpty)
{
    ScopedTestEnvironment env;
    const auto file = env.root().getChildFile(StandalonePreferences::fileName);
    // A null state is a valid argument: the file is still written, with its root and an empty
    // Audio, and reads back as no state just like the emptyAudio case above.
    ASSERT_TRUE(StandalonePreferences::write(file, nullptr));
    const auto document = juce::parseXML(file);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->getChildByName("Audio"), nullptr);
    EXPECT_EQ(document->getChildByName("Audio")->getNumChildElements(), 0);
    EXPECT_EQ(StandalonePreferences::readDeviceState(file), nullptr);
}

TEST(StandalonePreferences, WritingReplacesTheOldFileAndLeavesNoTemporaryFile)
{
    ScopedTestEnvironment env;
    // A folder of its own keeps other entries of the environment's root out of the count below.
    const auto folder = env.root().getChildFile("prefs");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile(StandalonePreferences::fileName);
    ASSERT_TRUE(file.replaceWithText("old damaged content"));
    juce::XmlElement state("DEVICESETUP");
    state.setAttribute("deviceType", "ALSA");
    ASSERT_TRUE(StandalonePreferences::write(file, &state));

    EXPECT_NE(StandalonePreferences::readDeviceState(file), nullptr);
    // The one entry is the preferences file itself; a temporary file left by the write would make
    // it 2.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST(StandalonePreferences, LivesInThePlayersPreferencesFolder)
{
    ScopedTestEnvironment env;
    // The file name is spelled out instead of taken from the constant, so changing the constant,
    // which would orphan existing settings, fails here.
    EXPECT_EQ(StandalonePreferences::defaultFile(),
              env.playerDataFolder().getChildFile("standalone.prefs"));
}

// A damaged file gives no device state and is kept aside, byte for byte, before the
// program's end writes its settings over it.
TEST(StandalonePreferences, ADamagedFileIsKeptAside)
{
    ScopedTestEnvironment env;
    const auto file = env.root().getChildFile(StandalonePreferences::fileName);
    const std::string damaged = "<StandalonePreferences><Audio><DEVICESETUP deviceType=\"\xF0\x9F";
    // Written as raw data because the content ends two bytes into a four-byte UTF-8 sequence,
    // which a detour through a text string need not preserve.
    ASSERT_TRUE(file.replaceWithData(damaged.data(), damaged.size()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(StandalonePreferences::readDeviceState(file), nullptr);
    const auto said = testing::internal::GetCapturedStdout();
    // Reading has a side effect on a damaged file: it is moved from its path to a sibling with
    // ".damaged-1" appended, which leaves the path free for the next write.
    EXPECT_FALSE(file.exists());
    const auto kept = file.getSiblingFile(file.getFileName() + ".damaged-1");
    juce::MemoryBlock held;
    ASSERT_TRUE(kept.loadFileAsData(held));
    EXPECT_EQ(held, juce::MemoryBlock(damaged.data(), damaged.size()));
    EXPECT_NE(said.find("Ignoring unreadable file"), std::string::npos) << said;
}
