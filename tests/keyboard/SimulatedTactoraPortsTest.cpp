/*
 * Checks the simulated keyboard ports from two sides: the text form of an identity, and the path
 * of a request through them. The second test opens the input with a collecting callback, sends an
 * identity request through the output and polls until the answer turns up. The answer arrives on
 * another thread, so the collector's data is shared under its mutex.
 */
#include "keyboard/sim/SimulatedTactoraPorts.h"
#include "keyboard/TcxPortNames.h"
#include "tests/keyboard/KeyboardTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace keyboard_test;

namespace
{
TEST(SimulatedTactoraPorts, ParsesMemberAndRevision)
{
    struct Case
    {
        const char* text;
        bool valid;
        int member, revision;
    };
    // The accepted rows pin a member of 1 to 3 and a revision of 0 to 127, with blanks around the
    // text allowed; 4:1 and 1:128 fall just outside.
    const Case cases[] = {
        {"1:3", true, 1, 3},  {" 2:0 ", true, 2, 0},  {"3:127", true, 3, 127},
        {"0:3", false, 0, 0}, {"4:1", false, 0, 0},   {"1:128", false, 0, 0},
        {"1", false, 0, 0},   {"a:b", false, 0, 0},   {"1:-3", false, 0, 0},
        {"", false, 0, 0},    {"1:3:5", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        const auto identity = SimulatedTactoraPorts::parseIdentity(c.text);
        ASSERT_EQ(identity.has_value(), c.valid) << c.text;
        if (identity)
        {
            EXPECT_EQ(identity->member, c.member) << c.text;
            EXPECT_EQ(identity->revision, c.revision) << c.text;
        }
    }
}

class Collector : public TcxMidiInputCallback
{
public:
    void handleIncomingMidiMessage(TcxMidiInput*, const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(bytesOf(message));
        thread = std::this_thread::get_id();
    }
    std::mutex mutex;
    std::vector<std::vector<int>> received;
    std::thread::id thread;
};

TEST(SimulatedTactoraPorts, AnswersOnAThreadOfItsOwn)
{
    SimulatedTactoraPorts ports({1, 3});
    ASSERT_EQ(ports.getOutputNames(), juce::StringArray({TcxPortNames::firstModel}));
    ASSERT_EQ(ports.getInputNames(), juce::StringArray({TcxPortNames::firstModel}));

    Collector collector;
    auto input = ports.openInput(0, &collector);
    ASSERT_NE(input, nullptr);
    // The input is opened and started before the request goes out, so the reply finds a listener.
    input->start();
    auto output = ports.openOutput(0);
    ASSERT_NE(output, nullptr);
    output->sendMessageNow(messageOf({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;)
    {
        {
            // The lock is held only for this look and released before the sleep, otherwise the
            // callback could not store the reply.
            std::lock_guard<std::mutex> lock(collector.mutex);
            if (!collector.received.empty())
                break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no reply";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> lock(collector.mutex);
    EXPECT_EQ(collector.received[0], bytesOf(ports.keyboard().identityReply()));
    EXPECT_NE(collector.thread, std::this_thread::get_id());
}
} // namespace
