// Tonedeck's preset selection, preset stepping, user presets and snapshots. Everything
// here runs on the message thread; the audio thread finishes the engine switch that a
// selection arms.

#include "player/Tonedeck.h"

#include "player/IVelmoraEditor.h"
#include "player/presets/PresetVocabulary.h"

namespace
{
constexpr int32_t kEngineF = 6;

// The performance settings a preset may store (pitch-bend range, poly mode, polyphony,
// sequencer step, LFO sync), by their type number and attribute key index.
struct StoredPerformanceSetting
{
    int32_t type;
    int32_t keyIndex;
};
constexpr StoredPerformanceSetting kStoredPerformanceSettings[] = {
    {1, 9}, {3, 10}, {2, 11}, {4, 12}, {5, 13}};
} // namespace

int32_t Tonedeck::engineIdOf(const CVPreset& preset)
{
    // The first value of "instrument_name", compared exactly.
    const auto& name = preset.getAttribute(presetAttributeKeys[instrumentNameKey]);
    for (int32_t id = 0; id < numInstrumentNames; ++id)
        if (name == instrumentNames[id])
            return id;
    return -1;
}

// A preset names its place in its engine's bank tree by its two numeric identifiers: id2 is
// the bank, id1 the preset's position inside that bank counted across its sub-banks in
// order (the presets of sub-bank 0 first, then those of sub-bank 1, ...). A user preset is
// a copy that keeps both, so it loads the sound it was made from before its own values go
// on top. Identifiers outside the engine's tree select its first preset. Engine F selects
// by the "idj" text instead.
PresetLocation Tonedeck::locationOf(const CVPreset& preset, CVelmoraInstrument& proxy)
{
    PresetLocation location;
    location.presetType = preset.getAttribute(presetAttributeKeys[presetTypeKey]);
    location.name = preset.idj;
    if (proxy.getEngineId() == kEngineF)
        return location;

    const int32_t bank = preset.id2;
    if (bank < 0 || bank >= proxy.getNumBanks())
        return location;
    int32_t remaining = preset.id1;
    if (remaining < 0)
        return location;
    const int32_t subBanks = proxy.getNumSubBanks(bank);
    for (int32_t s = 0; s < subBanks; ++s)
    {
        const int32_t count = proxy.getNumPresets(bank, s);
        if (remaining < count)
        {
            location.bank = bank;
            location.subBank = s;
            location.preset = remaining;
            return location;
        }
        remaining -= juce::jmax(0, count);
    }
    return location;
}

void Tonedeck::tellPresetManagerCurrent()
{
    if (presetManager != nullptr)
        presetManager->setCurrentPreset(currentPreset);
}

void Tonedeck::selectPreset(CVPreset* preset)
{
    if (preset == nullptr)
        return;
    const int32_t engineId = engineIdOf(*preset);
    auto* target = getProxy(engineId);
    if (target == nullptr)
        return; // no such engine, or its file did not load

    auto* proxy = beginPresetSelection(preset, engineId, locationOf(*preset, *target));
    if (proxy == nullptr)
        return;

    for (int32_t i = 0; i < kNumHostParameters; ++i)
    {
        int32_t engineParameter = -1;
        if (preset->getParameterMapping(i, engineParameter))
            proxy->setParameterMapping(i, engineParameter);
    }

    // The preset's stored performance settings go to its own engine here, whether or not a
    // window is open, and never to the engine that a switch is replacing. A setting the
    // preset does not store keeps the engine's current one.
    for (const auto& setting : kStoredPerformanceSettings)
    {
        const auto& stored = preset->getAttribute(presetAttributeKeys[setting.keyIndex]);
        if (stored.isNotEmpty())
            proxy->setPerfParam(setting.type, stored.getIntValue());
    }

    // While the switch is pending these reach no engine through setParameter (it holds
    // them for the switch's end, where they set the values the engine already has): they
    // tell the host, the editor and the keyboard the new values.
    for (int32_t i = 0; i < kNumHostParameters; ++i)
    {
        const float stored = preset->performanceValues[static_cast<size_t>(i)];
        if (stored >= 0.0f)
            proxy->setParameter(i, stored);
        const float value = proxy->getParameter(i);
        setParameterNotifyingHost(i, value);
        midiManager.getKeyboardMapper().updateKeyboardControl(i, value);
    }

    finishPresetSelection(preset, proxy);
}

void Tonedeck::nextPreset(bool asynchronous)
{
    if (asynchronous)
    {
        postPlayerMessage(kNextPresetMessage, 0);
        return;
    }
    if (presetManager == nullptr)
        return;
    const int position = presetManager->getPresetIndex(currentPreset);
    selectPreset(presetManager->getPreset(position + 1)); // null past the end: no wrap
}

void Tonedeck::previousPreset(bool asynchronous)
{
    if (asynchronous)
    {
        postPlayerMessage(kPreviousPresetMessage, 0);
        return;
    }
    if (presetManager == nullptr)
        return;
    const int position = presetManager->getPresetIndex(currentPreset);
    if (position > 0)
        selectPreset(presetManager->getPreset(position - 1));
}

void Tonedeck::storeCurrentAsPreset()
{
    if (currentPreset == nullptr || presetManager == nullptr)
        return;
    // The manager may hand back a record it already held; that is the one to fill.
    auto* stored = presetManager->addPreset(new CVPreset(*currentPreset), true);
    if (stored == nullptr)
        return;
    std::array<float, kNumHostParameters> values{};
    for (int32_t i = 0; i < kNumHostParameters; ++i)
        values[static_cast<size_t>(i)] = getParameter(i);
    stored->setPerformanceValues(values.data(), kNumHostParameters);
    stored->toXml();
    selectPreset(stored);
    saveUserPresets();
}

void Tonedeck::updateCurrentUserPreset()
{
    if (currentPreset == nullptr || !currentPreset->isUser || presetManager == nullptr)
        return;
    std::array<float, kNumHostParameters> values{};
    for (int32_t i = 0; i < kNumHostParameters; ++i)
        values[static_cast<size_t>(i)] = getParameter(i);
    currentPreset->setPerformanceValues(values.data(), kNumHostParameters);
    currentPreset->toXml();
    presetManager->postNotification(7, presetManager->getPresetIndex(currentPreset), 0,
                                    currentPreset);
    saveUserPresets();
}

void Tonedeck::deleteCurrentPreset()
{
    if (currentPreset == nullptr || presetManager == nullptr)
        return;
    auto* deleted = currentPreset;

    const int position = presetManager->getPresetIndex(deleted);
    const int count = presetManager->getNumPresets();
    int follower = position + 1;
    if (position < 0 || follower >= count)
    {
        follower = position - 1;
        if (follower < 0 || follower >= count)
        {
            presetManager->clearFilters();
            follower = 0;
        }
    }
    auto* next = presetManager->getPreset(follower);
    if (next != deleted)
        selectPreset(next);

    // When the follower could not be selected (none, the deleted preset itself, or its
    // engine is not loaded) the player must not keep pointing at the record about to go.
    if (currentPreset == deleted)
    {
        currentPreset = nullptr;
        tellPresetManagerCurrent(); // the browser hears it through the manager
        if (auto* host = getCallbacks())
            host->updateHostDisplay();
    }

    presetManager->removePreset(deleted, true);
    saveUserPresets();
    delete deleted;
}

void Tonedeck::selectStartupPreset()
{
    if (presetManager == nullptr)
        return;
    if (!lastPresetId.empty())
        selectPreset(presetManager->getPresetById(lastPresetId));

    // No last preset, or it is gone: a first start must not be silent. The first factory
    // preset read (the first loaded engine's first) that an engine can play, else the first
    // playable one of the list (user presets only).
    for (const auto& id : factoryReadOrder)
    {
        if (currentPreset != nullptr)
            break;
        selectPreset(presetManager->getPresetById(id));
    }
    for (int i = 0; currentPreset == nullptr && i < presetManager->getNumPresets(); ++i)
        selectPreset(presetManager->getPreset(i));
    std::vector<std::string>().swap(factoryReadOrder);
}

// ---- Snapshots --------------------------------------------------------------------------

const juce::XmlElement* Tonedeck::getSnapshot(int32_t slot) const
{
    if (slot < 0 || slot >= kNumSnapshots)
        return nullptr;
    return snapshots[static_cast<size_t>(slot)].get();
}

void Tonedeck::saveSnapshot(int32_t slot, bool asynchronous)
{
    if (asynchronous)
    {
        postPlayerMessage(kSaveSnapshotMessage, slot);
        return;
    }
    if (slot < 0 || slot >= kNumSnapshots)
        return;
    auto element = createStateXml();
    element->setAttribute("num", static_cast<int>(slot));
    snapshots[static_cast<size_t>(slot)] = std::move(element);
    markLitSnapshot(slot);
    saveSnapshots(true);
}

void Tonedeck::recallSnapshot(int32_t slot, bool asynchronous)
{
    if (asynchronous)
    {
        postPlayerMessage(kRecallSnapshotMessage, slot);
        return;
    }
    if (slot < 0 || slot >= kNumSnapshots || slot == currentSnapshot.load())
        return;
    const auto* element = snapshots[static_cast<size_t>(slot)].get();
    if (element == nullptr)
        return;
    // Applying may select a preset; keep a copy in case the slot changes meanwhile.
    const juce::XmlElement copy(*element);
    if (applyStateXml(copy))
    {
        currentSnapshot = slot;
        markLitSnapshot(slot);
    }
}

// ---- Preset manager notifications ---------------------------------------------------------

void Tonedeck::presetManagerChanged(int code, int, int b, CVPreset* preset)
{
    if (code != 1)
        return;
    presetAttributeChanged(b, preset != nullptr && preset->isUser);
}
