#include "player/standalone/StandaloneMainWindow.h"

#include "keyboard/StandaloneFlag.h"
#include "player/standalone/DisplayFlush.h"
#include "player/standalone/PluginFilterFactory.h"
#include "player/standalone/StandaloneAudioPreferences.h"
#include "player/standalone/StandaloneDeviceSetup.h"
#include "player/standalone/StandaloneFilterHooks.h"
#include "player/standalone/StandalonePreferences.h"
#include "plugin_filter/AudioFilterBase.h"

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int windowWidthWithoutEditor = 400;
constexpr int windowHeightWithoutEditor = 300;

void printLine(const juce::String& text)
{
    std::printf("Wavorium: %s\n", text.toRawUTF8());
    std::fflush(stdout);
}

bool mayOpenMessageBoxes()
{
    const char* quiet = std::getenv("VELMORA_NONINTERACTIVE");
    return quiet == nullptr || *quiet == 0;
}
} // namespace

StandaloneMainWindow::OpenedDevice
StandaloneMainWindow::openDevice(const juce::File& prefsFile,
                                 std::shared_ptr<StandaloneDeviceSetup::JackQuestion> jackQuestion)
{
    // Asked before the device manager scans, which would wait for ever on a server that
    // hangs.
    if (jackQuestion == nullptr)
        jackQuestion = StandaloneDeviceSetup::startAskingJackServer();

    OpenedDevice device;
    device.deviceManager = std::make_unique<AudioFilterStreamingDeviceManager>();
    const auto savedState = StandalonePreferences::readDeviceState(prefsFile);
    const auto jackServer = StandaloneDeviceSetup::awaitJackServer(
        jackQuestion, StandaloneDeviceSetup::jackAnswerLimitMs);
    // The question's own scan of the server gives the manager its JACK devices.
    device.opening = StandaloneDeviceSetup::openUnsettled(
        *device.deviceManager, savedState.get(), jackServer,
        StandaloneDeviceSetup::takeScannedJack(jackQuestion),
        StandaloneDeviceSetup::takeScannedOtherTypes(jackQuestion));
    device.jackQuestion = std::move(jackQuestion);
    return device;
}

StandaloneMainWindow::StandaloneMainWindow(
    const juce::String& title, const juce::File& prefsFile,
    std::shared_ptr<StandaloneDeviceSetup::JackQuestion> jackQuestion)
    : StandaloneMainWindow(title, prefsFile, openDevice(prefsFile, std::move(jackQuestion)))
{
}

StandaloneMainWindow::AttachedPlayer StandaloneMainWindow::attachPlayer(OpenedDevice device)
{
    AttachedPlayer player;
    // The keyboard manager, created with the filter, reads this flag.
    Standalone::setIsStandalone(true);
    player.filter.reset(createPluginFilter());

    if (player.filter == nullptr)
        printLine("the filter could not be created; running without it");
    // The player's one-time initialisation runs here, before the filter meets the device.
    else if (auto* hooks = dynamic_cast<StandaloneFilterHooks*>(player.filter.get()))
        hooks->initialiseBeforeAudio();

    // The server has shown the device's connections meanwhile, mostly: settled before the
    // filter is attached, so that it is prepared once, with both outputs.
    player.opened = StandaloneDeviceSetup::finishOpening(*device.deviceManager, device.opening);
    printLine(player.opened.description);

    device.deviceManager->setFilter(player.filter.get());

    // Made while the device plays the filter, as a plug-in's editor is opened while its host
    // plays it; the filter's callback lock keeps its blocks out while it is made active.
    if (player.filter != nullptr)
    {
        player.editor.reset(player.filter->createEditor());
        if (player.editor != nullptr)
        {
            const juce::ScopedLock lock(player.filter->getCallbackLock());
            player.filter->setActiveEditor(player.editor.get());
        }
    }
    player.device = std::move(device);
    return player;
}

StandaloneMainWindow::StandaloneMainWindow(const juce::String& title, const juce::File& prefsFile,
                                           OpenedDevice device)
    : StandaloneMainWindow(title, prefsFile, attachPlayer(std::move(device)))
{
}

StandaloneMainWindow::StandaloneMainWindow(const juce::String& title, const juce::File& prefsFile,
                                           AttachedPlayer player)
    : juce::DocumentWindow(title,
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                               juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    , filter(std::move(player.filter))
    , deviceManager(std::move(player.device.deviceManager))
    , preferencesFile(prefsFile)
    , audioDeviceReport(player.opened.description)
{
    setResizable(false, false);
    setMenuBar(this, menuBarHeight);
    if (auto* bar = getMenuBarComponent())
        bar->setLookAndFeel(&menuLook);

    if (player.editor != nullptr)
    {
        editor = player.editor.get();
        setContentOwned(player.editor.release(), true);
    }
    else
    {
        setSize(windowWidthWithoutEditor, windowHeightWithoutEditor);
    }

    centreWithSize(getWidth(), getHeight());
    // The first frame decodes the skin images it shows, which takes tens of milliseconds (far
    // more on a busy machine); drawn once off the screen before the window maps, so that the
    // window's own first paint only copies them and the window is not black meanwhile.
    createComponentSnapshot(getLocalBounds());
    setVisible(true);
    // Painted now, not when the message loop next runs: what is left of the start (closing
    // the start's client of the JACK server) keeps the loop waiting, and until then the
    // window would show black. The frame is sent to the display at once for the same
    // reason: it would otherwise wait in the connection's buffer for the loop.
    repaint();
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
    flushDrawingToDisplay();
    // The start's own client of the server is not needed once the device is open; closed
    // only now, so that the window shows first.
    player.device.jackQuestion.reset();

    if (player.opened.error.isNotEmpty() && mayOpenMessageBoxes())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title,
                                               "No audio device could be opened:\n" +
                                                   player.opened.error +
                                                   "\n\nChoose one in File > Audio & Midi "
                                                   "Preferences...");
}

StandaloneMainWindow::~StandaloneMainWindow()
{
    const auto state = deviceManager->createStateXml();
    if (!StandalonePreferences::write(preferencesFile, state.get()))
        printLine("could not write " + preferencesFile.getFullPathName());

    setMenuBar(nullptr);
    deviceManager->setFilter(nullptr);

    if (filter != nullptr)
    {
        const juce::ScopedLock lock(filter->getCallbackLock());
        if (filter->getActiveEditor() == editor)
            filter->setActiveEditor(nullptr);
    }
    clearContentComponent();
    editor = nullptr;

    filter.reset();
    deviceManager.reset();
}

StandaloneMainWindow::MenuLook::MenuLook()
{
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(background));
    setColour(juce::PopupMenu::textColourId, juce::Colour(text));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(highlight));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(highlightedText));
    setColour(juce::PopupMenu::headerTextColourId, juce::Colour(text));
}

void StandaloneMainWindow::MenuLook::drawMenuBarBackground(juce::Graphics& g, int width, int height,
                                                           bool, juce::MenuBarComponent&)
{
    g.fillAll(juce::Colour(background));
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(0, height - 1, width, 1);
}

void StandaloneMainWindow::MenuLook::drawPopupMenuBackground(juce::Graphics& g, int width,
                                                             int height)
{
    g.fillAll(juce::Colour(background));
    g.setColour(juce::Colour(text).withAlpha(0.35f));
    g.drawRect(0, 0, width, height);
}

juce::StringArray StandaloneMainWindow::getMenuBarNames()
{
    return {"File"};
}

juce::PopupMenu StandaloneMainWindow::getMenuForIndex(int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    if (topLevelMenuIndex == 0)
    {
        menu.addItem(audioMidiPreferencesCommand, "Audio & Midi Preferences...");
        menu.addItem(optionsCommand, "Options...");
        menu.addItem(quitCommand, "Quit");
    }
    return menu;
}

void StandaloneMainWindow::menuItemSelected(int menuItemID, int)
{
    switch (menuItemID)
    {
    case audioMidiPreferencesCommand:
        showAudioPreferences();
        break;
    case optionsCommand:
        toggleOptionsPage();
        break;
    case quitCommand:
        closeButtonPressed();
        break;
    default:
        break;
    }
}

void StandaloneMainWindow::resized()
{
    if (editor != nullptr && !isMinimised())
    {
        const auto border = getContentComponentBorder();
        const int width = editor->getWidth() + border.getLeftAndRight();
        const int height = editor->getHeight() + border.getTopAndBottom();
        if (getWidth() != width || getHeight() != height)
        {
            // Laid out only at the editor's size, which the window takes back here.
            setSize(width, height);
            return;
        }
    }
    juce::DocumentWindow::resized();
}

void StandaloneMainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void StandaloneMainWindow::showAudioPreferences()
{
    // Devices plugged in since the last look should appear in the dialog.
    for (auto* type : deviceManager->getAvailableDeviceTypes())
        type->scanForDevices();

    {
        StandaloneAudioPreferences dialog(*deviceManager);
        dialog.runModally();
    }

    if (auto* hooks = dynamic_cast<StandaloneFilterHooks*>(filter.get()))
        hooks->requestKeyboardSearch();
}

void StandaloneMainWindow::toggleOptionsPage()
{
    if (auto* hooks = dynamic_cast<StandaloneFilterHooks*>(filter.get()))
        hooks->toggleOptionsPage();
}
