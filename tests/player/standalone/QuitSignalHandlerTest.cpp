// SIGTERM and SIGINT become one call on the message thread; the old handlers
// come back.

#include "platform/gui/QuitSignalHandler.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace
{
// Runs the message loop until the condition holds or 5 s have passed.
template <typename Condition>
bool dispatchUntil(Condition condition)
{
    auto* mm = juce::MessageManager::getInstance();
    for (int i = 0; i < 100 && !condition(); ++i)
        mm->runDispatchLoopUntil(50);
    return condition();
}

void markerHandler(int) {}
} // namespace

TEST(QuitSignalHandler, EachSignalBecomesOneCallOnTheMessageThread)
{
    juce::MessageManager::getInstance();
    int calls = 0;
    bool onMessageThread = true;
    QuitSignalHandler handler(
        [&]
        {
            ++calls;
            onMessageThread =
                onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
    ASSERT_TRUE(handler.isInstalled());

    std::raise(SIGTERM);
    EXPECT_TRUE(dispatchUntil([&] { return calls >= 1; }));
    std::raise(SIGINT);
    EXPECT_TRUE(dispatchUntil([&] { return calls >= 2; }));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(onMessageThread);
}

TEST(QuitSignalHandler, ThePreviousHandlersComeBack)
{
    juce::MessageManager::getInstance();
    struct sigaction marker = {};
    marker.sa_handler = &markerHandler;
    sigemptyset(&marker.sa_mask);
    struct sigaction oldTerm = {}, oldInt = {};
    sigaction(SIGTERM, &marker, &oldTerm);
    sigaction(SIGINT, &marker, &oldInt);

    {
        QuitSignalHandler handler([] {});
        struct sigaction now = {};
        sigaction(SIGTERM, nullptr, &now);
        EXPECT_NE(now.sa_handler, &markerHandler);
    }

    struct sigaction term = {}, intr = {};
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGINT, nullptr, &intr);
    EXPECT_EQ(term.sa_handler, &markerHandler);
    EXPECT_EQ(intr.sa_handler, &markerHandler);

    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
}

// A message thread that never comes back to its loop (a sound server that does not answer)
// must not keep the program alive: the signal's watchdog ends it with the signal's exit code
// soon after, where a 30-second wait would otherwise run out.
TEST(QuitSignalHandlerDeathTest, AStuckMessageThreadStillEndsSoonAfterTheSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto stuckAfterSignal = []
    {
        juce::MessageManager::getInstance();
        QuitSignalHandler handler([] {}, 300);
        std::raise(SIGTERM);
        juce::Thread::sleep(30000); // the message loop is never run
        std::_Exit(0);
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(stuckAfterSignal(), testing::ExitedWithCode(128 + SIGTERM), "not carried out");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(20)) << "the watchdog, not the sleep, ended it";
}

// An orderly quit that gets as far as destroying the handler disarms the watchdog.
TEST(QuitSignalHandlerDeathTest, AQuitThatFinishesIsNotCutShort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto quitsInTime = []
    {
        juce::MessageManager::getInstance();
        {
            QuitSignalHandler handler([] {}, 300);
            std::raise(SIGTERM);
            juce::Thread::sleep(100);
        }
        juce::Thread::sleep(800);
        std::_Exit(7);
    };
    EXPECT_EXIT(quitsInTime(), testing::ExitedWithCode(7), "");
}

// A quit the message thread has taken up is writing its files: a slow one is not cut
// short at the delay.
TEST(QuitSignalHandlerDeathTest, ASlowQuitUnderWayIsNotCutShort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto slowQuit = []
    {
        juce::MessageManager::getInstance();
        bool takenUp = false;
        QuitSignalHandler handler([&] { takenUp = true; }, 300);
        std::raise(SIGTERM);
        if (!dispatchUntil([&] { return takenUp; }))
            std::_Exit(3);
        juce::Thread::sleep(800); // the shutdown writing its files
        std::_Exit(7);
    };
    EXPECT_EXIT(slowQuit(), testing::ExitedWithCode(7), "");
}
