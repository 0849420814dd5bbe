/*
 * Keeps the chosen multi and the programs chosen in the two parts in step, in both directions.
 * Downwards, selectPreset pushes a multi's two references into the part filters; upwards,
 * presetFilterChanged writes a newly chosen program's identifier into the current multi. Both
 * directions share the two last-program pointers, which tell an announcement caused by selecting a
 * multi from one that brings another program. State travels in a fixed order: multi, lower, upper.
 */
#include "engines/meridan/plugin/MeridanMultiFilterManager.h"

#include "engines/meridan/plugin/MeridanMultiManager.h"
#include "engines/meridan/plugin/VelmoraAudioFilter.h"

namespace meridan
{
MeridanMultiFilterManager::MeridanMultiFilterManager(MeridanProgramFilterManager& lower,
                                                     MeridanProgramFilterManager& upper)
    : lowerFilter(lower)
    , upperFilter(upper)
{
    lowerFilter.addListener(this);
    upperFilter.addListener(this);
    setSortOrder(MeridanMultiManager::kMode, 0);
}

MeridanMultiFilterManager::~MeridanMultiFilterManager()
{
    // The part filters outlive this object, so it must leave their listener lists before it goes.
    lowerFilter.removeListener(this);
    upperFilter.removeListener(this);
}

void MeridanMultiFilterManager::addListener(VelmoraPresetFilterManagerListener* listener)
{
    VelmoraPresetFilterManager::addListener(listener);
    lowerFilter.addListener(listener);
    upperFilter.addListener(listener);
}

void MeridanMultiFilterManager::removeListener(VelmoraPresetFilterManagerListener* listener)
{
    VelmoraPresetFilterManager::removeListener(listener);
    lowerFilter.removeListener(listener);
    upperFilter.removeListener(listener);
}

void MeridanMultiFilterManager::getPresetNames(juce::StringArray& names)
{
    // The array may already hold names from elsewhere; only those the base class appends get a
    // prefix. With three names there before, names[3] belongs to preset 0.
    const int first = names.size();
    VelmoraPresetFilterManager::getPresetNames(names);
    for (int i = first; i < names.size(); ++i)
    {
        const auto mode = getPresetAt(i - first)->getAttribute(MeridanMultiManager::kMode);
        const char* prefix = mode == "Whole"   ? "w: "
                             : mode == "Dual"  ? "d: "
                             : mode == "Split" ? "s: "
                                               : "";
        names.set(i, prefix + names[i]);
    }
}

void MeridanMultiFilterManager::selectPreset(VelmoraPreset* multi, bool)
{
    if (multi != nullptr)
    {
        // The references are noted before the program filter managers announce their
        // selections, so a multi's selection never rewrites its own references.
        lastLowerProgram =
            lowerFilter.getPresetById(multi->getAttribute(MeridanMultiManager::kLowerProgram));
        lowerFilter.selectPreset(lastLowerProgram, true);
        lastUpperProgram =
            upperFilter.getPresetById(multi->getAttribute(MeridanMultiManager::kUpperProgram));
        upperFilter.selectPreset(lastUpperProgram, true);
    }
    // Tested only after both programs were selected: choosing the current multi again still
    // reselects its programs but does not switch the multi.
    if (multi == getSelected())
        return;
    switchTo(multi);
}

void MeridanMultiFilterManager::restoreState(juce::InputStream& input)
{
    // A damaged record leaves the stream where nothing after it can be read: stop there.
    if (restoreRecord(input) && lowerFilter.restoreRecord(input))
        upperFilter.restoreRecord(input);
}

void MeridanMultiFilterManager::saveState(juce::OutputStream& output)
{
    VelmoraPresetFilterManager::saveState(output);
    lowerFilter.saveState(output);
    upperFilter.saveState(output);
}

void MeridanMultiFilterManager::followProgram(MeridanProgramFilterManager& filter,
                                              VelmoraPreset*& last, const char* reference)
{
    // A program equal to the noted one is the echo of a multi's own selection, or a repeat, and
    // leaves the reference alone.
    auto* program = filter.getCurrentPreset();
    if (program == nullptr || program == last)
        return;
    // Noted even when there is no current multi to rewrite.
    last = program;
    if (auto* multi = getCurrentPreset())
        multi->setAttribute(reference, program->getPresetId(), true);
}

void MeridanMultiFilterManager::presetFilterChanged(int code, int a, int, VelmoraPreset*)
{
    if (code == presetSelected)
    {
        // The first argument is compared with the part filters' identifiers; the multi filter's
        // own identifier matches neither branch, so its selections are passed over.
        if (a == kUpperFilterId)
            followProgram(upperFilter, lastUpperProgram, MeridanMultiManager::kUpperProgram);
        else if (a == kLowerFilterId)
            followProgram(lowerFilter, lastLowerProgram, MeridanMultiManager::kLowerProgram);
    }
    else if (code == VelmoraPresetManager::modifiedChanged)
    {
        // The arguments are not consulted: both parts' current programs are looked at, and a
        // modified one in either marks the multi.
        auto* lower = lowerFilter.getCurrentPreset();
        if (lower != nullptr && lower->isModified())
            setModified(getCurrentPreset(), true, true);
        auto* upper = upperFilter.getCurrentPreset();
        if (upper != nullptr && upper->isModified())
            setModified(getCurrentPreset(), true, true);
    }
}

void MeridanMultiFilterManager::parameterChanged(int index, float value)
{
    if (index == kMultiModeParameter)
    {
        static constexpr const char* kModes[] = {"Whole", "Dual", "Split"};
        // The step picks the text directly, so the order of kModes is the meaning of the
        // parameter's three steps.
        const juce::String mode = kModes[VelmoraAudioFilter::stepIndex(3, value)];
        if (auto* multi = getCurrentPreset();
            multi != nullptr && multi->getAttribute(MeridanMultiManager::kMode) != mode)
            multi->setAttribute(MeridanMultiManager::kMode, mode, true);
    }
    else if (index == kPartSelectionParameter)
    {
        partSelection = VelmoraAudioFilter::stepIndex(2, value);
        postFilterMessage(partSelected, partSelection, nullptr);
    }
}
} // namespace meridan
