/*
 * Puts the import question to the user in a modal box, or answers it without one when no window
 * can be shown. One check of the environment, the calling thread and the display list decides
 * which way is taken.
 */
#include "player/presets/PresetImportQuestion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

const juce::String PresetImportQuestion::title = "Import presets";
// The trailing space separates the question from the bracketed answer when the text is printed.
const juce::String PresetImportQuestion::message =
    "Some presets already exists in the database. What would you like to do with them ? ";
const juce::String PresetImportQuestion::duplicateButton = "Duplicate";
const juce::String PresetImportQuestion::replaceButton = "Replace";
const juce::String PresetImportQuestion::skipButton = "Skip";

namespace
{
bool canShowWindows()
{
    // A variable that is set but empty counts as unset.
    if (const char* quiet = std::getenv("VELMORA_NONINTERACTIVE"); quiet && *quiet)
        return false;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        return false;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // The thread test comes first, so the desktop is only queried on the message thread.
    return mm != nullptr && mm->isThisTheMessageThread() &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

PresetImportChoice PresetImportQuestion::askWithMessageBox()
{
    if (!canShowWindows())
    {
        std::printf("%s: %s(%s)\n", title.toRawUTF8(), message.toRawUTF8(), skipButton.toRawUTF8());
        // Flushed at once so the line appears even when stdout is buffered.
        std::fflush(stdout);
        return PresetImportChoice::skip;
    }

    // 1 and 2 are the first two buttons; the third button and closing the box give 0.
    const int answer = juce::AlertWindow::showYesNoCancelBox(
        juce::MessageBoxIconType::QuestionIcon, title, message, duplicateButton, replaceButton,
        skipButton, nullptr, nullptr);
    if (answer == 1)
        return PresetImportChoice::duplicate;
    if (answer == 2)
        return PresetImportChoice::replace;
    return PresetImportChoice::skip;
}
