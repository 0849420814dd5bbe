// The editor shell: notification routing from any thread, the browse list, the three views
// and their transitions, the about page and the tool bar.

#include "player_ui/TonedeckEditor.h"
#include "player/midi/CMidiManager.h"
#include "player/presets/CVPreset.h"
#include "player/presets/PresetVocabulary.h"
#include "player_ui/CPresetIdCard.h"
#include "player_ui/SkinImages.h"
#include "tests/player_ui/FakePlayer.h"
#include "tests/player_ui/KeptScreenshots.h"
#include "tests/player_ui/PlayerUiTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ShownMenus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
// Answers the message box that is up with the button of that return value.
void answerBox(int answer)
{
    // The cast gives null both when nothing is modal and when something other than a message box
    // is. The fatal check then leaves this helper only, and the calling test goes on.
    auto* box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(box, nullptr) << "no box asks";
    box->exitModalState(answer);
    // The box's result is delivered through the message loop, so the loop must run before a caller
    // looks at the effect.
    pump(50);
}

// Writes all three kinds of notification into one list, so a test can check their order across
// kinds as well as their values.
struct Recorder : IParameterListener
{
    void parameterChanged(int32_t i, float v) override
    {
        seen.add("value " + juce::String(i) + " " + juce::String(v));
        last = v;
    }
    void hardwarePositionChanged(int32_t i, float v) override
    {
        seen.add("hardware " + juce::String(i) + " " + juce::String(v));
    }
    void highlightChanged(int32_t i, float v) override
    {
        seen.add("highlight " + juce::String(i) + " " + juce::String(v));
    }
    juce::StringArray seen;
    // Outside the range of the values the tests send, so a listener that was never called can be
    // told from one that got 0.
    float last = -1.0f;
};

// Keeps the highlight as a state but counts activations, so a second activation by mistake would
// show.
struct Item : Browsable
{
    void setBrowsed(bool on) override { browsed = on; }
    void activate() override { ++activations; }
    bool browsed = false;
    int activations = 0;
};

// The player is declared before the editor that refers to it, so it is built first and destroyed
// last. The second constructor argument is the display's colour scheme.
class TonedeckEditorTest : public ::testing::Test
{
protected:
    FakePlayer player;
    std::unique_ptr<TonedeckEditor> editor = std::make_unique<TonedeckEditor>(player, 0);
};
} // namespace

// The skin is decoded when it is painted, after the standalone program has opened its audio
// device, not while the editor is built.
TEST(TonedeckEditorSkin, BuildingTheEditorDecodesNoImage)
{
    FakePlayer player;
    // Images left in the cache by earlier tests would need no decoding, and the painting below
    // might then add nothing to the count.
    juce::ImageCache::releaseUnusedImages();
    const int before = SkinImages::decodedCount();
    TonedeckEditor editor(player, 0);
    EXPECT_EQ(SkinImages::decodedCount(), before);

    juce::Image canvas(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g(canvas);
    // Paints the editor with its children straight into the canvas, so no window on the desktop is
    // needed to trigger the decoding.
    editor.paintEntireComponent(g, true);
    EXPECT_GT(SkinImages::decodedCount(), before);
}

TEST_F(TonedeckEditorTest, NotificationsReachTheListenersOfTheirParameter)
{
    Recorder r;
    editor->addParameterListener(5, &r);
    // The kind of notification is coded in the index: plain for a value, plus 100000 for a
    // highlight, plus 200000 for a hardware position. So 100005 and 200005 both reach the
    // listeners of parameter 5. On the message thread they are delivered at once.
    editor->parameterChanged(5, 0.25f);
    editor->parameterChanged(100005, 2.0f);
    editor->parameterChanged(200005, 0.75f);
    // Nobody listens to parameter 6, so this must leave no entry in the list.
    editor->parameterChanged(6, 1.0f);
    EXPECT_EQ(r.seen.joinIntoString("|"), "value 5 0.25|highlight 5 2|hardware 5 0.75");

    r.seen.clear();
    // Registrations are not merged: the same listener may stand in the list more than once, and
    // each addition needs its own removal.
    editor->addParameterListener(5, &r);
    editor->parameterChanged(5, 0.5f);
    EXPECT_EQ(r.seen.size(), 2) << "registered twice, called twice";
    editor->removeParameterListener(5, &r);
    r.seen.clear();
    editor->parameterChanged(5, 0.5f);
    EXPECT_EQ(r.seen.size(), 1) << "one removal leaves one";
    editor->removeParameterListener(5, &r);
    editor->removeParameterListener(5, &r); // absent: nothing
}

TEST_F(TonedeckEditorTest, AnAudioThreadHandsOverWithoutAllocatingAndTheLastValueWins)
{
    Recorder wheel, other;
    editor->addParameterListener(15, &wheel);
    editor->addParameterListener(1, &other);
    AllocationCounter::resetThreadCount();
    std::thread audio(
        [this]
        {
            // Counting starts inside the thread's own function, so what std::thread allocates to
            // start it stays out of the span.
            AllocationCounter::startOnThisThread();
            for (int i = 1; i <= 10000; ++i)
            {
                // Ten thousand values for one index with no delivery in between. The last is 10000
                // / 10000 = 1.0, the one value the listener should get.
                editor->parameterChanged(15, static_cast<float>(i) / 10000.0f);
                // A single value for another index half-way. It must survive the 5000 later writes
                // to index 15, which shows that indices do not displace each other.
                if (i == 5000)
                    editor->parameterChanged(1, 0.5f);
                // Ten browse steps go through the hand-over as well, so they fall under the same
                // rule of no allocation.
                if (i % 1000 == 0)
                    editor->browseFilter(1);
            }
            AllocationCounter::stopOnThisThread();
        });
    // Joined before anything is read, so the checks below cannot race with the writes.
    audio.join();
    EXPECT_EQ(AllocationCounter::threadCount(), 0);
    EXPECT_TRUE(wheel.seen.isEmpty()) << "nothing is delivered off the message thread";
    // Empties the hand-over by direct call on the message thread, so the test need not wait for
    // the message loop.
    editor->deliverHandedOver();
    ASSERT_GE(wheel.seen.size(), 1);
    EXPECT_EQ(wheel.seen.size(), 1) << "one pending value per index";
    EXPECT_EQ(wheel.last, 1.0f);
    EXPECT_EQ(other.last, 0.5f);
}

TEST_F(TonedeckEditorTest, BrowseStepsWrapAndActivateTheHighlightedItem)
{
    // These live on the stack while the editor belongs to the fixture and outlives them, so they
    // must all be out of the browse list before the test ends.
    Item a, b, c;
    // With an empty list this must do nothing.
    editor->activateFilter();
    for (auto* item : {&a, &b, &c})
        editor->addBrowsable(item);
    editor->activateFilter();
    EXPECT_EQ(a.activations + b.activations + c.activations, 0) << "nothing browsed yet";

    // With nothing browsed yet the step counts as if from index -1: -1 - 1 + 3 = 1. So the first
    // step back lands on item 1 and not on the last item.
    editor->browseFilter(-1);
    EXPECT_EQ(editor->getBrowseIndex(), 1);
    EXPECT_TRUE(b.browsed);
    // A step takes the highlight off the old item before the checks see it on the new one; two
    // items are not highlighted together.
    editor->browseFilter(1);
    EXPECT_FALSE(b.browsed);
    EXPECT_TRUE(c.browsed);
    editor->browseFilter(1);
    EXPECT_EQ(editor->getBrowseIndex(), 0) << "+1 from item 2 wraps to item 0";
    EXPECT_TRUE(a.browsed);
    editor->activateFilter();
    EXPECT_EQ(a.activations, 1);

    // From another thread: handed to the message thread in order.
    std::thread host(
        [this]
        {
            // The order matters: the step goes from item 0 to item 1 and the activation then
            // reaches b. Were the activation handled first, a would be activated a second time.
            editor->browseFilter(1);
            editor->activateFilter();
        });
    host.join();
    EXPECT_EQ(b.activations, 0);
    editor->deliverHandedOver();
    EXPECT_EQ(b.activations, 1);

    editor->removeBrowsable(&b);
    EXPECT_EQ(editor->getNumBrowsables(), 2);
    // A null pointer is not ignored here: it empties the whole list.
    editor->removeBrowsable(nullptr);
    EXPECT_EQ(editor->getNumBrowsables(), 0);
    editor->browseFilter(1); // empty: nothing
}

TEST_F(TonedeckEditorTest, ViewsAtOnceHaveTheirBoundsAndPanels)
{
    EXPECT_EQ(editor->getViewMode(), 2);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 800, 700));
    EXPECT_EQ(editor->getToolBar().getBounds(), juce::Rectangle<int>(0, 0, 800, 31));
    // The preset panel starts at row 30 under a tool bar 31 rows tall, so they overlap by one row.
    // Its 330 rows end at 360, where the control panel begins, and 360 + 340 gives the full 700.
    EXPECT_EQ(editor->getPresetPanel().getBounds(), juce::Rectangle<int>(0, 30, 800, 330));
    EXPECT_EQ(editor->getControlPanel().getBounds(), juce::Rectangle<int>(0, 360, 800, 340));

    // What one view must look like. A controlTop of -1 marks a view without the control panel,
    // where the position is not checked.
    struct Case
    {
        int mode, height, controlTop;
        bool preset, control;
    };
    // Walks 2, 0, 1, 2, 0, so the controls view is entered from the full view both times and each
    // view has to bring back the panel that an earlier one took out. In view 0 the panel's top of
    // 60 plus its 340 rows makes the height of 400.
    const Case cases[] = {{0, 400, 60, false, true},
                          {1, 360, -1, true, false},
                          {2, 700, 360, true, true},
                          {0, 400, 60, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        editor->showPanel(c.mode);
        EXPECT_EQ(editor->getViewMode(), c.mode);
        EXPECT_EQ(editor->getHeight(), c.height);
        EXPECT_EQ(editor->getWidth(), 800);
        // A panel that a view does not use is taken out of the editor rather than made invisible,
        // so its parent is what tells.
        EXPECT_EQ(editor->getPresetPanel().getParentComponent() == editor.get(), c.preset);
        EXPECT_EQ(editor->getControlPanel().getParentComponent() == editor.get(), c.control);
        if (c.control)
        {
            EXPECT_EQ(editor->getControlPanel().getY(), c.controlTop);
        }
        EXPECT_EQ(editor->getToolBar().getParentComponent(), editor.get());
        EXPECT_EQ(editor->getAboutPage().getParentComponent(), editor.get());
    }
    // The last case left the mode at 0, so that value must still stand after both calls.
    editor->showPanel(3);
    editor->showPanel(-1);
    EXPECT_EQ(editor->getViewMode(), 0) << "outside 0 to 2: nothing";
}

TEST_F(TonedeckEditorTest, AnimatedTransitionsPlayTheirFramesThenLayTheViewOut)
{
    // The player's option decides between moving at once and playing frames. The fixture starts
    // with it off, which is why the test before this one sees each view laid out immediately.
    player.anim = 1;
    editor->showPanel(1); // 2 -> 1: A forwards, the size unchanged
    auto& a = editor->getAnimation(0);
    EXPECT_TRUE(a.isPlaying());
    EXPECT_EQ(a.getDirection(), 1);
    EXPECT_EQ(editor->getHeight(), 700);
    // The panels leave the editor while the frames play and return when the view is laid out.
    EXPECT_EQ(editor->getPresetPanel().getParentComponent(), nullptr);
    EXPECT_EQ(editor->getIndexOfChildComponent(&editor->getToolBar()), 1) << "above the frames";
    editor->animationFinished(0); // not before it has played to its end
    EXPECT_EQ(editor->getHeight(), 700);
    // Stopping the timer by hand stands for having played to the end: the editor asks whether the
    // animation still runs, and lays the view out only when it does not.
    a.stopTimer();
    editor->animationFinished(0);
    EXPECT_EQ(editor->getHeight(), 360);
    EXPECT_EQ(editor->getPresetPanel().getParentComponent(), editor.get());

    // 1 -> 0: grows to 800 x 400 at once, C forwards.
    editor->showPanel(0);
    // Index 2 is the animation the comments call C, as index 0 is A.
    auto& c = editor->getAnimation(2);
    EXPECT_EQ(editor->getHeight(), 400);
    EXPECT_TRUE(c.isPlaying());
    EXPECT_EQ(c.getDirection(), 1);
    EXPECT_EQ(c.getNumFrames(), 4);
    c.stopTimer();
    editor->animationFinished(0);
    EXPECT_EQ(editor->getControlPanel().getPosition(), juce::Point<int>(0, 60));

    // 0 -> 1: keeps 800 x 400 while C plays backwards, then 800 x 360. A second request
    // mid-way starts from the recorded mode: 1 -> 2 plays A backwards at 800 x 700.
    editor->showPanel(1);
    // A growing window is resized before its frames play and a shrinking one after them, so the
    // frames have the larger of the two sizes.
    EXPECT_EQ(editor->getHeight(), 400);
    EXPECT_EQ(c.getDirection(), -1);
    // The mode is recorded when a view is asked for, not when its animation ends. So this request
    // counts as 1 to 2, though the window never reached view 1's layout.
    editor->showPanel(2);
    EXPECT_FALSE(c.isPlaying()) << "the first transition gives way";
    EXPECT_TRUE(a.isPlaying());
    EXPECT_EQ(a.getDirection(), -1);
    EXPECT_EQ(editor->getHeight(), 700);
    // This time the timer plays the frames for real, with a limit of about two seconds. The pump
    // after the loop lets the finish notification arrive and lay the view out.
    for (int i = 0; i < 200 && a.isPlaying(); ++i)
        pump(10);
    pump(50);
    EXPECT_EQ(editor->getViewMode(), 2);
    EXPECT_EQ(editor->getControlPanel().getParentComponent(), editor.get());
    EXPECT_EQ(editor->getControlPanel().getY(), 360);
}

TEST_F(TonedeckEditorTest, BubblesFollowTheirRules)
{
    // Parameter 15 has no value bubble, and -1 means that none is up. A null component is allowed,
    // so the index rules can be tested without a control on screen.
    editor->showParameterBubble(15, nullptr);
    EXPECT_EQ(editor->getParameterBubbleIndex(), -1);
    editor->showParameterBubble(26, nullptr);
    EXPECT_EQ(editor->getParameterBubbleIndex(), 26);
    // Parameter 26 is the reverse of 15: it has a value bubble but cannot open the MIDI bubble.
    editor->showMidiBubble(26, nullptr, -1);
    EXPECT_EQ(editor->getMidiBubbleIndex(), -1);
    // Opening the MIDI bubble closes the value bubble, and while it is up a new value bubble is
    // refused.
    editor->showMidiBubble(3, nullptr, -1);
    EXPECT_EQ(editor->getMidiBubbleIndex(), 3);
    EXPECT_EQ(editor->getParameterBubbleIndex(), -1);
    editor->showParameterBubble(4, nullptr);
    EXPECT_EQ(editor->getParameterBubbleIndex(), -1) << "not while the MIDI bubble shows";
    // A press on the background closes both.
    editor->showPanel(2);
    editor->mouseDown(pressOn(*editor));
    EXPECT_EQ(editor->getMidiBubbleIndex(), -1);
    EXPECT_EQ(editor->getParameterBubbleIndex(), -1);
}

// The MIDI assignment bubble over the cutoff knob, in each display scheme: an opaque body in
// the display's background (the knobs' labels under it do not show through) and its text in
// the display's text colour, apart from the body. The screenshots are kept as test artifacts.
TEST(TonedeckEditorLook, TheMidiBubbleIsOpaqueAndReadableInEachScheme)
{
    for (int scheme = 0; scheme < CVLookAndFeel::kNumSchemes; ++scheme)
    {
        SCOPED_TRACE(scheme);
        FakePlayer player;
        // A fresh editor for each scheme, so no colour from the scheme before can carry over.
        TonedeckEditor editor(player, scheme);
        auto* knob = editor.getControlPanel().getKnob(1);
        ASSERT_NE(knob, nullptr);
        editor.showMidiBubble(1, knob, -1);
        auto& bubble = editor.getMidiBubble();
        ASSERT_TRUE(bubble.isVisible());
        // The snapshot paints the editor and its children off screen. The bubble is a child, so
        // its areas are moved by its own position to match the picture.
        const auto shot = editor.createComponentSnapshot(editor.getLocalBounds());
        keepShot(shot, "midi-bubble-lcd" + juce::String(scheme) + ".png");

        const auto& look = *editor.getPlayerLookAndFeel();
        const auto background = look.getLcdBackground();
        const auto text = look.getLcdText();
        // The body's bottom strip, below the learn button and inside the rounded corners.
        const auto body = bubble.getBody().translated(bubble.getX(), bubble.getY());
        int strayPixels = 0;
        // Eight rows, from 12 to 5 above the bottom edge, and 6 pixels in from either side. The
        // exact comparison is deliberate: any blend with what lies underneath changes the colour
        // and counts as stray.
        for (int y = body.getBottom() - 12; y < body.getBottom() - 4; ++y)
            for (int x = body.getX() + 6; x < body.getRight() - 6; ++x)
                strayPixels += shot.getPixelAt(x, y) == background ? 0 : 1;
        EXPECT_EQ(strayPixels, 0) << "the body is not the display's background";

        // The name field's text: pixels of the text colour, on the body's colour.
        const auto name =
            bubble.getNameField().getBounds().translated(bubble.getX(), bubble.getY());
        int inked = 0;
        for (int y = name.getY(); y < name.getBottom(); ++y)
            for (int x = name.getX(); x < name.getRight(); ++x)
            {
                const auto c = shot.getPixelAt(x, y);
                const float towardsText =
                    std::abs(c.getPerceivedBrightness() - background.getPerceivedBrightness());
                // Counts a pixel once its brightness is more than 0.3 away from the background's.
                // Smoothed glyph edges seldom reach the full text colour, so matching that exactly
                // would miss most of the text.
                inked += towardsText > 0.3f ? 1 : 0;
            }
        EXPECT_GT(inked, 20) << "no readable text in the name field";
        // Checks the scheme itself: with text and background closer than this, the pixel count
        // above would say little about legibility.
        EXPECT_GT(std::abs(text.getPerceivedBrightness() - background.getPerceivedBrightness()),
                  0.4f);
        EXPECT_EQ(bubble.findColour(juce::BubbleComponent::backgroundColourId), background);
    }
}

// The MIDI bubble's controller menu in the full view and in the 400-pixel controls view:
// "none" and the 128 numbers in eight columns of whole rows (no scrolling), whole inside the
// window beside the field, on the display's menu colour; the last number is drawn.
TEST(TonedeckEditorLook, TheControllerMenuStandsWholeInTheWindowInEightColumns)
{
    FakePlayer player;
    TonedeckEditor editor(player, 0);
    // A real manager builds the menu, apart from the one inside the fake player, so the true rows
    // and columns are tested.
    CMidiManager manager;
    manager.loadSettings(juce::File());
    auto& look = *editor.getPlayerLookAndFeel();
    // The controls view is only 400 pixels tall, which makes it the harder case for a menu that
    // may not scroll.
    for (const int view : {TonedeckEditor::fullView, TonedeckEditor::controlsView})
    {
        SCOPED_TRACE(view);
        editor.showPanel(view);
        editor.showMidiBubble(1, editor.getControlPanel().getKnob(1), -1);
        auto& field = editor.getMidiBubble().getControllerField();
        auto menu = manager.buildControllerMenu(1);
        menu.setLookAndFeel(&look);
        // Looked at as soon as it is shown: a menu goes when the process loses the focus,
        // which other programs on the display may take.
        menu.showMenuAsync(CMidiManager::controllerMenuOptions(&field));
        // Looks for the menu among the editor's own components, so one that opened as a separate
        // desktop window would not be found.
        auto* shown = shownMenuIn(editor);
        ASSERT_NE(shown, nullptr) << "no menu inside the window";
        const auto shot = editor.createComponentSnapshot(editor.getLocalBounds());
        keepShot(shot, "controller-menu-view" + juce::String(view) + ".png");

        const auto bounds = shown->getBounds();
        EXPECT_TRUE(editor.getLocalBounds().contains(bounds)) << bounds.toString();
        // 128 numbers in 8 columns make 16 rows. "none" stands above the numbers in the first
        // column, which therefore needs one row more than the others and sets the height.
        const int rows = 1 + CMidiManager::controllerMenuColumnLength;
        EXPECT_EQ(bounds.getHeight(),
                  rows * CMidiManager::controllerMenuItemHeight + 2 * look.getPopupMenuBorderSize())
            << "rows cut or scrolled";
        EXPECT_GT(bounds.getWidth(), bounds.getHeight()) << "not in columns";
        // Under the last column's sixteen numbers: the menu's body.
        const auto body = look.findColour(juce::PopupMenu::backgroundColourId);
        // The last column has one row fewer than the first, so its lowest row is empty and shows
        // the plain menu colour.
        EXPECT_EQ(shot.getPixelAt(bounds.getRight() - 8, bounds.getBottom() - 8), body);
        // "127" at the last column's foot, in the menu's text colour.
        const auto text = look.findColour(juce::PopupMenu::textColourId);
        // Two item heights above the inner bottom edge: one for the empty last row and one for the
        // row of "127" itself.
        const int lastRowTop = bounds.getBottom() - look.getPopupMenuBorderSize() -
                               2 * CMidiManager::controllerMenuItemHeight;
        // The last column is taken as the right-hand eighth of the menu. Pixels within 0.15 of the
        // text colour's brightness count as part of the number.
        int inked = 0;
        for (int y = lastRowTop; y < lastRowTop + CMidiManager::controllerMenuItemHeight; ++y)
            for (int x = bounds.getRight() - bounds.getWidth() / 8; x < bounds.getRight(); ++x)
                inked += std::abs(shot.getPixelAt(x, y).getPerceivedBrightness() -
                                  text.getPerceivedBrightness()) < 0.15f
                             ? 1
                             : 0;
        EXPECT_GT(inked, 8) << "no \"127\" in the last column";
        // The menu is closed and the loop given time before the bubble goes, since the menu was
        // opened for a field inside it. The next view must also not find this menu still open.
        juce::PopupMenu::dismissAllActiveMenus();
        pump(50);
        editor.resetMidiBubble();
    }
}

// The four parameter displays stand off the keyboard's frame: under each display's well,
// rows of the panel's skin before the frame's blue top line (the wells sat on it).
TEST(TonedeckEditorLook, TheParameterDisplaysKeepAMarginAboveTheKeyboard)
{
    FakePlayer player;
    TonedeckEditor editor(player, 0);
    ASSERT_TRUE(editor.areAssignationLcdsShown());
    const auto shot = editor.createComponentSnapshot(editor.getLocalBounds());
    keepShot(shot, "parameter-displays.png");
    auto& panel = editor.getControlPanel();
    // The inside of a display is recognised by being nearly black.
    const auto well = [](juce::Colour c) { return c.getPerceivedBrightness() < 0.08f; };
    // The frame's top line is recognised by blue exceeding red by more than 60. The sum is made in
    // int, so it cannot wrap at 255.
    const auto frameLine = [](juce::Colour c) { return c.getBlue() > c.getRed() + 60; };
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        const auto lcd = panel.getParamLcd(k).getBounds().translated(panel.getX(), panel.getY());
        const int x = lcd.getX() + 2;
        int y = lcd.getCentreY();
        // The scan downwards only makes sense if it starts inside the well, hence a fatal check.
        ASSERT_TRUE(well(shot.getPixelAt(x, y)));
        while (well(shot.getPixelAt(x, y + 1)))
            ++y;
        const int wellBottom = y;
        // Stops at the image's last row if no blue line turns up. The check at the end of the loop
        // then fails, since that row lies below the keyboard's top.
        while (y < shot.getHeight() - 1 && !frameLine(shot.getPixelAt(x, y)))
            ++y;
        // Counts the rows strictly between the two: a well ending at row 500 and a line at row 504
        // leave 504 - 500 - 1 = 3, which just passes.
        EXPECT_GE(y - wellBottom - 1, 3) << "the display's well ends at " << wellBottom
                                         << ", the keyboard's frame starts at " << y;
        EXPECT_LT(y, panel.getY() + panel.getKeyboard().getY()) << "no frame line found";
    }
}

TEST_F(TonedeckEditorTest, TheAboutPageSetsOptionsAndRecoloursTheWindow)
{
    auto& about = editor->getAboutPage();
    EXPECT_EQ(about.getWidth(), 739);
    EXPECT_EQ(about.getHeight(), 205);
    editor->toggleAbout(1);
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.getBounds().getCentre(), juce::Point<int>(400, 350));
    EXPECT_TRUE(about.getScrollingText().isVisible());
    // The switches show what the player has stored when the page is built: animation off, the
    // other three on.
    EXPECT_FALSE(about.getOption(1).getToggleState()) << "as stored: no animation";
    for (int option = 2; option <= 4; ++option)
        EXPECT_TRUE(about.getOption(option).getToggleState()) << option;

    // Pairs a switch with the player's field it must write. The pointer to member lets one loop
    // check all four.
    struct OptionCase
    {
        int option;
        int32_t FakePlayer::*preference;
    };
    const OptionCase options[] = {{1, &FakePlayer::anim},
                                  {2, &FakePlayer::over},
                                  {3, &FakePlayer::clic},
                                  {4, &FakePlayer::assign}};
    for (const auto& c : options)
    {
        // Read before the click, because the click turns the switch over and the expected value is
        // the opposite of this one.
        const bool before = about.getOption(c.option).getToggleState();
        about.buttonClicked(&about.getOption(c.option));
        EXPECT_EQ(player.*c.preference, before ? 0 : 1) << c.option;
        EXPECT_EQ(about.getOption(c.option).getToggleState(), !before);
    }
    // The loop turned option 4 from on to off, and the editor must have hidden the parameter
    // displays without being asked again.
    EXPECT_FALSE(editor->areAssignationLcdsShown());

    // "Dark Blue": the field reads D.BLUE, the player stores scheme 2, LCD widgets recolour.
    auto& field = about.getSchemeField();
    EXPECT_EQ(field.getText(), "BROWN");
    // The menu's choices count from 1 and the stored schemes from 0, so choice 3 stores scheme 2.
    field.applyChoice(3);
    EXPECT_EQ(field.getText(), "D.BLUE");
    EXPECT_EQ(player.lcd, 2);
    EXPECT_EQ(editor->getPlayerLookAndFeel()->getLcdSchemeCode(), "D.BLUE");
    // The field that made the choice must take the new colours as well, not only the
    // look-and-feel.
    EXPECT_EQ(field.findColour(juce::Label::textColourId), juce::Colour(224, 227, 232));
    EXPECT_EQ(about.getOption(1).getNormalImage()->getWidth(), 43);

    about.buttonClicked(&about.getCloseButton());
    EXPECT_FALSE(about.isVisible());
    EXPECT_FALSE(about.getScrollingText().isVisible());
}

namespace
{
// Puts a settable clock in place of the system's tick count, so seconds of scrolling can be tested
// without waiting.
class ClockedText : public CScrollableText
{
public:
    using CScrollableText::CScrollableText;
    uint32_t now = 100000;

protected:
    uint32_t getTickCount() const override { return now; }
};
} // namespace

TEST(ScrollableText, StandsStillForTwoSecondsThenScrollsAndWraps)
{
    CVLookAndFeel lnf;
    ClockedText text(&lnf);
    text.setBounds(0, 0, 200, 110);
    EXPECT_TRUE(CScrollableText::aboutText().startsWith("Wavorium 2.5.1 (28160)\n"));
    // The text must be clearly taller than the 110-pixel view, or there would be nothing to scroll
    // and the steps below would prove nothing.
    EXPECT_GT(text.getTotalHeight(), 110 + 12 * 10);
    text.setVisible(true);
    for (uint32_t t : {0u, 1000u, 2000u})
    {
        text.now = 100000 + t;
        text.step();
        // The position starts at the height of the view, 110, and not at 0. The time of exactly
        // 2000 ms still belongs to the pause.
        EXPECT_EQ(text.getScrollPosition(), 110) << t;
    }
    // One second past the pause: 1000 / 100 = 10 pixels, so 110 becomes 120.
    text.now = 100000 + 2000 + 1000;
    text.step();
    EXPECT_EQ(text.getScrollPosition(), 120) << "one pixel per 100 ms";
    // Long enough to scroll by the whole height of the text. Without wrapping the position would
    // be 110 plus that height, beyond the limit checked below.
    text.now = 100000 + 2000 + 100u * static_cast<uint32_t>(text.getTotalHeight());
    text.step();
    EXPECT_LE(text.getScrollPosition(), text.getTotalHeight());
    text.setVisible(false);
    text.setVisible(true);
    EXPECT_EQ(text.getScrollPosition(), 110) << "from the top each time it shows";
}

namespace
{
// The least a test preset needs: an identity and the three attributes that the tool bar shows. The
// ids text contains the name, so two presets with the same numbers still differ there.
juce::XmlElement presetXml(const char* name)
{
    juce::XmlElement preset("Preset");
    auto* id = preset.createNewChildElement("PresetId");
    id->setAttribute("id1", 5);
    id->setAttribute("id2", 1);
    id->setAttribute("ids", juce::String("T") + name);
    auto* a = preset.createNewChildElement("PresetAttributes");
    a->setAttribute("instrument_name", "Dovrel");
    a->setAttribute("preset_type", "Bass");
    a->setAttribute("preset_name", name);
    return preset;
}

// Like the scrolling text's clock, with the timer's callback opened to the test: time and ticks
// then move only when the test says so.
class ClockedLed : public CMidiLed
{
public:
    uint32_t now = 5000;
    void tick() { timerCallback(); }

protected:
    uint32_t getTickCount() const override { return now; }
};
} // namespace

namespace
{
// What a label draws of its text: the library fits one line with the label's own scale limit.
juce::GlyphArrangement drawnText(const juce::Label& label)
{
    // The label's border is taken off first, since the text has only the area inside it.
    const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds()).toFloat();
    juce::GlyphArrangement drawn;
    drawn.addFittedText(label.getFont(), label.getText(), area.getX(), area.getY(), area.getWidth(),
                        area.getHeight(), label.getJustificationType(), 1,
                        label.getMinimumHorizontalScale());
    return drawn;
}

// The library marks cut text with three full stops, so the last three glyphs are compared one by
// one. Fewer than three glyphs cannot end in an ellipsis.
bool endsInAnEllipsis(juce::GlyphArrangement drawn)
{
    const int n = drawn.getNumGlyphs();
    return n >= 3 && drawn.getGlyph(n - 1).getCharacter() == '.' &&
           drawn.getGlyph(n - 2).getCharacter() == '.' &&
           drawn.getGlyph(n - 3).getCharacter() == '.';
}
} // namespace

// One rule for a name longer than its label, in the tool bar and on the identity card: drawn
// at its size and cut with an ellipsis, never squeezed. The type and instrument words the
// tool bar shows are never cut.
TEST_F(TonedeckEditorTest, NameLabelsCutALongNameAtItsSizeAndTypesAndInstrumentsShowWhole)
{
    auto& bar = editor->getToolBar();
    CPresetIdCard card(player, editor->getPlayerLookAndFeel());
    card.setBounds(615, 38, 130, 220); // as the browser places it
    juce::GlyphArrangement unsqueezed;
    const juce::String longName("ZULU DRONE EXTRA WIDE NAME ANALOG-CHORUS-POLY");
    for (auto* label :
         std::initializer_list<juce::Label*>{&bar.getPresetNameLabel(), &card.getPresetLine(),
                                             &card.getAuthorLine(), &card.getPolyphonyLine()})
    {
        label->setText(longName, juce::dontSendNotification);
        auto drawn = drawnText(*label);
        // More than the three dots must be left, so that the first glyph is a letter of the name
        // and can be measured.
        ASSERT_GT(drawn.getNumGlyphs(), 3);
        unsqueezed.clear();
        // The name starts with Z, so its first glyph is compared with a Z laid out alone in the
        // same font. Squeezing would make the drawn one narrower.
        unsqueezed.addLineOfText(label->getFont(), "Z", 0.0f, 0.0f);
        const auto& first = drawn.getGlyph(0);
        EXPECT_NEAR(first.getRight() - first.getLeft(),
                    unsqueezed.getGlyph(0).getRight() - unsqueezed.getGlyph(0).getLeft(), 0.01f)
            << label->getBounds().toString() << ": drawn at its size";
        EXPECT_TRUE(endsInAnEllipsis(drawn)) << label->getBounds().toString();
    }

    for (const auto& type : presetTypes)
    {
        // In capitals, as the tool bar writes types, since the width that must fit is that of the
        // capitals.
        bar.getTypeLabel().setText(type.toUpperCase(), juce::dontSendNotification);
        EXPECT_FALSE(endsInAnEllipsis(drawnText(bar.getTypeLabel()))) << type;
    }
    for (const auto& name : instrumentNames)
    {
        bar.getInstrumentLabel().setText(name, juce::dontSendNotification);
        EXPECT_FALSE(endsInAnEllipsis(drawnText(bar.getInstrumentLabel()))) << name;
    }
    // Nor are captions: the MIDI bubble's "Parameter: " is wider than its 50-pixel field.
    editor->showMidiBubble(1, editor->getControlPanel().getKnob(1), -1);
    EXPECT_FALSE(endsInAnEllipsis(drawnText(editor->getMidiBubble().getParameterCaption())));
    editor->resetMidiBubble();
}

TEST_F(TonedeckEditorTest, TheToolBarFollowsThePresetAndTheMidiManager)
{
    auto& bar = editor->getToolBar();
    // The identifiers are what getButton takes and the later clicks use. They do not follow the
    // order on screen: 6 stands between 4 and 5. The small pair 11 and 12 is stacked, the second
    // starting at row 15 below one that ends at row 14.
    const struct
    {
        int id, x, y, w, h;
    } placed[] = {{4, 263, 1, 47, 27}, {5, 361, 1, 47, 27},  {6, 312, 1, 47, 27},
                  {8, 410, 1, 47, 27}, {9, 459, 1, 47, 27},  {11, 2, 1, 15, 13},
                  {12, 2, 15, 15, 13}, {13, 655, 1, 47, 27}, {14, 704, 1, 47, 27},
                  {15, 753, 1, 47, 27}};
    for (const auto& p : placed)
    {
        auto* b = bar.getButton(p.id);
        ASSERT_NE(b, nullptr) << p.id;
        EXPECT_EQ(b->getBounds(), juce::Rectangle<int>(p.x, p.y, p.w, p.h)) << p.id;
    }
    // Buttons 5 and 6 delete and update the current preset, so without one they are disabled.
    EXPECT_FALSE(bar.getButton(5)->isEnabled()) << "no current preset";
    EXPECT_FALSE(bar.getButton(6)->isEnabled());

    auto userXml = presetXml("Warm Pad");
    CVPreset user(userXml, true);
    auto factoryXml = presetXml("Deep");
    CVPreset factory(factoryXml, false);
    // The second argument of the presets above tells a user preset (true) from a factory one
    // (false). Code 3 with a preset makes it current here: both buttons wake and the labels take
    // its words in capitals.
    bar.presetManagerChanged(3, 0, 0, &user);
    EXPECT_TRUE(bar.getButton(5)->isEnabled());
    EXPECT_TRUE(bar.getButton(6)->isEnabled());
    EXPECT_EQ(bar.getPresetNameLabel().getText(), "WARM PAD");
    EXPECT_EQ(bar.getInstrumentLabel().getText(), "DOVREL");
    EXPECT_EQ(bar.getTypeLabel().getText(), "BASS");
    bar.presetManagerChanged(1, 0, 2, &factory);
    // Only the update button is closed to a factory preset; the delete button stays enabled.
    EXPECT_FALSE(bar.getButton(6)->isEnabled()) << "code 1 about a factory preset";
    EXPECT_TRUE(bar.getButton(5)->isEnabled());
    bar.presetManagerChanged(3, 0, 0, nullptr);
    EXPECT_FALSE(bar.getButton(5)->isEnabled());
    EXPECT_EQ(bar.getPresetNameLabel().getText(), "WARM PAD") << "labels keep their texts";

    const struct
    {
        int id;
        const char* call;
    } clicks[] = {{4, "store"},  {5, "delete"},    {6, "update"}, {8, "import"},
                  {9, "export"}, {11, "previous"}, {12, "next"}};
    for (const auto& c : clicks)
    {
        // The handler is called directly, so it runs although buttons 5 and 6 have been disabled
        // since the null preset above.
        bar.buttonClicked(bar.getButton(c.id));
        // DELETE asks first; the box's "Delete" deletes.
        if (c.id == 5)
            answerBox(1);
    }
    // The fake player logs each call in order. One entry per click shows that no button does two
    // things, and that "delete" came only with the answer to its box.
    EXPECT_EQ(player.calls.joinIntoString(","), "store,delete,update,import,export,previous,next");
    // "Cancel" deletes nothing.
    player.calls.clear();
    bar.buttonClicked(bar.getButton(5));
    EXPECT_EQ(player.calls.size(), 0) << "asked, not yet answered";
    answerBox(0);
    EXPECT_EQ(player.calls.size(), 0) << "cancelled";
    bar.buttonClicked(bar.getButton(15));
    EXPECT_EQ(editor->getViewMode(), 1);
    bar.buttonClicked(bar.getButton(14));
    EXPECT_EQ(editor->getViewMode(), 0);

    // The channel chooser.
    auto& channel = bar.getMidiChannel();
    EXPECT_EQ(channel.getText(), "All");
    // What the menu returns and what the field must then read. -1 stands for a menu closed without
    // a choice and keeps the "10" from the row before; 0 is the entry for all channels.
    const std::pair<int, const char*> choices[] = {{10, "10"}, {-1, "10"}, {0, "All"}};
    for (const auto& [choice, text] : choices)
    {
        player.midi.nextChoice = choice;
        channel.mouseDown(pressOn(channel));
        EXPECT_EQ(channel.getText(), juce::String(text)) << choice;
    }
    // The tool bar listens beside the keyboard and the MIDI bubble.
    auto& listeners = player.midi.listeners;
    // Exactly once: a tool bar registered twice would handle every report twice. The cast is
    // needed because the list holds pointers to the listener interface.
    ASSERT_EQ(
        std::count(listeners.begin(), listeners.end(), static_cast<IMidiManagerListener*>(&bar)),
        1);
    // Reports to every listener in the list, so the light is reached through the tool bar's
    // registration and not by a direct call.
    for (auto* listener : listeners)
        listener->midiActivity();
    EXPECT_TRUE(bar.getMidiLed().isLit());
}

TEST(MidiLed, LitFiveHundredToSixHundredMillisecondsAfterTheLastReport)
{
    ClockedLed led;
    EXPECT_EQ(led.getWidth(), 16);
    // One frame of the light's picture: midi_led_png is 28 rows tall and holds two frames of 14.
    EXPECT_EQ(led.getHeight(), 14);
    led.light();
    // Lit at 5000, then checked at 5100 to 5500. Exactly 500 ms after the report still counts as
    // lit; the tick at 600 ms puts it out.
    for (uint32_t t = 100; t <= 500; t += 100)
    {
        led.now = 5000 + t;
        led.tick();
        EXPECT_TRUE(led.isLit()) << t;
    }
    led.now = 5600;
    led.tick();
    EXPECT_FALSE(led.isLit());
    // Reports 300 ms apart hold it lit without a gap.
    led.light();
    // The second round is lit at 5600, ticked and lit again at 5900 and ticked at 6200. That is
    // 600 ms after the first report but only 300 after the second, so it stays lit only if each
    // report restarts the time.
    led.now += 300;
    led.tick();
    led.light();
    led.now += 300;
    led.tick();
    EXPECT_TRUE(led.isLit());
}
