// The group, the effect type read by a probe load of the VST build, the path of the build
// and the linker's load errors.

#include "protools_wrapper/CVWrapperGroup.h"
#include "tests/protools_wrapper/WrapperTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace WrapperTest;

TEST_F(WrapperFixture, GroupAndTypeAreRegisteredWithTheBuildsUniqueId)
{
    // Must be set before registerTypes(), because the type takes its id from the effect the probe
    // makes.
    script().uniqueId = vstFourCC('T', 'e', 's', 't');
    CEffectGroup* group = host->getGroup();
    EXPECT_EQ(group->GetGroupName(), "Wavorium");
    EXPECT_EQ(group->GetGroupNameFlag(), 1);
    EXPECT_EQ(group->GetManufacturerNames(), "Velmora\nVelm");
    EXPECT_EQ(group->GetManufacturerCode(), ptFourCC('V', 'e', 'l', 'm'));
    EXPECT_EQ(group->GetCapabilities(), std::vector<int32_t>{14});

    ASSERT_EQ(host->registerTypes(), 0);
    ASSERT_EQ(group->GetNumEffectTypes(), 1u);
    CEffectType* type = host->getType(0);
    EXPECT_EQ(type->GetTypeID(), vstFourCC('T', 'e', 's', 't'));
    EXPECT_EQ(type->GetProductID(), vstFourCC('T', 'e', 's', 't'));
    EXPECT_EQ(type->GetCategory(), 2048);
    EXPECT_EQ(type->GetConstructionFlag(), 1);
    EXPECT_EQ(type->GetName(), "Wavorium");
    EXPECT_EQ(type->GetCapabilities(), (std::vector<int32_t>{8, 48, 7}));
    EXPECT_EQ(type->GetSettings(), (std::vector<std::vector<int32_t>>{{2}, {1, 1, 0}}));
    EXPECT_EQ(type->GetPageTableName(), "MonoPageTables");

    // The probe loaded the build once, made one effect and closed it again.
    EXPECT_EQ(script().mainCalls, 1);
    EXPECT_EQ(script().liveEffects, 0);
    EXPECT_EQ(script().callsOf(effClose).size(), 1u);
    EXPECT_EQ(CVST2HostLinker::liveCount(), 0);
    const auto path = dynamic_cast<CEffectTypeRTASWrapped*>(type)->getPath();
    EXPECT_EQ(juce::String(path->path),
              fakeFolder().getChildFile("Wavorium.dll").getFullPathName());
}

// Each case rebuilds the surroundings from nothing, breaks one thing and registers through a new
// host. A failed probe must add no type and leave no linker alive.
TEST_F(WrapperFixture, LoadFailuresReportTheirHostErrors)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        int32_t expected;
    };
    // arrange runs after the common setup and so has the last word on it. The final case differs
    // in its error code because the library and its entry are found, but the entry returns no
    // effect.
    const Case cases[] = {
        {"no registry key", [] {}, PTError::kPlugInNotFound},
        {"no installdir value",
         [] {
             Registry::writeString(RegistryHive::LocalMachine, "Software\\Velmora\\Wavorium",
                                   "other", "x");
         },
         PTError::kPlugInNotFound},
        {"no library in the folder", [] { pointInstallDirAt(juce::File("/nonexistent/velmora")); },
         PTError::kPlugInNotFound},
        {"a library without main", [] { pointInstallDirAt(noEntryFolder()); },
         PTError::kPlugInNotFound},
        {"an entry that makes no effect", [] { script().makeNoEffect = true; }, PTError::kNoEffect},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        script().restoreDefaults();
        // Empties the registry by deleting its backing file, so an "installdir" from the fixture
        // or an earlier case cannot leak into this one.
        juce::File(juce::String(std::getenv("VELMORA_REGISTRY"))).deleteFile();
        // The first two cases are recognised by the beginning of their description, so rewording
        // those texts also changes the setup they get.
        if (std::string(c.what).rfind("no registry key", 0) != 0 &&
            std::string(c.what).rfind("no installdir", 0) != 0)
            pointInstallDirAt(fakeFolder());
        c.arrange();
        std::string error;
        PTStandInHost fresh;
        ASSERT_TRUE(fresh.openLinked(&NewWrapperGroup, error));
        EXPECT_EQ(fresh.registerTypes(), c.expected);
        EXPECT_EQ(fresh.getGroup()->GetNumEffectTypes(), 0u);
        EXPECT_EQ(CVST2HostLinker::liveCount(), 0);
    }
}

TEST(VstDllPath, JoinsTheFolderAndRefusesWhatDoesNotFit)
{
    struct Case
    {
        std::string installDir;
        bool fits;
        const char* expected;
    };
    // "/Wavorium.dll" has 13 characters, so this is 260 - 1 - 13 = 246. The joined path is then
    // 259 characters and its ending zero fills the last byte.
    const std::string longest(260 - 1 - std::string("/Wavorium.dll").size(), 'a');
    // A folder with or without a trailing slash gives the same path, and an empty folder is
    // refused. A null expected text means that just the outcome and the length are checked.
    const Case cases[] = {
        {"/opt/wavorium/", true, "/opt/wavorium/Wavorium.dll"},
        {"/opt/wavorium", true, "/opt/wavorium/Wavorium.dll"},
        {longest, true, nullptr},
        {longest + "a", false, nullptr},          // the joined path needs 261 bytes
        {std::string(999, 'b'), false, nullptr},  // fits the value buffer, not the path
        {std::string(1000, 'c'), false, nullptr}, // does not fit the value buffer
        {"", false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.installDir.size());
        VstDllPath path;
        EXPECT_EQ(joinVstDllPath(c.installDir, path), c.fits);
        if (c.fits)
        {
            // Strictly less, so there is room for the ending zero inside the array.
            EXPECT_LT(std::strlen(path.path), VstDllPath::kBytes);
            if (c.expected != nullptr)
            {
                EXPECT_STREQ(path.path, c.expected);
            }
        }
    }
}

TEST_F(WrapperFixture, ATooLongInstallationFolderIsRefusedNotCut)
{
    // The folder is 991 characters, within the value buffer, so reading it succeeds and the
    // refusal comes from joining the path.
    pointInstallDirAt(juce::File("/" + juce::String::repeatedString("d", 990)));
    EXPECT_EQ(host->registerTypes(), PTError::kPlugInNotFound);
    // No entry was called, so a shortened path was not tried in place of the full one.
    EXPECT_EQ(script().mainCalls, 0);
}

// Builds a linker directly, without group or host, and compares what it remembers with what the
// script made the effect say.
TEST_F(WrapperFixture, TheLinkerKeepsTheEffectsFactsAndNamesAnUnnamedEffect)
{
    struct Case
    {
        bool answerName;
        const char* expected;
    };
    for (const Case c : {Case{true, "Fake"}, Case{false, "Velmora Engine"}})
    {
        script().restoreDefaults();
        // When the effect does not answer the name request, the linker supplies "Velmora Engine"
        // itself.
        script().answerName = c.answerName;
        // Differs from the fake's usual four parameters, so a 7 from the linker must have been
        // read from this effect.
        script().numParams = 7;
        script().numInputs = 2;
        VstDllPath path;
        ASSERT_TRUE(joinVstDllPath(fakeFolder().getFullPathName().toStdString(), path));
        CVST2HostLinker linker(&path, nullptr);
        EXPECT_STREQ(linker.getName(), c.expected);
        EXPECT_EQ(linker.getKind(), 0x56535477);
        EXPECT_EQ(linker.getUniqueId(), vstFourCC('F', 'a', 'k', 'e'));
        EXPECT_EQ(linker.getParameters(), 7);
        EXPECT_EQ(linker.getInputs(), 2);
        EXPECT_EQ(linker.getOutputs(), 2);
        // Counts this linker alone: it is destroyed at the end of each pass, which unloads the
        // effect, so the second pass again sees one and the checks after the loop see none.
        EXPECT_EQ(CVST2HostLinker::liveCount(), 1);
    }
    EXPECT_EQ(CVST2HostLinker::liveCount(), 0);
    EXPECT_EQ(script().liveEffects, 0);
}
