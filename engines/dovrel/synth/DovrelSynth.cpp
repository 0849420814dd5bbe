/*
 * Turns notes and switch settings into stereo audio. After prepare has set up the pool, the FIFO
 * and the effects, process serves the caller from the FIFO, which renderBlock refills in fixed
 * blocks. Within a block the order is route changes, control step, voices, chorus, delays,
 * reference tone and output gain. A reset is only requested by reset and carried out by process or
 * settleWhileNoRender. Voice count and play mode both act on the voice list of group 0, after
 * turning all notes off.
 */
#include "engines/dovrel/synth/DovrelSynth.h"

#include "engines/dovrel/synth/DovrelReferenceTone.h"
#include "engines/dovrel/synth/DovrelSignalIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace dovrel
{

namespace
{
constexpr float kToneStepsPerSecond = 3604480.0f; // 440 x 8192
constexpr float kToneLevel = 0.25f;
constexpr float kGainTimeMs = 40.0f;
constexpr int kLowestNote = 21;
constexpr int kHighestNote = 127;
} // namespace

DovrelSynth::DovrelSynth() = default;

DovrelSynth::~DovrelSynth()
{
    release();
}

// One-pole coefficient for a 40 ms time constant. At 44.1 samples per ms that is 1764 samples,
// giving about 0.000567. It reads the pool's rate, so it has to be called again after each rate
// change.
void DovrelSynth::refreshGainCoefficient() noexcept
{
    gainCoefficient = 1.0f - std::exp(-1.0f / (pool.rate().samplesPerMs * kGainTimeMs));
}

// Returns 0 when ready, or 1 after a failed allocation or effect set-up, having released the
// buffers and effects again.
int DovrelSynth::prepare()
{
    // The pool starts first, since the manager, the voices and the sample rate used below come
    // from it.
    pool.start();

    fifoCapacity = kFifoCapacity;
    fifoLeft = new (std::nothrow) float[kFifoCapacity];
    if (fifoLeft != nullptr)
        std::fill(fifoLeft, fifoLeft + kFifoCapacity, 0.0f);
    fifoFill = 0;
    fifoRight = new (std::nothrow) float[kFifoCapacity];
    if (fifoLeft == nullptr || fifoRight == nullptr)
    {
        release();
        return 1;
    }
    std::fill(fifoRight, fifoRight + kFifoCapacity, 0.0f);

    DovrelVoiceManager& manager = pool.manager();
    // Group 0 gets notes 0 to 127; the other groups get 0 to 0, below the lowest note-on (21) that
    // noteEvent posts.
    manager.setGroupRange(0, 0, 127, DovrelVoiceManager::kAnyChannel);
    for (int g = 1; g < DovrelVoiceManager::kGroups; ++g)
        manager.setGroupRange(g, 0, 0, DovrelVoiceManager::kAnyChannel);

    voiceCount = 1;
    unison = 0;
    manager.group(0).appendVoice(0);

    for (int v = 0; v < kMaxVoices; ++v)
        wireVoiceDefaults(v);

    for (int v = 0; v < kMaxVoices; ++v)
    {
        // renderBlock reads these ports by index: 0 goes to both channels, 2 to the right and 3 to
        // the left.
        DovrelVoice& voice = pool.voice(v);
        voiceOutputs[v][0] = voice.acquireOutput(DovrelSignal::kAmp0);
        voiceOutputs[v][1] = voice.acquireOutput(DovrelSignal::kAmp1);
        voiceOutputs[v][2] = voice.acquireOutput(DovrelSignal::kPanRight);
        voiceOutputs[v][3] = voice.acquireOutput(DovrelSignal::kPanLeft);
    }

    // With gain and target both at 0 the output is silent until a target is set, and then fades
    // in.
    gain = 0.0f;
    gainTarget = 0.0f;
    refreshGainCoefficient();
    toneSwitch = 0;
    tonePhase = 0.0f;
    toneTable = referenceToneTable();

    if (chorus.init(pool.rate().sampleRate) != 0)
    {
        release();
        return 1;
    }
    chorusSwitch = 0;
    chorusClearPending = 0;
    if (delayLeft.init(pool.rate().sampleRate) != 0 || delayRight.init(pool.rate().sampleRate) != 0)
    {
        release();
        return 1;
    }
    delaySwitch = 0;
    return 0;
}

// Nulling the pointers keeps a second call, such as the destructor's after a failed prepare, from
// freeing the buffers twice, and sends process to its early exit.
void DovrelSynth::release() noexcept
{
    delete[] fifoLeft;
    fifoLeft = nullptr;
    delete[] fifoRight;
    fifoRight = nullptr;
    fifoFill = 0;
    fifoCapacity = 0;
    chorus.release();
    delayLeft.release();
    delayRight.release();
}

void DovrelSynth::setSampleRate(float rate) noexcept
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // rates.
    if (!(rate > 0.0f))
        return;
    pool.setSampleRate(rate);
    // The output gain keeps its 40 ms time constant at every rate.
    refreshGainCoefficient();
    // Effect times stay in milliseconds (tempo-synced delays stay on the beat).
    chorus.setSampleRate(rate);
    delayLeft.setSampleRate(rate);
    delayRight.setSampleRate(rate);
}

// Packs the event into one signed number: positive for note-on, negative for note-off. Both clamp
// alike, so an off still matches its on: note 10 goes out as 21 and later as -21. The special
// value -1 passes unclamped and can't be mistaken for a note-off, as those are -21 or lower.
bool DovrelSynth::noteEvent(int note, int velocity) noexcept
{
    if (velocity > 0)
        return pool.postNote(std::clamp(note, kLowestNote, kHighestNote), velocity);
    if (note == -1)
        return pool.postNote(-1, 0);
    return pool.postNote(-std::clamp(note, kLowestNote, kHighestNote), 0);
}

void DovrelSynth::reset() noexcept
{
    // The voices and the FIFO are cleared by the render, at the start of its next call.
    resetRequest.store(1, std::memory_order_release);
    // The rings are zeroed by the render, at the start of the next delay block.
    delayLeft.requestClear();
    delayRight.requestClear();
}

// Zeroes the queued samples but keeps fifoFill, so frames already waiting are still delivered, as
// silence. The null checks cover a call made while no FIFO exists.
void DovrelSynth::applyReset() noexcept
{
    for (int v = 0; v < kMaxVoices; ++v)
        pool.voice(v).clear();
    if (fifoLeft != nullptr)
        std::fill(fifoLeft, fifoLeft + fifoCapacity, 0.0f);
    if (fifoRight != nullptr)
        std::fill(fifoRight, fifoRight + fifoCapacity, 0.0f);
    chorus.restart();
}

// Does at once what the render would otherwise do at its next call or block. It touches the
// voices, the FIFO and the routes directly, so no render may run meanwhile.
void DovrelSynth::settleWhileNoRender() noexcept
{
    // As in the render, whose flushes these computations would otherwise miss.
    const ScopedFlushToZero noDenormals;
    if (resetRequest.exchange(0, std::memory_order_acquire) != 0)
        applyReset();
    applyPendingRoutes();
    // The switch is tested first, so a chorus that is off keeps its clear request until it is on
    // again.
    if (chorusSwitch.load(std::memory_order_acquire) != 0 &&
        chorusClearPending.exchange(0, std::memory_order_acquire) != 0)
        chorus.clear();
    // A line switched off keeps its request until it next runs; zeroed now or then, it
    // reads zeros when it comes back.
    delayLeft.clearIfRequested();
    delayRight.clearIfRequested();
}

int DovrelSynth::processReplacing(int& count, float* left, float* right, int& more) noexcept
{
    return process<false>(count, left, right, more);
}

int DovrelSynth::processAccumulating(int& count, float* left, float* right, int& more) noexcept
{
    return process<true>(count, left, right, more);
}

// On entry count is the number of frames wanted, on return the number delivered, which can be
// smaller because a call renders at most one block. With an empty FIFO and 32-sample blocks, a
// request for 100 yields 32 and more = 0; a request for 10 yields 10, leaves 22 queued and sets
// more = 1. The caller has to ask again for the rest.
template <bool Accumulate>
int DovrelSynth::process(int& count, float* left, float* right, int& more) noexcept
{
    // Without buffers nothing is consumed: queued frames and a pending reset stay for a later
    // call.
    if (fifoLeft == nullptr || fifoRight == nullptr || left == nullptr || right == nullptr)
    {
        count = 0;
        more = fifoFill > 0 ? 1 : 0;
        return 0;
    }
    if (resetRequest.exchange(0, std::memory_order_acquire) != 0)
        applyReset();
    // The second test keeps a whole block from being written past the end of the FIFO.
    if (fifoFill < count && fifoFill + kBlockSize <= fifoCapacity)
    {
        renderBlock(fifoLeft + fifoFill, fifoRight + fifoFill);
        fifoFill += kBlockSize;
    }

    // A negative count is treated as a request for 0 frames.
    const int n = std::max(0, std::min(fifoFill, count));
    count = n;
    if (n > 0)
    {
        const auto bytesLeft = static_cast<size_t>(fifoFill - n) * sizeof(float);
        if (Accumulate)
        {
            for (int i = 0; i < n; ++i)
            {
                left[i] += fifoLeft[i];
                right[i] += fifoRight[i];
            }
        }
        else
        {
            std::memcpy(left, fifoLeft, static_cast<size_t>(n) * sizeof(float));
            std::memcpy(right, fifoRight, static_cast<size_t>(n) * sizeof(float));
        }
        // The ranges can overlap, hence memmove: after taking 10 of 32 frames, 22 move down by 10.
        std::memmove(fifoLeft, fifoLeft + n, bytesLeft);
        std::memmove(fifoRight, fifoRight + n, bytesLeft);
        fifoFill -= n;
    }
    more = fifoFill > 0 ? 1 : 0;
    return 0;
}

void DovrelSynth::renderVoices() noexcept
{
    // Each voice renders as on its own; only the ladders of the sounding voices' filters run
    // side by side, filter by filter, so each voice still renders its filters in their order.
    bool sounding[kMaxVoices];
    // The answers are kept so that the filter and output passes below handle the same set of
    // voices.
    for (int v = 0; v < kMaxVoices; ++v)
        sounding[v] = pool.voice(v).renderSources();
    dovrel_filter::LadderJob* jobs = ladderJobs;
    for (int f = 0; f < DovrelVoice::kFilters; ++f)
    {
        int ladderVoice[kMaxVoices];
        int n = 0;
        // Jobs are packed without gaps: n moves on only when a voice accepts, so a refused slot is
        // offered to the next voice, and ladderVoice[j] names the owner of jobs[j].
        for (int v = 0; v < kMaxVoices; ++v)
            if (sounding[v] && pool.voice(v).beginFilter(f, jobs[n]))
                ladderVoice[n++] = v;
        // Under the filters' oversampling rate each ladder runs a second job.
        while (n > 0)
        {
            dovrel_filter::runLadders(jobs, n);
            int left = 0;
            // Voices needing another run are packed to the front in place. As left never exceeds
            // j, a slot reused here belongs to a voice already finished, not to one still waiting.
            // If only the second and third of three voices go on, they move to slots 0 and 1.
            for (int j = 0; j < n; ++j)
                if (pool.voice(ladderVoice[j]).endFilter(f, jobs[left]))
                    ladderVoice[left++] = ladderVoice[j];
            n = left;
        }
    }
    for (int v = 0; v < kMaxVoices; ++v)
        if (sounding[v])
            pool.voice(v).renderOutputs();
}

// Overwrites exactly kBlockSize frames in each channel.
void DovrelSynth::renderBlock(float* left, float* right) noexcept
{
    const ScopedFlushToZero noDenormals;

    // Route changes land here, between two blocks.
    applyPendingRoutes();
    pool.runControlStep();
    renderVoices();

    // The mix below adds to the buffers and skips inactive voices, so they have to start at zero.
    std::memset(left, 0, sizeof(float) * kBlockSize);
    std::memset(right, 0, sizeof(float) * kBlockSize);

    for (int v = 0; v < kMaxVoices; ++v)
    {
        if (!pool.voice(v).isActive())
            continue;
        const float* c = readPort(voiceOutputs[v][0]);
        const float* r = readPort(voiceOutputs[v][2]);
        const float* l = readPort(voiceOutputs[v][3]);
        for (int i = 0; i < kBlockSize; ++i)
        {
            // Float addition depends on its order, so regrouping these terms can change the last
            // bits of the output.
            left[i] = l[i] + left[i] + c[i];
            right[i] = r[i] + right[i] + c[i];
        }
    }

    if (chorusSwitch.load(std::memory_order_acquire) != 0)
    {
        if (chorusClearPending.exchange(0, std::memory_order_acquire) != 0)
            chorus.clear();
        chorus.process(left, right);
    }
    if (delaySwitch.load(std::memory_order_acquire) != 0)
    {
        delayLeft.process(left);
        delayRight.process(right);
    }

    // Added after the chorus and delays, so the tone bypasses both but still follows the output
    // gain.
    if (toneSwitch != 0)
    {
        float phase = tonePhase;
        // At 44100 Hz this is about 81.7 table entries per sample.
        const float step = pool.rate().invSampleRate * kToneStepsPerSecond;
        const auto size = static_cast<float>(kReferenceToneSize);
        for (int i = 0; i < kBlockSize; ++i)
        {
            phase += step;
            // Removes whole periods, so 8200 becomes 8, and a step longer than a period is handled
            // too. The index n then stays within 0 to 8191, and n + 1 reaches at most the guard
            // entry.
            phase -= size * std::trunc(phase / size);
            const auto n = static_cast<int>(phase);
            const float f = phase - static_cast<float>(n);
            const float s = kToneLevel * ((1.0f - f) * toneTable[n] + f * toneTable[n + 1]);
            left[i] += s;
            right[i] += s;
        }
        tonePhase = phase;
    }

    float g = gain;
    const float k = gainCoefficient;
    const float target = gainTarget;
    for (int i = 0; i < kBlockSize; ++i)
    {
        // Each sample closes the fraction k of the remaining distance, so a change of target is
        // about 63% done after 40 ms and makes no jump.
        g -= k * (g - target);
        left[i] *= g;
        right[i] *= g;
    }
    // A fade to 0 keeps shrinking g by a constant factor, so the value carried to the next block
    // goes through flushTiny.
    gain = flushTiny(g);
}

// =============================================================================================
// Voice allocation

int DovrelSynth::playModeFromChoice(int choice) noexcept
{
    switch (choice)
    {
    case 0:
        return DovrelVoiceGroup::kModePolyFirst;
    case 1:
        return DovrelVoiceGroup::kModePolyRotate;
    case 2:
        return DovrelVoiceGroup::kModeLowNote;
    case 3:
        return DovrelVoiceGroup::kModeHighNote;
    // Takes 4 and also any value outside the list, negative ones included.
    default:
        return DovrelVoiceGroup::kModeLastNote;
    }
}

// Emptying the list before appending leaves voices 0 to n - 1 in ascending order, without
// duplicates. Voices from n up have their gates closed, so none is left held after leaving the
// list. n isn't checked here; callers pass 1 or voiceCount.
void DovrelSynth::rebuildGroupList(int n) noexcept
{
    DovrelVoiceGroup& group = pool.manager().group(0);
    for (int v = 0; v < kMaxVoices; ++v)
        group.removeVoice(v);
    for (int v = 0; v < n; ++v)
        group.appendVoice(v);
    for (int v = n; v < kMaxVoices; ++v)
    {
        group.removeVoice(v);
        pool.manager().closeGate(v);
    }
}

// The clamped count is stored even when a single-note mode without unison uses one voice;
// setPlayMode applies it once the mode calls for more.
void DovrelSynth::setVoiceCount(int n) noexcept
{
    voiceCount = std::clamp(n, 1, kMaxVoices);
    pool.allNotesOff();
    const bool poly = playMode == DovrelVoiceGroup::kModePolyRotate ||
                      playMode == DovrelVoiceGroup::kModePolyFirst;
    if (!poly && unison == 0)
        return;
    rebuildGroupList(voiceCount);
}

// Applies the play mode already held in playMode together with the given unison switch, so
// playMode has to be set before the call.
void DovrelSynth::setPlayMode(int unisonSwitch) noexcept
{
    unison = unisonSwitch != 0 ? 1 : 0;
    pool.allNotesOff();
    DovrelVoiceGroup& group = pool.manager().group(0);
    const bool poly = playMode == DovrelVoiceGroup::kModePolyRotate ||
                      playMode == DovrelVoiceGroup::kModePolyFirst;
    if (unison != 0 && poly)
    {
        // Unison needs a single-note mode, so low note stands in for the poly modes. playMode
        // itself is left alone, and switching unison off brings the poly mode back.
        group.setMode(DovrelVoiceGroup::kModeLowNote);
    }
    else if (unison != 0)
    {
        group.setMode(playMode);
        // Unison puts all voiceCount voices in the list, though the mode follows a single note.
        rebuildGroupList(voiceCount);
    }
    else if (poly)
    {
        group.setMode(playMode);
        rebuildGroupList(voiceCount);
    }
    else
    {
        group.setMode(playMode);
        // One voice is enough here: with voiceCount 4 the list holds just voice 0, while
        // voiceCount keeps its 4 for later.
        rebuildGroupList(1);
    }
}
} // namespace dovrel
