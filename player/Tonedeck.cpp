#include "Tonedeck.h"

#include "CDovQXEx.h"
#include "CDovrel3Ex.h"
#include "CMd6xEx.h"
#include "CPluginProxy.h"
#include "IVelmoraEditor.h"

#include <cstdio>

AudioFilterBase* createPluginFilter()
{
    return new Tonedeck();
}

namespace
{
// A request the player posts to itself: a message code and its argument.
class PlayerMessage : public juce::Message
{
public:
    PlayerMessage(int32_t c, int32_t a)
        : code(c)
        , argument(a)
    {
    }
    const int32_t code;
    const int32_t argument;
};

struct EngineLoadText
{
    int32_t id;
    const char* status;
    const char* error;
};

constexpr EngineLoadText kEngineLoadTexts[] = {
    {0, "Initialize solvane presets", "Error loading solvane : %d \n"},
    {1, "Initialize HL-70 presets", "Error loading HL70 : %d \n"},
    {2, "Initialize Brex presets", "Error loading BXM : %d \n"},
    {3, "Initialize KOV 3400 presets", "Error loading KOV : %d \n"},
    {5, "Initialize Dovrel presets", "Error loading dov3 : %d \n"},
    {4, "Initialize Dovrel QX presets", "Error loading dovqx : %d \n"},
    {6, "Initialize Meridan-6 presets", "Error loading meridan-6 : %d \n"},
};
} // namespace

Tonedeck::Tonedeck()
{
    // Room for the switch block's one message, so the audio thread never grows it.
    switchMidi.ensureSize(64);
}

Tonedeck::~Tonedeck()
{
    stopTimer();
    switchWatchdog.stopTimer();
    initialisationTrigger.cancelPendingUpdate();

    if (const auto& hooks = getPlayerUiHooks(); hooks.deleteCurrentSplash != nullptr)
        hooks.deleteCurrentSplash();

    if (initialisationStarted.load())
    {
        // TODO(files): savePreferences() ("plugin.prefs").
        saveUserPresets();
        // TODO(midi): unregister from the MIDI manager.
        // TODO(presets): unregister from the preset manager and delete it.
        presetManager = nullptr;
        currentPreset = nullptr;

        {
            const juce::ScopedLock lock(getCallbackLock());
            currentProxy = nullptr;
            incomingProxy = nullptr;
            outgoingProxy = nullptr;
        }
        // Each proxy closes its engine as it goes.
        engineMap.clear();
    }

    for (auto& snapshot : snapshots)
        snapshot.reset();
}

void Tonedeck::fillInPluginDescription(FilterDescription& d)
{
    d.uniqueId = vstFourCC('v', 'e', 'w', 'v');
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    d.latency = 0;
    d.isSynth = true;
    d.wantsMidiInput = true;
    d.producesMidiOutput = false;
    d.noTail = false;
    d.editorWantsKeys = false;
}

bool Tonedeck::isMessageThread()
{
    // A process without any message loop (a bare tool) has no other thread to post to.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

bool Tonedeck::ensureInitialised()
{
    if (initialisationStarted.load())
        return true;
    if (isMessageThread())
    {
        initialiseOnce();
        return true;
    }
    // Hosts may ask from their own threads; the initialisation shows windows and reads
    // files, so it runs on the message thread and the caller gets defaults meanwhile.
    if (!initialisationRequested.exchange(true))
        initialisationTrigger.triggerAsyncUpdate();
    return false;
}

void Tonedeck::initialiseOnce()
{
    if (initialisationStarted.exchange(true))
        return;
    ++initialisationCount;

    // 1. TODO(midi): give the MIDI manager this player's IVelmoraInstrument face, read
    //    "midi.prefs" (CMidiManager::loadSettings) and register as its listener.

    // 2. The splash, with the built-in image (absent without a user interface).
    const auto& hooks = getPlayerUiHooks();
    SplashScreenFace* splash = hooks.showSplash != nullptr ? hooks.showSplash() : nullptr;

    // 3. The engines.
    loadEngines(splash);
    applySampleRateToProxies();

    // 4. TODO(presets): create the preset manager.
    // 5. TODO(files): loadPreferences() ("plugin.prefs").

    // 6. The preset databases.
    if (splash != nullptr)
        splash->setStatusText("Initialize preset database");
    // TODO(files): const int databaseCode = loadPresetDatabase();
    const int databaseCode = 0;
    if (databaseCode != 0)
        std::printf("Error loading preset base : %d\n", databaseCode);

    // 7. TODO(files): loadPreferredPresets(), loadSnapshots() after the user presets.
    loadUserPresets();

    // 8. TODO(presets): select the start-up preset when none is current.

    // 9.
    if (splash != nullptr)
    {
        splash->setStatusText("Initialization complete");
        splash->fadeOutAndClose();
    }

    // 10. TODO(presets): register as preset-manager listener.
    //     TODO(midi): CMidiManager::startKeyboardSearch().
    initialisationComplete.store(true);

    // A host thread may have prepared a new rate while the engines were loading.
    applySampleRateToProxies();
}

std::unique_ptr<CVelmoraInstrument> Tonedeck::createProxy(int32_t engineId)
{
    switch (engineId)
    {
    case 0:
        return std::make_unique<CPluginProxy<0>>();
    case 1:
        return std::make_unique<CPluginProxy<1>>();
    case 2:
        return std::make_unique<CPluginProxy<2>>();
    case 3:
        return std::make_unique<CPluginProxy<3>>();
    case 4:
        return std::make_unique<CDovQXEx>();
    case 5:
        return std::make_unique<CDovrel3Ex>();
    case 6:
        return std::make_unique<CMd6xEx>();
    default:
        return nullptr;
    }
}

void Tonedeck::loadEngines(SplashScreenFace* splash)
{
    for (const auto& texts : kEngineLoadTexts)
    {
        if (splash != nullptr)
            splash->setStatusText(texts.status);

        auto proxy = createProxy(texts.id);
        proxy->onCreated();
        const int32_t code = proxy->load();
        if (code != 0)
        {
            std::printf(texts.error, code);
            std::fflush(stdout);
            continue; // a failed proxy holds no engine and is simply dropped
        }

        const int32_t id = proxy->getEngineId();
        auto* raw = proxy.get();
        engineMap[id] = std::move(proxy);
        if (id == 0)
        {
            const juce::ScopedLock lock(getCallbackLock());
            currentProxy = raw;
        }
    }
}

void Tonedeck::applySampleRateToProxies()
{
    const double rate = preparedSampleRate.load();
    if (rate <= 0.0)
        return;
    for (auto& entry : engineMap)
        entry.second->setSampleRate(static_cast<float>(rate));
}

CVelmoraInstrument* Tonedeck::getProxy(int32_t engineId) const
{
    const auto found = engineMap.find(engineId);
    return found != engineMap.end() ? found->second.get() : nullptr;
}

void Tonedeck::prepareToPlay(double newSampleRate, int32_t estimatedSamplesPerBlock)
{
    preparedSampleRate.store(newSampleRate);
    lastBlockSamples.store(estimatedSamplesPerBlock);
    audioPrepared.store(true);
    if (isMessageThread())
    {
        ensureInitialised();
        applySampleRateToProxies();
        return;
    }
    // A host thread: once the engines are loaded the rate goes to them here (the host does
    // not process while it prepares); before that the initialisation, posted to the
    // message thread, applies the stored rate when it has loaded them.
    if (initialisationComplete.load())
        applySampleRateToProxies();
    else
        ensureInitialised();
}

void Tonedeck::releaseResources()
{
    std::printf("releaseResources\n");
    std::fflush(stdout);
    audioPrepared.store(false);
    if (isMessageThread())
    {
        if (const auto& hooks = getPlayerUiHooks(); hooks.deleteCurrentSplash != nullptr)
            hooks.deleteCurrentSplash();
        // No more blocks will finish a switch that is still under way.
        if (switchArmed.load())
            completeSwitchWithoutAudio();
    }
}

AudioFilterEditor* Tonedeck::createEditor()
{
    ensureInitialised();
    const auto& hooks = getPlayerUiHooks();
    auto* editor = hooks.createEditor != nullptr ? hooks.createEditor(*this) : nullptr;
    // TODO(presets): presetManager->setCurrentPreset(currentPreset).
    return editor;
}

void Tonedeck::getStateInformation(juce::MemoryBlock&)
{
    if (!initialisationComplete.load())
        return;
    // TODO(files): the player's state ("WavoriumChunk").
}

void Tonedeck::setStateInformation(const void*, int32_t)
{
    if (!initialisationComplete.load())
        return;
    // TODO(files): the player's state ("WavoriumChunk").
}

void Tonedeck::loadUserPresets()
{
    // TODO(files): "user_presets.prefs".
}

void Tonedeck::saveUserPresets()
{
    ++userPresetSaves;
    // TODO(files): "user_presets.prefs".
}

// ---- IVelmoraInstrument -------------------------------------------------------------

void Tonedeck::beginParameterGesture(int32_t index)
{
    if (auto* host = getCallbacks())
        host->beginParameterGesture(index);
}

void Tonedeck::endParameterGesture(int32_t index)
{
    if (auto* host = getCallbacks())
        host->endParameterGesture(index);
}

void Tonedeck::setParameterNotifyingHost(int32_t index, float value)
{
    if (initialisationComplete.load() && index >= 0 && index < kNumHostParameters)
        sendParameterToHost(index, value);
    else
        setParameter(index, value);
}

int32_t Tonedeck::getNumEngineParameters()
{
    auto* proxy = currentProxy.load();
    return proxy != nullptr ? proxy->getNumEngineParameters() : 0;
}

int32_t Tonedeck::getEngineFlag()
{
    auto* proxy = currentProxy.load();
    return proxy != nullptr ? proxy->getEngineFlag() : 0;
}

juce::String Tonedeck::getParameterShortName(int32_t index, bool direct)
{
    auto* proxy = currentProxy.load();
    return proxy != nullptr ? proxy->getParameterShortName(index, direct) : juce::String();
}

juce::String Tonedeck::getParameterLongName(int32_t index, bool direct)
{
    auto* proxy = currentProxy.load();
    return proxy != nullptr ? proxy->getParameterLongName(index, direct) : juce::String();
}

void Tonedeck::assignPerformanceParameter(int32_t performanceIndex, int32_t engineParameter)
{
    auto* proxy = currentProxy.load();
    if (proxy == nullptr)
        return;
    // TODO(presets): record the assignment in the current preset's parameter mapping.
    proxy->setParameterMapping(performanceIndex, engineParameter);
    setParameterNotifyingHost(performanceIndex, getParameter(performanceIndex));
}

CVelmoraInstrument* Tonedeck::beginPresetSelection(CVPreset* preset, int32_t engineId,
                                                   const PresetLocation& location)
{
    if (switchPending.load())
    {
        // Without audio nothing else would finish it; with audio the next two blocks do,
        // and the selection goes on after one short wait whatever the state.
        if (switchArmed.load() && !isProcessingAudio())
            completeSwitchWithoutAudio();
        for (int waited = 0; switchPending.load() && waited < kPendingSwitchWaitMs; waited += 5)
            juce::Thread::sleep(5);
    }

    if (preset == nullptr || preset == currentPreset)
        return nullptr;
    auto* proxy = getProxy(engineId);
    if (proxy == nullptr)
        return nullptr;

    currentSnapshot = -1;
    markLitSnapshot(-1);
    markSwitchPending();

    proxy->resetParameterMapping();
    proxy->loadPreset(location);
    proxy->afterPresetLoaded();
    proxy->setTune(masterTune.load());
    return proxy;
}

void Tonedeck::finishPresetSelection(CVPreset* preset, CVelmoraInstrument* proxy)
{
    if (proxy == nullptr)
        return;
    currentPreset = preset;
    armEngineSwitch(proxy);
    // TODO(presets): presetManager->setCurrentPreset(preset).
    if (auto* host = getCallbacks())
        host->updateHostDisplay();
}

void Tonedeck::markLitSnapshot(int32_t slot)
{
    if (slot == litSnapshot)
        return;
    if (auto* editor = getEditorFace())
    {
        if (litSnapshot >= 0)
            editor->parameterChanged(kFirstRecallSnapshotParameter + litSnapshot, 0.0f);
        if (slot >= 0)
            editor->parameterChanged(kFirstRecallSnapshotParameter + slot, 1.0f);
    }
    litSnapshot = slot;
}

void Tonedeck::presetAttributeChanged(int32_t attributeIndex, bool isUserPreset)
{
    if (attributeIndex == kFavouriteAttribute)
        markFavouritesChanged();
    if (isUserPreset)
        saveUserPresets();
}

void Tonedeck::midiAssignmentsChanged()
{
    markMidiSettingsChanged();
}

void Tonedeck::selectPreset(CVPreset* preset)
{
    if (preset == nullptr || preset == currentPreset)
        return;
    // TODO(presets): engineId = the id whose display name is the preset's
    // "instrument_name"; proxy = beginPresetSelection(preset, engineId, its location);
    // when not null: the preset's mapping (setParameterMapping) and performance values
    // (setParameter, then setParameterNotifyingHost of the value read back, and the
    // keyboard mapper), then finishPresetSelection(preset, proxy).
}

void Tonedeck::nextPreset(bool asynchronous)
{
    if (asynchronous)
    {
        postPlayerMessage(kNextPresetMessage, 0);
        return;
    }
    // TODO(presets): select the preset after the current one in the current list.
}

void Tonedeck::previousPreset(bool asynchronous)
{
    if (asynchronous)
    {
        postPlayerMessage(kPreviousPresetMessage, 0);
        return;
    }
    // TODO(presets): select the preset before the current one in the current list.
}

void Tonedeck::storeCurrentAsPreset()
{
    // TODO(presets)
}

void Tonedeck::deleteCurrentPreset()
{
    // TODO(presets)
}

void Tonedeck::updateCurrentUserPreset()
{
    // TODO(presets)
}

void Tonedeck::getVoiceMode(int32_t* voiceCount, bool* unison)
{
    if (auto* proxy = currentProxy.load())
        proxy->getVoiceMode(voiceCount, unison);
}

void Tonedeck::importBank()
{
    // TODO(files)
}

void Tonedeck::exportPresetList()
{
    // TODO(files)
}

void Tonedeck::saveSnapshot(int32_t slot, bool asynchronous)
{
    if (asynchronous)
    {
        postPlayerMessage(kSaveSnapshotMessage, slot);
        return;
    }
    // TODO(presets): store the current sound in the slot, then markSnapshotsChanged().
}

void Tonedeck::recallSnapshot(int32_t slot, bool asynchronous)
{
    if (asynchronous)
    {
        postPlayerMessage(kRecallSnapshotMessage, slot);
        return;
    }
    // TODO(presets): recall the slot's sound.
}

void Tonedeck::setTempo(double beatsPerMinute)
{
    EngineHost::setTempo(beatsPerMinute);
}

bool Tonedeck::isFullPlugin()
{
    auto* proxy = currentProxy.load();
    return proxy != nullptr && proxy->isFullPlugin();
}

void Tonedeck::reservedHook()
{
    if (auto* proxy = currentProxy.load())
        proxy->reservedHook();
}

int32_t Tonedeck::getPerfParamInfo(int32_t type)
{
    auto* proxy = currentProxy.load();
    return proxy != nullptr ? proxy->getPerfParamInfo(type) : 0;
}

int32_t Tonedeck::getPerfParam(int32_t type)
{
    auto* proxy = currentProxy.load();
    return proxy != nullptr ? proxy->getPerfParam(type) : 0;
}

void Tonedeck::setPerfParam(int32_t type, int32_t value)
{
    if (auto* proxy = currentProxy.load())
        proxy->setPerfParam(type, value);
}

void Tonedeck::requestKeyboardSearch()
{
    // TODO(midi): CMidiManager::startKeyboardSearch().
}

void Tonedeck::toggleOptionsPage()
{
    if (auto* editor = getEditorFace())
        editor->toggleOptionsPage(0);
}

// ---- Deferred saving and posted messages ----------------------------------------------

void Tonedeck::restartDeferredSaveTimer()
{
    startTimer(kDeferredSaveDelayMs);
}

void Tonedeck::markSnapshotsChanged()
{
    snapshotsChanged = true;
    restartDeferredSaveTimer();
}

void Tonedeck::markFavouritesChanged()
{
    favouritesChanged = true;
    restartDeferredSaveTimer();
}

void Tonedeck::markMidiSettingsChanged()
{
    midiSettingsChanged = true;
    restartDeferredSaveTimer();
}

void Tonedeck::timerCallback()
{
    stopTimer();
    if (snapshotsChanged)
    {
        snapshotsChanged = false;
        ++deferredWrites.snapshots;
        // TODO(files): saveSnapshots() ("snap.prefs").
    }
    if (favouritesChanged)
    {
        favouritesChanged = false;
        ++deferredWrites.favourites;
        // TODO(files): savePreferredPresets(false) ("preferred.prefs").
    }
    if (midiSettingsChanged)
    {
        midiSettingsChanged = false;
        ++deferredWrites.midiSettings;
        // TODO(midi): CMidiManager::saveSettings("midi.prefs", false).
    }
}

void Tonedeck::postPlayerMessage(int32_t code, int32_t argument)
{
    postMessage(new PlayerMessage(code, argument));
}

void Tonedeck::handleMessage(const juce::Message& message)
{
    const auto* request = dynamic_cast<const PlayerMessage*>(&message);
    if (request == nullptr)
        return;
    if (request->code >= 0 && request->code < 4)
        ++handledMessages[static_cast<size_t>(request->code)];
    switch (request->code)
    {
    case kRecallSnapshotMessage:
        recallSnapshot(request->argument, false);
        break;
    case kSaveSnapshotMessage:
        saveSnapshot(request->argument, false);
        break;
    case kNextPresetMessage:
        nextPreset(false);
        break;
    case kPreviousPresetMessage:
        previousPreset(false);
        break;
    default:
        break;
    }
}
