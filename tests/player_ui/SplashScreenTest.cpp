// The splash screen: the built-in image, showing, the status line, closing by itself and
// being deleted by the player.

#include "player_ui/CSplashScreen.h"
#include "player_ui/SplashImage.h"
#include "tests/player_ui/PlayerUiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// As large as the built-in splash image, so areas measured on the splash fit a snapshot of it. The
// temporary graphics context ends with its statement, so the fill is complete before the image is
// returned.
juce::Image solidImage(juce::Image::PixelFormat format, juce::Colour colour)
{
    juce::Image image(format, SplashImage::kWidth, SplashImage::kHeight, true);
    juce::Graphics(image).fillAll(colour);
    return image;
}

// Darkest luminance of the pixels in an area of a snapshot.
float darkestIn(const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts at full brightness, so an area that covers no pixels gives 1.0 and reads as blank.
    float darkest = 1.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < juce::jmin(area.getRight(), image.getWidth()); ++x)
            darkest = juce::jmin(darkest, image.getPixelAt(x, y).getPerceivedBrightness());
    return darkest;
}
} // namespace

TEST(SplashImage, DrawnAtItsSizeWithAlpha)
{
    const auto image = SplashImage::get();
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 472);
    EXPECT_EQ(image.getHeight(), 265);
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "rounded corners are transparent";
    EXPECT_EQ(image.getPixelAt(236, 132).getAlpha(), 255) << "the body is opaque";
    EXPECT_GT(image.getPixelAt(300, 185).getPerceivedBrightness(), 0.7f)
        << "the status line sits on a light strip";
    EXPECT_EQ(SplashImage::get(), image) << "shared through the image cache";
}

TEST(SplashScreen, ConstructedWithBaseTextAndNoWindow)
{
    CSplashScreen splash;
    EXPECT_EQ(splash.getStatusText(), "base text");
    EXPECT_FALSE(splash.isOnDesktop());
    // Constructing a splash does not make it the current one. That happens in showImage.
    EXPECT_EQ(CSplashScreen::getCurrentSplash(), nullptr);
}

TEST(SplashScreen, ShowImageSizesCentresAndBecomesCurrent)
{
    // Created with new because deleteCurrentSplash deletes it. The pointer must not be used after
    // that call.
    auto* splash = new CSplashScreen();
    splash->showImage(SplashImage::get());
    EXPECT_TRUE(splash->isOnDesktop());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->getWidth(), 472);
    EXPECT_EQ(splash->getHeight(), 265);
    EXPECT_FALSE(splash->isOpaque()) << "the built-in image has alpha";
    EXPECT_EQ(CSplashScreen::getCurrentSplash(), splash);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_NEAR(splash->getScreenBounds().getCentreX(), display->userArea.getCentreX(), 2);
    // A peer exists only while the component is on the desktop, which was checked above.
    EXPECT_NE(splash->getPeer()->getStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar, 0);

    CSplashScreen::deleteCurrentSplash();
    EXPECT_EQ(CSplashScreen::getCurrentSplash(), nullptr);
    pump(50);
}

TEST(SplashScreen, AnImageWithoutAlphaGivesAnOpaqueWindow)
{
    // On the stack this time: the splash goes at the end of the scope, so this test must not call
    // deleteCurrentSplash.
    CSplashScreen splash;
    splash.showImage(solidImage(juce::Image::RGB, juce::Colours::white));
    EXPECT_TRUE(splash.isOpaque());
    EXPECT_EQ(CSplashScreen::getCurrentSplash(), &splash);
}

TEST(SplashScreen, StatusLineIsDrawnInTheStatusArea)
{
    CSplashScreen splash;
    splash.showImage(solidImage(juce::Image::RGB, juce::Colours::white));
    const auto area = CSplashScreen::statusArea();
    auto blank = splash.createComponentSnapshot(splash.getLocalBounds());
    // The constructor leaves "base text" in the status line, which would darken the area. It is
    // cleared first so the next snapshot is a true blank.
    splash.statusText = {};
    blank = splash.createComponentSnapshot(splash.getLocalBounds());
    EXPECT_GT(darkestIn(blank, area), 0.99f);

    splash.setStatusText("Initialize solvane presets");
    EXPECT_EQ(splash.getStatusText(), "Initialize solvane presets");
    const auto written = splash.createComponentSnapshot(splash.getLocalBounds());
    // Black at alpha 0.8 over white leaves a brightness of about 0.2. Smoothed glyph edges are
    // lighter, but a single pixel below 0.5 is enough.
    EXPECT_LT(darkestIn(written, area), 0.5f) << "black text at alpha 0.8";
    EXPECT_GT(darkestIn(written, {0, 0, 472, area.getY() - 1}), 0.99f) << "nothing above it";
}

TEST(SplashScreen, WithoutImageOnlyTheTextIsDrawn)
{
    CSplashScreen splash;
    // With no showImage call nothing sets the size, so the test gives it one before painting.
    splash.setSize(472, 265);
    splash.setStatusText("Initialization complete");
    juce::Image canvas(juce::Image::ARGB, 472, 265, true);
    juce::Graphics g(canvas);
    splash.paint(g);
    EXPECT_EQ(canvas.getPixelAt(5, 5).getAlpha(), 0);
    EXPECT_LT(darkestIn(canvas, CSplashScreen::statusArea()), 1.0f);
}

TEST(SplashScreen, ClosesItselfAfterTheFadeDelayShowingTheLastText)
{
    // The safe pointer turns null when the component is deleted, which is how the test sees the
    // splash delete itself without touching freed memory.
    juce::Component::SafePointer<CSplashScreen> splash(new CSplashScreen());
    splash->showImage(SplashImage::get());
    // Taken before the call, so the close time cannot be less than 500 ms after it.
    const auto before = juce::Time::currentTimeMillis();
    splash->fadeOutAndClose();
    EXPECT_GE(splash->getCloseTime(), before + 500);
    EXPECT_TRUE(splash->isTimerRunning());
    EXPECT_EQ(splash->getTimerInterval(), 200);

    splash->setStatusText("Initialization complete");
    EXPECT_EQ(splash->getStatusText(), "Initialization complete");
    splash->timerCallback(); // before the close time: stays
    ASSERT_NE(splash.getComponent(), nullptr);
    EXPECT_EQ(CSplashScreen::getCurrentSplash(), splash.getComponent());

    // Waits about three seconds at most and stops as soon as the splash is gone. With ticks every
    // 200 ms and a delay of at least 500 ms, the earliest tick that can close it is the third, at
    // about 600 ms.
    for (int i = 0; i < 300 && splash != nullptr; ++i)
        pump(10);
    EXPECT_EQ(splash.getComponent(), nullptr) << "deleted by its own timer";
    EXPECT_EQ(CSplashScreen::getCurrentSplash(), nullptr);
    EXPECT_GE(juce::Time::currentTimeMillis() - before, 500);
    pump(1100); // let the window's fade finish
}
