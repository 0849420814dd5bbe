// Tonedeck's parameters (setParameter, getParameter, their texts), block processing
// (processBlock) and engine switching.

#include "player/AudioThreadMark.h"
#include "player/Tonedeck.h"

#include "player/IVelmoraEditor.h"
#include "player/PlayerParameterNames.h"

#include <algorithm>
#include <cmath>

namespace
{
static_assert(PlayerParameterNames::count == Tonedeck::kNumParameters);

constexpr float kMaxOctaveShift = 3.0f;
constexpr int kSwitchStallCheckMs = 100;

// All notes off on the first MIDI channel: what the outgoing engine hears last.
constexpr juce::uint8 kAllNotesOff[3] = {0xB0, 0x7B, 0x00};
constexpr int kAllSoundOffController = 120;
constexpr int kSustainController = 64;
constexpr int kMidiChannels = 16;
constexpr int kMidiNotes = 128;
// How long a press asking for a selection counts as a switch under way before the
// selection marks it so itself.
constexpr double kPressWaitSeconds = 1.0;

void addController(juce::MidiBuffer& midi, int channel, int controller, int value) noexcept
{
    const juce::uint8 bytes[3] = {static_cast<juce::uint8>(0xB0 | (channel & 0x0F)),
                                  static_cast<juce::uint8>(controller),
                                  static_cast<juce::uint8>(value)};
    midi.addEvent(bytes, 3, 0);
}

bool positionsDiffer(const PlayPosition& a, const PlayPosition& b) noexcept
{
    return a.bpm != b.bpm || a.timeSigNumerator != b.timeSigNumerator ||
           a.timeSigDenominator != b.timeSigDenominator || a.timeInSeconds != b.timeInSeconds ||
           a.editOriginTime != b.editOriginTime || a.ppqPosition != b.ppqPosition ||
           a.ppqPositionOfLastBarStart != b.ppqPositionOfLastBarStart ||
           a.frameRate != b.frameRate || a.isPlaying != b.isPlaying ||
           a.isRecording != b.isRecording;
}

void applyRamp(juce::AudioSampleBuffer& output, float from, float to) noexcept
{
    // Sample k is scaled by from + k (to - from) / n: a fade-out ends at 1/n, a fade-in
    // starts at 0.
    const int n = output.getNumSamples();
    if (n <= 0)
        return;
    for (int c = 0; c < output.getNumChannels(); ++c)
        output.applyGainRamp(c, 0, n, from, to);
}
} // namespace

// ---- Parameters -----------------------------------------------------------------------

juce::String Tonedeck::getParameterName(int32_t index)
{
    if (index < 0 || index >= kNumParameters)
        return {};
    return PlayerParameterNames::names[index];
}

CVelmoraInstrument* Tonedeck::proxyForPerformanceReads() const noexcept
{
    if (switchPending.load())
        if (auto* incoming = incomingProxy.load())
            return incoming;
    return currentProxy.load();
}

float Tonedeck::getParameter(int32_t index)
{
    if (index == kMasterTuneParameter)
        return masterTune.load();
    if (index == kOctaveShiftParameter)
        return octaveShift.load();

    if (index >= 0 && index < kNumHostParameters && initialisationStarted.load())
    {
        // A write held for the end of a switch is what the parameter is about to be.
        if (switchPending.load())
        {
            const float held = heldWrites[static_cast<size_t>(index)].load();
            if (held >= 0.0f)
                return held;
        }
        if (auto* proxy = proxyForPerformanceReads())
            return proxy->getParameter(index);
    }

    // Until the initialisation has run there is nothing to ask; off the message thread the
    // request is posted and the default answered.
    if (!initialisationStarted.load() && ensureInitialised())
        return getParameter(index);
    return 0.0f;
}

juce::String Tonedeck::getParameterText(int32_t index)
{
    if (auto* proxy = currentProxy.load())
        return juce::String(proxy->getParameter(index), 2);
    return "0";
}

IVelmoraEditor* Tonedeck::getEditorFace() const
{
    return dynamic_cast<IVelmoraEditor*>(getActiveEditor());
}

void Tonedeck::notifyEditor(int32_t index, float value)
{
    // The editor is created and deleted on the message thread: only there may it be
    // reached. Other threads leave the value in the mailbox (an index without a slot has no
    // widget that shows it).
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Anything still in the mailbox for this index is older than this call.
        editorParameters.discard(index);
        if (auto* editor = getEditorFace())
            editor->parameterChanged(index, value);
        return;
    }
    editorParameters.store(index, value);
}

void Tonedeck::browseEditorFilter(int32_t command)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* editor = getEditorFace())
        {
            if (command == BrowseCommands::kActivate)
                editor->activateFilter();
            else
                editor->browseFilter(command);
        }
        return;
    }
    editorCommands.push(command);
}

void Tonedeck::setParameter(int32_t index, float value)
{
    if (index >= 0 && index < kNumHostParameters)
    {
        // A host's values are 0..1: anything above is the top, a NaN is no value at all.
        if (std::isnan(value))
            return;
        value = std::min(value, 1.0f);
        if (value >= 0.0f)
        {
            currentSnapshot = -1;
            if (switchPending.load())
            {
                // No engine takes it now; the switch's end applies it. Should the switch
                // have ended meanwhile, this call applies it itself.
                auto& held = heldWrites[static_cast<size_t>(index)];
                held.store(value);
                if (!switchPending.load())
                {
                    const float taken = held.exchange(-1.0f);
                    if (taken >= 0.0f)
                        if (auto* proxy = currentProxy.load())
                            proxy->setParameter(index, taken);
                }
            }
            else if (auto* proxy = currentProxy.load())
            {
                proxy->setParameter(index, value);
            }
        }
        notifyEditor(index, value);
        return;
    }

    if (index >= kFirstRecallSnapshotParameter &&
        index < kFirstRecallSnapshotParameter + kNumSnapshots)
    {
        if (value > 0.5f)
            recallSnapshot(index - kFirstRecallSnapshotParameter, true);
        return;
    }
    if (index >= kFirstSaveSnapshotParameter && index < kFirstSaveSnapshotParameter + kNumSnapshots)
    {
        if (value > 0.5f)
            saveSnapshot(index - kFirstSaveSnapshotParameter, true);
        return;
    }

    switch (index)
    {
    case kMasterTuneParameter:
        masterTune.store(value);
        if (auto* proxy = currentProxy.load())
            proxy->setTune(value);
        notifyEditor(index, value);
        return;
    case kNextPresetParameter:
    case kPreviousPresetParameter:
    {
        auto& latch = index == kNextPresetParameter ? nextPresetLatch : previousPresetLatch;
        if (value > 0.5f)
        {
            if (!latch.exchange(true))
            {
                if (index == kNextPresetParameter)
                    nextPreset(true);
                else
                    previousPreset(true);
            }
        }
        else if (value < 0.5f)
        {
            latch.store(false);
        }
        return;
    }
    case kFilterBrowseParameter:
        if (value > 0.0f)
            browseEditorFilter(1);
        else if (value < 0.0f)
            browseEditorFilter(-1);
        return;
    case kFilterActivateParameter:
        if (value > 0.0f)
            browseEditorFilter(BrowseCommands::kActivate);
        return;
    case kOctaveShiftParameter:
    {
        const float limited = juce::jlimit(-kMaxOctaveShift, kMaxOctaveShift, value);
        octaveShift.store(limited);
        notifyEditor(index, limited);
        return;
    }
    case kOctaveShiftIncParameter:
    case kOctaveShiftDecParameter:
        if (value > 0.0f)
            setParameter(kOctaveShiftParameter,
                         octaveShift.load() + (index == kOctaveShiftIncParameter ? 1.0f : -1.0f));
        else
            notifyEditor(index, value);
        return;
    default:
        notifyEditor(index, value);
        return;
    }
}

// ---- Block processing -----------------------------------------------------------------

void Tonedeck::updatePlayPosition()
{
    PlayPosition hostPosition;
    auto* host = getCallbacks();
    if (host != nullptr && host->getCurrentPositionInfo(hostPosition))
    {
        if (positionsDiffer(hostPosition, playPosition))
            playPosition = hostPosition;
        return;
    }

    playPosition = PlayPosition::defaultTransport();
    const double clockTempo = midiManager.getClockTempo();
    if (clockTempo > 0.0)
        playPosition.bpm = std::floor(clockTempo + 0.5);
}

void Tonedeck::processBlock(const juce::AudioSampleBuffer&, juce::AudioSampleBuffer& output,
                            bool accumulate, juce::MidiBuffer& midi)
{
    const AudioThreadMark audioThread;
    blocksProcessed.fetch_add(1, std::memory_order_relaxed);
    lastBlockSamples.store(output.getNumSamples(), std::memory_order_relaxed);
    // The clock at this block's start for what it follows; the next block's from the end.
    struct ClockAdvance
    {
        int64_t& clock;
        int samples;
        ~ClockAdvance() { clock += samples; }
    } const clockAdvance{audioClock, output.getNumSamples()};

    // Nothing plays before the initialisation has loaded the engines.
    if (!initialisationComplete.load(std::memory_order_acquire))
    {
        if (!accumulate)
            output.clear();
        return;
    }

    // The MIDI manager filters the block's MIDI into what the engines render.
    midiManager.processMidi(midi);
    const juce::MidiBuffer& blockMidi = midiManager.processedMidi;

    // The host's or the MIDI clock's tempo, before any engine renders.
    updatePlayPosition();
    setTempo(playPosition.bpm);

    // A selection or its switch under way, from the press of a controller that asks for it
    // (the selection runs later, on the message thread) or the selection's start: the keys
    // struck from now on go to the incoming engine too, when they are still down as it takes
    // over. A press that selects nothing stops counting after a while.
    const uint32_t presses = midiManager.getSelectionPressCount();
    if (presses != selectionPressesSeen)
    {
        selectionPressesSeen = presses;
        pressSamplesLeft = static_cast<int64_t>(kPressWaitSeconds * preparedSampleRate.load());
    }
    const bool switchUnderWay =
        pressSamplesLeft > 0 || selectionGate.isSelectionPending() || switchArmed.load();
    pressSamplesLeft = juce::jmax<int64_t>(0, pressSamplesLeft - output.getNumSamples());

    // The engine switch, published under the callback lock that the host side holds.
    if (switchArmed.load())
    {
        if (auto* outgoing = outgoingProxy.load())
        {
            // The outgoing engine hears only its keys and its pedal let go at the block's start
            // and all-notes-off at its last sample; the block's own MIDI waits for the incoming
            // engine. Its notes fade in their releases: an engine that ends its voices at once
            // on all-notes-off would cut them before the fade could take them down.
            releaseHeldKeys(*outgoing);
            // All notes off ends the late notes too.
            numLateReleases = 0;
            switchMidi.clear();
            switchMidi.addEvent(kAllNotesOff, 3, juce::jmax(0, output.getNumSamples() - 1));
            outgoing->render(output, accumulate, switchMidi, controllerSink);
            silenceLeftEngine(*outgoing);
            handOverPedalValue = pedalValue;
            if (incomingHeld.load())
            {
                // The blocks to come may hold the notes' releases: they are followed as
                // struck keys, not kept.
                heldSwitchMidi.clear();
                keepSwitchControls(blockMidi);
                followMidi(blockMidi, true, false);
            }
            else
            {
                holdSwitchMidi(blockMidi);
                followMidi(blockMidi, false);
            }
            if (!accumulate)
                applyRamp(output, 1.0f, 0.0f);
            outgoingProxy = nullptr;
            return;
        }
        if (incomingHeld.load())
        {
            // The engine is taking in its preset on the message thread.
            if (!accumulate)
                output.clear();
            keepSwitchControls(blockMidi);
            followMidi(blockMidi, true, false);
            handOverPedalValue = pedalValue;
            return;
        }
        if (auto* incoming = incomingProxy.load())
        {
            currentProxy = incoming;
            incomingProxy = nullptr;
            applyHeldWrites(*incoming);
            incoming->render(output, accumulate, withHandOver(blockMidi), controllerSink);
            followMidi(blockMidi, false);
            pressSamplesLeft = 0;
            if (!accumulate)
                applyRamp(output, 0.0f, 1.0f);
            switchArmed = false;
            endPendingSwitch();
            return;
        }
        // Armed with nothing to switch: nothing more to do.
        switchArmed = false;
        endPendingSwitch();
    }

    if (!switchUnderWay)
        numStruckKeys = 0;
    if (auto* proxy = currentProxy.load())
    {
        sendDueReleases(*proxy, blockMidi, output.getNumSamples());
        proxy->render(output, accumulate, blockMidi, controllerSink);
    }
    else if (!accumulate)
        output.clear();
    followMidi(blockMidi, switchUnderWay);
}

// ---- Engine switching -----------------------------------------------------------------

void Tonedeck::holdSwitchMidi(const juce::MidiBuffer& midi) noexcept
{
    heldSwitchMidi.clear();
    for (const auto metadata : midi)
    {
        if (heldSwitchMidi.data.size() + metadata.numBytes + 6 > kHeldSwitchMidiBytes)
            break;
        heldSwitchMidi.addEvent(metadata.data, metadata.numBytes, 0);
    }
}

void Tonedeck::keepSwitchControls(const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const int kind = metadata.data[0] & 0xF0;
        if (kind == 0x80 || kind == 0x90)
            continue;
        if (heldSwitchMidi.data.size() + metadata.numBytes + 6 > kHeldSwitchMidiBytes)
            break;
        heldSwitchMidi.addEvent(metadata.data, metadata.numBytes, 0);
    }
}

const juce::MidiBuffer& Tonedeck::withHandOver(const juce::MidiBuffer& midi) noexcept
{
    const bool pedalDown = handOverPedalValue > 0;
    if (heldSwitchMidi.isEmpty() && numStruckKeys == 0 && !pedalDown)
        return midi;
    incomingMidi.clear();
    // The pedal as the player has it, its first position first: an engine may take the first
    // position it hears for the pedal's rest, as it would have had it been current all along.
    if (pedalDown)
    {
        if (firstPedalValue >= 0 && firstPedalValue != handOverPedalValue)
            addController(incomingMidi, pedalChannel, kSustainController, firstPedalValue);
        addController(incomingMidi, pedalChannel, kSustainController, handOverPedalValue);
    }
    handOverPedalValue = 0;
    // The keys struck while the switch was under way, still down: the outgoing engine let
    // them go, this one plays them from here. Those struck while no engine heard them and
    // gone up since sound late, as long as they were held.
    const int samples = lastBlockSamples.load(std::memory_order_relaxed);
    for (int i = 0; i < numStruckKeys; ++i)
    {
        const auto& key = struckKeys[static_cast<size_t>(i)];
        const juce::uint8 bytes[3] = {static_cast<juce::uint8>(0x90 | key.channel), key.note,
                                      key.velocity};
        incomingMidi.addEvent(bytes, 3, 0);
        if (key.heldSamples < 0)
            continue;
        if (key.heldSamples < samples)
        {
            const juce::uint8 off[3] = {static_cast<juce::uint8>(0x80 | key.channel), key.note, 0};
            incomingMidi.addEvent(off, 3, static_cast<int>(key.heldSamples));
        }
        else if (numLateReleases < kMaxStruckKeys)
        {
            lateReleases[static_cast<size_t>(numLateReleases++)] = {key.channel, key.note,
                                                                    audioClock + key.heldSamples};
        }
    }
    numStruckKeys = 0;
    for (const juce::MidiBuffer* source :
         {static_cast<const juce::MidiBuffer*>(&heldSwitchMidi), &midi})
        for (const auto metadata : *source)
        {
            if (incomingMidi.data.size() + metadata.numBytes + 6 > 2 * kHeldSwitchMidiBytes)
                break;
            incomingMidi.addEvent(metadata.data, metadata.numBytes, metadata.samplePosition);
        }
    heldSwitchMidi.clear();
    return incomingMidi;
}

void Tonedeck::releaseHeldKeys(CVelmoraInstrument& proxy) noexcept
{
    for (int note = 0; note < kMidiNotes; ++note)
        for (int channel = 0; channel < kMidiChannels; ++channel)
            if ((heldKeyChannels[static_cast<size_t>(note)] >> channel) & 1u)
            {
                const juce::uint8 bytes[3] = {static_cast<juce::uint8>(0x80 | channel),
                                              static_cast<juce::uint8>(note), 0};
                proxy.sendMidiEvent(bytes, 3, 0, controllerSink);
            }
    if (pedalValue > 0)
    {
        const juce::uint8 bytes[3] = {static_cast<juce::uint8>(0xB0 | pedalChannel),
                                      static_cast<juce::uint8>(kSustainController), 0};
        proxy.sendMidiEvent(bytes, 3, 0, controllerSink);
    }
}

void Tonedeck::silenceLeftEngine(CVelmoraInstrument& proxy) noexcept
{
    // On every channel an engine may listen to. An engine that is not rendered keeps its
    // voices as they were: released notes, echoes and a held pedal would sound again when
    // it comes back.
    for (int channel = 0; channel < kMidiChannels; ++channel)
    {
        const juce::uint8 bytes[3] = {static_cast<juce::uint8>(0xB0 | channel),
                                      static_cast<juce::uint8>(kAllSoundOffController), 0};
        proxy.sendMidiEvent(bytes, 3, 0, controllerSink);
    }
}

void Tonedeck::sendDueReleases(CVelmoraInstrument& proxy, const juce::MidiBuffer& midi,
                               int samples) noexcept
{
    for (int i = 0; i < numLateReleases;)
    {
        const auto& late = lateReleases[static_cast<size_t>(i)];
        bool struckAgain = false;
        for (const auto metadata : midi)
            struckAgain = struckAgain ||
                          (metadata.numBytes >= 3 && metadata.data[0] == (0x90 | late.channel) &&
                           metadata.data[1] == late.note && metadata.data[2] > 0);
        if (!struckAgain && late.dueAt >= audioClock + samples)
        {
            ++i;
            continue;
        }
        if (!struckAgain)
        {
            const juce::uint8 off[3] = {static_cast<juce::uint8>(0x80 | late.channel), late.note,
                                        0};
            proxy.sendMidiEvent(off, 3, 0, controllerSink);
        }
        lateReleases[static_cast<size_t>(i)] = lateReleases[static_cast<size_t>(--numLateReleases)];
    }
}

void Tonedeck::followMidi(const juce::MidiBuffer& midi, bool recordStrikes, bool heard) noexcept
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;
        const int kind = metadata.data[0] & 0xF0;
        const auto channel = static_cast<juce::uint8>(metadata.data[0] & 0x0F);
        const juce::uint8 data1 = metadata.data[1];
        const juce::uint8 data2 = metadata.data[2];
        if (kind == 0xB0 && data1 == kSustainController)
        {
            if (firstPedalValue < 0)
                firstPedalValue = data2;
            pedalValue = data2;
            pedalChannel = channel;
            continue;
        }
        if (kind == 0xB0 && data1 >= kAllSoundOffController)
        {
            numStruckKeys = 0;
            numLateReleases = 0;
            heldKeyChannels.fill(0);
            continue;
        }
        if (kind != 0x90 && kind != 0x80)
            continue;
        auto& held = heldKeyChannels[data1 & 0x7F];
        if (kind == 0x90 && data2 > 0)
            held = static_cast<uint16_t>(held | (1u << channel));
        else
            held = static_cast<uint16_t>(held & ~(1u << channel));
        const bool strike = kind == 0x90 && data2 > 0;
        const int64_t at = audioClock + metadata.samplePosition;
        // The key's entry, if any, goes, but for a key no engine heard that goes up: its
        // entry keeps how long it was held. A new strike takes its place at the end.
        for (int i = 0; i < numStruckKeys; ++i)
        {
            auto& key = struckKeys[static_cast<size_t>(i)];
            if (key.channel == channel && key.note == data1)
            {
                if (!strike && !key.heard && key.heldSamples < 0)
                    key.heldSamples = std::max<int64_t>(0, at - key.struckAt);
                else
                    key = struckKeys[static_cast<size_t>(--numStruckKeys)];
                break;
            }
        }
        if (strike && recordStrikes && numStruckKeys < kMaxStruckKeys)
            struckKeys[static_cast<size_t>(numStruckKeys++)] = {channel, data1, data2,
                                                                heard,   at,    -1};
    }
}

void Tonedeck::markSwitchPending()
{
    switchPending = true;
}

void Tonedeck::armEngineSwitch(CVelmoraInstrument* incoming)
{
    if (incoming == nullptr)
        return;
    {
        const juce::ScopedLock lock(getCallbackLock());
        if (incomingHeld.load())
        {
            // The engine faded out (or still fades) before its preset loaded: it comes in.
            incomingProxy = incoming;
            incomingHeld = false;
            switchArmed = true;
            switchPending = true;
        }
        else if (currentProxy.load() != nullptr)
        {
            outgoingProxy = currentProxy.load();
            incomingProxy = incoming;
            switchArmed = true;
            switchPending = true;
        }
        else
        {
            currentProxy = incoming;
            endPendingSwitch();
            return;
        }
        blocksAtLastSwitchCheck = blocksProcessed.load(std::memory_order_relaxed);
        switchChecksWithoutBlock = 0;
    }

    if (!isProcessingAudio())
        completeSwitchWithoutAudio();
    else
        switchWatchdog.startTimer(kSwitchStallCheckMs);
}

bool Tonedeck::switchToEngine(int32_t engineId)
{
    auto* proxy = getProxy(engineId);
    if (proxy == nullptr)
        return false;
    markSwitchPending();
    armEngineSwitch(proxy);
    return true;
}

void Tonedeck::completeSwitchWithoutAudio()
{
    switchWatchdog.stopTimer();
    const juce::ScopedLock lock(getCallbackLock());
    if (!switchArmed.load())
        return;
    if (auto* outgoing = outgoingProxy.load())
    {
        outgoing->sendMidiEvent(kAllNotesOff, 3, 0, nullptr);
        silenceLeftEngine(*outgoing);
        outgoingProxy = nullptr;
    }
    if (auto* incoming = incomingProxy.load())
    {
        currentProxy = incoming;
        incomingProxy = nullptr;
    }
    incomingHeld = false;
    switchArmed = false;
    endPendingSwitch();
}

void Tonedeck::applyHeldWrites(CVelmoraInstrument& proxy) noexcept
{
    for (int32_t i = 0; i < kNumHostParameters; ++i)
    {
        const float held = heldWrites[static_cast<size_t>(i)].exchange(-1.0f);
        if (held >= 0.0f)
            proxy.setParameter(i, held);
    }
}

void Tonedeck::endPendingSwitch() noexcept
{
    // Writes held until now go to the engine that is current from here on, before and
    // after the flag drops, so that none stays behind.
    auto* proxy = currentProxy.load();
    if (proxy != nullptr)
        applyHeldWrites(*proxy);
    switchPending = false;
    if (proxy != nullptr)
        applyHeldWrites(*proxy);
}

void Tonedeck::checkStalledSwitch()
{
    if (!switchArmed.load())
    {
        switchWatchdog.stopTimer();
        return;
    }
    if (!isProcessingAudio())
    {
        completeSwitchWithoutAudio();
        return;
    }
    const auto blocks = blocksProcessed.load(std::memory_order_relaxed);
    if (blocks != blocksAtLastSwitchCheck)
    {
        // Audio is running: it completes the switch within its next two blocks.
        blocksAtLastSwitchCheck = blocks;
        switchChecksWithoutBlock = 0;
        return;
    }

    const double rate = preparedSampleRate.load();
    const double blockMs =
        rate > 0.0 ? 1000.0 * juce::jmax(1, lastBlockSamples.load()) / rate : 0.0;
    const int checksNeeded =
        juce::jmax(1, static_cast<int>(std::ceil(4.0 * blockMs / kSwitchStallCheckMs)));
    if (++switchChecksWithoutBlock >= checksNeeded)
        completeSwitchWithoutAudio();
}
