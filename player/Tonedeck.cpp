// Tonedeck, the player filter, is written in four files. This one holds construction and
// the one-time initialisation, the engine proxies and their idle calls, preparation and
// release, the editor, parameter gestures and names, performance assignments, the
// deferred-save timer and the player's messages. The others:
//   TonedeckProcessing.cpp  setParameter, getParameter, processBlock and engine switching;
//   TonedeckPresets.cpp     preset selection and stepping, user presets and snapshots;
//   TonedeckFiles.cpp       preference files, preset databases, banks and the host state.

#include "player/Tonedeck.h"

#include "player/CDovQXEx.h"
#include "player/CDovrel3Ex.h"
#include "player/CMd6xEx.h"
#include "player/CPluginProxy.h"
#include "player/IVelmoraEditor.h"

#include <cmath>
#include <cstdio>
#include <future>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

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

Tonedeck::Tonedeck(TcxMidiPorts* keyboardPorts)
    : midiManager(keyboardPorts)
{
    // Room for the switch block's one message, so the audio thread never grows it.
    switchMidi.ensureSize(64);
    heldSwitchMidi.ensureSize(kHeldSwitchMidiBytes);
    incomingMidi.ensureSize(2 * kHeldSwitchMidiBytes);
    for (auto& held : heldWrites)
        held.store(-1.0f);
}

Tonedeck::~Tonedeck()
{
    stopTimer();
    switchWatchdog.stopTimer();
    engineIdleTimer.stopTimer();
    initialisationTrigger.cancelPendingUpdate();

    if (const auto& hooks = getPlayerUiHooks(); hooks.deleteCurrentSplash != nullptr)
        hooks.deleteCurrentSplash();

    if (initialisationStarted.load())
    {
        // Changes still waiting for the save timer would be lost with the player.
        if (snapshotsChanged || favouritesChanged || midiSettingsChanged)
            timerCallback();
        savePreferences();
        saveUserPresets();
        midiManager.removeListener(this);
        midiManager.setSelectionGate(nullptr);
        // The current preset is the manager's record: let go of it before the manager goes.
        currentPreset = nullptr;
        if (presetManager != nullptr)
            presetManager->removeListener(this);
        presetManager.reset();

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

    removeLeftoverSaves();

    // The MIDI assignments.
    midiManager.setOwner(this);
    midiManager.setSelectionGate(&selectionGate);
    midiManager.loadSettings(CMidiManager::defaultSettingsFile());
    midiManager.addListener(this);

    // The splash, with the built-in image (absent without a user interface). Shown before
    // the engines are built here: where no settings manager runs on the display, the GUI
    // library connects to it by forking a settings program, and every page the process holds
    // at that moment faults on its next write. An engine built before would pay those faults
    // on the audio thread, for each page of its voices, the first time it plays.
    const auto& hooks = getPlayerUiHooks();
    // It opens on the first loading step's line, which the loop below sets again.
    SplashScreenFace* splash =
        hooks.showSplash != nullptr ? hooks.showSplash(kEngineLoadTexts[0].status) : nullptr;

    // The engines build on workers of their own; the splash shows their lines in order.
    auto engineBuilds = std::exchange(engineBuildsAhead(), {});
    if (engineBuilds.empty())
        engineBuilds = startEngineBuilds();

    // The engines.
    loadEngines(splash, std::move(engineBuilds));
    applySampleRateToProxies();

    // The preferences name the last preset and the favourites, which need the manager.
    presetManager = std::make_unique<CPresetManager>();
    loadPreferences();

    // The preset databases.
    if (splash != nullptr)
        splash->setStatusText("Initialize preset database");
    const int databaseCode = loadPresetDatabase();
    if (databaseCode != 0)
        std::printf("Error loading preset base : %d\n", databaseCode);

    // User presets, favourites and snapshots refer to presets of the databases.
    loadUserPresets();
    loadPreferredPresets();
    loadSnapshots();

    // The start-up preset. Nothing has sounded yet, so there is nothing to fade: the
    // switch to its engine ends here, and a host's first parameter reaches that engine.
    if (currentPreset == nullptr)
        selectStartupPreset();
    if (switchArmed.load())
        completeSwitchWithoutAudio();

    if (splash != nullptr)
    {
        splash->setStatusText("Initialization complete");
        splash->fadeOutAndClose();
    }

    // Listening starts only now, so the loads above send no notifications.
    presetManager->addListener(this);
    midiManager.startKeyboardSearch();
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

Tonedeck::EngineBuilds Tonedeck::startEngineBuilds()
{
    // Engines share nothing while they are built (each file has its own statics, and the two
    // models of the built-in engine share only tables built once under the language's
    // thread-safe statics), and most of a build is the memory it touches: each is built on
    // a worker of its own, all at once, while the message thread puts up the splash. The
    // builds are taken in the load order (loadEngines), so the splash lines, the reports and
    // the map come out as a load one by one would leave them.
    const auto build = [](int32_t engineId)
    {
        BuiltEngine built{createProxy(engineId)};
        built.proxy->onCreated();
        built.code = built.proxy->load();
        return built;
    };
    EngineBuilds building;
    building.reserve(std::size(kEngineLoadTexts));
    for (const auto& texts : kEngineLoadTexts)
    {
        try
        {
            building.push_back(std::async(std::launch::async, build, texts.id));
        }
        catch (const std::system_error&)
        {
            // No thread to be had: this one is built when its turn comes, on this thread.
            building.push_back(std::async(std::launch::deferred, build, texts.id));
        }
    }
    return building;
}

Tonedeck::EngineBuilds& Tonedeck::engineBuildsAhead()
{
    static EngineBuilds ahead;
    return ahead;
}

void Tonedeck::buildEnginesAhead()
{
    if (engineBuildsAhead().empty())
        engineBuildsAhead() = startEngineBuilds();
}

void Tonedeck::dropEngineBuildsAhead()
{
    // Each future waits for its build; the engines it built are closed with it.
    engineBuildsAhead().clear();
}

void Tonedeck::loadEngines(SplashScreenFace* splash, EngineBuilds building)
{
    // Every build has ended before this returns: the futures of std::async wait for their
    // workers, also when a build throws.
    for (size_t i = 0; i < building.size(); ++i)
    {
        const auto& texts = kEngineLoadTexts[i];
        if (splash != nullptr)
            splash->setStatusText(texts.status);

        auto built = building[i].get();
        if (built.code != 0)
        {
            std::printf(texts.error, built.code);
            std::fflush(stdout);
            continue; // a failed proxy holds no engine and is simply dropped
        }

        const int32_t id = built.proxy->getEngineId();
        auto* raw = built.proxy.get();
        engineMap[id] = std::move(built.proxy);
        if (id == 0)
        {
            const juce::ScopedLock lock(getCallbackLock());
            currentProxy = raw;
        }
    }
    // The map is complete: from now on the message thread idles its engines.
    engineIdleTimer.startTimer(kEngineIdleIntervalMs);
}

void Tonedeck::idleEngines()
{
    for (auto& entry : engineMap)
        if (entry.second != nullptr)
            entry.second->idle();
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
    // So the browser shows the current preset.
    tellPresetManagerCurrent();
    return editor;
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
    if (currentPreset != nullptr)
        currentPreset->parameterMap[performanceIndex] = engineParameter;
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

    if (proxy == currentProxy.load() && isProcessingAudio())
        fadeOutBeforeLoad(*proxy);
    proxy->resetParameterMapping();
    proxy->loadPreset(location);
    proxy->afterPresetLoaded();
    proxy->setTune(masterTune.load());
    return proxy;
}

void Tonedeck::fadeOutBeforeLoad(CVelmoraInstrument& proxy)
{
    {
        const juce::ScopedLock lock(getCallbackLock());
        outgoingProxy = &proxy;
        incomingProxy = nullptr;
        incomingHeld = true;
        switchArmed = true;
        blocksAtLastSwitchCheck = blocksProcessed.load(std::memory_order_relaxed);
        switchChecksWithoutBlock = 0;
    }
    // The fade is the audio thread's next block. A host that is prepared but renders no
    // blocks for a while (one that restores a state while it does not play) is not waited
    // for: the preset loads, and the armed switch ends with the next block or without audio,
    // as before any fade. A while: two block lengths, and never under kFadeBlockPatienceMs,
    // for a host whose blocks come late or unevenly (one under load, or rendering slower
    // than real time).
    const double rate = preparedSampleRate.load();
    const double blockMs =
        rate > 0.0 ? 1000.0 * juce::jmax(1, lastBlockSamples.load()) / rate : 0.0;
    const int patienceMs =
        juce::jmax(kFadeBlockPatienceMs, static_cast<int>(std::ceil(2.0 * blockMs)));
    uint32_t blocks = blocksProcessed.load(std::memory_order_relaxed);
    int sinceBlockMs = 0;
    for (int waited = 0; outgoingProxy.load() != nullptr && sinceBlockMs < patienceMs &&
                         waited < kFadeBeforeLoadWaitMs;
         ++waited, ++sinceBlockMs)
    {
        juce::Thread::sleep(1);
        const uint32_t now = blocksProcessed.load(std::memory_order_relaxed);
        if (now != blocks)
        {
            blocks = now;
            sinceBlockMs = 0;
        }
    }
}

void Tonedeck::finishPresetSelection(CVPreset* preset, CVelmoraInstrument* proxy)
{
    if (proxy == nullptr)
        return;
    currentPreset = preset;
    armEngineSwitch(proxy);
    tellPresetManagerCurrent();
    if (auto* host = getCallbacks())
        host->updateHostDisplay();
}

void Tonedeck::markLitSnapshot(int32_t slot)
{
    if (slot == litSnapshot)
        return;
    if (litSnapshot >= 0)
        notifyEditor(kFirstRecallSnapshotParameter + litSnapshot, 0.0f);
    if (slot >= 0)
        notifyEditor(kFirstRecallSnapshotParameter + slot, 1.0f);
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

void Tonedeck::getVoiceMode(int32_t* voiceCount, bool* unison)
{
    if (auto* proxy = currentProxy.load())
        proxy->getVoiceMode(voiceCount, unison);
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

// During an engine switch the performance settings are those of the engine about to be
// current, as the performance values are, so that a state read then is consistent.
int32_t Tonedeck::getPerfParamInfo(int32_t type)
{
    auto* proxy = proxyForPerformanceReads();
    return proxy != nullptr ? proxy->getPerfParamInfo(type) : 0;
}

int32_t Tonedeck::getPerfParam(int32_t type)
{
    auto* proxy = proxyForPerformanceReads();
    return proxy != nullptr ? proxy->getPerfParam(type) : 0;
}

void Tonedeck::setPerfParam(int32_t type, int32_t value)
{
    if (auto* proxy = proxyForPerformanceReads())
        proxy->setPerfParam(type, value);
}

void Tonedeck::initialiseBeforeAudio()
{
    ensureInitialised();
}

void Tonedeck::requestKeyboardSearch()
{
    midiManager.startKeyboardSearch();
}

void Tonedeck::toggleOptionsPage()
{
    if (auto* editor = getEditorFace())
        editor->toggleAbout(0);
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
        saveSnapshots(false);
    }
    if (favouritesChanged)
    {
        favouritesChanged = false;
        ++deferredWrites.favourites;
        savePreferredPresets(false);
    }
    if (midiSettingsChanged)
    {
        midiSettingsChanged = false;
        ++deferredWrites.midiSettings;
        midiManager.saveSettings(CMidiManager::defaultSettingsFile(), false);
    }
}

namespace
{
bool selectsPreset(int32_t code) noexcept
{
    return code == Tonedeck::kRecallSnapshotMessage || code == Tonedeck::kNextPresetMessage ||
           code == Tonedeck::kPreviousPresetMessage;
}
} // namespace

void Tonedeck::postPlayerMessage(int32_t code, int32_t argument)
{
    if (selectsPreset(code))
        selectionsPosted.fetch_add(1, std::memory_order_release);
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
    // Counted once the selection has run, so that its engine switch is pending by then.
    if (selectsPreset(request->code))
        selectionsRun.fetch_add(1, std::memory_order_release);
}
