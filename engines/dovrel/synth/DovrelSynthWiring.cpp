#include "engines/dovrel/synth/DovrelSignalIds.h"
#include "engines/dovrel/synth/DovrelSynth.h"

namespace dovrel
{

namespace S = DovrelSignal;

namespace
{
constexpr float kKeyTrackingAmount = 48.0f; // key tracking is (key - 60) / 48
constexpr float kDefaultBendRange = 7.0f;
constexpr int kOscillatorPitchInputs[] = {S::kOscAPitch,      S::kOscBPitch,
                                          S::kWavePitch0,     S::kWavePitch0 + 2,
                                          S::kWavePitch0 + 4, S::kWavePitch0 + 6};
} // namespace

void DovrelSynth::wireVoiceDefaults(int v) noexcept
{
    DovrelVoice& voice = pool.voice(v);

    // Envelope generators 2..5 exist and take parameters but only the first two run.
    voice.setModuleCounts(2, 2, 2, 2, 4, 0, 2, 1, 1);
    pool.setTickingLfoCount(3);
    pool.setNoiseSwitch(true);

    for (auto& e : voice.envelopes)
    {
        e.attackMultiplier = 1.5f;
        e.overshootAmount = 0.02f;
        e.analogMode = 4;
    }
    voice.filters[0].setLadderKind(4);
    voice.filters[1].setLadderKind(5);
    voice.filters[2].setLadderKind(4);
    for (auto& a : voice.amps)
        a.setMode(CVoiceAmp::kModeMultiply);

    voice.connectSignal(S::kGate, S::kTagPlain, S::kPadGate);

    for (int d : kOscillatorPitchInputs)
    {
        voice.connectSignal(S::kKeyTracking, S::kTagPlain, d);
        voice.setRouteAmount(S::kKeyTracking, kKeyTrackingAmount, d);
        voice.connectSignal(S::kPitchBend, S::kTagPlain, d);
        voice.setRouteAmount(S::kPitchBend, kDefaultBendRange, d);
    }

    // Unit saw and pulse levels: the render's gains are then +1 (saw) and -1 (pulse).
    for (auto& o : voice.analogOscs)
    {
        o.setKind(15);
        o.setWaveLevels(1.0f, 1.0f, 1.0f);
        o.updateRate();
    }
    voice.setOctaveMode(0, 0, 3);
    voice.setOctaveMode(1, 0, 3);

    // Global LFO 0 starts with no waveform (its switches come from the preset) at half level;
    // units 1 and 2 start with every shape off.
    CLfo& lfo0 = pool.globalLfo(0);
    lfo0.setWaveformSwitches(0, 0, 0, 0, -1.0f);
    lfo0.setLevel(0.5f);
    for (int u = 1; u < DovrelVoicePool::kGlobalLfos; ++u)
        pool.globalLfo(u).setWaveformSwitches(0, 0, 0, 0, 1.0f);

    routeState.clearVoice(v);
}

void DovrelSynth::connectBasicVoicePath(int v) noexcept
{
    DovrelVoice& voice = pool.voice(v);
    voice.connectSignal(S::kOscA + S::kOscPortSaw, S::kTagPlain, S::kAmp0InputA);
    voice.setRouteAmount(S::kOscA + S::kOscPortSaw, 1.0f, S::kAmp0InputA);
    voice.connectSignal(S::kAmpEnvelope, S::kTagPlain, S::kAmp0Level);
    voice.setRouteAmount(S::kAmpEnvelope, 1.0f, S::kAmp0Level);
    voice.connectSignal(S::kGate, S::kTagPlain, S::kEnv0Gate);
}

void DovrelSynth::disconnectBasicVoicePath(int v) noexcept
{
    DovrelVoice& voice = pool.voice(v);
    voice.disconnectSignal(S::kGate, S::kTagPlain, S::kEnv0Gate);
    voice.disconnectSignal(S::kAmpEnvelope, S::kTagPlain, S::kAmp0Level);
    voice.disconnectSignal(S::kOscA + S::kOscPortSaw, S::kTagPlain, S::kAmp0InputA);
}
} // namespace dovrel
