// The bitmap animation against a clock of the test's own: frames at 100 ms steps, the end
// reported once through the message loop, restarts, and deletion while playing.

#include "player_ui/CBitmapAnim.h"
#include "tests/player_ui/PlayerUiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The test moves time by writing `now` and calls timerCallback() itself, so frame choice depends
// on the numbers in the test and not on how fast the machine runs.
class ClockedAnim : public CBitmapAnim
{
public:
    using CBitmapAnim::CBitmapAnim;
    uint32_t now = 1000000;

protected:
    uint32_t getTickCount() const override { return now; }
};

class CountingListener : public CBitmapAnimListener
{
public:
    void animationFinished(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

// Neighbouring frames differ in colour, so one pixel tells which frame was painted. The colours
// repeat from the fifth frame on.
const juce::Colour kFrameColours[] = {juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                      juce::Colours::yellow};

juce::Array<juce::Image> colouredFrames(int n)
{
    juce::Array<juce::Image> frames;
    for (int i = 0; i < n; ++i)
    {
        juce::Image frame(juce::Image::ARGB, 800, 700, true);
        // The temporary Graphics is gone at the end of the statement, so the drawing is complete
        // before the image is used.
        juce::Graphics(frame).fillAll(kFrameColours[i % 4]);
        frames.add(frame);
    }
    return frames;
}

// Runs the timer at the given time after the start and answers the frame shown.
int frameAt(ClockedAnim& anim, uint32_t start, uint32_t ms)
{
    // The time is set from `start`, not added to the previous call's: 100 and then 299 means 299
    // ms after the start.
    anim.now = start + ms;
    anim.timerCallback();
    return anim.getCurrentFrame();
}
} // namespace

TEST(BitmapAnim, BackwardsFourFramesAtTenFramesPerSecond)
{
    ClockedAnim anim(nullptr);
    anim.setFrames(colouredFrames(4));
    CountingListener listener;
    anim.addListener(&listener);

    const uint32_t start = anim.now;
    anim.startBackward();
    EXPECT_TRUE(anim.isPlaying());
    EXPECT_EQ(anim.getCurrentFrame(), 3);
    EXPECT_EQ(anim.getDirection(), -1);
    struct Case
    {
        uint32_t ms;
        int frame;
    };
    // Backwards, the frame is 3 minus the whole 100 ms steps: 299 ms is two steps, so frame 1.
    // Frame 0 comes up at 300 ms and keeps its own full 100 ms, so 350 ms is still playing.
    for (const auto& c : {Case{50, 3}, Case{100, 2}, Case{150, 2}, Case{200, 1}, Case{299, 1},
                          Case{300, 0}, Case{350, 0}})
        EXPECT_EQ(frameAt(anim, start, c.ms), c.frame) << c.ms << " ms";
    EXPECT_TRUE(anim.isPlaying());
    // Gives a report posted too early the chance to arrive before the list is checked.
    pump(20);
    EXPECT_TRUE(listener.codes.empty());

    EXPECT_EQ(frameAt(anim, start, 400), 0) << "clamped to the last frame shown";
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_TRUE(listener.codes.empty()) << "reported through the message loop";
    pump(50);
    EXPECT_EQ(listener.codes, std::vector<int>{0});
    // The listener is declared after the animation and so destroyed before it; removing it leaves
    // the animation no pointer to a dead object.
    anim.removeListener(&listener);
}

TEST(BitmapAnim, ForwardsReportsTheEndOncePerStart)
{
    ClockedAnim anim(nullptr);
    anim.setFrames(colouredFrames(3));
    CountingListener first, second;
    anim.addListener(&first);
    anim.addListener(&second);
    anim.addListener(&first); // at most once

    uint32_t start = anim.now;
    anim.startForward();
    EXPECT_EQ(anim.getCurrentFrame(), 0);
    EXPECT_EQ(frameAt(anim, start, 100), 1);
    EXPECT_EQ(frameAt(anim, start, 299), 2);
    EXPECT_TRUE(anim.isPlaying());
    // Three steps would give frame 3 of 0 to 2, so the last frame stays and playing ends.
    EXPECT_EQ(frameAt(anim, start, 300), 2);
    EXPECT_FALSE(anim.isPlaying());
    pump(50);
    EXPECT_EQ(first.codes, std::vector<int>{0});
    EXPECT_EQ(second.codes, std::vector<int>{0});

    // Restarting while playing starts from the new direction's first frame.
    anim.now += 5000;
    start = anim.now;
    anim.startForward();
    EXPECT_EQ(frameAt(anim, start, 150), 1);
    // The forward run is now 160 ms old. Measured from that older start, the check at 120 ms below
    // would see 280 ms, two steps back and frame 0; frame 1 shows that the restart took a new
    // start time.
    anim.now += 10;
    start = anim.now;
    anim.startBackward();
    EXPECT_EQ(anim.getCurrentFrame(), 2);
    EXPECT_EQ(frameAt(anim, start, 120), 1);
    EXPECT_EQ(frameAt(anim, start, 300), 0);
    EXPECT_FALSE(anim.isPlaying());
    pump(50);
    EXPECT_EQ(first.codes.size(), 2u) << "one report for the start that played to its end";
    anim.removeListener(&first);
    anim.removeListener(&second);
}

TEST(BitmapAnim, DeletingWhilePlayingReportsNothing)
{
    // Declared outside both blocks, so it outlives both animations and can still receive a late
    // report.
    CountingListener listener;
    {
        auto anim = std::make_unique<ClockedAnim>(nullptr);
        anim->setFrames(colouredFrames(2));
        anim->addListener(&listener);
        const uint32_t start = anim->now;
        anim->startForward();
        frameAt(*anim, start, 100);
        anim.reset();
    }
    {
        // Even an end already posted is not delivered once the animation is gone.
        auto anim = std::make_unique<ClockedAnim>(nullptr);
        anim->setFrames(colouredFrames(2));
        anim->addListener(&listener);
        const uint32_t start = anim->now;
        anim->startForward();
        // Two frames end at 200 ms, so this tick ends the run. Nothing pumps the message loop
        // before the reset, which leaves the report undelivered at deletion.
        frameAt(*anim, start, 250);
        EXPECT_FALSE(anim->isPlaying());
        anim.reset();
    }
    // One pump serves both blocks.
    pump(50);
    EXPECT_TRUE(listener.codes.empty());
}

TEST(BitmapAnim, PaintsTheFrameOverTheLcdBackground)
{
    // Declared before the animation that is given its address, so it is destroyed after it.
    juce::LookAndFeel_V4 lookAndFeel;
    lookAndFeel.setColour(CBitmapAnim::lcdBackgroundColourId, juce::Colours::magenta);
    ClockedAnim anim(&lookAndFeel);
    anim.setSize(800, 700);

    auto snapshot = anim.createComponentSnapshot(anim.getLocalBounds());
    EXPECT_EQ(snapshot.getPixelAt(400, 350), juce::Colours::magenta) << "no frames yet";

    juce::Array<juce::Image> frames = colouredFrames(2);
    juce::Image small(juce::Image::ARGB, 100, 100, true);
    juce::Graphics(small).fillAll(juce::Colours::cyan);
    // Only frame 1 is smaller than the component, which leaves background visible around it.
    frames.set(1, small);
    anim.setFrames(frames);
    const uint32_t start = anim.now;
    anim.startForward();
    snapshot = anim.createComponentSnapshot(anim.getLocalBounds());
    EXPECT_EQ(snapshot.getPixelAt(400, 350), juce::Colours::red);
    frameAt(anim, start, 100);
    snapshot = anim.createComponentSnapshot(anim.getLocalBounds());
    EXPECT_EQ(snapshot.getPixelAt(50, 50), juce::Colours::cyan) << "the frame at (0, 0)";
    EXPECT_EQ(snapshot.getPixelAt(400, 350), juce::Colours::magenta) << "background around it";
    // At 100 of 200 ms the animation is still playing, so its timer is stopped by hand.
    anim.stopTimer();
}

// Frames from a source are asked for only when the animation first plays, all of them once,
// and then show as given frames do.
TEST(BitmapAnim, FramesFromASourceAreFetchedOnceWhenItFirstPlays)
{
    ClockedAnim anim(nullptr);
    const auto frames = colouredFrames(3);
    std::vector<int> asked;
    anim.setFrameSource(3,
                        [&](int i)
                        {
                            asked.push_back(i);
                            return frames[i];
                        });
    EXPECT_EQ(anim.getNumFrames(), 3);
    EXPECT_TRUE(asked.empty()) << "nothing decoded before the animation is wanted";

    const uint32_t start = anim.now;
    anim.startBackward();
    // Playing backwards starts at frame 2, yet the source is asked in rising order.
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(anim.getCurrentFrame(), 2);
    EXPECT_EQ(frameAt(anim, start, 100), 1);

    juce::Image shown(juce::Image::RGB, 800, 700, true);
    {
        // This animation was never given a size, so paint() is called directly on an image. The
        // block ends the Graphics before the pixel is read.
        juce::Graphics g(shown);
        anim.paint(g);
    }
    EXPECT_EQ(shown.getPixelAt(10, 10), kFrameColours[1]);
    anim.stopTimer();
    anim.startForward();
    // A second fetch would have made this 6.
    EXPECT_EQ(asked.size(), 3u) << "fetched once";
}
