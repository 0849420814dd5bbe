#include "engines/meridan/plugin/VelmoraAudioFilter.h"

#include "engines/meridan/synth/ModuleSlots.h"
#include "platform/vst2/VstAbi.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace meridan
{
namespace
{
constexpr int kListenerKey = 0;
constexpr int kAllNotesOff = 123;
constexpr int kAllSoundOff = 120;

int64_t nowMs() noexcept
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool samePosition(const PlayPosition& a, const PlayPosition& b) noexcept
{
    return a.bpm == b.bpm && a.timeSigNumerator == b.timeSigNumerator &&
           a.timeSigDenominator == b.timeSigDenominator && a.timeInSeconds == b.timeInSeconds &&
           a.editOriginTime == b.editOriginTime && a.ppqPosition == b.ppqPosition &&
           a.ppqPositionOfLastBarStart == b.ppqPositionOfLastBarStart &&
           a.frameRate == b.frameRate && a.isPlaying == b.isPlaying &&
           a.isRecording == b.isRecording;
}
} // namespace

VelmoraAudioFilter::VelmoraAudioFilter()
{
    for (auto& v : cache)
        v.store(0.0f);
    // Whole-program work starts from every change posted before it, so none lands after.
    guard.setSectionOpening(
        [](void* self) { static_cast<VelmoraAudioFilter*>(self)->takePosted(false); }, this);
}

VelmoraAudioFilter::~VelmoraAudioFilter()
{
    if (kernel != nullptr)
        kernel->removeListener(kListenerKey);
    if (idleTimer != nullptr)
        idleTimer->stopTimer();
    if (kernel != nullptr)
        kernel->shutdown();
    kernel.reset();
    idleTimer.reset();
}

int VelmoraAudioFilter::partParameterIndex(int part, int index) noexcept
{
    if (index >= 0 && index <= 91)
        return index + 92 * part;
    if (index >= 211 && index <= 221)
        return index + 11 * part;
    if (index >= 249 && index <= 609)
        return index + 361 * part;
    return index;
}

int VelmoraAudioFilter::stepIndex(int steps, float value) noexcept
{
    if (steps <= 0)
        return 0;
    const float scaled = static_cast<float>(steps) * value;
    if (!(scaled >= 0.0f))
        return 0;
    // A value at or past the top (a host's 1.0, or far more) is the last step; the
    // conversion below only ever sees values inside int's range.
    if (scaled >= static_cast<float>(steps))
        return steps - 1;
    return std::min(static_cast<int>(scaled), steps - 1);
}

void VelmoraAudioFilter::fillInPluginDescription(FilterDescription& d)
{
    d.uniqueId = static_cast<int32_t>(vstFourCC('m', 'd', '6', 'x'));
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    d.isSynth = true;
    d.wantsMidiInput = true;
    d.producesMidiOutput = false;
    d.noTail = false;
    d.editorWantsKeys = true;
}

bool VelmoraAudioFilter::initialise(const juce::File& midiPrefsFile)
{
    messageThread = std::this_thread::get_id();
    midiManager.setOwner(this);
    if (!midiManager.loadSettings(midiPrefsFile))
        setDefaultMidiMapping();
    kernel = createKernel();
    if (kernel == nullptr || kernel->initialise() != 0)
        return false;
    kernel->addListener(kListenerKey, this);
    idleTimer = std::make_unique<KernelIdle>(*this);
    idleTimer->startTimer(kIdleIntervalMs);
    return true;
}

void VelmoraAudioFilter::prepareToPlay(double rate, int32_t estimatedSamplesPerBlock)
{
    if (kernel != nullptr)
        kernel->prepare(rate, estimatedSamplesPerBlock);
    midiManager.setSampleRate(rate);
    leftover = 0;
}

juce::String VelmoraAudioFilter::getParameterName(int32_t)
{
    return {}; // names come with the engine's parameter table
}

juce::String VelmoraAudioFilter::getParameterLongName(int32_t index)
{
    return getParameterName(index);
}

juce::String VelmoraAudioFilter::getParameterText(int32_t index)
{
    if (index < 0 || index >= kNumParameters)
        return {};
    return juce::String(getParameter(index), 3);
}

float VelmoraAudioFilter::getParameter(int32_t index)
{
    if (index < 0 || index >= kNumParameters)
        return 0.0f;
    // A change not taken yet is what the parameter is about to be.
    float posted = 0.0f;
    if (inbox.pendingValue(index, posted))
        return posted;
    return cache[static_cast<size_t>(index)].load();
}

void VelmoraAudioFilter::setParameter(int32_t index, float newValue)
{
    if (loading.load() || index < 0 || index >= kNumParameters)
        return;
    if (guard.mayChangeHere())
    {
        // A section on this thread owns the program; so does the render, between its
        // bracket's ends, once the kernel has caught up. (While a section is open the
        // render never enters, so only the render itself sees its flag raised.)
        const bool fromRender = renderOwns.load(std::memory_order_relaxed);
        if (!fromRender || renderMayEdit())
        {
            applyParameter(index, newValue, fromRender);
            return;
        }
    }
    if (!inbox.post(index, newValue))
        return;
    // No audio to take it: engine F's message thread takes it at once; any other thread
    // leaves it to the idle tick, since waiting for that thread is not for every caller.
    // (The message manager's own test of its thread takes a lock: the thread is compared
    // here with the one the filter was initialised on.)
    if (std::this_thread::get_id() == messageThread && !guard.isAudioRunning())
    {
        {
            const RenderGuard::ExclusiveSection section(guard);
            takePosted(false);
        }
        hurryIdle();
    }
}

void VelmoraAudioFilter::applyParameter(int32_t index, float value, bool)
{
    cache[static_cast<size_t>(index)].store(value);
}

void VelmoraAudioFilter::takePosted(bool fromRender)
{
    inbox.take([this, fromRender](int32_t index, float value)
               { applyParameter(index, value, fromRender); });
}

bool VelmoraAudioFilter::renderMayEdit() noexcept
{
    return renderOwns.load(std::memory_order_relaxed) && kernel != nullptr && kernelCaughtUp();
}

void VelmoraAudioFilter::controllerValue(int32_t index, float value) noexcept
{
    if (loading.load() || index < 0 || index >= kNumParameters)
        return;
    if (renderMayEdit())
        applyParameter(index, value, true);
    else
        inbox.post(index, value); // the program is busy: a later block takes it
}

void VelmoraAudioFilter::queuePitchWheel(float bend) noexcept
{
    const float b = std::clamp(bend, -1.0f, 1.0f);
    pendingBend.store(std::clamp(static_cast<int>(b * 8192.0f) + 8192, 0, 16383),
                      std::memory_order_release);
}

void VelmoraAudioFilter::idle()
{
    if (inbox.hasPending() && !guard.isAudioRunning())
    {
        const RenderGuard::ExclusiveSection section(guard);
        takePosted(false);
    }
    midiManager.drainOnMessageThread();
    if (kernel != nullptr)
    {
        kernel->drainMessages();
        catchUpWithoutAudio();
        kernel->dispatchKernelMessages();
    }
    hurryIdle();
}

bool VelmoraAudioFilter::catchUpWithoutAudio()
{
    if (kernel == nullptr || guard.isAudioRunning())
        return false;
    if (!kernel->hasMessagesToRun())
        return true;
    kernelLent.store(true);
    while (kernelInRender.load())
        std::this_thread::yield();
    // Each round moves host-side messages into the ring and deletes the ones run, then
    // runs what the ring holds: the rounds needed follow from the count waiting now.
    const int rounds = kernel->waitingMessages() / (MessageRing::kSize - 1) + 2;
    for (int round = 0; round < rounds && kernel->hasMessagesToRun(); ++round)
    {
        kernel->drainMessages();
        kernel->applyMessages(MessageRing::kSize);
    }
    kernel->drainMessages();
    kernelLent.store(false);
    return !kernel->hasMessagesToRun();
}

void VelmoraAudioFilter::hurryIdle()
{
    if (idleTimer == nullptr || kernel == nullptr)
        return;
    // While messages wait on this side for room in the ring (a preset or a state posts far
    // more than it holds), the ring is refilled every millisecond: the events held behind
    // them must not wait for many idle ticks.
    const int interval = kernel->waitingMessages() > 0 ? kHurriedIntervalMs : kIdleIntervalMs;
    if (idleTimer->getTimerInterval() != interval)
        idleTimer->startTimer(interval);
}

void VelmoraAudioFilter::updateTransport() noexcept
{
    PlayPosition now;
    auto* host = getCallbacks();
    if (host != nullptr && host->getCurrentPositionInfo(now))
    {
        if (!samePosition(now, position))
        {
            if (now.isPlaying && !position.isPlaying)
                kernel->startTransport();
            else if (!now.isPlaying && position.isPlaying)
                kernel->stopTransport();
            position = now;
        }
        return;
    }
    position = PlayPosition::defaultTransport();
    const double clock = midiManager.getClockTempo();
    if (clock > 0.0)
        position.bpm = std::trunc(clock + 0.5);
}

void VelmoraAudioFilter::routeEvent(const VelmoraMidiManager::Event& e) noexcept
{
    const uint8_t status = e.status();
    const uint8_t type = status & 0xF0;
    const int d1 = e.bytes[1];
    const int d2 = e.bytes[2];
    if (type == 0x80 || type == 0x90)
        kernel->sendNoteToParts(status, d1, d2);
    else if (type == 0xA0 || type == 0xD0)
        kernel->aftertouch(status, d1, d2);
    else if (type == 0xB0)
    {
        // Its all notes off ends the voices at once, so it serves all sound off too.
        if (d1 == kAllNotesOff || d1 == kAllSoundOff)
            kernel->allNotesOff();
        else
            midiManager.applyControllerAssignments(d1, d2);
    }
    else if (type == 0xE0)
        kernel->pitchBend(d1, d2);
    else if (status == 0xFA)
        kernel->startTransport();
    else if (status == 0xFC)
        kernel->stopTransport();
}

void VelmoraAudioFilter::produce(juce::AudioSampleBuffer& output, int start, int count,
                                 bool accumulate) noexcept
{
    const int channels = std::min(output.getNumChannels(), 2);
    while (count > 0)
    {
        if (leftover == 0)
        {
            float* blocks[2] = {outputBlocks[0], outputBlocks[1]};
            kernel->processBlock(2, blocks, kBlockLength);
            ++kernelBlocks;
            leftover = kBlockLength;
        }
        const int n = std::min(count, leftover);
        const int from = kBlockLength - leftover;
        for (int c = 0; c < channels; ++c)
        {
            float* dest = output.getWritePointer(c, start);
            const float* src = outputBlocks[c] + from;
            if (accumulate)
                for (int i = 0; i < n; ++i)
                    dest[i] += src[i];
            else
                std::copy(src, src + n, dest);
        }
        leftover -= n;
        start += n;
        count -= n;
    }
}

void VelmoraAudioFilter::processBlock(const juce::AudioSampleBuffer&,
                                      juce::AudioSampleBuffer& output, bool accumulate,
                                      juce::MidiBuffer& midiMessages)
{
    const int n = output.getNumSamples();
    if (kernel == nullptr)
    {
        if (!accumulate)
            output.clear();
        return;
    }
    // Whole-program work on another thread keeps the render away from the program: the
    // kernel still renders what it has, and the block's events wait for a later block.
    const bool owns = guard.enterRender();
    renderOwns.store(owns, std::memory_order_relaxed);
    kernelInRender.store(true);
    if (kernelLent.load())
    {
        holdWhileLent(output, accumulate, midiMessages);
        kernelInRender.store(false);
        renderOwns.store(false, std::memory_order_relaxed);
        guard.leaveRender();
        return;
    }
    updateTransport();
    kernel->setTempo(static_cast<float>(position.bpm));
    midiManager.processMidi(midiMessages, n);
    const int bend = pendingBend.exchange(-1, std::memory_order_acq_rel);
    if (bend >= 0)
        kernel->pitchBend(bend & 0x7F, bend >> 7);
    if (inbox.hasPending() && renderMayEdit())
        takePosted(true);

    int next = 0;
    const int events = midiManager.getNumEvents();
    // The events up to the given position, routed when the kernel has caught up, else held.
    const auto routeUntil = [&](int end)
    {
        if (heldCount == 0 && (next >= events || midiManager.getEvent(next).position >= end))
            return;
        if (heldBlocks++ == 0)
            heldSinceMs = nowMs();
        const bool ready = (owns && kernelCaughtUp()) ||
                           (heldBlocks > kMaxHeldBlocks && nowMs() - heldSinceMs > kMaxHeldMs) ||
                           heldCount + (events - next) > kMaxHeldEvents;
        if (ready)
        {
            for (int i = 0; i < heldCount; ++i)
                routeEvent(heldEvents[static_cast<size_t>(i)]);
            heldCount = 0;
            heldBlocks = 0;
        }
        while (next < events && midiManager.getEvent(next).position < end)
        {
            const auto& e = midiManager.getEvent(next++);
            if (ready)
                routeEvent(e);
            else
                heldEvents[static_cast<size_t>(heldCount++)] = e;
        }
    };
    const int whole = n / kBlockLength;
    for (int b = 0; b < whole; ++b)
    {
        const int s = b * kBlockLength;
        routeUntil(s + kBlockLength);
        produce(output, s, kBlockLength, accumulate);
    }
    const int tail = n % kBlockLength;
    if (tail > 0)
    {
        routeUntil(n);
        produce(output, whole * kBlockLength, tail, accumulate);
    }
    kernelInRender.store(false);
    renderOwns.store(false, std::memory_order_relaxed);
    guard.leaveRender();
}

void VelmoraAudioFilter::holdWhileLent(juce::AudioSampleBuffer& output, bool accumulate,
                                       juce::MidiBuffer& midiMessages) noexcept
{
    if (!accumulate)
        output.clear();
    midiManager.processMidi(midiMessages, output.getNumSamples());
    // The events go to the next block's first control block, in their order. The loan
    // lasts a few hundred messages' work, so one block at most sees it; what the held
    // list cannot take from such a block is the one thing left out.
    if (heldCount == 0 && midiManager.getNumEvents() > 0)
    {
        heldBlocks = 1;
        heldSinceMs = nowMs();
    }
    for (int i = 0; i < midiManager.getNumEvents() && heldCount < kMaxHeldEvents; ++i)
        heldEvents[static_cast<size_t>(heldCount++)] = midiManager.getEvent(i);
}

bool VelmoraAudioFilter::kernelCaughtUp() noexcept
{
    if (!kernel->hasMessagesToRun())
        return true;
    // They would run at the start of the next control block anyway; run them ahead of the
    // events that came after them.
    kernel->applyMessages(MessageRing::kSize);
    return !kernel->hasMessagesToRun();
}
} // namespace meridan
