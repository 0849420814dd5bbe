#pragma once

// Helpers for the routing tests: a fingerprint of every user count and route count that the
// routing code can change, to compare two states of one engine.

#include "engines/dovrel/synth/DovrelSignalIds.h"
#include "engines/dovrel/synth/DovrelSynth.h"
#include "tests/engines/dovrel/synth/DovrelTestSupport.h"

#include <memory>
#include <vector>

namespace dovrel
{

namespace routing_test
{
// The engine the other synthesis tests prepare: where both support headers are seen, as in
// a unity batch, a call finds one makeSynth, not two.
using dovrel_test::makeSynth;

// Applies the setters' pending values now (no render runs in these tests).
inline void settle(DovrelSynth& synth)
{
    synth.applyPendingRoutes();
}

inline std::vector<long> fingerprint(DovrelSynth& synth)
{
    std::vector<long> f;
    DovrelVoicePool& pool = synth.voicePool();
    f.push_back(pool.freeBufferCount());
    for (int v = 0; v < kDovrelVoices; ++v)
    {
        DovrelVoice& voice = pool.voice(v);
        for (auto& o : voice.analogOscs)
        {
            for (int p = 0; p < CAnalogOsc::kPortCount; ++p)
                f.push_back(o.port(p).useCount);
            f.push_back(o.syncOutPort().useCount);
            f.push_back(o.pitchRouteCount());
            f.push_back(o.getSyncSource() != nullptr);
        }
        for (auto& w : voice.waveOscs)
        {
            f.push_back(w.getOutput().useCount);
            f.push_back(w.routeCount(CWaveOsc::kPitchList));
            f.push_back(w.routeCount(CWaveOsc::kSecondList));
        }
        for (auto& fl : voice.filters)
        {
            f.push_back(fl.getOutput().useCount);
            for (int l : {CVoiceFilter::kAudioList, CVoiceFilter::kCutoffList,
                          CVoiceFilter::kResonanceList})
                f.push_back(fl.routeCount(l));
        }
        for (auto& e : voice.envelopes)
            f.push_back(e.getOutput().useCount);
        for (auto& e : voice.fourPoints)
            f.push_back(e.getOutput().useCount);
        for (auto& a : voice.amps)
        {
            f.push_back(a.mainOutput().useCount);
            f.push_back(a.routeCount());
            f.push_back(a.getInputA() != nullptr);
            f.push_back(a.getInputB() != nullptr);
        }
        f.push_back(voice.panner.getInput() != nullptr);
        f.push_back(voice.padMixer.getOutput(CMixerQX::kAudio).useCount);
        for (int code : {DovrelVoiceManager::kSignalGate, DovrelVoiceManager::kSignalKeyTrackA,
                         DovrelVoiceManager::kSignalVelocity, DovrelVoiceManager::kSignalPressure})
        {
            ModuleOutput* s = pool.manager().getSignal(code, v);
            f.push_back(s != nullptr ? s->useCount : -1);
        }
    }
    for (int u = 0; u < DovrelVoicePool::kGlobalLfos; ++u)
        f.push_back(pool.globalLfo(u).getOutput(CLfo::kSum).useCount);
    f.push_back(pool.globalNoise().getOutput(CNoise::kWhite).useCount);
    f.push_back(pool.globalNoise().getOutput(CNoise::kPink).useCount);
    for (int code : {DovrelVoiceManager::kSignalBend, DovrelVoiceManager::kSignalWheel})
    {
        ModuleOutput* s = pool.manager().getSignal(code, 0);
        f.push_back(s != nullptr ? s->useCount : -1);
    }
    return f;
}
} // namespace routing_test
} // namespace dovrel
