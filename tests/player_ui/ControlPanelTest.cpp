// The control panel's widgets driven by synthetic mouse events and a fake clock: knobs,
// sliders, the two bubbles, the snapshot pads, the parameter displays, the octave lamps and
// the keyboard, inside a real editor over a recording player.

#include "player_ui/SkinImages.h"
#include "player_ui/TonedeckEditor.h"
#include "tests/player_ui/FakePlayer.h"
#include "tests/player_ui/KeptScreenshots.h"
#include "tests/player_ui/PlayerUiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace
{
// Stands in for the MIDI manager. Calls made by the widgets are written down as short strings, so
// a test can compare a whole sequence with one joined text, while assign() and display() work the
// other way and push events to the listeners the widgets registered.
class RecordingMidi : public FakeMidiManager
{
public:
    int32_t getAssignedController(int32_t p) override
    {
        // A parameter that was never assigned reads -1, the same value a menu choice of "none"
        // stores, so both cases look alike to the caller.
        const auto it = assigned.find(p);
        return it != assigned.end() ? it->second : -1;
    }
    void startLearn(int32_t p) override { calls.add("learn " + juce::String(p)); }
    void cancelLearn() override { calls.add("cancel"); }
    // The scripted menu choice (-1 "none") is assigned and reported as the manager does.
    void showControllerMenu(int32_t p, juce::LookAndFeel*) override { assign(p, menuChoice); }
    void playNote(int32_t note, bool on) override
    {
        notes.add(juce::String(note) + (on ? " on" : " off"));
    }
    void assign(int32_t p, int32_t controller)
    {
        // The map is updated before the listeners hear of it, so one that asks
        // getAssignedController() from its callback already gets the new number.
        assigned[p] = controller;
        // The loop runs over a copy of the list, so a listener that adds or removes a registration
        // in its callback cannot invalidate the iteration.
        for (auto* l : std::vector<IMidiManagerListener*>(listeners))
            l->controllerAssigned(p, controller);
    }
    void display(int32_t note, bool on)
    {
        for (auto* l : std::vector<IMidiManagerListener*>(listeners))
            l->noteDisplayed(note, on);
    }

    std::map<int32_t, int32_t> assigned;
    int32_t menuChoice = -1;
    juce::StringArray calls;
    juce::StringArray notes;
};

// Keeps its own parameter values and logs what the editor sends. Only calls from the editor reach
// the logs; a test that writes into values directly leaves no trace there, which keeps the setup
// apart from the behaviour under test.
class RecordingPlayer : public FakePlayer
{
public:
    IMidiManager* getMidiManager() override { return &recordingMidi; }
    void beginParameterGesture(int32_t i) override { gestures.add("begin " + juce::String(i)); }
    void endParameterGesture(int32_t i) override { gestures.add("end " + juce::String(i)); }
    void setParameterNotifyingHost(int32_t i, float v) override
    {
        // The index and the value share one string with four fixed decimals, so parameter 3 at one
        // half is logged as "3 0.5000". Snapshot saves go into the same list, which keeps the
        // order between the two kinds.
        sets.add(juce::String(i) + " " + juce::String(v, 4));
        values[i] = v;
    }
    float getParameter(int32_t i) override
    {
        const auto it = values.find(i);
        // A parameter nobody has set reads 0, so a fresh editor starts with its controls at the
        // bottom of their range unless a test says otherwise.
        return it != values.end() ? it->second : 0.0f;
    }
    juce::String getParameterLongName(int32_t i, bool direct) override
    {
        // The condition groups as (direct || unnamed). Otherwise the name is the prefix plus the
        // index, such as "Cutoff 5", so a text on screen shows which parameter was asked for.
        return direct || unnamed ? juce::String() : mappedName + juce::String(i);
    }
    void saveSnapshot(int32_t slot, bool async) override
    {
        sets.add("save " + juce::String(slot) + (async ? " async" : ""));
    }

    RecordingMidi recordingMidi;
    juce::StringArray gestures;
    juce::StringArray sets;
    std::map<int32_t, float> values;
    // Tests change this prefix while the editor is running to find out which events make a widget
    // read its name again.
    juce::String mappedName = "Cutoff ";
    bool unnamed = false; // the engine names no parameter
};

// Builds an event for calling a component's handlers directly. The position is relative to that
// component. Without downAt the press point equals the position, as for a click; a drag or its
// release must pass the original press point, because the drag distance is measured from it.
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<int> p,
                         juce::ModifierKeys mods = juce::ModifierKeys(),
                         juce::Point<int> downAt = {-1, -1})
{
    // Only x is tested for the "not given" mark, so a press point with a negative x would be
    // replaced by the position.
    const auto down = downAt.x < 0 ? p : downAt;
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                            1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), down.toFloat(),
                            juce::Time(), 1, false);
}

const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);

class ControlPanelTest : public ::testing::Test
{
protected:
    CControlPanel& panel() { return editor->getControlPanel(); }
    // The pointer is dereferenced unchecked, so p must be the parameter of an existing knob; the
    // same holds for slider() below.
    CVKnob& knob(int32_t p) { return *panel().getKnob(p); }
    CVSlider& slider(int32_t p) { return *panel().getSlider(p); }
    CKeyboard& keys() { return panel().getKeyboard(); }
    // Press and release at one point with no drag between them. The handlers are called directly,
    // so neither visibility nor overlapping components play a part.
    void press(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {})
    {
        c.mouseDown(mouseAt(c, p, mods));
        c.mouseUp(mouseAt(c, p, mods));
    }
    // The keyboard point at the middle of a key's lower part (white) or its top (black).
    juce::Point<int> keyPoint(int keyIndex)
    {
        // Black keys are 103 high and white keys 170. A white key is hit at y = 0 + 20 + 120 =
        // 140, below the reach of the black keys lying over it, and a black key at y = 20.
        const auto b = keys().getKey(keyIndex).getBounds();
        return {b.getCentreX(), b.getY() + 20 + (b.getHeight() > 103 ? 120 : 0)};
    }

    // Must stay declared before the editor: members are destroyed in reverse order, so the player
    // and its logs still exist while the editor is torn down and sends its last calls.
    RecordingPlayer player;
    std::unique_ptr<TonedeckEditor> editor = std::make_unique<TonedeckEditor>(player, 0);
};
} // namespace

// ---- knob -------------------------------------------------------------------------------

TEST_F(ControlPanelTest, KnobFramesAndPlayerChangesAreNotSentBack)
{
    auto& k = knob(1);
    EXPECT_EQ(k.getBounds(), juce::Rectangle<int>(131, 61, 38, 38));
    EXPECT_EQ(knob(16).getBounds(), juce::Rectangle<int>(48, 198, 22, 116));
    // The frame is the value times 63, cut to a whole number: 0.5 gives 31.5 and frame 31, 0.999
    // gives 62.9 and frame 62. The last frame appears at exactly 1.0 only.
    const std::pair<float, int> frames[] = {{0.0f, 0}, {0.5f, 31}, {0.999f, 62}, {1.0f, 63}};
    for (const auto& [value, frame] : frames)
    {
        editor->parameterChanged(1, value);
        EXPECT_EQ(k.getFrame(), frame) << value;
    }
    // parameterChanged() is the path from the player to the editor. If a widget answered it with a
    // set of its own, the two sides would echo each other's changes.
    EXPECT_TRUE(player.sets.isEmpty()) << player.sets.joinIntoString("|");

    // The frame on screen: the strip's rows of frame 63 at the knob's place.
    auto shot = editor->createComponentSnapshot(k.getBoundsInParent().translated(0, 360));
    // The strip stacks its frames vertically, 38 rows each, so frame 63 starts at row 2394. Only
    // fully opaque strip pixels are compared, since translucent ones are blended with the panel
    // behind them.
    const auto strip = SKIN_IMAGE(knob_cutoff);
    int differing = 0;
    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 38; ++x)
            if (strip.getPixelAt(x, 63 * 38 + y).getAlpha() == 255 &&
                shot.getPixelAt(x, y) != strip.getPixelAt(x, 63 * 38 + y))
                ++differing;
    EXPECT_EQ(differing, 0);
}

TEST_F(ControlPanelTest, KnobDragSendsTheValueInsideOneGesture)
{
    auto& k = knob(3);
    k.mouseDown(mouseAt(k, {19, 19}));
    // The pointer ends at y = -106, well outside the knob. The press point is passed along so that
    // the drag counts as 125 pixels upwards.
    k.mouseDrag(mouseAt(k, {19, 19 - 125}, {}, {19, 19}));
    k.mouseUp(mouseAt(k, {19, 19 - 125}, {}, {19, 19}));
    ASSERT_FALSE(player.sets.isEmpty());
    // The knob starts at 0, and 125 of the 250 pixels for the full range give 0.5. Only the last
    // set is compared, so the number of sets on the way is left open.
    EXPECT_EQ(player.sets[player.sets.size() - 1], "3 0.5000") << "half of 250 pixels";
    // The host needs exactly one begin and one end around the sets to treat the drag as a single
    // edit.
    EXPECT_EQ(player.gestures.joinIntoString("|"), "begin 3|end 3");
    EXPECT_EQ(editor->getParameterBubbleIndex(), -1) << "hidden at release";
}

TEST_F(ControlPanelTest, CtrlClickOpensOnlyTheMidiBubbleAndNeverEndsAGestureItDidNotBegin)
{
    struct Case
    {
        juce::Component* control;
        int32_t parameter;
        bool bubble;
    };
    auto* tune = editor->getToolBar().getTuneKnob();
    ASSERT_NE(tune, nullptr);
    EXPECT_EQ(tune->getBounds(), juce::Rectangle<int>(619, 11, 19, 17));
    // The two wheels and the tune knob open no MIDI bubble; the ordinary knob and the slider do.
    // In both groups a ctrl-click must leave the value and the gestures alone.
    const Case cases[] = {{&knob(15), 15, false},
                          {&knob(16), 16, false},
                          {tune, 26, false},
                          {&knob(1), 1, true},
                          {&slider(12), 12, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parameter);
        // Bubble and logs are cleared for each case, since a bubble left open by the previous
        // control would hide a missing one here.
        editor->resetMidiBubble();
        player.sets.clear();
        player.gestures.clear();
        press(*c.control, {5, 5}, ctrl);
        // The drag comes after the complete ctrl press and covers 105 pixels, enough to change the
        // value visibly if the control took it for a normal drag.
        c.control->mouseDrag(mouseAt(*c.control, {5, -100}, ctrl, {5, 5}));
        EXPECT_EQ(editor->getMidiBubbleIndex(), c.bubble ? c.parameter : -1);
        EXPECT_EQ(editor->getMidiBubble().isVisible(), c.bubble);
        EXPECT_TRUE(player.sets.isEmpty()) << "nothing moved";
        // An empty log also rules out an end without a begin, which a mouse release could send
        // even though the press had been used for the bubble.
        EXPECT_TRUE(player.gestures.isEmpty()) << player.gestures.joinIntoString("|");
    }
    // A plain click balances on its own.
    press(slider(12), {5, 30});
    EXPECT_EQ(player.gestures.joinIntoString("|"), "begin 12|end 12");
}

TEST_F(ControlPanelTest, PitchWheelSpringsBackInFourTicksAndAGrabStopsIt)
{
    auto& wheel = knob(16);
    // The wheel rests at 0.5, so it is put at the top first; letting go there is what starts the
    // return timer.
    editor->parameterChanged(16, 1.0f);
    press(wheel, {10, 50});
    ASSERT_TRUE(wheel.isTimerRunning());
    player.sets.clear();
    // Six ticks are given though four suffice, so the last two show that nothing more is sent once
    // the wheel has arrived.
    for (int tick = 0; tick < 6; ++tick)
        wheel.timerCallback();
    // Each tick halves the distance to the centre: 0.5 becomes 0.25, 0.125, then 0.0625. The
    // fourth tick does not halve again to 0.53125 but lands exactly on 0.5, otherwise the wheel
    // would approach the centre without reaching it.
    const float expected[] = {0.75f, 0.625f, 0.5625f, 0.5f};
    ASSERT_EQ(player.sets.size(), 4) << player.sets.joinIntoString("|");
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(player.sets[i].fromFirstOccurrenceOf(" ", false, false).getFloatValue(),
                    expected[i], 0.001)
            << i;
    EXPECT_FALSE(wheel.isTimerRunning());

    // Released at the end, grabbed during the return: it stays where it was caught.
    editor->parameterChanged(16, 1.0f);
    press(wheel, {10, 50});
    wheel.timerCallback();
    player.sets.clear();
    // One tick has moved the wheel from 1.0 to 0.75. After the grab a tick is still called by
    // hand, as a late timer callback would arrive, and must neither move the value nor send it.
    wheel.mouseDown(mouseAt(wheel, {10, 50}));
    wheel.timerCallback();
    EXPECT_FALSE(wheel.isTimerRunning());
    EXPECT_TRUE(player.sets.isEmpty());
    EXPECT_NEAR(wheel.getValue(), 0.75, 0.001);
    wheel.mouseUp(mouseAt(wheel, {10, 50}));
    EXPECT_FALSE(knob(15).isTimerRunning()) << "the mod wheel has no spring";
}

TEST_F(ControlPanelTest, RestBubbleOncePerEntry)
{
    uint32_t now = 5000;
    for (juce::Slider* control : std::initializer_list<juce::Slider*>{&knob(2), &slider(13)})
    {
        SCOPED_TRACE(control->getName());
        const auto index = control == &knob(2) ? 2 : 13;
        // The clock captures now by reference, so adding to now below moves the widget's time
        // without any real waiting.
        auto clock = [&now] { return now; };
        if (index == 2)
            knob(2).setTickSource(clock);
        else
            slider(13).setTickSource(clock);
        // juce::Slider has no public timer of its own, so the cast crosses over to the Timer base
        // of the concrete widget. Ticking by hand keeps the test independent of the message loop.
        auto tick = [&] { dynamic_cast<juce::Timer*>(control)->timerCallback(); };
        // The second round shows that leaving the control arms the bubble again; without that it
        // would appear only on the first visit.
        for (int entry = 0; entry < 2; ++entry)
        {
            control->mouseEnter(mouseAt(*control, {3, 3}));
            // Exactly 1000 ms after entering is still too early; the tick at 1100 ms shows the
            // bubble.
            now += 1000;
            tick();
            EXPECT_EQ(editor->getParameterBubbleIndex(), -1) << "not before a second";
            now += 100;
            tick();
            EXPECT_EQ(editor->getParameterBubbleIndex(), index);
            editor->hideParameterBubble();
            // The pointer has not left, so even two more seconds of rest must not bring back a
            // bubble that was hidden.
            now += 2000;
            tick();
            EXPECT_EQ(editor->getParameterBubbleIndex(), -1) << "once per entry";
            control->mouseExit(mouseAt(*control, {3, 3}));
            tick();
            EXPECT_FALSE(dynamic_cast<juce::Timer*>(control)->isTimerRunning());
        }
    }
}

// ---- slider -----------------------------------------------------------------------------

TEST_F(ControlPanelTest, SliderGhostStandsWhereTheKeyboardsSliderIsUntilCaught)
{
    auto& s = slider(11);
    EXPECT_EQ(s.getBounds(), juce::Rectangle<int>(659, 55, 34, 74));
    // The handle travels 55 pixels and its top is (1 - value) x 55, cut to a whole number: 0.5
    // gives 27.5 and so 27, value 1 is the top and value 0 is 55.
    EXPECT_EQ(s.handleY(0.5), 27);
    EXPECT_EQ(s.handleY(1.0), 0);
    EXPECT_EQ(s.handleY(0.0), 55);

    editor->parameterChanged(11, 0.20f);
    // Index 200000 + 11 reports where the keyboard's own slider for parameter 11 stands, apart
    // from the parameter's value. At 0.80 against 0.20 the two disagree and the ghost appears.
    editor->parameterChanged(200011, 0.80f);
    EXPECT_TRUE(s.isOutOfSync());
    // The ghost on screen: a handle drawn at y = trunc(0.2 x 55) = 11 and one at 44.
    const auto handle = SKIN_IMAGE(slider_handle);
    auto shot = editor->createComponentSnapshot(s.getBoundsInParent().translated(0, 360));
    // True when at least one opaque pixel of the handle's row 9 is found at the same column on
    // screen. For y = 44 that is row 53 of the slider.
    auto opaqueRowMatches = [&](int y)
    {
        for (int x = 0; x < 34; ++x)
            if (handle.getPixelAt(x, 9).getAlpha() == 255 &&
                shot.getPixelAt(x, y + 9) == handle.getPixelAt(x, 9))
                return true;
        return false;
    };
    EXPECT_TRUE(opaqueRowMatches(44)) << "the handle at 0.20";
    // Moving the on-screen slider far from the keyboard's keeps the ghost.
    editor->parameterChanged(11, 0.50f);
    EXPECT_TRUE(s.isOutOfSync());

    struct Case
    {
        float before, hardware;
        bool staysOut;
    };
    // The keyboard's slider catches the parameter when it reports a position less than one step of
    // 1/127 away. Equal values and half a step catch it; a full step, 0.8079 against 0.80, does
    // not.
    const Case cases[] = {{0.80f, 0.80f, false},
                          {0.80f + 1.0f / 127.0f, 0.80f, true},
                          {0.80f + 0.5f / 127.0f, 0.80f, false}};
    for (const auto& c : cases)
    {
        editor->parameterChanged(11, c.before);
        // Sending the keyboard's slider to 0 first puts it far from the parameter, so each case
        // starts out of sync whatever the case before left behind.
        editor->parameterChanged(200011, 0.0f);
        editor->parameterChanged(200011, c.hardware);
        // The parameter then takes the keyboard's value, and in the second case the ghost must
        // stay even so: the catch is decided by the value that stood before the report.
        editor->parameterChanged(11, c.hardware);
        EXPECT_EQ(s.isOutOfSync(), c.staysOut) << c.before;
    }
    // A report exactly one step away keeps the ghost (strict test).
    editor->parameterChanged(11, 0.5f);
    editor->parameterChanged(200011, 0.5f + 1.0f / 127.0f);
    EXPECT_TRUE(s.isOutOfSync());
}

TEST_F(ControlPanelTest, NeighbouringEnvelopeHandlesAtOneHeightStayApart)
{
    // The sliders are 34 wide and 23 to 25 apart: the handles must not merge into one bar.
    // Columns of the handles' middle row that change when the handles leave it are handle
    // pixels; four separate runs of them are four handles.
    const int row = 27 + 9; // the handle's middle row at value 0.5
    // One row of pixels across all four sliders: 360 for the panel's top, 55 for the sliders' top
    // and 36 for the handle's middle row.
    const juce::Rectangle<int> envelope(655, 360 + 55 + row, 110, 1);
    const auto rowAt = [&](float value)
    {
        for (int32_t p = 11; p <= 14; ++p)
            editor->parameterChanged(p, value);
        return editor->createComponentSnapshot(envelope);
    };
    // At value 0 the handles start at y = 55, below the sampled row 36, so this picture holds the
    // background alone.
    const auto bare = rowAt(0.0f);
    const auto handles = rowAt(0.5f);
    juce::String columns;
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < envelope.getWidth(); ++x)
    {
        const bool handle = handles.getPixelAt(x, 0) != bare.getPixelAt(x, 0);
        columns << (handle ? "#" : ".");
        // A run is counted at its first pixel only. Two handles that touch would have no bare
        // column between them and count as one, bringing the total below 4.
        runs += handle && !inRun ? 1 : 0;
        inRun = handle;
    }
    EXPECT_EQ(runs, 4) << columns;
}

// ---- bubbles ----------------------------------------------------------------------------

TEST_F(ControlPanelTest, MidiBubbleLearnsCancelsAndTakesTheMenusChoice)
{
    auto& bubble = editor->getMidiBubble();
    auto& midi = player.recordingMidi;
    press(knob(1), {5, 5}, ctrl);
    EXPECT_EQ(bubble.getNameField().getText(), "Filter Cutoff");
    EXPECT_EQ(bubble.getControllerField().getText(), "none");

    bubble.buttonClicked(&bubble.getLearnButton());
    EXPECT_EQ(bubble.getLearnButton().getButtonText(), "Learning ...");
    EXPECT_EQ(midi.calls.joinIntoString("|"), "learn 1");
    // Plays the manager's report of a learned controller. The bubble has to show the number and
    // leave learning mode by itself, with no further click.
    midi.assign(1, 74);
    EXPECT_EQ(bubble.getControllerField().getText(), "74");
    EXPECT_EQ(bubble.getLearnButton().getButtonText(), "Learn");
    EXPECT_FALSE(bubble.getLearnButton().getToggleState());

    midi.calls.clear();
    bubble.buttonClicked(&bubble.getLearnButton());
    // The second click comes while learning is still on, so it cancels instead of starting again.
    bubble.buttonClicked(&bubble.getLearnButton());
    EXPECT_EQ(midi.calls.joinIntoString("|"), "learn 1|cancel");
    EXPECT_EQ(bubble.getLearnButton().getButtonText(), "Learn");

    midi.assign(2, 10);
    EXPECT_EQ(bubble.getControllerField().getText(), "74") << "another parameter's";
    midi.menuChoice = -1;
    // The fake answers the menu request at once by assigning menuChoice, so the field goes from 74
    // to "none" through the same listener call a learned controller uses.
    bubble.getControllerField().mouseDown(mouseAt(bubble.getControllerField(), {3, 3}));
    EXPECT_EQ(bubble.getControllerField().getText(), "none");

    bubble.buttonClicked(&bubble.getCloseButton());
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_EQ(editor->getMidiBubbleIndex(), -1);
}

TEST_F(ControlPanelTest, ValueBubbleTexts)
{
    struct Case
    {
        int32_t parameter;
        float value;
        const char* text;
    };
    // The tune text is (value - 0.5) x 2 semitones: 0.75 gives +0.50 and 0 gives -1.00. At 0.5004
    // the offset is only 0.0008, which would print as zero, so the text reads "Tuned".
    const Case cases[] = {{26, 0.5f, "General Tune \nTuned"},
                          {26, 0.5004f, "General Tune \nTuned"},
                          {26, 0.75f, "General Tune \n+0.50 semi-tone"},
                          {26, 0.0f, "General Tune \n-1.00 semi-tone"},
                          {0, 0.5f, "Cutoff 0 \n0.50"},
                          {14, 0.25f, "Cutoff 14 \n0.25"}};
    for (const auto& c : cases)
    {
        // The bubble takes its first value from the player when it is shown, so the value has to
        // be stored before that call.
        player.values[c.parameter] = c.value;
        editor->showParameterBubble(c.parameter, nullptr);
        EXPECT_EQ(editor->getParameterBubble().getText(), juce::String(c.text));
    }
    // It follows the parameter while shown, and no longer once hidden.
    editor->showParameterBubble(5, &knob(5));
    // The player's map is not changed here and would still answer 0 for parameter 5, so the new
    // text has to come from the value in the notification.
    editor->parameterChanged(5, 0.75f);
    EXPECT_EQ(editor->getParameterBubble().getText(), "Cutoff 5 \n0.75");
    editor->hideParameterBubble();
    editor->parameterChanged(5, 0.25f);
    EXPECT_EQ(editor->getParameterBubble().getText(), "Cutoff 5 \n0.75");

    // Engine F's chorus and delay knobs on an effect slot without an effect: the engine
    // names nothing, the bubble names the control.
    player.unnamed = true;
    for (const auto& [parameter, text] :
         {std::pair<int32_t, const char*>{9, "Chorus \n0.00"}, {10, "Delay \n0.00"}})
    {
        player.values[parameter] = 0.0f;
        editor->showParameterBubble(parameter, nullptr);
        EXPECT_EQ(editor->getParameterBubble().getText(), juce::String(text));
    }
}

// A bubble beside a control at the window's top would be pushed down past the reach of its
// side arrow, and cover what lies beside the control: it goes below the control instead,
// its arrow drawn from the body up to the control's lower edge.
TEST_F(ControlPanelTest, BubblesNearTheTopStayInsideWithTheArrowOnTheControl)
{
    juce::Component target;
    editor->addAndMakeVisible(target);
    // The target spans x 300 to 320 and y 2 to 22, which puts the middle of its lower edge at
    // (310, 22), the point the arrow has to touch.
    target.setBounds(300, 2, 20, 20);
    editor->showMidiBubble(3, &target, -1);
    auto& bubble = editor->getMidiBubble();
    EXPECT_GE(bubble.getY(), 0);
    const auto tip = bubble.getPosition() + bubble.getArrowTip();
    EXPECT_EQ(tip, juce::Point<int>(310, 22)) << "the middle of the control's lower edge";
    EXPECT_GE(bubble.getY() + bubble.getBody().getY(), 22) << "the body below the control";
    // The learn button still lies inside the body.
    EXPECT_TRUE(bubble.getBody().contains(bubble.getLearnButton().getBounds()));
    editor->removeChildComponent(&target);
    editor->resetMidiBubble();

    // Further down, beside the control as before.
    editor->showMidiBubble(1, &knob(1), -1);
    const auto beside = bubble.getPosition() + bubble.getArrowTip();
    // The knob is a child of the panel, so its bounds are converted to the editor's coordinates
    // before they are compared with the arrow tip.
    EXPECT_EQ(beside.y, editor->getLocalArea(&knob(1), knob(1).getLocalBounds()).getCentreY());
    editor->resetMidiBubble();
}

TEST_F(ControlPanelTest, ThePresetStepButtonsBubbleShowsItsArrowAndLeavesThePresetNameFree)
{
    auto& bar = editor->getToolBar();
    const auto name = bar.getPresetNameLabel().getBounds() + bar.getPosition();
    for (const auto& [id, parameter] :
         {std::pair<int, int32_t>{CToolBar::previousId, CToolBar::kPreviousPresetParameter},
          {CToolBar::nextId, CToolBar::kNextPresetParameter}})
    {
        SCOPED_TRACE(id);
        auto* button = bar.getButton(id);
        ASSERT_NE(button, nullptr);
        editor->showMidiBubble(parameter, button, -1);
        auto& bubble = editor->getMidiBubble();
        ASSERT_TRUE(bubble.isVisible());
        const auto shot = editor->createComponentSnapshot(editor->getLocalBounds());
        keepShot(shot, "step-button-bubble-" + juce::String(id) + ".png");
        const auto tip = bubble.getPosition() + bubble.getArrowTip();
        const auto body = bubble.getBody() + bubble.getPosition();
        EXPECT_TRUE(editor->getLocalBounds().contains(body)) << "inside the window";
        // The preset name's text rows (its middle eight) stay clear of the body.
        EXPECT_FALSE(body.intersects(name.reduced(0, 3)))
            << body.toString() << " name " << name.toString() << " button "
            << button->getBounds().toString();
        // The arrow: drawn in the bubble's colours on the way from the body to the button.
        const auto fill = bubble.findColour(juce::BubbleComponent::backgroundColourId);
        const auto outline = bubble.findColour(juce::BubbleComponent::outlineColourId);
        int drawn = 0;
        // Walks down the arrow's column from just below the tip to the top of the body. Colours
        // must match exactly, so smoothed edge pixels do not count, and the test asks for four
        // matches instead of the full length.
        for (int y = tip.y + 2; y < body.getY(); ++y)
        {
            const auto c = shot.getPixelAt(tip.x, y);
            drawn += (c == fill || c == outline) ? 1 : 0;
        }
        EXPECT_GE(drawn, 4) << "arrow pixels between the body and the button";
        editor->resetMidiBubble();
    }
}

// ---- pads and displays ------------------------------------------------------------------

TEST_F(ControlPanelTest, PadsLightHighlightAndClickByModifiers)
{
    auto& pads = panel().getPadPanel();
    auto& pad = pads.getPad(0);
    EXPECT_EQ(pad.getBounds(), juce::Rectangle<int>(235, 118, 38, 15));
    EXPECT_EQ(pads.getPad(7).getBounds(), juce::Rectangle<int>(481, 118, 36, 15));
    // Renders one pixel of pad 0 afresh at each call, 17 across and 7 down inside the pad, so the
    // drawn state is checked along with the flag.
    auto ledOnScreen = [&] {
        return editor->createComponentSnapshot({235 + 17, 360 + 118 + 7, 1, 1}).getPixelAt(0, 0);
    };
    // The pad lights strictly above one half: 0.5 is still dark and 0.51 is lit.
    const std::pair<float, bool> values[] = {{0.5f, false}, {0.51f, true}, {0.0f, false}};
    for (const auto& [value, lit] : values)
    {
        editor->parameterChanged(18, value);
        EXPECT_EQ(pad.isLit(), lit) << value;
        EXPECT_EQ(ledOnScreen(), lit ? juce::Colour(232, 243, 255) : juce::Colour(76, 81, 95));
    }
    // The highlight arrives at index 100000 + 18 and is cut towards zero: 2.9 gives 2 and -0.5
    // gives 0. Rounding down would turn -0.5 into -1, the code for no highlight.
    const std::pair<float, int> highlights[] = {{2.9f, 2}, {-0.5f, 0}, {-1.0f, -1}};
    for (const auto& [value, code] : highlights)
    {
        editor->parameterChanged(100018, value);
        EXPECT_EQ(pad.getHighlight(), code) << value;
    }
    editor->parameterChanged(100018, 2.0f);
    auto corner = editor->createComponentSnapshot({235, 360 + 118 + 5, 1, 1}).getPixelAt(0, 0);
    EXPECT_EQ(corner, editor->getPlayerLookAndFeel()->frameColour(2));

    struct Click
    {
        int pad;
        juce::ModifierKeys mods;
        const char* sets;
        int32_t bubble;
    };
    // Pad n sends parameter 18 + n, so pad 5 sends 23 and ctrl on pad 3 opens the bubble for 21.
    // With shift held as well, the same pad opens it for 30 instead; shift alone saves the
    // snapshot and sends no parameter.
    const Click clicks[] = {{3, ctrl.withFlags(juce::ModifierKeys::shiftModifier), "", 30},
                            {3, ctrl, "", 21},
                            {0, shift, "save 0", -1},
                            {5, {}, "23 1.0000", -1}};
    for (const auto& c : clicks)
    {
        editor->resetMidiBubble();
        player.sets.clear();
        // triggerClick() carries no mouse event, so the modifiers have to be placed in JUCE's
        // global state, where the click handler can find them.
        juce::ModifierKeys::currentModifiers = c.mods;
        pads.getPad(c.pad).triggerClick();
        // JUCE posts a triggered click as a message, so the message loop has to run before the
        // modifiers are reset and the results are read.
        pump(30);
        juce::ModifierKeys::currentModifiers = {};
        EXPECT_EQ(player.sets.joinIntoString("|"), juce::String(c.sets)) << c.pad;
        EXPECT_EQ(editor->getMidiBubbleIndex(), c.bubble) << c.pad;
    }
}

TEST_F(ControlPanelTest, ParameterDisplaysNameTheMappingAndFollowOnlyPresetChanges)
{
    auto& lcd = panel().getParamLcd(0);
    // 4 pixels above the keyboard's frame, as the snapshot pads are above them.
    EXPECT_EQ(lcd.getBounds(), juce::Rectangle<int>(161, 143, 89, 12));
    EXPECT_EQ(lcd.getText(), "Cutoff 5");
    EXPECT_EQ(panel().getParamLcd(3).getText(), "Cutoff 8");
    player.mappedName = "Env ";
    // The name source has already changed to "Env ", so a display that refreshed on this
    // notification would show it. The text changes only with the next call, whose first argument
    // is 3.
    lcd.presetManagerChanged(1, 0, 2, nullptr);
    EXPECT_EQ(lcd.getText(), "Cutoff 5");
    lcd.presetManagerChanged(3, 0, 0, nullptr);
    EXPECT_EQ(lcd.getText(), "Env 5");

    // Shown with the "assign" preference.
    EXPECT_TRUE(lcd.isVisible());
    player.assign = 0;
    // The changed preference is not noticed by itself; this call makes the panel read it again and
    // hide the displays together with their backdrop.
    editor->assignationLcdsChanged();
    EXPECT_FALSE(lcd.isVisible());
    EXPECT_FALSE(panel().getLcdBackdrop().isVisible());
}

// ---- panel and keyboard -----------------------------------------------------------------

TEST_F(ControlPanelTest, OctaveLampsFollowTheShift)
{
    auto lampOnScreen = [&](juce::Component& b)
    {
        const auto p = b.getBoundsInParent().getPosition() + juce::Point<int>(10, 360 + 6);
        return editor->createComponentSnapshot({p.x, p.y, 1, 1}).getPixelAt(0, 0);
    };
    struct Case
    {
        float shift;
        int upLevel, downLevel; // -1 dark
        int lowest;
    };
    // The lowest note is 53 + 12 x shift, so 2 gives 77 and -3 gives 17. The light level is the
    // size of the shift less one: 1 gives level 0 and -3 gives level 2 on the down button.
    const Case cases[] = {
        {2.0f, 1, -1, 77}, {-3.0f, -1, 2, 17}, {0.0f, -1, -1, 53}, {1.0f, 0, -1, 65}};
    auto& up = panel().getOctaveUpButton();
    auto& down = panel().getOctaveDownButton();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shift);
        editor->parameterChanged(39, c.shift);
        EXPECT_EQ(up.isLit(), c.upLevel >= 0);
        EXPECT_EQ(down.isLit(), c.downLevel >= 0);
        if (c.upLevel >= 0)
        {
            EXPECT_EQ(up.getLightLevel(), c.upLevel);
            EXPECT_EQ(lampOnScreen(up), CLightButton::lightColour(c.upLevel));
        }
        if (c.downLevel >= 0)
        {
            EXPECT_EQ(lampOnScreen(down), CLightButton::lightColour(c.downLevel));
        }
        EXPECT_EQ(keys().getLowestNote(), c.lowest);
        player.recordingMidi.notes.clear();
        // Playing the leftmost key proves that the shift reaches the notes sent, not just the
        // number the keyboard reports.
        press(keys(), keyPoint(0));
        EXPECT_EQ(player.recordingMidi.notes.joinIntoString("|"),
                  juce::String(c.lowest) + " on|" + juce::String(c.lowest) + " off");
    }
    panel().buttonClicked(&up);
    panel().buttonClicked(&down);
    // The joined text also shows that nothing was sent earlier: neither the shift notifications
    // nor the key presses set a parameter.
    EXPECT_EQ(player.sets.joinIntoString("|"), "40 1.0000|41 1.0000");
    panel().buttonClicked(&panel().getLogoButton());
    EXPECT_TRUE(editor->getAboutPage().isVisible());
    panel().buttonClicked(&panel().getLogoButton());
    EXPECT_FALSE(editor->getAboutPage().isVisible());
}

TEST_F(ControlPanelTest, KeyboardLayoutAndDragsMoveOneNote)
{
    auto& kb = keys();
    EXPECT_EQ(kb.getBounds(), juce::Rectangle<int>(133, 163, 624, 170));
    struct Key
    {
        int index, x, width, height;
    };
    // The index counts semitones from the leftmost key. White keys stand side by side, while black
    // keys overlap two of them: key 1 covers x 18 to 36 across the border at 32 between keys 0 and
    // 2.
    const Key layout[] = {{0, 0, 32, 170},   {2, 32, 32, 170},   {6, 97, 32, 170},
                          {7, 129, 33, 170}, {31, 583, 33, 170}, {1, 18, 18, 103},
                          {8, 147, 20, 103}, {10, 187, 20, 103}, {29, 544, 19, 103}};
    for (const auto& k : layout)
    {
        const auto b = kb.getKey(k.index).getBounds();
        EXPECT_EQ(b, juce::Rectangle<int>(k.x, 0, k.width, k.height)) << k.index;
        EXPECT_EQ(static_cast<int>(kb.getKey(k.index).getProperties()["note_id"]), k.index);
    }
    auto& notes = player.recordingMidi.notes;
    kb.mouseDown(mouseAt(kb, keyPoint(0)));
    // The drag crosses a black key on its way. Each note is switched off before the next one goes
    // on, so no more than one note sounds under the pointer.
    kb.mouseDrag(mouseAt(kb, keyPoint(1), {}, keyPoint(0)));
    kb.mouseDrag(mouseAt(kb, keyPoint(2), {}, keyPoint(0)));
    kb.mouseUp(mouseAt(kb, keyPoint(2), {}, keyPoint(0)));
    EXPECT_EQ(notes.joinIntoString("|"), "53 on|53 off|54 on|54 off|55 on|55 off");

    notes.clear();
    kb.mouseDown(mouseAt(kb, keyPoint(7)));
    // At y = 400 the pointer is below the 170 pixel keys, so the note ends during the drag and the
    // release that follows must not send a second off.
    kb.mouseDrag(mouseAt(kb, {100, 400}, {}, keyPoint(7)));
    kb.mouseUp(mouseAt(kb, {100, 400}, {}, keyPoint(7)));
    EXPECT_EQ(notes.joinIntoString("|"), "60 on|60 off") << "released outside the keys";
    EXPECT_EQ(kb.getHeldNote(), -1);
}

TEST_F(ControlPanelTest, KeysLightOnlyFromTheMidiManager)
{
    auto& kb = keys();
    auto& midi = player.recordingMidi;
    kb.mouseDown(mouseAt(kb, keyPoint(9)));
    // The fake's playNote() only writes to its log and never reports back, so a lit key here would
    // mean that the keyboard had lit itself.
    EXPECT_EQ(kb.getKey(9).frame(), 0) << "not lit by the mouse itself";
    kb.mouseUp(mouseAt(kb, keyPoint(9)));

    midi.display(60, true);
    EXPECT_EQ(kb.getKey(7).frame(), 1);
    midi.display(61, true);
    midi.display(62, true);
    // A white key's frame depends on which lit keys lie below it, because their pictures overlap.
    // The C at key 7 keeps frame 1 while C sharp and D above it are lit, and changes to 2 only
    // when the B below is lit.
    EXPECT_EQ(kb.getKey(9).frame(), 7) << "D over C and C sharp";
    EXPECT_EQ(kb.getKey(8).frame(), 1);
    EXPECT_EQ(kb.getKey(7).frame(), 1);
    midi.display(59, true);
    EXPECT_EQ(kb.getKey(7).frame(), 2) << "C with the B below";
    midi.display(200, true); // ignored
    // Note -1 switched off clears the whole keyboard: four keys were lit before it and all must be
    // back at frame 0.
    midi.display(-1, false);
    for (int k = 0; k < CKeyboard::kKeys; ++k)
        EXPECT_EQ(kb.getKey(k).frame(), 0) << k;
}

TEST_F(ControlPanelTest, AHeldKeyIsReleasedWhenTheKeyboardLeavesTheScreen)
{
    auto& notes = player.recordingMidi.notes;
    keys().mouseDown(mouseAt(keys(), keyPoint(4)));
    // The mouse is still down on key 4, note 53 + 4 = 57. No release will reach the keyboard once
    // it is off the screen, so it has to send the off itself or the note would go on sounding.
    editor->showPanel(1); // the browser view: no control panel
    EXPECT_EQ(notes.joinIntoString("|"), "57 on|57 off");
    editor->showPanel(2);

    notes.clear();
    keys().mouseDown(mouseAt(keys(), keyPoint(5)));
    // Destroying the editor with a key held must end the note too. The log belongs to the player,
    // so the reference taken above is still valid afterwards.
    editor.reset();
    EXPECT_EQ(notes.joinIntoString("|"), "58 on|58 off");
}
