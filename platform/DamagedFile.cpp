/*
 * Keeps the bytes of an unreadable file under a numbered sibling name and reports the outcome
 * through an alert. Both public paths skip a file with no bytes, take a free name, then rename or
 * copy; a failure at either step becomes a null File, which selects the wording of the message.
 * Copying first looks for an identical earlier copy, so repeated reads of one damaged file add
 * neither copies nor alerts.
 */
#include "platform/DamagedFile.h"

#include "platform/Alert.h"

#include <mutex>
#include <set>

namespace
{
constexpr int kMaxAsideNumber = 1000;

// A null kept gives the last wording whatever moved says; moved only tells a rename from a copy.
void tell(const juce::File& file, const juce::File& kept, const juce::String& reason, bool moved)
{
    auto text = "The file " + file.getFullPathName() + " could not be read: it " + reason + ".";
    if (kept != juce::File() && moved)
        text << " It has been kept as " << kept.getFullPathName()
             << ", and the settings it held are not used.";
    else if (kept != juce::File())
        text << " A copy of it as it was has been kept as " << kept.getFullPathName() << ".";
    else
        text << " It could not be kept aside and may be saved over.";
    Alert::show("Damaged file", text.toStdString());
}

bool worthKeeping(const juce::File& file)
{
    return file.existsAsFile() && file.getSize() > 0;
}

// An empty file leaves nothing to keep, and nothing to compare a kept copy with: its user is
// told once a process.
void tellOnceOfEmptyFile(const juce::File& file, const juce::String& reason)
{
    static std::mutex toldMutex;
    static std::set<juce::String> told;
    {
        // The lock covers only the set, so it is released before the alert is shown.
        const std::lock_guard<std::mutex> lock(toldMutex);
        if (!told.insert(file.getFullPathName()).second)
            return;
    }
    Alert::show("Damaged file",
                ("The file " + file.getFullPathName() + " could not be read: it " + reason + ".")
                    .toStdString());
}
} // namespace

juce::File DamagedFile::freeAsideName(const juce::File& file)
{
    for (int n = 1; n <= kMaxAsideNumber; ++n)
    {
        const auto candidate =
            file.getSiblingFile(file.getFileName() + ".damaged-" + juce::String(n));
        // Folders count as taken too: if "a.xml.damaged-1" is a folder, the result is
        // "a.xml.damaged-2".
        if (!candidate.exists())
            return candidate;
    }
    return {};
}

juce::File DamagedFile::moveAside(const juce::File& file, const juce::String& reason)
{
    if (!worthKeeping(file))
        return {};
    auto kept = freeAsideName(file);
    if (kept == juce::File() || !file.moveFileTo(kept))
        kept = juce::File();
    tell(file, kept, reason, true);
    return kept;
}

juce::File DamagedFile::copyAside(const juce::File& file, const juce::String& reason)
{
    if (file.existsAsFile() && file.getSize() == 0)
        tellOnceOfEmptyFile(file, reason);
    if (!worthKeeping(file))
        return {};
    for (int n = 1; n <= kMaxAsideNumber; ++n)
    {
        const auto candidate =
            file.getSiblingFile(file.getFileName() + ".damaged-" + juce::String(n));
        // The first free number ends the comparison; with 1 and 2 taken and neither identical, the
        // new copy becomes 3.
        if (!candidate.exists())
            break;
        if (candidate.hasIdenticalContentTo(file))
            return candidate;
    }
    auto kept = freeAsideName(file);
    if (kept == juce::File() || !file.copyFileTo(kept))
        kept = juce::File();
    tell(file, kept, reason, false);
    return kept;
}
