// The preset managers' notifications travel through the message loop: in the preset test
// program the test's thread runs it, for every test file alike.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{
class MessageLoopEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};
const auto* const messageLoop = ::testing::AddGlobalTestEnvironment(new MessageLoopEnvironment);
} // namespace
