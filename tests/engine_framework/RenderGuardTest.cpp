/*
 * Checks that a render and an exclusive section never overlap. enterRender answers whether the
 * render may go ahead, a section makes the guard busy for as long as it lives, and a leaveRender
 * follows every enterRender here, the refused one included.
 */
#include "engine_framework/RenderGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(RenderGuard, RendersWhileNoSectionIsOpen)
{
    RenderGuard guard;
    EXPECT_FALSE(guard.isBusy());
    EXPECT_TRUE(guard.enterRender());
    guard.leaveRender();
}

TEST(RenderGuard, AnOpenSectionKeepsRendersOutUntilItCloses)
{
    RenderGuard guard;
    {
        RenderGuard::ExclusiveSection outer(guard);
        {
            RenderGuard::ExclusiveSection inner(guard);
            EXPECT_TRUE(guard.isBusy());
        }
        // Sections nest: the outer one still holds.
        EXPECT_TRUE(guard.isBusy());
        EXPECT_FALSE(guard.enterRender());
        guard.leaveRender();
    }
    EXPECT_FALSE(guard.isBusy());
    EXPECT_TRUE(guard.enterRender());
    guard.leaveRender();
}

TEST(RenderGuard, ASectionWaitsForTheRenderRunning)
{
    RenderGuard guard;
    ASSERT_TRUE(guard.enterRender());
    std::atomic<bool> opened{false};
    std::thread message(
        [&]
        {
            RenderGuard::ExclusiveSection section(guard);
            opened.store(true);
        });
    // The section cannot open while the render runs; once it has left, it does.
    while (!guard.isBusy())
        std::this_thread::yield();
    // isBusy turns true while the section is still waiting, so the loop above ends before the
    // section has opened; only leaveRender lets the other thread get past its constructor.
    EXPECT_FALSE(opened.load());
    guard.leaveRender();
    message.join();
    EXPECT_TRUE(opened.load());
}
