/*
 * Answers the file-dialog library's request by running a blocking JUCE chooser and copying the
 * result into the caller's two buffers. It returns 1 when both parts were copied; a refusal, a
 * cancel or a part that does not fit gives 0.
 */
#include "platform/filedialog/FileDialogHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>

namespace
{
bool canShowWindows()
{
    // Any non-empty value counts, even "0"; an empty variable is treated as unset.
    if (const char* quiet = std::getenv("VELMORA_NONINTERACTIVE"); quiet && *quiet)
        return false;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        return false;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // The chooser below waits in a modal loop, which belongs on the message thread.
    return mm != nullptr && mm->isThisTheMessageThread();
}

// "Dovrel Preset File (*.dovbank)|*.dovbank||" -> "*.dovbank"; the extension alone when
// the filter holds no pattern.
juce::String patternsOf(const char* extension, const char* filter)
{
    juce::StringArray parts;
    parts.addTokens(juce::String::fromUTF8(filter), "|", "");
    // Drops the empty pieces that a closing "||" leaves, so the count below is of real parts.
    parts.removeEmptyStrings();
    if (parts.size() >= 2)
        return parts[1].replaceCharacter(';', ',');
    const auto ext = juce::String::fromUTF8(extension);
    return ext.isEmpty() ? juce::String("*") : "*" + ext;
}

bool copyOut(const juce::String& text, char* out, size_t size)
{
    const auto utf8 = text.toStdString();
    if (out == nullptr || utf8.size() + 1 > size)
        return false;
    // The size includes the terminating NUL: a 260-byte buffer takes at most 259 bytes of UTF-8,
    // and longer text is refused rather than cut.
    std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return true;
}
} // namespace

extern "C" __attribute__((visibility("default"))) int32_t
velmora_platform_file_dialog(int32_t forSaving, const char* extension, const char* filter,
                             char* folder, size_t folderSize, char* name, size_t nameSize)
{
    if (!canShowWindows())
        return 0;
    juce::FileChooser chooser(forSaving ? "Save" : "Open", juce::File(),
                              patternsOf(extension, filter));
    // The true makes the chooser ask before an existing file is picked for saving.
    const bool chosen =
        forSaving ? chooser.browseForFileToSave(true) : chooser.browseForFileToOpen();
    if (!chosen)
        return 0;
    const auto file = chooser.getResult();
    // The folder may already be filled when the name is refused, so the buffers count only with a
    // return of 1.
    if (!copyOut(file.getParentDirectory().getFullPathName(), folder, folderSize) ||
        !copyOut(file.getFileName(), name, nameSize))
        return 0;
    return 1;
}

void installFileDialogHost()
{
    // Referencing the function keeps it in programs that link this layer statically.
    static volatile auto keep = &velmora_platform_file_dialog;
    (void)keep;
}
