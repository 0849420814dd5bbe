// Every file the player reads, and the host's state block, tried with each kind of damage:
// the player starts, says which file it refused and why, loads all the others, and keeps a
// damaged file of the user's aside, byte for byte, so that no save replaces it. And the
// state round trip with long, odd and invalid preset identifiers.

#include "tests/player/files/PlayerFilesTestSupport.h"
#include "tests/support/DamagedContent.h"

#include "player/midi/CMidiManager.h"

#include <functional>
#include <map>

using namespace PlayerFilesTest;
using DamagedContent::Container;

namespace
{
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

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
    // A valid file whose one preset has a "Parameter" without "param1": that preset is
    // dropped on reading, so the next save would lose it.
    auto text = good["user_presets.prefs"].toString();
    ASSERT_TRUE(text.contains("param1=\"1\""));
    text = text.replace("param1=\"1\"", "paramX=\"1\"");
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
} // namespace
