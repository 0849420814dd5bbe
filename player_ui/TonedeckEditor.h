#pragma once

// The player's editor: the one component the player filter creates for its window. It owns
// and lays out the tool bar, the preset panel, the control panel and the about page, and
// switches between three views (0 controls 800 x 400, 1 browser 800 x 360, 2 full 800 x 700),
// at once or through a frame animation. It is the hub of parameter notifications: widgets
// register under a parameter's index and the player reports every change through
// parameterChanged, from whatever thread made it. It keeps the browse list that the
// keyboard's search knob steps through, and carries the player's LCD look-and-feel.
//
// Message thread, except parameterChanged, browseFilter and activateFilter (any thread;
// off the message thread they hand over through EditorHandOver, which neither allocates nor
// locks).

#include "player/EditorHandOver.h"
#include "player/IVelmoraEditor.h"
#include "player/presets/PresetManagerListener.h"
#include "player_ui/CAboutPanel.h"
#include "player_ui/CBitmapAnim.h"
#include "player_ui/CBubbles.h"
#include "player_ui/CControlPanel.h"
#include "player_ui/CPanel.h"
#include "player_ui/CPresetPanel.h"
#include "player_ui/CToolBar.h"
#include "player_ui/CVLookAndFeel.h"
#include "plugin_filter/AudioFilterBase.h"

#include <map>
#include <memory>

class Tonedeck;
class IVelmoraInstrument;

class TonedeckEditor : public AudioFilterEditor,
                       public IVelmoraEditor,
                       public CBitmapAnimListener,
                       private PresetManagerListener,
                       private juce::Timer
{
public:
    enum ViewMode : int32_t
    {
        controlsView = 0,
        browserView = 1,
        fullView = 2
    };
    static constexpr int kWidth = 800;
    static constexpr int kFullHeight = 700;
    static constexpr int kControlsHeight = 400;
    static constexpr int kBrowserHeight = 360;
    static constexpr int kControlsViewTop = 60;
    static constexpr int kFullViewControlTop = 360;
    // How often the message thread collects notifications handed over by other threads.
    static constexpr int kHandOverMs = 10;

    explicit TonedeckEditor(Tonedeck& player);
    // For tests and other hosts of the editor: any player face (not owned).
    explicit TonedeckEditor(IVelmoraInstrument& player, int32_t lcdScheme = 0);
    ~TonedeckEditor() override;

    // IVelmoraEditor
    void parameterChanged(int32_t index, float value) override;
    void addParameterListener(int32_t index, IParameterListener* listener) override;
    void removeParameterListener(int32_t index, IParameterListener* listener) override;
    void showPresetEditor(bool show) override;
    void refresh() override;
    void showPanel(int32_t mode) override;
    void assignationLcdsChanged() override;
    void showParameterBubble(int32_t index, juce::Component* near) override;
    void hideParameterBubble() override;
    void showMidiBubble(int32_t index, juce::Component* near, int32_t kind) override;
    void resetMidiBubble() override;
    void toggleAbout(int32_t ignored) override;
    CVLookAndFeel* getPlayerLookAndFeel() override { return &lookAndFeel; }
    void addBrowsable(Browsable* item) override;
    void removeBrowsable(Browsable* item) override;
    void browseFilter(int32_t step) override;
    void activateFilter() override;

    // CBitmapAnimListener: a view transition has played to its end.
    void animationFinished(int code) override;

    void paint(juce::Graphics& g) override;
    void resized() override {}
    void mouseDown(const juce::MouseEvent& e) override;

    int32_t getViewMode() const noexcept { return viewMode; }
    CToolBar& getToolBar() noexcept { return *toolBar; }
    CPanel& getPresetPanel() noexcept { return *presetPanel; }
    // The preset browser inside the preset panel; null for a player without preset manager.
    CPresetPanel* getPresetBrowser() noexcept { return presetBrowser; }
    CControlPanel& getControlPanel() noexcept { return *controlPanel; }
    CAboutPanel& getAboutPage() noexcept { return *aboutPage; }
    // Animation 0 = A, 1 = B, 2 = C.
    CBitmapAnim& getAnimation(int which) noexcept { return *animations[which]; }
    int32_t getBrowseIndex() const noexcept { return browseIndex; }
    int getNumBrowsables() const noexcept { return browseList.size(); }
    // The parameter the value bubble is bound to (-1 none), the MIDI bubble's pair.
    int32_t getParameterBubbleIndex() const noexcept { return parameterBubbleIndex; }
    int32_t getMidiBubbleIndex() const noexcept { return midiBubbleIndex; }
    int32_t getMidiBubbleKind() const noexcept { return midiBubbleKind; }
    bool areAssignationLcdsShown() const noexcept { return assignationLcdsShown; }
    CBubbleMidiSetting& getMidiBubble() noexcept { return *midiBubble; }
    CBubbleParamComponent& getParameterBubble() noexcept { return *parameterBubble; }

    // Message thread: delivers what other threads handed over (the timer does it every
    // kHandOverMs).
    void deliverHandedOver();

private:
    void build(int32_t lcdScheme);
    void dispatchParameterChange(int32_t index, float value);
    void applyBrowseStep(int32_t step);
    void applyActivate();
    void layOutMode();
    void addHiddenChildren();
    void hideBubblesAndAbout();
    void showBubbleNear(CPlacedBubble& bubble, juce::Component* near);
    void timerCallback() override { deliverHandedOver(); }
    // A preset change closes the MIDI bubble: it would describe a mapping no longer shown
    // and keep holding back the value bubbles.
    void presetManagerChanged(int code, int, int, CVPreset*) override;

    IVelmoraInstrument* player;
    // The player filter whose mailbox the timer drains (null for an editor over a bare
    // instrument).
    Tonedeck* deck = nullptr;
    CVLookAndFeel lookAndFeel;
    juce::Image backgrounds[3];
    juce::Array<Browsable*> browseList;
    int32_t browseIndex = -1;
    std::multimap<int32_t, IParameterListener*> parameterListeners;
    std::unique_ptr<CToolBar> toolBar;
    std::unique_ptr<CControlPanel> controlPanel;
    std::unique_ptr<CPanel> presetPanel;
    CPresetPanel* presetBrowser = nullptr; // presetPanel itself when it is the browser
    std::unique_ptr<CAboutPanel> aboutPage;
    int32_t viewMode = fullView;
    std::unique_ptr<CBitmapAnim> animations[3];
    CBitmapAnim* activeAnimation = nullptr;

    // The bubbles' bindings until the bubbles themselves are built.
    int32_t parameterBubbleIndex = -1;
    int32_t midiBubbleIndex = -1;
    int32_t midiBubbleKind = -1;
    // The preset on show when the MIDI bubble opened (compared, never dereferenced).
    const CVPreset* midiBubblePreset = nullptr;
    bool assignationLcdsShown = false;
    // Declared after the listener map: they unregister from it when destroyed.
    std::unique_ptr<CBubbleMidiSetting> midiBubble;
    std::unique_ptr<CBubbleParamComponent> parameterBubble;

    ParameterSlots handedOverParameters;
    BrowseCommands handedOverCommands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TonedeckEditor)
};
