// The message-box side of the alert layer, for programs and the plug-in build.

#include "platform/gui/AlertWindowHandler.h"

#include "platform/Alert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>

namespace
{
// Atomic because alerts may be raised on other threads than the one that installs the handler.
std::atomic<bool> modalBoxes{true};

// Being on the message thread is not asked for here: the alert function chooses between a waiting
// and a non-waiting box by thread itself.
bool canShowWindows()
{
    if (const char* quiet = std::getenv("VELMORA_NONINTERACTIVE"); quiet && *quiet)
        return false;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        return false;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

extern "C" __attribute__((visibility("default"))) void
velmora_platform_show_alert(const char* title, const char* text)
{
    // Printed before the display check, so the text is put out even when no box can follow.
    Alert::print(title, text);
    if (!canShowWindows())
        return;

    const auto t = juce::String::fromUTF8(title);
    const auto m = juce::String::fromUTF8(text);
    auto* mm = juce::MessageManager::getInstance();
    // Waiting needs both the message thread and modal mode; otherwise the box is queued and the
    // caller goes on.
    if (mm->isThisTheMessageThread() && modalBoxes.load())
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, t, m);
    else
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, t, m);
}

void showInformationBox(const juce::String& title, const juce::String& text,
                        const juce::String& buttonText)
{
    Alert::print(title.toRawUTF8(), text.toRawUTF8());
    if (!canShowWindows())
        return;
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon, title, text,
                                           buttonText);
}

void installAlertWindowHandler(bool modal)
{
    // The mode is stored before the handler is set, so the first alert through it already finds
    // the right one.
    modalBoxes.store(modal);
    Alert::setHandler(&velmora_platform_show_alert);
}
