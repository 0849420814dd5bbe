// The player over the real engine A file: "solvane.dll" loads as engine 0 and becomes the
// current engine, whose proxy reads engine A's default program.

#include "platform/Registry.h"
#include "tests/player/tonedeck/TonedeckTestSupport.h"

namespace TonedeckTest
{
namespace
{
class SolvanePlayerTest : public PlayerTest
{
protected:
    void stageEngines() override
    {
        const auto install =
            TestEngines::stage(env, {{"solvane.dll", juce::File(WAVORIUM_SOLVANE_ENGINE)},
                                     {"hl70.dll", TestEngines::sineEngine()},
                                     {"bxm.dll", TestEngines::sineEngine()}});
        const auto store = install.getChildFile("solvane");
        store.getChildFile("save").createDirectory();
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium\\solvane",
                              "installdir", store.getFullPathName().toStdString() + "/");
    }
};
} // namespace

TEST_F(SolvanePlayerTest, EngineALoadsAsEngine0AndBecomesCurrent)
{
    auto& p = makeInitialisedPlayer();
    CVelmoraInstrument* proxy = p.getProxy(0);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(p.getCurrentProxy(), proxy);
    ASSERT_NE(proxy->getEngine(), nullptr);
    EXPECT_EQ(proxy->getNumEngineParameters(), 152);
    EXPECT_EQ(proxy->getParameterShortName(0, true), "Volume");
    // Level and cutoff of the default program through the proxy's map.
    EXPECT_FLOAT_EQ(proxy->getParameter(0), 0.5f);
    EXPECT_FLOAT_EQ(proxy->getParameter(1), 0.5f);
}

} // namespace TonedeckTest
