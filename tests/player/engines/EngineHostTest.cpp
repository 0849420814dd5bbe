// The engine host callback and engine file loading, against the small test engine files.

#include "player/EngineHost.h"
#include "platform/Registry.h"
#include "player/CDovQXEx.h"
#include "player/CDovrel3Ex.h"
#include "player/CPluginProxy.h"
#include "tests/player/engines/TestEngines.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Checks what the host callback answers an engine, and how engine files are found and loaded, down
// to the result code of each failure. The callback tests call it directly with a null effect
// pointer, so they need no engine, but they do share the tempo and sample rate that EngineHost
// keeps between calls. The loading tests each start from their own ScopedTestEnvironment, put
// engine files or registry values into it where the case needs them, and then load through
// EngineHost or a proxy.
VstIntPtr callHost(VstInt32 opcode, void* ptr = nullptr)
{
    return EngineHost::hostCallback(nullptr, opcode, 0, 0, ptr, 0.0f);
}
} // namespace

TEST(EngineHostCallback, AnswersVersionIdAndVendor)
{
    EXPECT_EQ(callHost(audioMasterVersion), 7);
    EXPECT_EQ(callHost(audioMasterCurrentId), vstFourCC('W', 'V', 'L', 'P'));

    char vendor[64];
    // The fill leaves no zero byte in the buffer, so the string comparison passes only if the
    // callback writes the terminator too.
    std::memset(vendor, 'x', sizeof vendor);
    EXPECT_EQ(callHost(audioMasterGetVendorString, vendor), 0);
    EXPECT_STREQ(vendor, "VelmoraTonedeck");
}

TEST(EngineHostCallback, OtherOpcodesAnswerZero)
{
    for (const VstInt32 opcode : {0, 3, 6, 8, 13, 15, 16, 23, 33, 37, 43, 44, 9999})
        EXPECT_EQ(callHost(opcode), 0) << "opcode " << opcode;
}

TEST(EngineHostCallback, TimeRecordCarriesOnlyTheTempo)
{
    // A tempo of 0 makes the callback answer 0 instead of a record's address, so an engine has to
    // check the result before using it.
    EngineHost::setTempo(0.0);
    EXPECT_EQ(callHost(audioMasterGetTime), 0) << "no tempo, no record";

    EngineHost::setSampleRate(48000.0);
    EngineHost::setTempo(133.0);
    const auto* info = reinterpret_cast<const VstTimeInfo*>(callHost(audioMasterGetTime));
    ASSERT_NE(info, nullptr);
    EXPECT_DOUBLE_EQ(info->tempo, 133.0);
    // The comparison is exact: 0x400 is a single bit, so a record that marked any further field as
    // valid would fail here.
    EXPECT_EQ(info->flags, 0x400);
    EXPECT_DOUBLE_EQ(info->sampleRate, 48000.0);
    EXPECT_DOUBLE_EQ(info->ppqPos, 0.0);
    // The tempo outlives this test, so it goes back to 0 and later tests see no time record. The
    // sample rate stays at 48000.
    EngineHost::setTempo(0.0);
}

TEST(EngineLoading, LoadResultsOfTheTestFiles)
{
    ScopedTestEnvironment env;
    TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()},
                             {"hl70.dll", TestEngines::noEntryEngine()},
                             {"bxm.dll", TestEngines::nullEngine()}});

    struct Case
    {
        const char* file;
        int32_t expected;
    };
    const Case cases[] = {
        {"solvane.dll", EngineHost::kLoadOk},
        {"hl70.dll", EngineHost::kLoadEntryMissing},
        {"bxm.dll", EngineHost::kLoadNoEngineObject},
        {"kov.dll", EngineHost::kLoadLibraryMissing},
    };
    for (const auto& c : cases)
    {
        IVelmoraPlugin* engine = nullptr;
        EXPECT_EQ(EngineHost::loadEngineLibrary(c.file, engine), c.expected) << c.file;
        // The pointer and the code must agree: it is set only with result 0 and stays null after
        // each of the three failures.
        EXPECT_EQ(engine != nullptr, c.expected == 0) << c.file;
        // No proxy owns this engine, so the test has to send the close itself.
        if (engine != nullptr)
            engine->dispatcher(effClose, 0, 0, engine, 0.0f);
    }
}

TEST(EngineLoading, TheEngineGetsThePlayersHostCallback)
{
    ScopedTestEnvironment env;
    TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()}});
    CPluginProxy<0> proxy;
    ASSERT_EQ(proxy.load(), 0);
    // The test engine questions the host in its constructor, so the log already holds the
    // callback's answers when load() returns.
    auto* log = TestEngines::logOf(proxy.getEngine());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->hostVersion, 7);
    EXPECT_EQ(log->hostId, vstFourCC('W', 'V', 'L', 'P'));
    EXPECT_EQ(log->vendorResult, 0);
    EXPECT_STREQ(log->vendor, "VelmoraTonedeck");
}

TEST(EngineLoading, UnknownInstallationFolderTriesNoPath)
{
    ScopedTestEnvironment env; // a private registry without "installdir"
    EXPECT_EQ(EngineHost::installationFolder(), juce::File());
    EXPECT_EQ(EngineHost::engineFilePath("solvane.dll"), juce::File());

    IVelmoraPlugin* engine = nullptr;
    EXPECT_EQ(EngineHost::loadEngineLibrary("solvane.dll", engine),
              EngineHost::kLoadLibraryMissing);
    EXPECT_EQ(engine, nullptr);

    CPluginProxy<0> proxy;
    EXPECT_EQ(proxy.load(), -3);
}

TEST(EngineLoading, RelativeOrEmptyInstallationFolderIsUnknown)
{
    ScopedTestEnvironment env;
    // "database" has no leading slash, so it counts as relative just like the second value.
    for (const char* value : {"", "relative/install/", "database"})
    {
        ASSERT_TRUE(Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium",
                                          "installdir", value));
        EXPECT_EQ(EngineHost::installationFolder(), juce::File()) << "'" << value << "'";
        IVelmoraPlugin* engine = nullptr;
        EXPECT_EQ(EngineHost::loadEngineLibrary("solvane.dll", engine), -3) << value;
    }
}

TEST(EngineLoading, InstallationFolderTooLongForItsBufferIsUnknown)
{
    ScopedTestEnvironment env;
    // The path has 302 characters (1 + 300 + 1) and is absolute, so only its length can be the
    // reason for rejecting it.
    const std::string longFolder = "/" + std::string(300, 'w') + "/";
    ASSERT_TRUE(Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium",
                                      "installdir", longFolder));
    EXPECT_EQ(EngineHost::installationFolder(), juce::File());
    IVelmoraPlugin* engine = nullptr;
    EXPECT_EQ(EngineHost::loadEngineLibrary("solvane.dll", engine), -3);
    EXPECT_EQ(engine, nullptr);
}

TEST(EngineLoading, CompiledInEngineELoadsWithoutAFile)
{
    ScopedTestEnvironment env;
    // No engine file is staged, so a result of 0 below cannot come from a library on disk.
    TestEngines::stage(env, {});
    CDovQXEx qx;
    CDovrel3Ex model3;
    EXPECT_EQ(qx.load(), 0);
    EXPECT_EQ(model3.load(), 0);
    EXPECT_EQ(qx.getModelRecord().identifier, "Velmora:Wavorium:DovrelQX");
    EXPECT_EQ(model3.getModelRecord().registryKey, "Software\\Velmora\\Wavorium\\Dovrel3");
    EXPECT_EQ(model3.getModelRecord().dialogFilter, "Dovrel Preset File (*.dovbank)|*.dovbank||");
}
