// The player's files and host state: the player data stream's bytes, "plugin.prefs",
// "preferred.prefs", "snap.prefs", "user_presets.prefs", preset banks, the state element
// and host state block, and what a failing disk or folder leaves behind.

#include "tests/player/files/PlayerFilesTestSupport.h"

#include "player/presets/PresetVocabulary.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

using namespace PlayerFilesTest;

namespace
{
using PlayerFileTest = PlayerFilesFixture;

// Unpacks a zlib stream to its end and returns the plain content, so that a test can look at the
// bytes inside the container or pack them again with gzipOf().
juce::MemoryBlock inflate(const juce::MemoryBlock& zlib)
{
    // The stream reads the caller's block without copying it, and the decompressor is told not to
    // delete the stream, which lives on the stack.
    juce::MemoryInputStream source(zlib, false);
    juce::GZIPDecompressorInputStream in(&source, false,
                                         juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryOutputStream out;
    out.writeFromInputStream(in, -1);
    return out.getMemoryBlock();
}

// The same content as a player data stream, but in the gzip format.
juce::MemoryBlock gzipOf(const juce::MemoryBlock& content)
{
    // The compressor lives in an inner scope and is gone before this stream is read, so the
    // returned block includes the end of the gzip data.
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream gz(out, -1, 15 + 16); // window bits + 16: gzip
        gz.write(content.getData(), content.getSize());
        gz.flush();
    }
    return out.getMemoryBlock();
}

// The file kept aside for a damaged one ("<name>.damaged-<n>") that holds these bytes.
juce::File findKeptAside(const juce::File& file, const juce::MemoryBlock& bytes)
{
    // The match is by content, not by name alone, so a copy left by another kind of damage is not
    // mistaken for this one. Without a match the result is an empty File, which the caller
    // compares with juce::File().
    for (const auto& f : file.getParentDirectory().findChildFiles(
             juce::File::findFiles, false, file.getFileName() + ".damaged-*"))
    {
        juce::MemoryBlock held;
        if (f.loadFileAsData(held) && held == bytes)
            return f;
    }
    return {};
}

// An ASSERT leaves only the function it stands in. When the write fails the test is marked as
// failed, but the calling test goes on.
void writeBytes(const juce::File& file, const juce::MemoryBlock& block)
{
    ASSERT_TRUE(file.replaceWithData(block.getData(), block.getSize()));
}

// Builds the smallest element that serves both as a snapshot entry and as a host state, since both
// use the tag "WavoriumChunk". It is returned by value; a caller that adds it to a parent makes a
// heap copy, because the parent deletes its children.
juce::XmlElement snapshotElement(int num, const char* presetId)
{
    juce::XmlElement e("WavoriumChunk");
    e.setAttribute("preset_identifier", presetId);
    e.setAttribute("tune", 0.5);
    e.setAttribute("num", num);
    return e;
}

// Replaces an environment variable for one scope.
class ScopedEnv
{
public:
    // Only the pointer to the name is kept, so the name has to outlive the object; a string
    // literal does.
    ScopedEnv(const char* n, const juce::String& value)
        : name(n)
    {
        // The old value is copied into a string before setenv(), which may invalidate the pointer
        // that getenv() returned.
        if (const char* old = std::getenv(n))
        {
            had = true;
            previous = old;
        }
        ::setenv(n, value.toRawUTF8(), 1);
    }
    // A variable that did not exist is removed again instead of being set to an empty text, since
    // a reader can tell the two apart.
    ~ScopedEnv()
    {
        if (had)
            ::setenv(name, previous.c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    std::string previous;
    bool had = false;
};

// Files may not grow beyond a few bytes for one scope: a full disk, for every user.
class ScopedFileSizeLimit
{
public:
    // The signal is ignored before the limit goes down, because SIGXFSZ ends the process by
    // default; once it is ignored, a write beyond the limit fails with an error instead. Only the
    // soft limit is lowered, so that the destructor can raise it again without special rights.
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit goes up before the old handler comes back, so that no write in between can raise
    // the signal under its default action.
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    // A constructor cannot use ASSERT, so the test has to check this itself; without the limit in
    // place, the saves it expects to fail would succeed.
    bool ok = false;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};
} // namespace

// ---- The player data stream -------------------------------------------------------------

TEST_F(PlayerFileTest, PreferenceFilesAreZlibStreamsOfTheMagicTheElementAndAZero)
{
    auto& p = makePlayer();
    ASSERT_TRUE(p.savePreferences());
    const auto raw = bytesOf(PlayerFiles::pluginPrefsFile());
    ASSERT_GE(raw.getSize(), 2u);
    // These two bytes are the zlib header. A gzip file would start with 0x1F 0x8B instead.
    EXPECT_EQ(static_cast<uint8_t>(raw[0]), 0x78);
    EXPECT_EQ(static_cast<uint8_t>(raw[1]), 0x9C) << "default compression level";

    const auto content = inflate(raw);
    // Four magic bytes, at least one character of text and the closing zero: 4 + 1 + 1 = 6. The
    // reads below rely on this minimum.
    ASSERT_GE(content.getSize(), 6u);
    const uint8_t magic[4] = {0x13, 0x58, 0x62, 0x45};
    EXPECT_EQ(std::memcmp(content.getData(), magic, 4), 0);
    EXPECT_EQ(static_cast<uint8_t>(content[content.getSize() - 1]), 0x00);
    // The text starts after the four magic bytes and is read up to the first zero byte, so it is
    // the stream's own closing zero that ends this string.
    const juce::String text(static_cast<const char*>(content.getData()) + 4);
    EXPECT_TRUE(text.startsWith("<WavoriumPreferences")) << "no XML declaration";
    EXPECT_FALSE(text.containsChar('\n')) << "one line";
}

// A first run leaves good files. Then each kind of damage replaces "snap.prefs" alone, and a new
// player has to refuse that file while the last preset and the tune still come from
// "plugin.prefs".
TEST_F(PlayerFileTest, AGzipOrTruncatedPreferenceFileIsKeptAsideAndLosesNoOtherFile)
{
    {
        auto& p = makePlayer();
        p.selectPreset(preset(p, "H1"));
        p.setParameter(Tonedeck::kMasterTuneParameter, 0.7f);
        p.saveSnapshot(1, false);
        ASSERT_TRUE(p.saveSnapshots(false));
        closePlayer(); // writes "plugin.prefs"
    }
    // These bytes are the reference for the end of each case: a run that met a damaged snapshot
    // file must write the same preferences again.
    const auto pluginBytes = bytesOf(PlayerFiles::pluginPrefsFile());
    const auto snap = PlayerFiles::snapPrefsFile();
    const auto snapBytes = bytesOf(snap);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    juce::MemoryBlock truncated(snapBytes.getData(), snapBytes.getSize() / 2);
    // One byte in the middle is changed. XOR with a value other than zero always gives a different
    // byte, so the damage is certain whatever the byte was.
    juce::MemoryBlock corrupt(snapBytes);
    corrupt[corrupt.getSize() / 2] = static_cast<char>(corrupt[corrupt.getSize() / 2] ^ 0x5A);
    // The gzip case holds the very same content, undamaged, so its container is the only reason to
    // refuse it.
    const Case cases[] = {
        {"gzip", gzipOf(inflate(snapBytes))}, {"truncated", truncated}, {"corrupt", corrupt}};
    for (const auto& c : cases)
    {
        writeBytes(snap, c.bytes);
        // The player is made by hand here so that the capture surrounds createEditor(), during
        // which the files are read and the refusals are printed.
        players.push_back(std::make_unique<Tonedeck>(&midiPorts));
        auto& p = *players.back();
        testing::internal::CaptureStdout();
        p.createEditor();
        const auto report = testing::internal::GetCapturedStdout();
        EXPECT_NE(report.find("Ignoring unreadable file " + snap.getFullPathName().toStdString()),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(p.getSnapshot(1), nullptr) << c.what;
        EXPECT_STREQ(currentIds(p), "H1") << c.what << ": the other files still load";
        EXPECT_NEAR(p.getParameter(Tonedeck::kMasterTuneParameter), 0.7f, 1e-6f);
        // The damaged file is kept, byte for byte, under a new name, so that no save can
        // replace it.
        const auto kept = findKeptAside(snap, c.bytes);
        EXPECT_NE(kept, juce::File()) << c.what << ": the damaged file is kept aside";
        EXPECT_NE(report.find("kept as " + kept.getFullPathName().toStdString()), std::string::npos)
            << c.what << ": the user is told where";
        kept.deleteFile();
        closePlayer();
        // The player has been closed by now, so this covers what its teardown wrote as well.
        EXPECT_EQ(bytesOf(PlayerFiles::pluginPrefsFile()), pluginBytes) << c.what;
    }
}

// ---- "plugin.prefs" ---------------------------------------------------------------------

TEST_F(PlayerFileTest, UserInterfacePreferencesAndTheirDefaults)
{
    // The five numbers have two uses: they are what the getters must return, and with withUiPrefs
    // they are also what goes into the file. The last row, 3 0 0 0 1, differs from the defaults in
    // every column, so a value that was not read would show.
    struct Case
    {
        const char* what;
        bool writeFile;
        bool withUiPrefs;
        int lcd, anim, over, clic, assign;
    };
    const Case cases[] = {
        {"no file: construction defaults", false, false, 0, 1, 1, 1, 0},
        {"file without ui_prefs: LCD colour 2", true, false, 2, 1, 1, 1, 0},
        {"file with ui_prefs", true, true, 3, 0, 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        // Each row starts without a file, so that nothing from the row before it can reach the
        // next player.
        PlayerFiles::pluginPrefsFile().deleteFile();
        if (c.writeFile)
        {
            juce::XmlElement root("WavoriumPreferences");
            // The tune of 0.4 differs from the default of 0.5, which shows that the file was read
            // even in the row that has no ui_prefs in it.
            root.setAttribute("tune", 0.4);
            if (c.withUiPrefs)
            {
                auto* ui = root.createNewChildElement("ui_prefs");
                ui->setAttribute("lcd", c.lcd);
                ui->setAttribute("anim", c.anim);
                ui->setAttribute("over", c.over);
                ui->setAttribute("clic", c.clic);
                ui->setAttribute("assign", c.assign);
            }
            ASSERT_TRUE(PlayerDataStream::writeFile(PlayerFiles::pluginPrefsFile(), root));
        }
        auto& p = makePlayer();
        EXPECT_EQ(p.getLcdColour(), c.lcd) << c.what;
        EXPECT_EQ(p.getShowAnimation(), c.anim) << c.what;
        EXPECT_EQ(p.getPopupOnMouseOver(), c.over) << c.what;
        EXPECT_EQ(p.getPopupOnClick(), c.clic) << c.what;
        EXPECT_EQ(p.getShowAssignments(), c.assign) << c.what;
        EXPECT_NEAR(p.getParameter(Tonedeck::kMasterTuneParameter), c.writeFile ? 0.4f : 0.5f,
                    1e-6f)
            << c.what;
        players.pop_back(); // without writing it back through closePlayer's capture
    }
}

TEST_F(PlayerFileTest, PluginPrefsIsWrittenInItsOrderAndOlderEntriesAreStillRead)
{
    {
        // S2 is not the preset a fresh start would choose, and both settings are moved off their
        // defaults of 0, so the values in the file have to come from this run.
        auto& p = makePlayer();
        p.selectPreset(preset(p, "S2"));
        p.setLcdColour(1);
        p.setShowAssignments(1);
        ASSERT_TRUE(p.savePreferences());
        closePlayer(); // its teardown writes the same again
    }
    const auto root = PlayerDataStream::readFile(PlayerFiles::pluginPrefsFile());
    ASSERT_NE(root, nullptr);
    // Exactly two children: snapshots and favourites are still read from this file further down,
    // but they are no longer written to it.
    ASSERT_EQ(root->getNumChildElements(), 2);
    EXPECT_EQ(root->getChildElement(0)->getTagName(), "lastpreset");
    EXPECT_EQ(root->getChildElement(0)->getStringAttribute("presetid"), "S2");
    const auto* ui = root->getChildElement(1);
    ASSERT_TRUE(ui->hasTagName("ui_prefs"));
    const juce::StringArray order{"lcd", "anim", "over", "clic", "assign"};
    ASSERT_EQ(ui->getNumAttributes(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ui->getAttributeName(i), order[i]);
    EXPECT_EQ(ui->getIntAttribute("lcd"), 1);
    EXPECT_TRUE(root->hasAttribute("tune"));

    // An older file also carried snapshots and favourites.
    juce::XmlElement old("WavoriumPreferences");
    // addChildElement() takes ownership of the pointer, hence the heap copy of the element that
    // the helper returns by value.
    old.addChildElement(new juce::XmlElement(snapshotElement(3, "H1")));
    // Slot 9 lies beyond the eight slots. It stands beside a good entry to show that reading goes
    // on regardless.
    old.addChildElement(new juce::XmlElement(snapshotElement(9, "H1")));
    auto* fav = old.createNewChildElement("FavPreset");
    fav->setAttribute("p0", "H2");
    ASSERT_TRUE(PlayerDataStream::writeFile(PlayerFiles::pluginPrefsFile(), old));
    auto& p = makePlayer();
    ASSERT_NE(p.getSnapshot(3), nullptr);
    EXPECT_EQ(p.getSnapshot(3)->getStringAttribute("preset_identifier"), "H1");
    EXPECT_EQ(p.getPresetManagerObject()->getFavouriteIds().count("H2"), 1u);
    // The file names favourites and a snapshot but no "lastpreset", so neither H1 nor H2 may
    // become the current preset by way of those entries.
    EXPECT_STREQ(currentIds(p), "S1") << "no last preset in that file: the first one read";
}

// ---- "snap.prefs", "preferred.prefs", "user_presets.prefs" ------------------------------

TEST_F(PlayerFileTest, SnapshotEntriesOutsideTheEightSlotsAreIgnored)
{
    juce::XmlElement root("WVSnapshotPresets");
    // Both ends of the valid range, 0 and 7, and the first number outside it on each side, 8 and
    // -1.
    for (int num : {0, 7, 8, -1})
        root.addChildElement(new juce::XmlElement(snapshotElement(num, "S1")));
    // A missing number read as an integer would give 0. The entry therefore names H1 where the
    // real slot 0 names S1, so that taking it for slot 0 would replace the preset and be seen
    // below.
    auto noNum = snapshotElement(0, "S1");
    noNum.removeAttribute("num");
    noNum.setAttribute("preset_identifier", "H1");
    root.addChildElement(new juce::XmlElement(noNum));
    ASSERT_TRUE(PlayerDataStream::writeFile(PlayerFiles::snapPrefsFile(), root));

    auto& p = makePlayer();
    for (int slot = 0; slot < Tonedeck::kNumSnapshots; ++slot)
        EXPECT_EQ(p.getSnapshot(slot) != nullptr, slot == 0 || slot == 7) << slot;
    EXPECT_EQ(p.getSnapshot(0)->getStringAttribute("preset_identifier"), "S1")
        << "an entry without num is ignored";

    // Saving again shows that the ignored entries are really gone: of the five that were read,
    // only slots 0 and 7 are written.
    ASSERT_TRUE(p.saveSnapshots(false));
    const auto written = PlayerDataStream::readFile(PlayerFiles::snapPrefsFile());
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->getNumChildElements(), 2);
    EXPECT_EQ(written->getChildElement(0)->getIntAttribute("num"), 0) << "ascending slots";
    EXPECT_EQ(written->getChildElement(1)->getIntAttribute("num"), 7);
}

TEST_F(PlayerFileTest, ASecondRunStartsWhereTheFirstEnded)
{
    // Declared outside the block because the first player is closed before the identifier is
    // compared, so the text has to be a copy of its own.
    std::string userIds;
    {
        auto& p = makePlayer();
        p.selectPreset(preset(p, "H1"));
        // The order of these steps matters. The value is set before the preset is stored, so the
        // user preset holds 0.3; the snapshot is taken while H1 is still current, so slot 4 names
        // H1 and not the user preset that is selected afterwards.
        p.setParameter(2, 0.3f);
        p.saveSnapshot(4, false);
        p.getPresetManager()->setAttribute(preset(p, "S3"), favouriteKey, yesValue);
        p.storeCurrentAsPreset();
        // Storing makes the new user preset the current one, which is why its identifier can be
        // read here and why it is the last preset at the close.
        userIds = currentIds(p);
        p.setParameter(Tonedeck::kMasterTuneParameter, 0.55f);
        p.setLcdColour(3);
        // The favourite and the snapshot reach their files through the save timer.
        ASSERT_TRUE(pumpUntil(
            [&] {
                return PlayerFiles::preferredPrefsFile().exists() &&
                       PlayerFiles::snapPrefsFile().exists();
            }));
        closePlayer();
    }

    auto& p = makePlayer();
    EXPECT_EQ(currentIds(p), userIds) << "the start-up preset is the last one";
    ASSERT_NE(p.getCurrentPreset(), nullptr);
    EXPECT_TRUE(p.getCurrentPreset()->isUser);
    // The user preset was made from H1, so it has to come back on the same proxy as H1, the second
    // one.
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));
    EXPECT_NEAR(p.getParameter(2), 0.3f, 1e-6f) << "the user preset's stored value";
    EXPECT_NEAR(p.getParameter(Tonedeck::kMasterTuneParameter), 0.55f, 1e-6f);
    EXPECT_EQ(p.getLcdColour(), 3);
    ASSERT_NE(p.getSnapshot(4), nullptr);
    EXPECT_EQ(p.getSnapshot(4)->getStringAttribute("preset_identifier"), "H1");
    EXPECT_EQ(p.getPresetManagerObject()->getFavouriteIds().count("S3"), 1u);

    const auto user = juce::parseXML(PlayerFiles::userPresetsFile());
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->hasTagName("WavoriumUserPresets"));
    EXPECT_TRUE(PlayerFiles::userPresetsFile().loadFileAsString().startsWith("<?xml"))
        << "plain XML with its declaration";
}

// ---- Preset banks -----------------------------------------------------------------------

TEST_F(PlayerFileTest, ExportWithOnlyFactoryPresetsSaysSo)
{
    // No user presets file exists in this test, so the list holds factory presets alone and there
    // is nothing of the user's to export.
    auto& p = makePlayer();
    testing::internal::CaptureStdout();
    p.exportPresetList();
    const auto said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Export presets: There is no preset to export"), std::string::npos);
    EXPECT_TRUE(fileRequests.empty()) << "no file chooser";
}

TEST_F(PlayerFileTest, ABankExportsToWvpresetsAndImportsIntoAnotherPlayer)
{
    const auto exportFolder = env.root().getChildFile("banks");
    ASSERT_TRUE(exportFolder.createDirectory());
    {
        auto& p = makePlayer();
        p.selectPreset(preset(p, "S1"));
        p.storeCurrentAsPreset();
        // The answer has a wrong extension on purpose, so that the test can see it replaced rather
        // than merely added when missing.
        nextFileAnswer = exportFolder.getChildFile("bank.txt");
        p.exportPresetList();
        ASSERT_EQ(fileRequests.size(), 1u);
        EXPECT_TRUE(fileRequests[0].save);
        EXPECT_EQ(fileRequests[0].title, "Export current preset list");
        EXPECT_EQ(fileRequests[0].pattern, "*.wvpresets");
        EXPECT_EQ(fileRequests[0].startFolder,
                  juce::File::getSpecialLocation(juce::File::userHomeDirectory));
        closePlayer();
    }
    const auto bankFile = exportFolder.getChildFile("bank.wvpresets");
    ASSERT_TRUE(bankFile.existsAsFile()) << "the extension becomes wvpresets";
    EXPECT_FALSE(exportFolder.getChildFile("bank.txt").exists());
    const auto bank = PlayerDataStream::readFile(bankFile);
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->hasTagName("WavoriumBank"));
    // Only the stored preset is exported, although the list also holds the six factory presets.
    EXPECT_EQ(bank->getNumChildElements(), 1);

    // A fresh installation imports it; the user presets file has it at once.
    PlayerFiles::userPresetsFile().deleteFile();
    // The preferences go as well, since they name the exported user preset as the last one, and a
    // fresh installation would not know it.
    PlayerFiles::pluginPrefsFile().deleteFile();
    auto& p = makePlayer();
    // Drops the request the export made, so that the count of 1 below stands for the import alone.
    fileRequests.clear();
    nextFileAnswer = bankFile;
    p.importBank();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_FALSE(fileRequests[0].save);
    EXPECT_EQ(fileRequests[0].title, "Select preset bank to import");
    // Six factory presets and the imported one: 6 + 1 = 7.
    // ImportFailuresAreShownAndCancelDoesNothing relies on the same 6.
    EXPECT_EQ(p.getPresetManager()->getNumPresets(), 7);
    const auto saved = juce::parseXML(PlayerFiles::userPresetsFile());
    ASSERT_NE(saved, nullptr) << "imported presets are saved right after the import";
    EXPECT_EQ(saved->getNumChildElements(), 1);
}

TEST_F(PlayerFileTest, ImportFailuresAreShownAndCancelDoesNothing)
{
    auto& p = makePlayer();
    // An empty File is the answer of a chooser that was cancelled; the import must then leave the
    // list at its six factory presets.
    nextFileAnswer = juce::File();
    p.importBank();
    EXPECT_EQ(p.getPresetManager()->getNumPresets(), 6);

    const auto notABank = env.root().getChildFile("wrong.wvpresets");
    // The two files fail at different stages: this one is a valid stream whose root element is
    // wrong, while the next cannot be unpacked at all. Both must end in the same message, which
    // names the file.
    ASSERT_TRUE(PlayerDataStream::writeFile(notABank, juce::XmlElement("PresetList")));
    const auto garbage = env.root().getChildFile("garbage.wvpresets");
    ASSERT_TRUE(garbage.replaceWithText("not a stream"));
    for (const auto& file : {notABank, garbage})
    {
        nextFileAnswer = file;
        testing::internal::CaptureStdout();
        p.importBank();
        const auto said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("Error: An error occurs while importing " +
                            file.getFullPathName().toStdString()),
                  std::string::npos);
    }
    EXPECT_FALSE(PlayerFiles::userPresetsFile().exists()) << "nothing imported, nothing saved";
}

// ---- State -------------------------------------------------------------------------------

TEST_F(PlayerFileTest, StateRoundTripsIntoAFreshPlayer)
{
    // Both players exist at the same time, so that the parameters of the second can be compared
    // one by one with those of the first.
    auto& first = makePlayer();
    first.selectPreset(preset(first, "H2"));
    first.setParameter(1, 0.125f);
    first.setParameter(14, 0.875f);
    first.setParameter(Tonedeck::kMasterTuneParameter, 0.625f);
    first.setPerfParam(1, 7);  // pitch-bend range
    first.setPerfParam(3, 12); // polyphony
    juce::MemoryBlock state;
    first.getStateInformation(state);
    ASSERT_GT(state.getSize(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(state[0]), 0x78);

    const auto element = PlayerDataStream::fromMemory(state.getData(), state.getSize());
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->hasTagName("WavoriumChunk"));
    // The order of the attributes is fixed: the identifier at 0, the parameters "0" to "16" at 1
    // to 17, the tune at 18 and the five settings at 19 to 23. A parameter added or moved would
    // shift the later ones and fail here.
    EXPECT_EQ(element->getAttributeName(0), "preset_identifier");
    EXPECT_EQ(element->getAttributeName(1), "0");
    EXPECT_EQ(element->getAttributeName(18), "tune");
    const juce::StringArray settings{"preset_range", "preset_polyphony", "preset_polymode",
                                     "preset_step", "preset_sync"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(element->getAttributeName(19 + i), settings[i]);

    auto& second = makePlayer();
    second.setStateInformation(state.getData(), static_cast<int32_t>(state.getSize()));
    EXPECT_STREQ(currentIds(second), "H2");
    EXPECT_EQ(second.getCurrentProxy(), second.getProxy(1));
    // All 17 parameters are compared, not only the two that were changed, so a value that landed
    // in the wrong place would be found too.
    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR(second.getParameter(i), first.getParameter(i), 1e-6f) << i;
    EXPECT_NEAR(second.getParameter(Tonedeck::kMasterTuneParameter), 0.625f, 1e-6f);
    EXPECT_EQ(second.getPerfParam(1), 7);
    EXPECT_EQ(second.getPerfParam(3), 12);
}

// A damaged or hand-made state: host values above 1 come in as 1, a tune outside 0..1 and
// performance settings no int holds are left out.
TEST_F(PlayerFileTest, AStatesValuesOutOfRangeAreBroughtIntoRangeOrLeftOut)
{
    auto& first = makePlayer();
    first.selectPreset(preset(first, "H2"));
    first.setPerfParam(1, 7);
    first.setPerfParam(3, 12);
    const auto element = first.createStateXml();
    // The element is edited after it was made, because the player's own setters might not let such
    // values through. The preset and the other attributes stay good, so the state as a whole still
    // applies.
    element->setAttribute("1", "2");
    element->setAttribute("14", "1e39"); // no float holds it
    element->setAttribute("tune", "1e39");
    // 1e300 is a finite double, so it reads as a number, but no int can hold it. The same goes for
    // the negative value below.
    element->setAttribute("preset_range", "1e300");
    element->setAttribute("preset_polyphony", "-1e300");

    auto& second = makePlayer();
    // The preset the state names is selected first, so that the settings read next are those which
    // H2 itself brings. After the state is applied they must be the same, and not the 7 and 12 of
    // the first player.
    second.selectPreset(preset(second, "H2"));
    const int range = second.getPerfParam(1);
    const int polyphony = second.getPerfParam(3);
    ASSERT_TRUE(second.applyStateXml(*element));
    EXPECT_STREQ(currentIds(second), "H2");
    EXPECT_FLOAT_EQ(second.getParameter(1), 1.0f);
    EXPECT_FLOAT_EQ(second.getParameter(14), 1.0f);
    const float tune = second.getParameter(Tonedeck::kMasterTuneParameter);
    // Only the range is checked, so the test does not fix which valid tune the player ends up
    // with.
    EXPECT_TRUE(tune >= 0.0f && tune <= 1.0f) << tune;
    EXPECT_EQ(second.getPerfParam(1), range);
    EXPECT_EQ(second.getPerfParam(3), polyphony);
}

TEST_F(PlayerFileTest, WithNoPresetTheStateCarriesTuneAndTheSettingsOnlyAndDoesNotApply)
{
    auto& p = makePlayerWithoutPreset();
    const auto element = p.createStateXml();
    // The tune and the five settings: 1 + 5 = 6. With no preset there is neither an identifier nor
    // any parameter, so the tune moves from index 18 to index 0.
    ASSERT_EQ(element->getNumAttributes(), 6);
    const juce::StringArray names{
        "tune",        "preset_range", "preset_polyphony", "preset_polymode",
        "preset_step", "preset_sync"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(element->getAttributeName(i), names[i]);
    EXPECT_FALSE(p.applyStateXml(*element));

    auto& other = makePlayer();
    other.selectPreset(preset(other, "S1"));
    // A tune that differs from the one in the state; had the state been applied in part before it
    // failed, 0.9 would be lost.
    other.setParameter(Tonedeck::kMasterTuneParameter, 0.9f);
    EXPECT_FALSE(other.applyStateXml(*element)) << "a state without a preset fails";
    EXPECT_STREQ(currentIds(other), "S1");
    EXPECT_NEAR(other.getParameter(Tonedeck::kMasterTuneParameter), 0.9f, 1e-6f)
        << "and changes nothing";

    // This element has a known preset under a wrong tag, and the next has the right tag with an
    // unknown preset, so each can be refused for one reason only.
    juce::XmlElement foreign("SomethingElse");
    foreign.setAttribute("preset_identifier", "S1");
    EXPECT_FALSE(other.applyStateXml(foreign));
    auto unknown = snapshotElement(0, "NOPE");
    EXPECT_FALSE(other.applyStateXml(unknown));
}

TEST_F(PlayerFileTest, StateCallsBeforeTheInitialisationDoNothing)
{
    // Made directly and never given an editor, so that nothing has started the initialisation when
    // the state calls arrive.
    Tonedeck p(&midiPorts);
    // Nine letters without a closing zero. The block starts out filled because an empty one could
    // not show whether the call had cleared it.
    juce::MemoryBlock block("untouched", 9);
    p.getStateInformation(block);
    EXPECT_EQ(block, juce::MemoryBlock("untouched", 9));
    EXPECT_FALSE(p.isInitialisationStarted()) << "the state calls do not initialise";

    // This is a good state that names a real preset, so the only reason to ignore it is that the
    // player is not initialised yet.
    const auto state = PlayerDataStream::toMemory(snapshotElement(0, "S1"));
    p.setStateInformation(state.getData(), static_cast<int32_t>(state.getSize()));
    EXPECT_FALSE(p.isInitialisationStarted());
}

TEST_F(PlayerFileTest, AnUnreadableStateBlockLeavesThePlayerUnchanged)
{
    // The good block is taken with H1 selected and S1 is selected again afterwards, so a block
    // that was applied by mistake would show as a change to H1.
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S1"));
    juce::MemoryBlock good;
    p.selectPreset(preset(p, "H1"));
    p.getStateInformation(good);
    p.selectPreset(preset(p, "S1"));

    const auto content = inflate(good);
    const auto gzip = gzipOf(content);
    // A zlib stream ends with a checksum of four bytes. With three bytes cut off, the compressed
    // data is still whole and only the checksum is incomplete, which makes this the hardest kind
    // of cut to notice.
    const juce::MemoryBlock truncated(good.getData(), good.getSize() - 3);
    for (const auto* block : {&gzip, &truncated})
    {
        p.setStateInformation(block->getData(), static_cast<int32_t>(block->getSize()));
        EXPECT_STREQ(currentIds(p), "S1");
    }
    // No block at all must be harmless. The good block that follows shows that the refusals above
    // did not come from a player that ignores every state.
    p.setStateInformation(nullptr, 0);
    p.setStateInformation(good.getData(), static_cast<int32_t>(good.getSize()));
    EXPECT_STREQ(currentIds(p), "H1");
}

// ---- Fault injection ----------------------------------------------------------------------

TEST_F(PlayerFileTest, AFullDiskDuringASaveLeavesThePreviousFilesIntact)
{
    // Three files are saved while there is room, and their bytes are kept. Each of the three is
    // then saved again under the limit, and the old bytes must still be there.
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S1"));
    p.saveSnapshot(0, false);
    ASSERT_TRUE(p.saveSnapshots(false));
    ASSERT_TRUE(p.savePreferences());
    p.storeCurrentAsPreset();
    const auto snapBefore = bytesOf(PlayerFiles::snapPrefsFile());
    const auto prefsBefore = bytesOf(PlayerFiles::pluginPrefsFile());
    const auto userBefore = bytesOf(PlayerFiles::userPresetsFile());

    // The snapshot and the parameter are changed first, so that a save which went through by
    // mistake would leave different bytes and not merely repeat the old ones.
    p.saveSnapshot(5, false);
    p.setParameter(3, 0.9f);
    const auto failedBefore = p.getFileWriteCounts().failed;
    {
        // Sixteen bytes are less than any of the three files needs, so each save fails while it is
        // writing.
        ScopedFileSizeLimit diskFull(16);
        ASSERT_TRUE(diskFull.ok);
        // The capture goes into a file too and so falls under the same limit. What was printed is
        // therefore dropped and not checked.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(p.saveSnapshots(false));
        EXPECT_FALSE(p.savePreferences());
        p.updateCurrentUserPreset(); // saves the user presets
        testing::internal::GetCapturedStdout();
    }
    // One failure for each of the snapshots, the preferences and the user presets. The count also
    // covers updateCurrentUserPreset(), whose result is not looked at here.
    EXPECT_EQ(p.getFileWriteCounts().failed, failedBefore + 3);
    EXPECT_EQ(bytesOf(PlayerFiles::snapPrefsFile()), snapBefore);
    EXPECT_EQ(bytesOf(PlayerFiles::pluginPrefsFile()), prefsBefore);
    EXPECT_EQ(bytesOf(PlayerFiles::userPresetsFile()), userBefore);
    // The three files saved at the start and nothing else; a temporary file from a failed save
    // would raise the count.
    EXPECT_EQ(PlayerFiles::preferencesFolder().findChildFiles(juce::File::findFiles, false).size(),
              3)
        << "no temporary file left behind";

    EXPECT_TRUE(p.saveSnapshots(false)) << "once there is room again the save works";
}

TEST_F(PlayerFileTest, APreferencesFolderPathThatIsAFileLeavesThePreviousFilesIntact)
{
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S1"));
    p.saveSnapshot(0, false);
    ASSERT_TRUE(p.saveSnapshots(false));
    ASSERT_TRUE(p.savePreferences());
    const auto snapBefore = bytesOf(PlayerFiles::snapPrefsFile());
    const auto prefsBefore = bytesOf(PlayerFiles::pluginPrefsFile());
    // Leaves something new to save, so that an unchanged file afterwards means that the save
    // failed and not that it had nothing to write.
    p.saveSnapshot(3, false);

    // The folder's path names a regular file: no user can write there, root included.
    const auto blocked = env.root().getChildFile("blocked");
    ASSERT_TRUE(blocked.replaceWithText("a file, not a folder"));
    {
        // The variable changes while the player is running, so the test relies on the folder being
        // looked up again at each save.
        ScopedEnv appData("VELMORA_APPDATA", blocked.getFullPathName());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(p.saveSnapshots(false));
        EXPECT_FALSE(p.savePreferences());
        const auto said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("Error writing"), std::string::npos);
    }
    EXPECT_EQ(blocked.loadFileAsString(), "a file, not a folder");
    // The scope has ended and the variable has its old value again, so these paths lead to the
    // real folder and not to the blocked one.
    EXPECT_EQ(bytesOf(PlayerFiles::snapPrefsFile()), snapBefore);
    EXPECT_EQ(bytesOf(PlayerFiles::pluginPrefsFile()), prefsBefore);
}

TEST_F(PlayerFileTest, AReadOnlyPreferencesFolderLeavesThePreviousFilesIntact)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root; the folder-path case covers root";
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S1"));
    p.saveSnapshot(0, false);
    ASSERT_TRUE(p.saveSnapshots(false));
    ASSERT_TRUE(p.savePreferences());
    const auto snapBefore = bytesOf(PlayerFiles::snapPrefsFile());
    const auto prefsBefore = bytesOf(PlayerFiles::pluginPrefsFile());
    p.saveSnapshot(3, false);
    p.selectPreset(preset(p, "H1"));

    const auto folder = PlayerFiles::preferencesFolder();
    // The change is not recursive: the files stay writable and only the folder is locked. What
    // fails is the making of a new file in it, which a save needs before it can replace the old
    // one.
    ASSERT_TRUE(folder.setReadOnly(true, false));
    testing::internal::CaptureStdout();
    // The results go into a variable instead of an assertion, so that nothing leaves the test
    // while the folder is locked. The second save runs only if the first one failed; if the first
    // succeeds, the test fails in any case.
    const bool written = p.saveSnapshots(false) || p.savePreferences();
    testing::internal::GetCapturedStdout();
    // Unlocked before anything is checked, so that the teardown can write to the folder and remove
    // it even when a check fails.
    folder.setReadOnly(false, false);
    EXPECT_FALSE(written);
    EXPECT_EQ(bytesOf(PlayerFiles::snapPrefsFile()), snapBefore);
    EXPECT_EQ(bytesOf(PlayerFiles::pluginPrefsFile()), prefsBefore);
}
