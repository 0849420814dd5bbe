/*
 * Builds the player's window, switches it between three views and passes the player's
 * notifications on to the widgets. Calls on the message thread act at once; parameter changes and
 * browse commands from other threads are put aside until deliverHandedOver replays them. A view
 * switch empties the editor, then lays out the new view directly or plays a clip first and lets
 * animationFinished do it. The panels, bubbles and clips live as long as the editor and are merely
 * attached and detached, so code that reaches them must expect them to have no parent.
 */
#include "player_ui/TonedeckEditor.h"

#include "player/Tonedeck.h"
#include "player/presets/IPresetManager.h"
#include "player_ui/SkinImages.h"
#include "player_ui/WVLookAndFeel.h"

#include <vector>

namespace
{
// One switch between two views: the clip to play, its direction, and the height the editor takes
// as the clip starts. from and to are values of viewMode.
struct Transition
{
    int32_t from, to;
    int animation; // 0 A, 1 B, 2 C
    bool forwards;
    int heightAtStart; // 0: unchanged
};
// The six rows cover each ordered pair of the three views, and each clip serves one pair both
// ways: B runs forwards from 2 to 0 and backwards from 0 to 2. Switches to view 2 grow to 700 at
// once, so that the clip has room.
constexpr Transition kTransitions[] = {
    {2, 0, 1, true, 0},  {2, 1, 0, true, 0},    {0, 2, 1, false, 700},
    {0, 1, 2, false, 0}, {1, 2, 0, false, 700}, {1, 0, 2, true, 400},
};

// Asks for the message manager without creating it, so a call from another thread cannot bring one
// into being. With no manager the answer is false and the caller hands its news over.
bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

// Keeps the same object twice: player for the instrument interface, deck for its editor mail,
// which deliverHandedOver collects only when there is a deck.
TonedeckEditor::TonedeckEditor(Tonedeck& tonedeck)
    : player(&tonedeck)
    , deck(&tonedeck)
{
    build(tonedeck.getLcdColour());
}

TonedeckEditor::TonedeckEditor(IVelmoraInstrument& playerInterface, int32_t lcdScheme)
    : player(&playerInterface)
{
    build(lcdScheme);
}

// Creates the parts in the order they need each other. The scheme is set first, because the
// children receive lookAndFeel as they are made, and the preset manager is listened to near the
// end, because presetManagerChanged uses the MIDI bubble.
void TonedeckEditor::build(int32_t lcdScheme)
{
    setOpaque(true);
    lookAndFeel.setLcdScheme(lcdScheme);
    // The full view's background gives the editor its size; the others are decoded when their
    // view first paints.
    backgrounds[2] = SKIN_IMAGE(background2);
    juce::LookAndFeel::setDefaultLookAndFeel(&WVLookAndFeel::getInstance());

    midiBubble = std::make_unique<CBubbleMidiSetting>(player, this, &lookAndFeel);
    parameterBubble = std::make_unique<CBubbleParamComponent>(player, this);
    for (juce::Component* bubble :
         std::initializer_list<juce::Component*>{midiBubble.get(), parameterBubble.get()})
        bubble->setLookAndFeel(&lookAndFeel);

    // Without a usable background picture the fixed full-view size applies.
    const int w = backgrounds[2].isValid() ? backgrounds[2].getWidth() : kWidth;
    const int h = backgrounds[2].isValid() ? backgrounds[2].getHeight() : kFullHeight;

    toolBar = std::make_unique<CToolBar>(player, this, &lookAndFeel);
    addAndMakeVisible(*toolBar);
    toolBar->setBounds(0, 0, w, CToolBar::kHeight);

    // Without a preset manager a bare CPanel takes the browser's place, so the layout code can use
    // presetPanel unchecked. presetBrowser only points into presetPanel and stays null in that
    // case.
    if (auto* manager = player->getPresetManager())
    {
        auto browser = std::make_unique<CPresetPanel>(*player, this, *manager, &lookAndFeel);
        presetBrowser = browser.get();
        presetPanel = std::move(browser);
    }
    else
    {
        presetPanel = std::make_unique<CPanel>();
    }
    presetPanel->setLookAndFeel(&lookAndFeel);
    addAndMakeVisible(*presetPanel);
    presetPanel->setBounds(0, 30, w, 330);

    controlPanel = std::make_unique<CControlPanel>(player, this, &lookAndFeel);
    addAndMakeVisible(*controlPanel);
    controlPanel->setBounds(0, kFullViewControlTop, w, h - kFullViewControlTop);

    aboutPage = std::make_unique<CAboutPanel>(player, this, &lookAndFeel);
    addChildComponent(*aboutPage);

    showPanel(viewMode);

    // The transitions' frames are decoded when a transition first plays.
    using Frames = std::vector<SkinImages::Resource>;
    const Frames framesA{SKIN_RESOURCE(anim_a1), SKIN_RESOURCE(anim_a2), SKIN_RESOURCE(anim_a3),
                         SKIN_RESOURCE(anim_a4), SKIN_RESOURCE(anim_a5), SKIN_RESOURCE(anim_a6)};
    const Frames framesB{SKIN_RESOURCE(anim_b1), SKIN_RESOURCE(anim_b2), SKIN_RESOURCE(anim_b3),
                         SKIN_RESOURCE(anim_b4), SKIN_RESOURCE(anim_b5)};
    // Clip C has no pictures of its own but one: it runs A's last three frames in reverse, a6, a5,
    // a4, and ends on b5, B's last.
    const Frames framesC{framesA[5], framesA[4], framesA[3], framesB[4]};
    const Frames* frames[] = {&framesA, &framesB, &framesC};
    for (int a = 0; a < 3; ++a)
    {
        animations[a] = std::make_unique<CBitmapAnim>(&lookAndFeel);
        // The function keeps its own copy of the resource list, as the local lists end with this
        // method.
        animations[a]->setFrameSource(static_cast<int>(frames[a]->size()), [f = *frames[a]](int i)
                                      { return f[static_cast<size_t>(i)].image(); });
        animations[a]->setBounds(0, 0, kWidth, kFullHeight);
        animations[a]->addListener(this);
    }

    setSize(w, h);
    assignationLcdsChanged();
    if (auto* manager = player->getPresetManager())
        manager->addListener(this);
    startTimer(kHandOverMs);
}

// Takes down first what can call in, the timer and the listener registrations, and then the
// children.
TonedeckEditor::~TonedeckEditor()
{
    stopTimer();
    if (auto* manager = player->getPresetManager())
        manager->removeListener(this);
    for (auto& animation : animations)
        animation->removeListener(this);
    removeAllChildren();
    midiBubble->setLookAndFeel(nullptr);
    parameterBubble->setLookAndFeel(nullptr);
    parameterBubble.reset();
    midiBubble.reset();
    presetPanel->setLookAndFeel(nullptr);
    // Reset here and not left to the member destructors, so that a call a panel makes back into
    // the editor while it goes still finds the listener map and the browse list.
    aboutPage.reset();
    controlPanel.reset();
    // Cleared before the panel it points into is deleted.
    presetBrowser = nullptr;
    presetPanel.reset();
    toolBar.reset();
    for (auto& animation : animations)
        animation.reset();
}

// ---- notifications ----------------------------------------------------------------------

void TonedeckEditor::parameterChanged(int32_t index, float value)
{
    // On the message thread the listeners have heard the value when this returns; from another
    // thread it waits for deliverHandedOver.
    if (onMessageThread())
    {
        // Anything still pending from another thread is older than this call.
        handedOverParameters.discard(index);
        dispatchParameterChange(index, value);
        return;
    }
    // An index without a slot has no widget that shows it: off the message thread it is
    // dropped rather than posted, since a posted message allocates.
    handedOverParameters.store(index, value);
}

// Message thread only, since it calls widgets directly. The deck's mail goes first, then the
// parameters stored here, then the browse commands.
void TonedeckEditor::deliverHandedOver()
{
    if (deck != nullptr)
        deck->takeEditorMail([this](int32_t index, float value)
                             { dispatchParameterChange(index, value); },
                             [this](int32_t command)
                             {
                                 // One integer carries either a browse step or kActivate, so that
                                 // value must not be used as a step.
                                 if (command == BrowseCommands::kActivate)
                                     applyActivate();
                                 else
                                     applyBrowseStep(command);
                             });
    handedOverParameters.drain([this](int32_t index, float value)
                               { dispatchParameterChange(index, value); });
    int32_t command = 0;
    while (handedOverCommands.pop(command))
    {
        if (command == BrowseCommands::kActivate)
            applyActivate();
        else
            applyBrowseStep(command);
    }
}

// Splits one index range into three kinds of news. Listeners register under the plain parameter
// index: highlightIndexOffset + 5 reaches those registered under 5 as highlightChanged(5, value),
// and hardwarePositionOffset + 5 reaches the same ones as hardwarePositionChanged.
void TonedeckEditor::dispatchParameterChange(int32_t index, float value)
{
    if (index < 0)
        return;
    if (index < highlightIndexOffset)
    {
        // A listener must stay registered while it is being called, since erasing its entry would
        // invalidate the iterator this loop advances.
        const auto range = parameterListeners.equal_range(index);
        for (auto it = range.first; it != range.second; ++it)
            it->second->parameterChanged(index, value);
    }
    else if (index < hardwarePositionOffset)
    {
        const int32_t i = index - highlightIndexOffset;
        const auto range = parameterListeners.equal_range(i);
        for (auto it = range.first; it != range.second; ++it)
            it->second->highlightChanged(i, value);
    }
    else
    {
        const int32_t i = index - hardwarePositionOffset;
        const auto range = parameterListeners.equal_range(i);
        for (auto it = range.first; it != range.second; ++it)
            it->second->hardwarePositionChanged(i, value);
    }
}

void TonedeckEditor::addParameterListener(int32_t index, IParameterListener* listener)
{
    parameterListeners.emplace(index, listener);
}

void TonedeckEditor::removeParameterListener(int32_t index, IParameterListener* listener)
{
    const auto range = parameterListeners.equal_range(index);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == listener)
        {
            // One entry goes per call, and the loop must end here because the erased iterator
            // cannot be advanced.
            parameterListeners.erase(it);
            return;
        }
}

// ---- views ------------------------------------------------------------------------------

void TonedeckEditor::showPanel(int32_t mode)
{
    // Asking for the view already in force does nothing, so it neither restarts a clip nor closes
    // a bubble.
    if (mode < controlsView || mode > fullView || mode == viewMode)
        return;
    hideBubblesAndAbout();
    removeAllChildren();
    // With animation on, viewMode changes at once but the panels return only in animationFinished.
    // A second switch during a clip therefore starts from the view that was being entered.
    if (player->getShowAnimation() != 0)
    {
        for (const auto& t : kTransitions)
        {
            if (t.from != viewMode || t.to != mode)
                continue;
            // Only the latest transition plays on and reports its end.
            for (auto& animation : animations)
                animation->stopTimer();
            activeAnimation = animations[t.animation].get();
            addAndMakeVisible(*activeAnimation);
            if (t.forwards)
                activeAnimation->startForward();
            else
                activeAnimation->startBackward();
            // A row with 0 keeps the old height: going from view 2 to 0, the editor stays tall for
            // the whole clip and shrinks in layOutMode.
            if (t.heightAtStart != 0)
                setSize(kWidth, t.heightAtStart);
            break;
        }
        // Added after the clip, which also starts at the top left corner, so that the tool bar
        // lies over it.
        addAndMakeVisible(*toolBar);
        viewMode = mode;
        return;
    }
    addAndMakeVisible(*toolBar);
    viewMode = mode;
    layOutMode();
    addHiddenChildren();
}

void TonedeckEditor::animationFinished(int)
{
    // A stopped transition's late report: the one playing now lays the view out.
    if (activeAnimation != nullptr && activeAnimation->isPlaying())
        return;
    // From here on no clip is active, and the view that showPanel noted in viewMode takes its
    // place.
    activeAnimation = nullptr;
    removeAllChildren();
    addAndMakeVisible(*toolBar);
    layOutMode();
    addHiddenChildren();
}

// Expects the caller to have removed the previous view's children. The two views with controls
// share one panel, so its top is set anew each time.
void TonedeckEditor::layOutMode()
{
    switch (viewMode)
    {
    case controlsView:
        controlPanel->setTopLeftPosition(0, kControlsViewTop);
        addAndMakeVisible(*controlPanel);
        setSize(kWidth, kControlsHeight);
        break;
    case browserView:
        addAndMakeVisible(*presetPanel);
        setSize(kWidth, kBrowserHeight);
        break;
    default:
        controlPanel->setTopLeftPosition(0, kFullViewControlTop);
        addAndMakeVisible(*presetPanel);
        addAndMakeVisible(*controlPanel);
        setSize(kWidth, kFullHeight);
        break;
    }
}

// Puts back what removeAllChildren took out, last and so above the panels. Being added does not
// show them; hideBubblesAndAbout hid them when the switch began.
void TonedeckEditor::addHiddenChildren()
{
    addChildComponent(*aboutPage);
    addChildComponent(*midiBubble);
    addChildComponent(*parameterBubble);
}

void TonedeckEditor::hideBubblesAndAbout()
{
    resetMidiBubble();
    hideParameterBubble();
    aboutPage->setVisible(false);
}

void TonedeckEditor::paint(juce::Graphics& g)
{
    // The display colour shows through the skin's clear LCD window.
    g.fillAll(lookAndFeel.getLcdBackground());
    // The view's picture is fetched at its first paint and then kept in its slot.
    const int mode = juce::jlimit(0, 2, static_cast<int>(viewMode));
    auto& image = backgrounds[mode];
    if (!image.isValid())
        image = mode == 0   ? SKIN_IMAGE(background0)
                : mode == 1 ? SKIN_IMAGE(background1)
                            : SKIN_IMAGE(background2);
    // Source and target areas are equal, so the picture is cropped to the window and never scaled.
    if (image.isValid())
        g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, getWidth(), getHeight());
}

void TonedeckEditor::mouseDown(const juce::MouseEvent&)
{
    // A press on the background closes both bubbles (the value bubble would otherwise come
    // back unbound, with stale content).
    resetMidiBubble();
    hideParameterBubble();
}

void TonedeckEditor::presetManagerChanged(int code, int, int, CVPreset* preset)
{
    // The news of the preset the bubble opened on (the player tells it once the editor is
    // built) leaves the bubble open.
    if (code == 3 && midiBubble->isVisible() && preset != midiBubblePreset)
        resetMidiBubble();
}

// ---- look and options -------------------------------------------------------------------

void TonedeckEditor::refresh()
{
    // Hands the chosen scheme to the player, whose getLcdColour the deck constructor reads.
    player->setLcdColour(lookAndFeel.getLcdScheme());
    sendLookAndFeelChange();
    // Panels outside the tree now (the other view's, or all during a transition) take the
    // new colours too, so they show them when they return.
    for (auto* panel : std::initializer_list<juce::Component*>{presetPanel.get(),
                                                               controlPanel.get(), aboutPage.get()})
        if (panel->getParentComponent() == nullptr)
            panel->sendLookAndFeelChange();
    for (auto& animation : animations)
        animation->repaint();
}

void TonedeckEditor::showPresetEditor(bool show)
{
    if (presetBrowser != nullptr)
        presetBrowser->getPresetEdit().setVisible(show);
    // Runs at each closing, even when there is no preset browser.
    if (!show)
        player->updateCurrentUserPreset();
}

void TonedeckEditor::assignationLcdsChanged()
{
    assignationLcdsShown = player->getShowAssignments() != 0;
    controlPanel->showAssignationLcds(assignationLcdsShown);
}

void TonedeckEditor::showParameterBubble(int32_t index, juce::Component* near)
{
    // Indices 0 to 14 get the bubble at their left or right and index 26 gets it below; for
    // others, such as 20, nothing happens.
    const bool sideways = index >= 0 && index <= 14;
    if (!sideways && index != 26)
        return;
    // An open MIDI bubble has priority: the value bubble gives way to it, whereas showMidiBubble
    // closes the value bubble.
    if (midiBubbleIndex != -1)
        return;
    resetMidiBubble();
    parameterBubbleIndex = index;
    parameterBubble->setParameter(index);
    parameterBubble->allowSides(sideways
                                    ? juce::BubbleComponent::left | juce::BubbleComponent::right
                                    : juce::BubbleComponent::below);
    showBubbleNear(*parameterBubble, near);
}

void TonedeckEditor::hideParameterBubble()
{
    parameterBubbleIndex = -1;
    // The destructor resets the bubbles before the panels, so a call made during a panel's
    // teardown would find null here.
    if (parameterBubble == nullptr)
        return;
    parameterBubble->setParameter(-1);
    parameterBubble->setVisible(false);
}

void TonedeckEditor::showMidiBubble(int32_t index, juce::Component* near, int32_t kind)
{
    // These three indices have no MIDI bubble; returning first leaves an open bubble as it is.
    if (index == 15 || index == 16 || index == 26)
        return;
    hideParameterBubble();
    midiBubbleIndex = index;
    midiBubbleKind = kind;
    // Noted so that presetManagerChanged can tell a real change of preset from news of this one;
    // it compares addresses only.
    midiBubblePreset = player->getCurrentPreset();
    midiBubble->setParameter(index);
    showBubbleNear(*midiBubble, near);
}

void TonedeckEditor::resetMidiBubble()
{
    midiBubbleIndex = -1;
    midiBubbleKind = -1;
    if (midiBubble == nullptr)
        return;
    midiBubble->setParameter(-1);
    midiBubble->setVisible(false);
}

void TonedeckEditor::showBubbleNear(CPlacedBubble& bubble, juce::Component* near)
{
    // A bubble has no parent before its first use and while a transition plays.
    if (bubble.getParentComponent() != this)
        addChildComponent(bubble);
    // A control outside the editor gives no place to point at, so the bubble stays where it was.
    if (near != nullptr && isParentOf(near))
        bubble.pointAt(*near);
    bubble.setVisible(true);
    bubble.toFront(false);
}

void TonedeckEditor::toggleAbout(int32_t)
{
    // Centred at each call, as the views differ in height.
    aboutPage->setCentrePosition(getWidth() / 2, getHeight() / 2);
    aboutPage->setVisible(!aboutPage->isVisible());
    if (aboutPage->isVisible())
        aboutPage->toFront(false);
}

// ---- browse list ------------------------------------------------------------------------

void TonedeckEditor::addBrowsable(Browsable* item)
{
    browseList.add(item);
}

void TonedeckEditor::removeBrowsable(Browsable* item)
{
    // Null empties the whole list. browseIndex is left alone in either case, so its users check it
    // against the list's size.
    if (item == nullptr)
    {
        browseList.clear();
        browseList.minimiseStorageOverheads();
        return;
    }
    browseList.removeFirstMatchingValue(item);
}

void TonedeckEditor::browseFilter(int32_t step)
{
    if (!onMessageThread())
    {
        // A step of 0 is dropped here, while on the message thread it highlights the current entry
        // again.
        if (step != 0)
            handedOverCommands.push(step);
        return;
    }
    // Steps waiting from other threads are applied before this one.
    deliverHandedOver();
    applyBrowseStep(step);
}

void TonedeckEditor::activateFilter()
{
    if (!onMessageThread())
    {
        handedOverCommands.push(BrowseCommands::kActivate);
        return;
    }
    deliverHandedOver();
    applyActivate();
}

void TonedeckEditor::applyBrowseStep(int32_t step)
{
    const int count = browseList.size();
    // Must come before the wrapping loops, which would never end with a count of 0.
    if (count == 0)
        return;
    if (browseIndex >= 0 && browseIndex < count && browseList[browseIndex] != nullptr)
        browseList[browseIndex]->setBrowsed(false);
    browseIndex += step;
    // Wraps at both ends, also for steps longer than the list: with 5 entries, index 4 and step 2
    // give 6 and then 1, while index 0 and step -1 give 4.
    while (browseIndex >= count)
        browseIndex -= count;
    while (browseIndex < 0)
        browseIndex += count;
    if (browseList[browseIndex] != nullptr)
        browseList[browseIndex]->setBrowsed(true);
}

void TonedeckEditor::applyActivate()
{
    // Does nothing if the list has shrunk below the index since the last step.
    if (browseIndex >= 0 && browseIndex < browseList.size() && browseList[browseIndex] != nullptr)
        browseList[browseIndex]->activate();
}
