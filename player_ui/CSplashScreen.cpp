#include "player_ui/CSplashScreen.h"

namespace juce
{
// JUCE's own one-step dispatcher (its modal loops use it too): runs what is waiting on the
// message thread's queue and answers false when nothing was.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

CSplashScreen* CSplashScreen::currentSplash = nullptr;
bool CSplashScreen::runsPendingMessages = true;

namespace
{
// The window's fade runs on a snapshot that the animator owns. Should the GUI library shut
// down while one still runs, the snapshot's window would be destroyed after the display
// connection; this guard, created after both, is deleted before them and ends the fades.
//
// When the last fade ends, the guard also repaints the windows under the places the fades
// ran: the snapshot's last, smallest frame is not always painted over by the window below
// when the snapshot's own window goes (seen under X without a compositor), and would stay
// on the player's display until a view change repainted that spot.
class SplashFadeGuard : public juce::DeletedAtShutdown, private juce::ChangeListener
{
public:
    static void fadeStartedOver(juce::Rectangle<int> screenArea)
    {
        if (instance == nullptr)
            instance = new SplashFadeGuard();
        instance->fadedAreas.add(screenArea);
    }

    ~SplashFadeGuard() override
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        animator.removeChangeListener(this);
        animator.cancelAllAnimations(false);
        instance = nullptr;
    }

private:
    SplashFadeGuard() { juce::Desktop::getInstance().getAnimator().addChangeListener(this); }

    // Message thread, after the animator added or ended a task (its message is posted, so a
    // finished fade's snapshot window is already gone).
    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        if (juce::Desktop::getInstance().getAnimator().isAnimating() || fadedAreas.isEmpty())
            return;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = desktop.getComponent(i))
                for (const auto& area : fadedAreas)
                    if (window->getScreenBounds().intersects(area))
                        window->repaint(window->getLocalArea(nullptr, area));
        fadedAreas.clear();
    }

    juce::RectangleList<int> fadedAreas;
    static SplashFadeGuard* instance;
};

SplashFadeGuard* SplashFadeGuard::instance = nullptr;
} // namespace

CSplashScreen::CSplashScreen()
{
    setInterceptsMouseClicks(false, false);
}

CSplashScreen::~CSplashScreen()
{
    stopTimer();
    if (currentSplash == this)
        currentSplash = nullptr;

    if (isOnDesktop() && isShowing())
    {
        // The animator fades and shrinks a snapshot of the window in its place and deletes
        // the snapshot when done, so nothing here has to outlive this object.
        const auto bounds = getBounds();
        const auto shrunk = bounds.withSizeKeepingCentre(
            juce::roundToInt(bounds.getWidth() * kWindowFadeEndScale),
            juce::roundToInt(bounds.getHeight() * kWindowFadeEndScale));
        SplashFadeGuard::fadeStartedOver(getScreenBounds());
        juce::Desktop::getInstance().getAnimator().animateComponent(this, shrunk, 0.0f,
                                                                    kWindowFadeMs, true, 1.0, 1.0);
    }
    image = juce::Image();
}

void CSplashScreen::dispatchPendingMessages(int maxMessages)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || !mm->isThisTheMessageThread())
        return;
    for (int i = 0; i < maxMessages; ++i)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            break;
}

void CSplashScreen::letPendingWorkRun()
{
    if (runsPendingMessages)
    {
        dispatchPendingMessages(kMaxMessagesPerUpdate);
        repaint();
        return;
    }
    repaint();
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

void CSplashScreen::showImage(const juce::Image& newImage)
{
    image = newImage;
    setOpaque(image.isValid() && !image.hasAlphaChannel());

    setVisible(true);
    centreWithSize(juce::jmax(1, image.getWidth()), juce::jmax(1, image.getHeight()));
    addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    toFront(false);

    currentSplash = this;

    letPendingWorkRun();
}

void CSplashScreen::setStatusText(const juce::String& text)
{
    statusText = text;
    letPendingWorkRun();
}

void CSplashScreen::fadeOutAndClose()
{
    closeTime = juce::Time::currentTimeMillis() + kCloseDelayMs;
    startTimer(kCloseCheckIntervalMs);
}

void CSplashScreen::paint(juce::Graphics& g)
{
    if (image.isValid())
    {
        g.setOpacity(1.0f);
        g.drawImage(image, getLocalBounds().toFloat());
    }

    g.setFont(juce::Font(kStatusFontHeight, juce::Font::plain));
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.drawFittedText(statusText, statusArea(), juce::Justification::left, 1,
                     kStatusMinimumHorizontalScale);
}

void CSplashScreen::timerCallback()
{
    if (juce::Time::currentTimeMillis() > closeTime)
        delete this; // the destructor clears the current-splash pointer
}

void CSplashScreen::deleteCurrentSplash()
{
    if (auto* splash = currentSplash)
    {
        splash->stopTimer();
        delete splash;
    }
    currentSplash = nullptr;
}
