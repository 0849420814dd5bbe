// Engine A's command dispatcher: the only way into the core besides rendering and input. Each
// code reads the record words it needs and changes the core's state or forwards a command to
// a unit; every code returns 0. Per-voice codes clamp the voice into 0..31.

#include "engines/solvane/synth/solvCore.h"

#include <algorithm>
#include <cmath>

namespace solvane
{

namespace
{
constexpr float kRangeFactors[6] = {0.0078125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
constexpr float kMaxWidth = 0.99f;
constexpr float kGlideRatePerMs = 20.0f;
// The chorus's fixed settings beside those command 80 carries.
constexpr float kChorusStereoRate = 0.02f; // Hz
constexpr float kChorusStereoDepth = 0.25f;
constexpr float kChorusDelayMs = 20.0f;
} // namespace

void solvCore::sendContourValues(int selector, int voice, const SolvCommandRecord& r) noexcept
{
    solvContour::Record cr;
    cr.voice = voice;
    cr.values[0] = r.contourAttack;
    cr.values[1] = r.contourDecay;
    cr.values[2] = r.contourRelease;
    cr.values[3] = r.contourFourth;
    cr.values[4] = r.contourFifth;
    cr.values[5] = r.contourSustain;
    (selector <= 0 ? filterContour : loudnessContour).command(solvContour::kValuesCommand, cr);
}

void solvCore::toOscillators(int code, const solvOscillator::Record& r) noexcept
{
    for (solvOscillator& o : oscillators)
        o.command(code, r);
}

int solvCore::command(int code, SolvCommandRecord& r) noexcept
{
    const int v = clampVoice(r.voice);
    switch (code)
    {
    case 1:
    {
        int entry = 0;
        int velocity = 0;
        if (r.kind == kNoteOn)
        {
            entry = std::clamp(r.note, 21, 127);
            velocity = std::clamp(r.velocity, 0, 126);
        }
        else
        {
            // Note-offs are clamped like note-ons (the voices release clamped notes), so that
            // -1 in the queue always means all notes.
            entry = r.note == -1 ? -1 : -std::clamp(r.note, 21, 127);
        }
        const int write = noteWrite.load(std::memory_order_relaxed);
        const int next = (write + 1) % kNoteQueueSize;
        // Full (255 unread events): the event is dropped rather than overwriting an unread one.
        if (next == noteRead.load(std::memory_order_acquire))
            break;
        noteQueue[write] = entry;
        noteVelocityQueue[write] = velocity;
        noteWrite.store(next, std::memory_order_release);
        break;
    }
    case 2:
        if (r.rate > 0.0f)
        {
            sampleRateKHz = r.rate * 0.001f;
            sampleRate = r.rate;
            setSampleRate(r.rate);
        }
        break;
    case 3:
        filterCutoffOf[v] = r.cutoff;
        filterEmphasisOf[v] = r.emphasis;
        break;
    case 4:
    case 5:
    case 6:
    {
        OscillatorSettings& o = oscillator[code - 4];
        const int range = std::clamp(r.range, 0, 5);
        const int semitone =
            std::clamp(SolvTables::kPowerCentre + r.semitones, 0, SolvTables::kPowerSize - 1);
        o.range[v] = kRangeFactors[range] * tableSet.power()[semitone];
        recomputePitch(v);
        if (code == 6)
            osc3LowOf[v] = r.range == 0 ? 1 : 0;
        solvOscillator::Record shareRecord;
        shareRecord.flag = r.enable;
        oscillators[code - 4].command(solvOscillator::kSharedCommand, shareRecord);
        break;
    }
    case 7:
    case 8:
    case 9:
        oscillator[code - 7].fine[v] = r.value;
        recomputePitch(v);
        break;
    case 16:
    case 17:
    case 18:
    {
        const int i = code - 16;
        oscillator[i].width[v] = std::clamp(r.waveShape, 0.0f, kMaxWidth);
        solvOscillator::Record o;
        o.voice = v;
        o.ramp = r.waveSaw;
        o.pulse = r.wavePulse;
        o.triangle = r.waveTriangle;
        o.shark = i < 2 ? r.waveSawTriangle : 0;
        o.reverse = i < 2 ? 0 : r.enable;
        oscillators[i].command(solvOscillator::kWaveformCommand, o);
        break;
    }
    case 20:
        modulationMix = r.modulationMix;
        osc3KeyboardControl[v] = r.osc3KeyboardControl;
        filterModulation[v] = r.kind;
        oscillatorModulation[v] = r.oscillatorModulation;
        modulationSwitchRouting(v);
        bendRouting(v);
        break;
    case 21:
    {
        // At least one slot: a count of 0 would leave notes with nowhere to sound.
        voiceCount = std::clamp(r.voiceCount, 1, kVoices);
        solvContour::Record cr;
        cr.count = voiceCount;
        filterContour.command(solvContour::kVoiceCountCommand, cr);
        loudnessContour.command(solvContour::kVoiceCountCommand, cr);
        solvAmp::Record ar;
        ar.count = voiceCount;
        amp.command(solvAmp::kVoiceCountCommand, ar);
        solvFilter::Record fr;
        fr.count = voiceCount;
        filter.command(solvFilter::kVoiceCountCommand, fr);
        solvMixer::Record mr;
        mr.count = voiceCount;
        mixer.command(solvMixer::kVoiceCountCommand, mr);
        solvLfo::Record lr;
        lr.count = voiceCount;
        lfo.command(solvLfo::kVoiceCountCommand, lr);
        solvModBank::Record br;
        br.count = voiceCount;
        modBank.command(solvModBank::kVoiceCountCommand, br);
        solvOscillator::Record o;
        o.count = voiceCount;
        toOscillators(solvOscillator::kVoiceCountCommand, o);
        releaseNote(-1);
        break;
    }
    case 33:
    {
        solvFilter::Record fr;
        fr.voice = v;
        fr.amount = r.amount2;
        filter.command(solvFilter::kContourAmountCommand, fr);
        break;
    }
    case 87:
    {
        solvMixer::Record mr;
        mr.voice = v;
        mr.channel = r.selector;
        mr.gain = r.amount;
        mixer.command(solvMixer::kGainCommand, mr);
        break;
    }
    case 39:
    {
        solvAmp::Record ar;
        ar.voice = v;
        ar.value = r.amount;
        amp.command(solvAmp::kLevelCommand, ar);
        break;
    }
    case 41:
    {
        solvAmp::Record ar;
        ar.voice = v;
        ar.value = r.amount2;
        amp.command(solvAmp::kValueCommand, ar);
        break;
    }
    case 49:
    {
        solvAmp::Record ar;
        ar.voice = v;
        ar.value = r.amount2;
        ar.value2 = r.amount3;
        amp.command(solvAmp::kValuesCommand, ar);
        break;
    }
    case 51:
    {
        solvModBank::Record br;
        br.voice = v;
        br.line = r.selector;
        br.amount = r.amount;
        modBank.command(solvModBank::kAmountCommand, br);
        break;
    }
    case 52:
        if (r.glideTime == 0.0f)
        {
            glideTime = 0.0f;
            glideCoefficient = 1.0f;
            glideRateScale = 1.0f;
        }
        else
        {
            glideTime = r.glideTime;
            glideCoefficient = 1.0f - std::exp(-1.0f / (r.glideTime * sampleRateKHz));
            glideRateScale = kGlideRatePerMs * r.glideTime;
        }
        glideOn = r.kind;
        break;
    case 55:
        sendContourValues(r.selector, v, r);
        break;
    case 56:
        keyboardTrackAmount = r.amount2;
        keyboardTrackOn = r.kind;
        break;
    case 80:
    {
        solvChorus::Settings cs;
        cs.taps = r.waveform;
        cs.rate = r.rateHz;
        cs.depth = r.amount2;
        cs.stereoRate = kChorusStereoRate;
        cs.stereoDepth = kChorusStereoDepth;
        cs.delay = kChorusDelayMs;
        cs.mix = r.mix;
        chorus.settings(cs);
        if (chorusOn != 0 && r.enable == 0)
            chorus.clear();
        chorusOn = r.enable;
        break;
    }
    case 81:
        for (int s = 0; s < kVoices; ++s)
            if (voiceStateOf[s] == kVoiceSounding && (r.note < 0 || voiceNoteOf[s] == r.note))
                aftertouchTarget[s] = r.aftertouch;
        break;
    case 82:
        voiceMode = r.voiceMode;
        legato = r.legato;
        {
            alwaysProcess = (voiceMode >= 4 && voiceMode <= 6) || voiceCount < 4 ? 1 : 0;
            solvOscillator::Record o;
            toOscillators(alwaysProcess != 0 ? solvOscillator::kAlwaysOnCommand
                                             : solvOscillator::kAlwaysOffCommand,
                          o);
            break;
        }
    case 85:
    {
        const bool wasZero = wheel.target == 0.0f;
        wheel.target = r.wheel;
        if (wasZero != (wheel.target == 0.0f))
            for (int s = 0; s < kVoices; ++s)
                modulationSwitchRouting(s);
        for (int s = 0; s < kVoices; ++s)
            applyModulationDepth(s, wheel.target);
        break;
    }
    case 86:
        bend.target = r.bend;
        break;
    case 98:
        if (glidePedalRouting != 0)
            glideOn = r.kind;
        if (decayPedalRouting != 0)
            decaySwitch = r.kind;
        envelopeHold = (glidePedalRouting == 0 && decayPedalRouting == 0) ? r.kind : 0;
        filterContour.setHold(envelopeHold);
        loudnessContour.setHold(envelopeHold);
        break;
    case 103:
        bendActive = r.kind;
        for (int s = 0; s < kVoices; ++s)
            bendRouting(s);
        {
            solvOscillator::Record o;
            o.value = r.bend;
            toOscillators(solvOscillator::kBendRangeCommand, o);
        }
        break;
    case 256:
        for (int s = 0; s < kVoices; ++s)
        {
            const float x = static_cast<float>(chaos.next());
            const float a = r.value;
            driftOf[s] = 1.0f + a * (static_cast<float>(s) / 32.0f) * 0.22f + 0.0001f * x;
            panLeftOf[s] = 0.5f + (0.1f * a + 0.01f) * x;
            panRightOf[s] = 0.5f - (0.1f * a + 0.01f) * x;
            recomputePitch(s);
        }
        break;
    case 257:
    {
        solvNoise::Record nr;
        nr.colour = r.kind;
        noise.command(solvNoise::kColourCommand, nr);
        break;
    }
    case 258:
        globalTune = r.value;
        for (int s = 0; s < kVoices; ++s)
            recomputePitch(s);
        break;
    case 259:
        glidePedalRouting = r.enable;
        if (r.enable == 0)
            glideOn = r.kind;
        break;
    case 260:
    {
        solvMixer::Record mr;
        mr.channel = r.selector;
        mr.flag = r.enable;
        mixer.command(solvMixer::kSoftDistCommand, mr);
        solvAmp::Record ar;
        ar.flag = r.enable;
        amp.command(solvAmp::kSoftDistCommand, ar);
        break;
    }
    case 261:
        osc2SyncOf[r.voice < 0 ? 0 : v] = r.sync;
        break;
    case 262:
    {
        solvLfo::Record lr;
        lr.rateHz = r.rateHz;
        lr.waveform = r.waveform;
        lr.division = r.division;
        lr.tempo = r.tempoBpm;
        lr.tempoSync = r.tempoSync;
        lfo.command(solvLfo::kSettingsCommand, lr);
        break;
    }
    case 263:
    {
        solvDelay::Record dr;
        dr.wet = r.amount2;
        delay.command(solvDelay::kWetCommand, dr);
        if (delayOn != 0 && r.enable == 0)
            delay.clear();
        delayOn = r.enable;
        break;
    }
    case 264:
    case 265:
    {
        solvDelay::Record dr;
        dr.tempoSync = r.tempoSync;
        dr.tempoBpm = r.tempoBpm;
        dr.division = r.division;
        dr.timeMs = r.timeMs;
        dr.feedback = r.amount;
        delay.command(code == 264 ? solvDelay::kRightCommand : solvDelay::kLeftCommand, dr);
        break;
    }
    case 96:
        arpSettings(r);
        break;
    case 272:
        decayPedalRouting = r.enable;
        if (r.enable == 0)
            decaySwitch = r.kind;
        break;
    case 273:
        referenceToneOn = r.kind;
        break;
    case 274:
    {
        solvOscillator::Record o;
        o.value = 0.000002f;
        o.value2 = 10.0f * r.value;
        toOscillators(solvOscillator::kJitterCommand, o);
        solvFilter::Record fr;
        fr.value = 0.000002f;
        fr.value2 = 10.0f * r.value;
        filter.command(solvFilter::kJitterCommand, fr);
        break;
    }
    case 275:
        foot.target = r.wheel;
        break;
    default:
        // Codes not listed have no effect.
        break;
    }
    return 0;
}

} // namespace solvane
