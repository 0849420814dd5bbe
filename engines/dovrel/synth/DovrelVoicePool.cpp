/*
 * Prepares the shared state of the voices, turns queued note events into voice manager calls and
 * routes voice signals into the global LFOs and noise. The modules receive pointers to one rate
 * object and one block pool, so start must run before rendering or routing. Each control step
 * handles notes first, then updates the manager, then renders the global sources with the voice it
 * last triggered. Connecting acquires a voice output that disconnecting gives back.
 */
#include "engines/dovrel/synth/DovrelVoicePool.h"

#include "engines/dovrel/synth/DovrelSignalIds.h"

namespace dovrel
{

// Indexed by voice number in start, so a voice gets the same value at every start.
const float kDovrelVoiceDrift[kDovrelVoices] = {
    -0.6813f, -0.3795f, 0.8318f,  -0.1934f, 0.7095f,  -0.4289f, -0.3046f, 0.1897f,
    0.1934f,  -0.6822f, -0.3028f, 0.5417f,  -0.1509f, 0.3412f,  0.6979f,  -0.3784f,
    0.86f,    0.8537f,  0.5936f,  0.4966f,  0.8998f,  0.8216f,  0.6449f,  -0.818f,
    -0.6602f, -0.342f,  0.5028f,  0.2897f,  0.3412f,  -0.5341f, 0.7271f,  -0.3093f,
};

int DovrelVoicePool::start() noexcept
{
    // Assigned in place, so pointers to it stay valid; a host rate set earlier is lost and must be
    // set again.
    engineRate = DovrelRate{};

    noteRing.reset();
    blocks.rebuild();

    voiceManager.start(this);
    for (auto& lfo : globalLfos)
        lfo.init(&blocks, &engineRate);
    tickingLfoCount = 0;
    noise.init(&blocks, &engineRate);
    noiseSwitch = 0;

    for (int v = 0; v < kDovrelVoices; ++v)
        voices[v].start(v, this, kDovrelVoiceDrift[v]);
    return 0;
}

void DovrelVoicePool::setSampleRate(float rate) noexcept
{
    // Must come first: the updateRate calls below work from this shared object.
    engineRate.setSampleRate(rate);
    for (auto& v : voices)
        v.updateRate();
    // The global LFOs smooth per block of 32 samples with an 8 ms constant.
    for (auto& lfo : globalLfos)
        lfo.updateRate();
}

void DovrelVoicePool::allNotesOff() noexcept
{
    // Events queued ahead of this one are still handled first and can start voices again, so the
    // control step silences once more when it pops the -1.
    postNote(-1, 0);
    for (auto& v : voices)
        v.silence();
}

void DovrelVoicePool::runControlStep() noexcept
{
    // At most one ring's worth per block, so that producers cannot keep the step busy.
    int32_t code = 0;
    int32_t value = 0;
    // The count is tested before pop, so an event beyond the limit stays queued for the next
    // block.
    for (int n = 0; n < DovrelNoteRing::kCapacity && noteRing.pop(code, value); ++n)
    {
        if (code >= 1)
        {
            voiceManager.noteEvent(code, true, value);
        }
        else if (code == -1)
        {
            for (auto& v : voices)
                v.silence();
            voiceManager.noteEvent(-1, false, 0);
        }
        else
        {
            // Code -60 releases key 60.
            voiceManager.noteEvent(-code, false, 0);
        }
    }

    voiceManager.updateBlock();

    const int triggered = voiceManager.getLastTriggered();
    // The second test keeps the index inside the array whatever count was set; a count of 2
    // renders units 0 and 1.
    for (int i = 0; i < tickingLfoCount && i < kGlobalLfos; ++i)
        globalLfos[i].render(triggered);
    if (noiseSwitch != 0)
        noise.render(triggered);
}

bool DovrelVoicePool::connectGlobal(int v, int source, int destination) noexcept
{
    if (v < 0 || v >= kDovrelVoices)
        return false;
    // Checked before acquiring, so a refused destination leaves no output held.
    if (destination < DovrelSignal::kGlobalLfo1Routes6 ||
        destination > DovrelSignal::kGlobalNoiseInput)
        return false;
    ModuleOutput* slot = voices[v].acquireOutput(source);
    if (slot == nullptr)
        return false;
    switch (destination)
    {
    case DovrelSignal::kGlobalLfo1Routes6:
        globalLfos[1].addRoute(CLfo::kAmplitudeList, source, slot, v);
        break;
    case DovrelSignal::kGlobalLfo1Routes7:
        globalLfos[1].addRoute(CLfo::kRateList, source, slot, v);
        break;
    case DovrelSignal::kGlobalLfo2Routes6:
        globalLfos[2].addRoute(CLfo::kAmplitudeList, source, slot, v);
        break;
    case DovrelSignal::kGlobalLfo2Routes7:
        globalLfos[2].addRoute(CLfo::kRateList, source, slot, v);
        break;
    // The range check above leaves only the noise input here.
    default:
        noise.addRoute(source, slot, v);
        break;
    }
    return true;
}

void DovrelVoicePool::disconnectGlobal(int v, int source, int destination) noexcept
{
    if (v < 0 || v >= kDovrelVoices)
        return;
    switch (destination)
    {
    case DovrelSignal::kGlobalLfo1Routes6:
        globalLfos[1].removeRoute(CLfo::kAmplitudeList, source, v);
        break;
    case DovrelSignal::kGlobalLfo1Routes7:
        globalLfos[1].removeRoute(CLfo::kRateList, source, v);
        break;
    case DovrelSignal::kGlobalLfo2Routes6:
        globalLfos[2].removeRoute(CLfo::kAmplitudeList, source, v);
        break;
    case DovrelSignal::kGlobalLfo2Routes7:
        globalLfos[2].removeRoute(CLfo::kRateList, source, v);
        break;
    case DovrelSignal::kGlobalNoiseInput:
        noise.removeRoute(source, v);
        break;
    default:
        // Nothing was acquired for an unknown destination, so nothing may be released.
        return;
    }
    // Released after the route is gone, so no route still points at the slot.
    voices[v].releaseOutput(source);
}

void DovrelVoicePool::setGlobalAmount(int v, int source, float amount, int destination) noexcept
{
    switch (destination)
    {
    case DovrelSignal::kGlobalLfo1Routes6:
        globalLfos[1].setRouteAmount(CLfo::kAmplitudeList, source, amount, v);
        break;
    case DovrelSignal::kGlobalLfo1Routes7:
        globalLfos[1].setRouteAmount(CLfo::kRateList, source, amount, v);
        break;
    case DovrelSignal::kGlobalLfo2Routes6:
        globalLfos[2].setRouteAmount(CLfo::kAmplitudeList, source, amount, v);
        break;
    case DovrelSignal::kGlobalLfo2Routes7:
        globalLfos[2].setRouteAmount(CLfo::kRateList, source, amount, v);
        break;
    case DovrelSignal::kGlobalNoiseInput:
        noise.setRouteAmount(source, amount, v);
        break;
    default:
        break;
    }
}
} // namespace dovrel
