// Parameter fan-out of the Dovrel engine: setters that write one converted value into every
// voice, every module instance or one global LFO unit. None of them changes a route list;
// each writes single fields (a reader sees the old or the new value), so they run directly on
// the thread that sets parameters.

#include "engines/dovrel/synth/DovrelSignalIds.h"
#include "engines/dovrel/synth/DovrelSynth.h"

#include <algorithm>
#include <cmath>

namespace dovrel
{

namespace
{
// Loops below run over the whole pool and not just the voiceCount voices in use, so a voice
// brought in by a later, larger voice count already carries the current parameter values.
constexpr int kVoices = kDovrelVoices;

// Guards the index into the pool's global LFOs; a setter given a unit outside the range returns
// without writing.
bool validUnit(int unit) noexcept
{
    return unit >= 0 && unit < DovrelVoicePool::kGlobalLfos;
}

// One index check serves two arrays of each voice, envelopes and fourPoints, since the setters
// address entries 0 and 1 in both.
bool validEnvelope(int e) noexcept
{
    return e == 0 || e == 1;
}

// Integer part of a raw parameter value; values far outside any code stay outside it.
int truncated(float value) noexcept
{
    // NaN would pass through the clamp, and converting it to int is undefined, so it is read as
    // code 0.
    if (std::isnan(value))
        return 0;
    // The limit is applied before the cast because a float beyond the int range has no defined
    // conversion. 3.9 gives 3, -0.5 gives 0 and 1e9 gives 1000.
    return static_cast<int>(std::clamp(std::trunc(value), -1000.0f, 1000.0f));
}
} // namespace

void DovrelSynth::setEnvelopeAmount(float value) noexcept
{
    for (int v = 0; v < kVoices; ++v)
    {
        // The amount is held twice per voice, in the route state and in the four-point envelope
        // itself. Both are written here so that they agree.
        routeState.qxEnvAmount[v] = value;
        pool.voice(v).fourPoints[0].setAmount(value);
    }
}

void DovrelSynth::setQxVcaLevel(float value) noexcept
{
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).fourPoints[1].setAmount(value);
}

void DovrelSynth::setMatrixLfoLevel(int line, float value) noexcept
{
    if (line != 0 && line != 1)
        return;
    pool.globalLfo(line + 1).setAmpBase(std::clamp(value, 0.0f, 1.0f));
}

void DovrelSynth::setLfoWaveformOfUnit(int unit, int saw, int square, int triangle, int fifth,
                                       float sawPolarity) noexcept
{
    if (validUnit(unit))
        pool.globalLfo(unit).setWaveformSwitches(saw, square, triangle, fifth, sawPolarity);
}

void DovrelSynth::setLfoWaveform(bool saw, bool square, bool triangle) noexcept
{
    // Unit 0 can have several waveforms on at once, unlike units 1 and 2, where setModSourceMode
    // turns on one at most. The fifth waveform stays off and the saw polarity is fixed at -1.
    setLfoWaveformOfUnit(0, saw ? 1 : 0, square ? 1 : 0, triangle ? 1 : 0, 0, -1.0f);
}

void DovrelSynth::setModSourceMode(int unit, float code) noexcept
{
    if (unit != 1 && unit != 2)
        return;
    // The fraction is dropped before the choice, so 2.7 selects case 2, and NaN arrives as case 0.
    const int c = truncated(code);
    switch (c)
    {
    case 0:
        setLfoWaveformOfUnit(unit, 0, 0, 1, 0, 1.0f);
        break;
    case 1:
        setLfoWaveformOfUnit(unit, 0, 1, 0, 0, 1.0f);
        break;
    case 2:
        setLfoWaveformOfUnit(unit, 1, 0, 0, 0, 1.0f);
        break;
    // Same saw switch as case 2; only the polarity sign differs.
    case 3:
        setLfoWaveformOfUnit(unit, 1, 0, 0, 0, -1.0f);
        break;
    case 4:
        setLfoWaveformOfUnit(unit, 0, 0, 0, 1, 1.0f);
        break;
    // A code outside 0..4 switches all five-way choices off, leaving the unit with no waveform
    // selected.
    default:
        setLfoWaveformOfUnit(unit, 0, 0, 0, 0, 1.0f);
        break;
    }
}

void DovrelSynth::setAftertouch(float value) noexcept
{
    pool.manager().setPressure(-1, value);
}

void DovrelSynth::setGeneralTune(float factor) noexcept
{
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).setGeneralTune(factor);
}

void DovrelSynth::setKeyboardHold(bool on) noexcept
{
    // Each source keeps its own flag, stored before applyHold combines them. Lifting the pedal
    // therefore does not end a hold that the keyboard switch still asks for.
    keyboardHold = on;
    applyHold();
}

void DovrelSynth::setPedalHold(bool down) noexcept
{
    pedalHold = down;
    applyHold();
}

void DovrelSynth::applyHold() noexcept
{
    // The result is 0 only when both flags are off: switch on with pedal up gives 1, switch off
    // with pedal up gives 0.
    const int hold = keyboardHold || pedalHold ? 1 : 0;
    for (int v = 0; v < kVoices; ++v)
    {
        DovrelVoice& voice = pool.voice(v);
        for (auto& e : voice.envelopes)
            e.setHold(hold);
        for (auto& f : voice.fourPoints)
            f.setHold(hold);
        // The pad mixer has an envelope of its own, so it must receive the hold along with the
        // voice's other envelopes.
        voice.padMixer.setHold(hold);
    }
}

void DovrelSynth::setReleaseSwitch(bool on) noexcept
{
    for (int v = 0; v < kVoices; ++v)
        for (auto& e : pool.voice(v).envelopes)
            e.setReleaseSwitch(on ? 1 : 0);
}

void DovrelSynth::setFootExpression(bool on) noexcept
{
    // One switch reaches three kinds of envelope: the first two take it as a foot switch, the pad
    // mixer as the choice of its alternate release, whose time is index 4 of setMixerEnvelopeTime.
    const int foot = on ? 1 : 0;
    for (int v = 0; v < kVoices; ++v)
    {
        DovrelVoice& voice = pool.voice(v);
        for (auto& e : voice.envelopes)
            e.setFootSwitch(foot);
        for (auto& f : voice.fourPoints)
            f.setFootSwitch(foot);
        voice.padMixer.setAltRelease(foot);
    }
}

void DovrelSynth::setVoicesDetune(float value) noexcept
{
    for (int v = 0; v < kVoices; ++v)
    {
        DovrelVoice& voice = pool.voice(v);
        voice.setDetune(value);
        // Filter drift follows the detune but keeps a small offset: value 0 gives 0.001 and
        // 0.0001, value 1 gives 0.101 and 0.0101.
        for (auto& f : voice.filters)
            f.setDrift(0.1f * value + 0.001f, 0.01f * value + 0.0001f);
    }
}

void DovrelSynth::refreshOscBPitch(int octaveMode) noexcept
{
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).setOctaveMode(1, 0, octaveMode);
}

void DovrelSynth::setOscCoarseTune(int bank, int oscillator, float value) noexcept
{
    // The voice takes the oscillator first and the bank second, the reverse of this setter's
    // order; setOscFineTune swaps them in the same way.
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).setCoarse(oscillator, bank, value);
}

void DovrelSynth::setOscFineTune(int bank, int oscillator, float ratio) noexcept
{
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).setFine(oscillator, bank, ratio);
}

void DovrelSynth::setOscShape(int bank, int oscillator, float value) noexcept
{
    for (int v = 0; v < kVoices; ++v)
    {
        DovrelVoice& voice = pool.voice(v);
        // The pulse width is stored inverted, so 0.3 becomes 0.7, while the wave position of bank
        // 1 goes in unchanged. Any other pair of bank and oscillator writes nothing.
        if (bank == 0 && (oscillator == 0 || oscillator == 1))
            voice.analogOscs[oscillator].setPulseWidthBase(1.0f - value);
        else if (bank == 1 && oscillator >= 0 && oscillator < DovrelVoice::kWaveOscs)
            voice.waveOscs[oscillator].setWavePosition(value);
    }
}

void DovrelSynth::setOscWaveSwitches(int oscillator, bool square, bool saw, bool triangle) noexcept
{
    if (oscillator != 0 && oscillator != 1)
        return;
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).analogOscs[oscillator].setMergedWaveforms(square, saw, triangle);
}

void DovrelSynth::setVoicePan(int voice, float value) noexcept
{
    // Voice -1 stands for every voice, as in the route setters; other numbers outside the pool are
    // ignored.
    if (voice == -1)
    {
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).panner.basePan = value;
    }
    else if (voice >= 0 && voice < kVoices)
    {
        pool.voice(voice).panner.basePan = value;
    }
}

void DovrelSynth::setEnvelopeAttack(int envelope, float ms) noexcept
{
    if (validEnvelope(envelope))
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).envelopes[envelope].setAttack(ms);
}

void DovrelSynth::setEnvelopeDecay(int envelope, float ms) noexcept
{
    if (validEnvelope(envelope))
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).envelopes[envelope].setDecay(ms);
}

void DovrelSynth::setEnvelopeSustain(int envelope, float value) noexcept
{
    if (validEnvelope(envelope))
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).envelopes[envelope].setSustain(value);
}

void DovrelSynth::setEnvelopeRelease(int envelope, float ms) noexcept
{
    if (validEnvelope(envelope))
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).envelopes[envelope].setRelease(ms);
}

void DovrelSynth::setEnvelopeLoopMode(int envelope, float value) noexcept
{
    if (validEnvelope(envelope))
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).fourPoints[envelope].setLoopMode(truncated(value));
}

void DovrelSynth::setEnvelopeLoopRepeat(int envelope, float value) noexcept
{
    if (validEnvelope(envelope))
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).fourPoints[envelope].setRepeatCount(truncated(value));
}

void DovrelSynth::setEnvelopePointTime(int envelope, int time, float ms) noexcept
{
    // Times count from 1 and levels from 0, so index 0 is refused here but is a valid point in
    // setEnvelopePointLevel.
    if (validEnvelope(envelope) && time >= 1 && time <= 5)
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).fourPoints[envelope].setTime(time, ms);
}

void DovrelSynth::setEnvelopePointLevel(int envelope, int point, float value) noexcept
{
    if (validEnvelope(envelope) && point >= 0 && point <= 4)
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).fourPoints[envelope].setLevel(point, value);
}

void DovrelSynth::setQxFilterCutoff(int filter, float hz) noexcept
{
    // The cutoff has a floor of 6 Hz: a request for 2 Hz is stored as 6.
    if (filter == 0 || filter == 1)
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).filters[filter].setCutoff(std::max(hz, 6.0f));
}

void DovrelSynth::setFilterResonance(int filter, float value) noexcept
{
    // Resonance is capped at 4.5; lower values pass unchanged.
    if (filter == 0 || filter == 1)
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).filters[filter].setResonance(std::min(value, 4.5f));
}

void DovrelSynth::setFilterMode(float value) noexcept
{
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).filters[1].setMode(value);
}

void DovrelSynth::setLfoFrequency(int unit, float rateHz, float syncStep) noexcept
{
    if (!validUnit(unit))
        return;
    // Free rate and sync step are both handed over on each call, whatever the state of the sync
    // switch, which setLfoSync sets separately.
    CLfo& lfo = pool.globalLfo(unit);
    lfo.setRate(rateHz);
    lfo.setSyncFactor(syncStep);
}

void DovrelSynth::setLfoSync(int unit, bool on, float tempo) noexcept
{
    if (validUnit(unit))
        pool.globalLfo(unit).setSync(on ? 1 : 0, tempo);
}

void DovrelSynth::setGlide(float ms) noexcept
{
    // The rate is inversely proportional to the time: 10 ms gives 1.27 and 100 ms gives 0.127.
    // Zero would divide by zero, so it is given the fixed rate 1.
    pool.manager().group(0).setGlideRate(ms == 0.0f ? 1.0f : 127.0f / (10.0f * ms));
}

void DovrelSynth::setGlideMode(float value) noexcept
{
    // The range is split into thirds with each boundary belonging to the upper mode: 0.2 gives 0,
    // 0.5 gives 1 and 0.9 gives 2.
    const int mode = value < 1.0f / 3.0f ? 0 : (value < 2.0f / 3.0f ? 1 : 2);
    pool.manager().group(0).setGlideMode(mode);
}

void DovrelSynth::setLegato(bool on) noexcept
{
    pool.manager().group(0).setLegato(on);
}

void DovrelSynth::setMixerPad(float x, float y) noexcept
{
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).padMixer.setPad(x, y);
}

void DovrelSynth::setMixerEnvelopeOn(bool on) noexcept
{
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).padMixer.setEnvelopeOn(on);
}

void DovrelSynth::setMixerEnvelopePoint(int point, float x, float y) noexcept
{
    if (point >= 0 && point < CMixerQX::kPoints)
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).padMixer.setPoint(point, x, y);
}

// The pad mixer numbers its times from 1, hence the shift by one: index 0 here is its time 1 and
// index 4 its time 5.
void DovrelSynth::setMixerEnvelopeTime(int time, float ms) noexcept
{
    // Times 0..2 are the three segments, 3 the release, 4 the alternate release.
    if (time >= 0 && time <= 4)
        for (int v = 0; v < kVoices; ++v)
            pool.voice(v).padMixer.setTime(time + 1, ms);
}

void DovrelSynth::setMixerEnvelopeLoopStart(float value) noexcept
{
    // Despite the setter's name, the value selects the pad mixer's loop mode. Out-of-range codes
    // go to the nearest end: 9 becomes 6 and -2 becomes 0.
    const int mode = std::clamp(truncated(value), 0, 6);
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).padMixer.setLoopMode(mode);
}

void DovrelSynth::setMixerEnvelopeLoopEnd(float value) noexcept
{
    // This value is an index for the repeat setting, not a count, and is held to 0..7 before it
    // reaches the mixer.
    const int index = std::clamp(truncated(value), 0, 7);
    for (int v = 0; v < kVoices; ++v)
        pool.voice(v).padMixer.setRepeatIndex(index);
}
} // namespace dovrel
