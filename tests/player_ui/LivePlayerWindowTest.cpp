// The window over a real player playing engine E. The on-screen keyboard: a press on the
// middle C reaches the player's audio processing through the MIDI manager, sounds at
// 261.6 Hz while held and lights the key from the manager's report; the release ends the
// note and darkens the key. Knobs and sliders: drags reach the parameter through the host,
// inside balanced edit gestures. MIDI learn through the bubble: a controller sent to the
// player is assigned, shown, and then drives the knob.

#include "player/PlayerFiles.h"
#include "player/Tonedeck.h"
#include "player/presets/IPresetManager.h"
#include "player_ui/CPresetPanel.h"
#include "player_ui/PlayerUserInterface.h"
#include "player_ui/TonedeckEditor.h"
#include "plugin_filter/CreatePluginFilter.h"
#include "tests/player_ui/KeptScreenshots.h"
#include "tests/player_ui/PlayerUiTestSupport.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
constexpr int kBlock = 256;
constexpr double kRate = 44100.0;

juce::MouseEvent mouseEventAt(juce::Component& c, juce::Point<int> p)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {},
                            1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), p.toFloat(),
                            juce::Time(), 1, false);
}

class LivePlayerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        installed = copyStagedFactoryLibrary(env.makeInstallFolder());
        installPlayerUserInterface();
        PlayerFiles::pluginPrefsFile().deleteFile();
    }
    void TearDown() override { setPlayerUiHooks({}); }

    // Blocks as a host runs them, the message loop between them; the left channel. The
    // first block carries the given MIDI.
    std::vector<float> render(AudioFilterBase& target, double seconds,
                              const juce::MidiBuffer& first = {})
    {
        std::vector<float> left;
        juce::AudioSampleBuffer output(2, kBlock);
        const juce::AudioSampleBuffer noInput;
        for (int done = 0; done < static_cast<int>(seconds * kRate); done += kBlock)
        {
            juce::MidiBuffer midi;
            if (done == 0)
                midi = first;
            {
                const juce::ScopedLock lock(target.getCallbackLock());
                target.processBlock(noInput, output, false, midi);
            }
            left.insert(left.end(), output.getReadPointer(0), output.getReadPointer(0) + kBlock);
            pump(1);
        }
        return left;
    }

    // A prepared player on a steady preset, with its window as active editor.
    void start()
    {
        ASSERT_TRUE(installed) << "staged store missing: build wavorium_factory";
        filter.reset(createPluginFilter());
        player = dynamic_cast<Tonedeck*>(filter.get());
        ASSERT_NE(player, nullptr);
        testing::internal::CaptureStdout();
        filter->prepareToPlay(kRate, kBlock);
        testing::internal::GetCapturedStdout();
        // Square-Solo: a steady tone whose pitch is easy to measure.
        auto* preset = player->getPresetManager()->getPresetById("D3F0_4");
        ASSERT_NE(preset, nullptr);
        player->selectPreset(preset);
        for (int i = 0;
             i < 400 && (player->getCurrentPreset() != preset || player->isSelectionPending()); ++i)
            render(*filter, 0.01);
        ASSERT_EQ(player->getCurrentPreset(), preset);
        editor.reset(filter->createEditor());
        window = dynamic_cast<TonedeckEditor*>(editor.get());
        ASSERT_NE(window, nullptr);
        player->setActiveEditor(editor.get());
    }
    void stop()
    {
        if (player != nullptr)
            player->setActiveEditor(nullptr);
        editor.reset();
        if (filter != nullptr)
            filter->releaseResources();
        filter.reset();
        pump(50);
    }

    ScopedTestEnvironment env;
    bool installed = false;
    std::unique_ptr<AudioFilterBase> filter;
    Tonedeck* player = nullptr;
    std::unique_ptr<AudioFilterEditor> editor;
    TonedeckEditor* window = nullptr;
};

// A host that records the edit gestures and sets each automated change back, as a host
// does.
class RecordingHost : public AudioFilterBase::FilterNativeCallbacks
{
public:
    explicit RecordingHost(AudioFilterBase& f)
        : filter(f)
    {
    }
    bool getCurrentPositionInfo(PlayPosition&) override { return false; }
    void informHostOfParameterChange(int32_t index, float value) override
    {
        ++changes[index];
        filter.setParameter(index, value);
    }
    void beginParameterGesture(int32_t index) override { log.add("begin " + juce::String(index)); }
    void endParameterGesture(int32_t index) override { log.add("end " + juce::String(index)); }
    void updateHostDisplay() override {}

    juce::StringArray log;
    std::map<int32_t, int> changes;

private:
    AudioFilterBase& filter;
};

juce::MouseEvent dragTo(juce::Component& c, juce::Point<int> from, juce::Point<int> to,
                        juce::ModifierKeys mods = {})
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), to.toFloat(), mods,
                            1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), from.toFloat(),
                            juce::Time(), 1, false);
}
} // namespace

TEST_F(LivePlayerWindowTest, MiddleCSoundsWhileHeldAndLightsItsKey)
{
    start();
    ASSERT_NE(window, nullptr);
    auto& keys = window->getControlPanel().getKeyboard();
    auto& middleC = keys.getKey(7);
    const auto at = middleC.getBounds().getCentre().translated(0, 60);

    const auto before = render(*filter, 0.3);
    EXPECT_LT(audio_analysis::rms(before), 1.0e-4) << "silent before the press";

    keys.mouseDown(mouseEventAt(keys, at));
    const auto held = render(*filter, 1.0);
    ASSERT_TRUE(audio_analysis::allFinite(held));
    EXPECT_GT(audio_analysis::rms(held), 0.003) << "audible while held";
    const size_t n = 8192;
    const double hz =
        audio_analysis::estimatePitchHz(held.data() + held.size() - n, n, kRate, 40.0, 2000.0);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 261.6255653)), 10.0) << hz << " Hz";
    pump(120); // the manager reports played notes every 50 ms
    EXPECT_EQ(keys.getNoteState(60), 1);
    EXPECT_EQ(middleC.frame(), 1) << "lit from the manager's report";

    keys.mouseUp(mouseEventAt(keys, at));
    render(*filter, 2.0);
    const auto after = render(*filter, 0.3);
    EXPECT_LT(audio_analysis::rms(after), 0.1 * audio_analysis::rms(held)) << "released";
    pump(120);
    EXPECT_EQ(middleC.frame(), 0);
    stop();
}

TEST_F(LivePlayerWindowTest, DragsReachTheParameterInsideBalancedHostGestures)
{
    start();
    ASSERT_NE(window, nullptr);
    RecordingHost host(*filter);
    filter->setCallbacks(&host);
    auto& panel = window->getControlPanel();
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);
    struct Case
    {
        juce::Slider* control;
        int32_t parameter;
        int pixels; // upwards
    };
    const Case cases[] = {{panel.getKnob(1), 1, 100}, {panel.getSlider(12), 12, 30}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parameter);
        const float startValue = 0.25f;
        filter->setParameter(c.parameter, startValue);
        pump(30);
        ASSERT_NEAR(c.control->getValue(), startValue, 0.001) << "follows the player";
        const juce::Point<int> at{10, c.control->getHeight() / 2};
        // A Ctrl-click: no gesture, no change.
        c.control->mouseDown(dragTo(*c.control, at, at, ctrl));
        c.control->mouseUp(dragTo(*c.control, at, at, ctrl));
        window->resetMidiBubble();
        EXPECT_EQ(host.changes[c.parameter], 0);
        // A drag upwards.
        const auto to = at.translated(0, -c.pixels);
        c.control->mouseDown(dragTo(*c.control, at, at));
        c.control->mouseDrag(dragTo(*c.control, at, to));
        c.control->mouseUp(dragTo(*c.control, at, to));
        EXPECT_GT(host.changes[c.parameter], 0);
        EXPECT_GT(filter->getParameter(c.parameter), startValue + 0.1f);
        EXPECT_NEAR(filter->getParameter(c.parameter), c.control->getValue(), 0.001);
    }
    EXPECT_EQ(host.log.joinIntoString("|"), "begin 1|end 1|begin 12|end 12");
    filter->setCallbacks(nullptr);
    stop();
}

TEST_F(LivePlayerWindowTest, MidiLearnThroughTheBubble)
{
    start();
    ASSERT_NE(window, nullptr);
    auto& knob = *window->getControlPanel().getKnob(2);
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);
    knob.mouseDown(dragTo(knob, {5, 5}, {5, 5}, ctrl));
    knob.mouseUp(dragTo(knob, {5, 5}, {5, 5}, ctrl));
    auto& bubble = window->getMidiBubble();
    ASSERT_TRUE(bubble.isVisible());
    EXPECT_EQ(bubble.getNameField().getText(), "Filter Resonance");
    bubble.buttonClicked(&bubble.getLearnButton());
    EXPECT_EQ(bubble.getLearnButton().getButtonText(), "Learning ...");

    juce::MidiBuffer controller;
    controller.addEvent(juce::MidiMessage::controllerEvent(1, 74, 100), 0);
    render(*filter, 0.05, controller);
    pump(150); // the manager reports every 50 ms
    EXPECT_EQ(bubble.getControllerField().getText(), "74");
    EXPECT_EQ(bubble.getLearnButton().getButtonText(), "Learn");
    EXPECT_EQ(player->getMidiManager()->getAssignedController(2), 74);

    // The learnt controller now drives the knob.
    juce::MidiBuffer move;
    move.addEvent(juce::MidiMessage::controllerEvent(1, 74, 127), 0);
    render(*filter, 0.5, move);
    pump(50);
    EXPECT_GT(knob.getValue(), 0.9);
    EXPECT_EQ(knob.getFrame(), static_cast<int>(knob.getValue() * 63));
    stop();
}

// The CPU column over engine E's factory library: each row shows its preset's measured class
// (not the column's default on every row), and rows of two classes look apart on screen.
TEST_F(LivePlayerWindowTest, TheCpuColumnShowsEachFactoryPresetsClass)
{
    start();
    ASSERT_NE(window, nullptr);
    auto* browser = window->getPresetBrowser();
    ASSERT_NE(browser, nullptr);
    auto& list = browser->getList();
    auto* manager = player->getPresetManager();
    pump(300); // the list's first refresh
    juce::StringArray shown;
    juce::Array<int> rowsOfClass[8];
    for (int n = 0; n < list.getNumRows(); ++n)
    {
        auto* row = dynamic_cast<CPresetRow*>(list.getComponentForRowNumber(n));
        if (row == nullptr)
            continue;
        const auto stored = manager->getPreset(n)->getAttribute("cpu_usage");
        EXPECT_TRUE(stored.isNotEmpty()) << n;
        EXPECT_EQ(row->getCellText(3), stored) << n;
        shown.addIfNotAlreadyThere(stored);
        rowsOfClass[juce::jlimit(0, 7, stored.getIntValue())].add(n);
    }
    EXPECT_GE(shown.size(), 2) << shown.joinIntoString(",");

    const auto shot = window->createComponentSnapshot(window->getLocalBounds());
    keepShot(shot, "cpu-column.png");
    // The CPU cells of a row of the lowest and of the highest class shown differ in pixels.
    int low = -1, high = -1;
    for (int c = 0; c < 8; ++c)
        if (!rowsOfClass[c].isEmpty())
        {
            low = low < 0 ? rowsOfClass[c][0] : low;
            high = rowsOfClass[c][0];
        }
    ASSERT_NE(low, high);
    const auto cellOf = [&](int n)
    {
        auto* row = list.getComponentForRowNumber(n);
        auto* cell = row->getChildComponent(3);
        return window->getLocalArea(cell, cell->getLocalBounds());
    };
    const auto a = cellOf(low), b = cellOf(high);
    int different = 0;
    for (int y = 0; y < juce::jmin(a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin(a.getWidth(), b.getWidth()); ++x)
            different += shot.getPixelAt(a.getX() + x, a.getY() + y) !=
                                 shot.getPixelAt(b.getX() + x, b.getY() + y)
                             ? 1
                             : 0;
    EXPECT_GT(different, 5) << "the two classes' cells look alike";
    stop();
}
