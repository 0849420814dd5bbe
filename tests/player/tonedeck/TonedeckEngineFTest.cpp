// The player with the real engine F file in its database: engine 6 loads through
// main_plugin and stays in the engine map.

#include "tests/player/tonedeck/TonedeckTestSupport.h"

using namespace TonedeckTest;

namespace
{
class EngineFPlayerTest : public PlayerTest
{
protected:
    void stageEngines() override
    {
        const auto install = TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()},
                                                      {"hl70.dll", TestEngines::sineEngine()},
                                                      {"bxm.dll", TestEngines::sineEngine()}});
        ASSERT_TRUE(juce::File(WAVORIUM_MERIDAN_ENGINE_FILE)
                        .copyFileTo(install.getChildFile("database").getChildFile("meridan6.dll")));
    }
};
} // namespace

TEST_F(EngineFPlayerTest, EngineSixLoadsAndStaysInTheEngineMap)
{
    auto& p = makeInitialisedPlayer();
    EXPECT_EQ(loadReport.find("meridan-6"), std::string::npos) << loadReport;
    auto* proxy = p.getProxy(6);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->getEngineId(), 6);
    EXPECT_EQ(proxy->getNumEngineParameters(), 1010);
}
