// Every file the player reads, and the host's state block, tried with each kind of damage:
// the player starts, says which file it refused and why, loads all the others, and keeps a
// damaged file of the user's aside, byte for byte, so that no save replaces it. And the
// state round trip with long, odd and invalid preset identifiers.

#include "tests/player/files/PlayerFilesTestSupport.h"
#include "tests/support/DamagedContent.h"

#include "platform/SafeFileWriter.h"
#include "player/midi/CMidiManager.h"

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>

using namespace PlayerFilesTest;
using DamagedContent::Container;

namespace
{
juce::Array<juce::File> keptAside(const juce::File& file)
{
    return file.getParentDirectory().findChildFiles(juce::File::findFiles, false,
                                                    file.getFileName() + ".damaged-*");
}

struct Target
{
    const char* name;
    juce::File (*file)();
    Container container;
    const char* root;
    bool usersOwn; // kept aside when damaged; the installation's files are only reported
};

const Target kTargets[] = {
    {"plugin.prefs", PlayerFiles::pluginPrefsFile, Container::playerStream, "WavoriumPreferences",
     true},
    {"preferred.prefs", PlayerFiles::preferredPrefsFile, Container::playerStream,
     "WVPreferredPresets", true},
    {"snap.prefs", PlayerFiles::snapPrefsFile, Container::playerStream, "WVSnapshotPresets", true},
    {"user_presets.prefs", PlayerFiles::userPresetsFile, Container::plainXml, "WavoriumUserPresets",
     true},
    {"midi.prefs", PlayerFiles::midiPrefsFile, Container::plainXml, "WavoriumMidi", true},
    {"0.wvdtb", [] { return PlayerFiles::presetDatabaseFile(0); }, Container::playerStream,
     "PresetList", false},
    {"1.wvdtb", [] { return PlayerFiles::presetDatabaseFile(1); }, Container::playerStream,
     "PresetList", false},
};

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.name;
}

class DamagedFileTest : public PlayerFilesFixture
{
protected:
    // A first run leaves every file: a user preset, a favourite, a snapshot, the tune and
    // H1 as the last preset, and a controller map.
    void writeEveryFile()
    {
        auto& p = makePlayer();
        p.selectPreset(preset(p, "H1"));
        p.storeCurrentAsPreset();
        userIds = currentIds(p);
        p.getPresetManager()->setAttribute(preset(p, "S3"), favouriteKey, yesValue);
        p.selectPreset(preset(p, "H1"));
        p.saveSnapshot(1, false);
        p.setParameter(Tonedeck::kMasterTuneParameter, 0.7f);
        ASSERT_TRUE(p.saveSnapshots(false));
        ASSERT_TRUE(p.savePreferredPresets(false));
        closePlayer();
        ASSERT_TRUE(PlayerFiles::midiPrefsFile().replaceWithText(
            "<?xml version=\"1.0\"?>\n<WavoriumMidi channel=\"3\"/>\n"));
        for (const auto& t : kTargets)
        {
            good[t.name] = bytesOf(t.file());
            ASSERT_GT(good[t.name].getSize(), 0u) << t.name;
        }
    }

    void restoreEveryFile()
    {
        for (const auto& t : kTargets)
        {
            for (auto& f : keptAside(t.file()))
                f.deleteFile();
            ASSERT_TRUE(t.file().replaceWithData(good[t.name].getData(), good[t.name].getSize()));
        }
    }

    std::string userIds;
    std::map<std::string, juce::MemoryBlock> good;
};

class EachDamagedFile : public DamagedFileTest, public ::testing::WithParamInterface<Target>
{
};

TEST_P(EachDamagedFile, IsRefusedTheOthersLoadAndTheUsersOwnIsKeptAside)
{
    writeEveryFile();
    const auto& t = GetParam();
    {
        for (const auto& kind : DamagedContent::kinds())
        {
            if (kind.stateOnly)
                continue;
            SCOPED_TRACE(std::string(t.name) + ", " + kind.name);
            restoreEveryFile();
            const auto file = t.file();
            const auto damaged = kind.make(good[t.name], t.root, t.container);
            ASSERT_TRUE(file.replaceWithData(damaged.getData(), damaged.getSize()));

            auto& p = makePlayer();
            const auto path = file.getFullPathName().toStdString();
            const std::string notice = "Ignoring unreadable file " + path + ": it ";
            const auto at = loadReport.find(notice);
            ASSERT_NE(at, std::string::npos) << loadReport;
            // What the player said, in the test's XML report (--gtest_output=xml).
            const auto reason = loadReport.substr(at + notice.size(),
                                                  loadReport.find('\n', at) - at - notice.size());
            RecordProperty(std::string(t.name) + ": " + kind.name, reason);

            // Everything the other files hold is there.
            const std::string name = t.name;
            EXPECT_EQ(preset(p, "S1") != nullptr, name != "0.wvdtb");
            EXPECT_EQ(preset(p, "H1") != nullptr, name != "1.wvdtb");
            EXPECT_EQ(preset(p, userIds.c_str()) != nullptr, name != "user_presets.prefs");
            EXPECT_EQ(p.getSnapshot(1) != nullptr, name != "snap.prefs");
            if (name != "plugin.prefs")
            {
                EXPECT_NEAR(p.getParameter(Tonedeck::kMasterTuneParameter), 0.7f, 1e-6f);
            }
            if (name != "plugin.prefs" && name != "1.wvdtb")
            {
                EXPECT_STREQ(currentIds(p), "H1") << "the last preset comes back";
            }

            const auto kept = keptAside(file);
            if (t.usersOwn)
            {
                ASSERT_EQ(kept.size(), 1);
                EXPECT_EQ(bytesOf(kept[0]), damaged) << "kept byte for byte";
                EXPECT_NE(loadReport.find("kept as " + kept[0].getFullPathName().toStdString()),
                          std::string::npos)
                    << "the user is told where";
            }
            else
            {
                EXPECT_TRUE(kept.isEmpty());
                EXPECT_EQ(bytesOf(file), damaged) << "an installation file is left alone";
            }
            closePlayer();
            if (t.usersOwn)
            {
                EXPECT_EQ(bytesOf(kept[0]), damaged) << "the teardown's saves leave it alone";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PlayerFiles, EachDamagedFile, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& param)
                         {
                             auto name = juce::String(param.param.name).replaceCharacter('.', '_');
                             return name.toStdString();
                         });

TEST_F(DamagedFileTest, AUserPresetsFileThatLosesAPresetOnReadingIsCopiedAside)
{
    writeEveryFile();
    // A valid file whose one preset is dropped on reading, so that the next save would lose
    // it: a "Parameter" without "param1", or the list's or the preset's name in other
    // letters (the file's root test ignores case as the GUI library's does, the list's not).
    const struct
    {
        const char* what;
        const char* from;
        const char* to;
    } cases[] = {{"a parameter without param1", "param1=\"1\"", "paramX=\"1\""},
                 {"the list in other letters", "WavoriumUserPresets>", "wavoriumuserpresets>"},
                 {"the preset in other letters", "Preset>", "PRESET>"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto text = good["user_presets.prefs"].toString();
        ASSERT_TRUE(text.contains(c.from));
        text = text.replace(c.from, c.to);
        const auto file = PlayerFiles::userPresetsFile();
        ASSERT_TRUE(file.replaceWithText(text));
        const auto bytes = bytesOf(file);

        auto& p = makePlayer();
        EXPECT_EQ(preset(p, userIds.c_str()), nullptr);
        const auto kept = keptAside(file);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(bytesOf(kept[0]), bytes);
        EXPECT_NE(loadReport.find("1 preset(s) that could not be read"), std::string::npos)
            << loadReport;
        closePlayer();
        EXPECT_EQ(bytesOf(kept[0]), bytes);
        ASSERT_TRUE(kept[0].deleteFile());
    }
}

TEST_F(DamagedFileTest, ADamagedOrHostileStateBlockChangesNothing)
{
    auto& p = makePlayer();
    p.selectPreset(preset(p, "H1"));
    p.setParameter(2, 0.25f);
    juce::MemoryBlock before;
    p.getStateInformation(before);
    p.selectPreset(preset(p, "S1"));
    p.setParameter(2, 0.75f);

    for (const auto& kind : DamagedContent::kinds())
    {
        SCOPED_TRACE(kind.name);
        const auto block = kind.make(before, "WavoriumChunk", Container::playerStream);
        testing::internal::CaptureStdout();
        p.setStateInformation(block.getData(), static_cast<int32_t>(block.getSize()));
        const auto said = testing::internal::GetCapturedStdout();
        const std::string notice = "Ignoring the host's state: it ";
        const auto at = said.find(notice);
        ASSERT_NE(at, std::string::npos) << said;
        RecordProperty(std::string("state block: ") + kind.name,
                       said.substr(at + notice.size(), said.find('\n', at) - at - notice.size()));
        EXPECT_STREQ(currentIds(p), "S1");
        EXPECT_NEAR(p.getParameter(2), 0.75f, 1e-6f);
    }
    p.setStateInformation(before.getData(), static_cast<int32_t>(before.getSize()));
    EXPECT_STREQ(currentIds(p), "H1") << "a good block still applies";
    EXPECT_NEAR(p.getParameter(2), 0.25f, 1e-6f);
}

// Identifiers as a file or a bank may carry them: long, full of XML's own characters,
// beyond the BMP, with control characters, and one whose bytes are no UTF-8 at all.
TEST_F(DamagedFileTest, StateRoundTripsWithLongOddAndInvalidPresetIdentifiers)
{
    struct Case
    {
        const char* what;
        std::string ids;
        bool restores; // a valid identifier is found again by a fresh player
    };
    const Case cases[] = {
        {"60,000 characters", std::string(60000, 'L'), true},
        {"XML's characters", "<a href=\"x\">&amp;'</a>", true},
        {"beyond the BMP", "\xF0\x9F\x8E\xB9 \xE2\x80\xAE\xD7\xA9", true},
        {"control characters", "tab\tnew\nline\r\x01\x1F", true},
        {"over-long form", "\xC0\xAF\xE0\x80\xAF", false},
        {"cut sequence", "cut\xF0\x9F", false},
        {"lone continuation bytes", "\x80\xBF\x80", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::MemoryBlock state;
        {
            auto& p = makePlayer();
            auto element = presetElement({"placeholder", "Odd", "HL-70", "Lead", 7, 0});
            auto* record = new CVPreset(*element, true);
            record->ids = c.ids; // as a record made from any bytes would hold it
            ASSERT_NE(p.getPresetManager()->addPreset(record, false), nullptr);
            p.selectPreset(record);
            p.getStateInformation(state);
            std::unique_ptr<juce::XmlElement> xml;
            ASSERT_TRUE(PlayerDataStream::read(state.getData(), state.getSize(),
                                               CheckedXml::stateLimits, xml)
                            .wasOk())
                << "the player reads its own state back";
            p.savePreferences();
            closePlayer();
        }
        auto& fresh = makePlayer();
        fresh.selectPreset(preset(fresh, "S1"));
        auto element = presetElement({"placeholder", "Odd", "HL-70", "Lead", 7, 0});
        auto* record = new CVPreset(*element, true);
        record->ids = c.ids;
        ASSERT_NE(fresh.getPresetManager()->addPreset(record, false), nullptr);
        testing::internal::CaptureStdout();
        fresh.setStateInformation(state.getData(), static_cast<int32_t>(state.getSize()));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(fresh.getCurrentPreset() == record, c.restores);
        closePlayer();
        PlayerFiles::userPresetsFile().deleteFile();
        PlayerFiles::pluginPrefsFile().deleteFile();
    }
}

// A FIFO, a device or a folder in place of any file the player reads: the start goes on at
// once, says what is there instead, and loads every other file.
TEST_F(DamagedFileTest, ASpecialFileInPlaceOfAnyFileIsRefusedAndTheStartGoesOn)
{
    writeEveryFile();
    struct Special
    {
        const char* what;
        std::function<bool(const juce::File&)> make;
        const char* reason;
    };
    const Special specials[] = {
        {"FIFO",
         [](const juce::File& f) { return ::mkfifo(f.getFullPathName().toRawUTF8(), 0600) == 0; },
         "is a FIFO"},
        {"/dev/zero",
         [](const juce::File& f) { return juce::File("/dev/zero").createSymbolicLink(f, true); },
         "is a device"},
        {"folder", [](const juce::File& f) { return f.createDirectory().wasOk(); }, "is a folder"},
    };
    for (const auto& t : kTargets)
        for (const auto& special : specials)
        {
            SCOPED_TRACE(std::string(t.name) + " as a " + special.what);
            restoreEveryFile();
            const auto file = t.file();
            ASSERT_TRUE(file.deleteFile());
            ASSERT_TRUE(special.make(file));

            const auto start = std::chrono::steady_clock::now();
            auto& p = makePlayer();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
            const auto notice = "Ignoring unreadable file " + file.getFullPathName().toStdString() +
                                ": it " + special.reason;
            EXPECT_NE(loadReport.find(notice), std::string::npos) << loadReport;
            const std::string name = t.name;
            EXPECT_EQ(preset(p, "S1") != nullptr, name != "0.wvdtb");
            EXPECT_EQ(preset(p, userIds.c_str()) != nullptr, name != "user_presets.prefs");
            EXPECT_EQ(p.getSnapshot(1) != nullptr, name != "snap.prefs");
            closePlayer();
            file.deleteRecursively();
        }
}

// A number that the GUI library's reader would overflow on ("1e9999999999") refuses the
// element that holds it, with a message, wherever it comes from; the rest is read.
TEST_F(DamagedFileTest, ANumberBeyondADoubleRefusesItsElementWhereverItComesFrom)
{
    writeEveryFile();
    const char* const huge = "1e9999999999";

    // The host's state: nothing of it applies.
    {
        auto& p = makePlayer();
        p.selectPreset(preset(p, "H1"));
        p.setParameter(2, 0.25f);
        for (const char* attribute : {"3", "tune", "preset_range"})
        {
            SCOPED_TRACE(attribute);
            auto element = p.createStateXml();
            element->setAttribute("preset_identifier", "S1");
            element->setAttribute(attribute, huge);
            const auto block = PlayerDataStream::toMemory(*element);
            testing::internal::CaptureStdout();
            p.setStateInformation(block.getData(), static_cast<int32_t>(block.getSize()));
            const auto said = testing::internal::GetCapturedStdout();
            EXPECT_NE(said.find(std::string("its attribute \"") + attribute + "\" is no number"),
                      std::string::npos)
                << said;
            EXPECT_STREQ(currentIds(p), "H1");
            EXPECT_NEAR(p.getParameter(2), 0.25f, 1e-6f);
        }
        closePlayer();
    }

    // A user preset's performance value: that preset is refused (and the file kept aside,
    // since the next save would lose it); the tune in "plugin.prefs" is left out.
    restoreEveryFile();
    auto text = good["user_presets.prefs"].toString();
    const auto from = text.indexOf("<paramsnap");
    ASSERT_GE(from, 0) << text;
    const auto value = text.indexOf(from, "val=\"");
    const auto end = text.indexOf(value + 5, "\"");
    text = text.replaceSection(value + 5, end - value - 5, huge);
    ASSERT_TRUE(PlayerFiles::userPresetsFile().replaceWithText(text));
    juce::XmlElement prefs("WavoriumPreferences");
    prefs.setAttribute("tune", huge);
    prefs.createNewChildElement("lastpreset")->setAttribute("presetid", "S1");
    ASSERT_TRUE(PlayerDataStream::writeFile(PlayerFiles::pluginPrefsFile(), prefs));
    auto& p = makePlayer();
    EXPECT_EQ(preset(p, userIds.c_str()), nullptr);
    EXPECT_NE(loadReport.find("(a value is no number)"), std::string::npos) << loadReport;
    EXPECT_NE(loadReport.find("Ignoring the tune of"), std::string::npos) << loadReport;
    EXPECT_EQ(keptAside(PlayerFiles::userPresetsFile()).size(), 1);
    EXPECT_STREQ(currentIds(p), "S1") << "the rest of the preferences is read";
    closePlayer();
}

// The user presets file is written compactly and read back by its own checks up to the
// field cap; a preset beyond a limit is not written, and the file that reads stays.
TEST_F(DamagedFileTest, TheUserPresetsFileIsNeverWrittenBeyondWhatItsReaderTakes)
{
    const auto maxField = CheckedXml::fileLimits.maxFieldBytes;
    // Markup characters, each written as an entity four or five times its length.
    for (const size_t length : {maxField, maxField + 1})
    {
        SCOPED_TRACE(length);
        PlayerFiles::userPresetsFile().deleteFile();
        juce::MemoryBlock before;
        {
            auto& p = makePlayer();
            p.selectPreset(preset(p, "H1"));
            p.storeCurrentAsPreset();
            closePlayer();
        }
        before = bytesOf(PlayerFiles::userPresetsFile());
        std::unique_ptr<juce::XmlElement> root;
        ASSERT_TRUE(CheckedXml::readFile(PlayerFiles::userPresetsFile(), CheckedXml::fileLimits,
                                         "WavoriumUserPresets", root)
                        .wasOk());
        const auto written = before.toString();
        EXPECT_TRUE(written.startsWith("<?xml"));
        EXPECT_EQ(written.trimEnd().fromFirstOccurrenceOf("\n", false, false).indexOf("\n"), -1)
            << "the element on one line";

        auto& p = makePlayer();
        p.selectPreset(preset(p, "S1"));
        p.storeCurrentAsPreset(); // saved at once
        auto* stored = p.getCurrentPreset();
        ASSERT_NE(stored, nullptr);
        const auto newIds = std::string(currentIds(p));
        before = bytesOf(PlayerFiles::userPresetsFile());
        const auto name = juce::String::repeatedString("<&>\"", static_cast<int>(length / 4)) +
                          juce::String::repeatedString("x", static_cast<int>(length % 4));
        testing::internal::CaptureStdout();
        p.getPresetManager()->setAttribute(stored, presetNameKey, name);
        p.saveUserPresets();
        const auto said = testing::internal::GetCapturedStdout();

        const bool fits = length <= maxField;
        std::unique_ptr<juce::XmlElement> back;
        ASSERT_TRUE(CheckedXml::readFile(PlayerFiles::userPresetsFile(), CheckedXml::fileLimits,
                                         "WavoriumUserPresets", back)
                        .wasOk())
            << "whatever was saved reads";
        if (fits)
        {
            EXPECT_TRUE(bytesOf(PlayerFiles::userPresetsFile())
                            .toString()
                            .contains("preset_name=\"&lt;&amp;&gt;&quot;&lt;"))
                << said;
        }
        else
        {
            EXPECT_EQ(bytesOf(PlayerFiles::userPresetsFile()), before) << "the old file stays";
            EXPECT_NE(said.find("Not writing"), std::string::npos) << said;
            EXPECT_NE(said.find("longer than"), std::string::npos) << said;
        }
        p.getPresetManager()->setAttribute(stored, presetNameKey, "short");
        closePlayer();
        auto& again = makePlayer();
        EXPECT_NE(preset(again, newIds.c_str()), nullptr) << "the next save has it";
        closePlayer();
    }
}

// Saves killed before their rename leave temporary files beside the player's files; the next
// start removes those that no save can still be writing, and the files themselves load.
TEST_F(DamagedFileTest, TheNextStartRemovesWhatKilledSavesLeftBehind)
{
    writeEveryFile();
    const auto old = juce::Time::getCurrentTime() -
                     juce::RelativeTime::seconds(SafeFileWriter::leftoverAgeSeconds + 5);
    juce::Array<juce::File> leftovers;
    for (const auto& t : kTargets)
    {
        if (!t.usersOwn)
            continue;
        const auto file = t.file();
        const auto leftover = file.getSiblingFile("." + file.getFileNameWithoutExtension() +
                                                  "_temp5e1f0a2b" + file.getFileExtension());
        ASSERT_TRUE(leftover.replaceWithData(good[t.name].getData(), good[t.name].getSize() / 2));
        ASSERT_TRUE(leftover.setLastModificationTime(old));
        leftovers.add(leftover);
    }
    auto& p = makePlayer();
    for (const auto& leftover : leftovers)
        EXPECT_FALSE(leftover.exists()) << leftover.getFileName();
    EXPECT_NE(preset(p, userIds.c_str()), nullptr);
    EXPECT_NE(p.getSnapshot(1), nullptr);
    closePlayer();
}
} // namespace
