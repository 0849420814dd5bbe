// Solvane's parameter path (applyParameter and the send groups): a value into its program
// slot, then the commands of its group.

#include "engine_framework/BankTree.h"
#include "engines/solvane/plugin/Solvane.h"

#include <cmath>

namespace solvane
{
namespace
{

// Matrix input value -> core source; output value -> core destination (-1: none).
constexpr int32_t kMatrixSources[12] = {3, 7, 8, 16, 13, 15, 17, 14, 18, 11, 26, 25};
constexpr int32_t kMatrixDestinations[32] = {2,  3,  25, 7,  6,  26, 12, 11, 27, 28, 29,
                                             15, 16, 39, 41, 37, 43, 40, 42, 38, 44, 51,
                                             52, 53, 32, 33, 34, 54, 56, 55, 57, 58};
constexpr int32_t kNoDestination = 32;
constexpr int32_t kNoSource = 12;
constexpr int32_t kFirstLineOutput = 19; // sources 19-24: outputs of lines 1-6
constexpr int32_t kFirstLineInput = 45;  // destinations 45-50: inputs of lines 1-6

// Mixer channel inputs of the switch cords.
constexpr int32_t kMixerOsc1 = 18;
constexpr int32_t kMixerOsc2 = 19;
constexpr int32_t kMixerOsc3 = 20;
constexpr int32_t kMixerNoise = 21;
constexpr int32_t kMixerExternal = 22;
constexpr int32_t kSourceOsc1 = 0;
constexpr int32_t kSourceOsc2 = 2;
constexpr int32_t kSourceOsc3 = 3;
constexpr int32_t kSourceNoise = 4;
constexpr int32_t kSourceVoiceOutput = 25;
constexpr int32_t kSourceExternal = 26;

// Slots of each oscillator: range, waveform, width, coarse (-1: fixed 0.5).
constexpr int32_t kRangeSlot[3] = {0, 1, 2};
constexpr int32_t kWaveSlot[3] = {3, 4, 5};
constexpr int32_t kWidthSlot[3] = {6, 7, 8};
constexpr int32_t kCoarseSlot[3] = {-1, 9, 10};
constexpr int32_t kOnSlot[3] = {14, 15, 16};
constexpr int kRangeCommand[3] = {4, 5, 6};
constexpr int kWaveCommand[3] = {16, 17, 18};
} // namespace

void Solvane::send(int code) noexcept
{
    if (tap != nullptr)
        tap->command(code, command);
    core.command(code, command);
}

void Solvane::connect(int voice, int source, int destination) noexcept
{
    if (tap != nullptr)
        tap->connect(voice, source, destination);
    core.connect(voice, source, destination);
}

void Solvane::disconnect(int voice, int destination, int source) noexcept
{
    if (tap != nullptr)
        tap->disconnect(voice, destination, source);
    core.disconnect(voice, destination, source);
}

template <typename Step>
void Solvane::forEachVoice(int code, Step&& step) noexcept
{
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        command.voice = v;
        step();
        send(code);
    }
}

void Solvane::applyParameter(int32_t index, float value) noexcept
{
    const int32_t s = T::slotOf(index);
    if (s < 0)
        return;
    program.slots[s] = value;
    runGroup(index);
}

void Solvane::runGroup(int32_t index) noexcept
{
    switch (index)
    {
    case T::kVolume:
        sendLevel();
        break;
    case T::kGlide:
    case T::kGlideOn:
    case T::kPedalGlide:
        sendGlide(index);
        break;
    case T::kTune:
        command.value = SolvCurves::tune(slot(113));
        send(258);
        break;
    case T::kDetune:
        sendDetune();
        sendChorus();
        break;
    case T::kChorusSpeed:
    case T::kChorusDepth:
    case T::kChorusDryWet:
    case T::kChorusOn:
    case T::kChorusType:
        sendChorus();
        break;
    case T::kDelayTimeLeft:
    case T::kDelayFeedbackLeft:
    case T::kDelayTimeRight:
    case T::kDelayFeedbackRight:
    case T::kDelayWet:
    case T::kDelayOn:
    case T::kDelaySync:
        sendDelay(index);
        break;
    case T::kBendWheel:
        command.bend = 2.0f * slot(131) - 1.0f;
        send(86);
        break;
    case T::kModulationWheel:
        command.wheel = slot(132);
        send(85);
        break;
    case T::kExpression:
        command.wheel = slot(133);
        send(275);
        break;
    case T::kModulationMix:
    case T::kOsc3Keyboard:
    case T::kModulationToOscillators:
    case T::kModulationToFilter:
        sendModulation();
        break;
    case T::kFineOsc2:
        forEachVoice(8, [this] { command.value = SolvCurves::fine(slot(32)); });
        break;
    case T::kFineOsc3:
        forEachVoice(9, [this] { command.value = SolvCurves::fine(slot(33)); });
        break;
    case T::kLevelOsc1:
    case T::kLevelOsc2:
    case T::kLevelOsc3:
    case T::kLevelNoise:
    case T::kLevelExternal:
        sendMixer();
        break;
    case T::kWidthOsc1:
    case T::kWidthOsc2:
    case T::kWidthOsc3:
    {
        const int32_t osc = index - T::kWidthOsc1;
        forEachVoice(kWaveCommand[osc], [this, osc] { fillWaveform(osc, false); });
        break;
    }
    case T::kCutoff:
    case T::kEmphasis:
    case T::kContourAmount:
        sendFilter();
        break;
    case T::kFilterAttack:
    case T::kFilterDecay:
    case T::kFilterSustain:
        sendContour(false);
        break;
    case T::kLoudnessAttack:
    case T::kLoudnessDecay:
    case T::kLoudnessSustain:
        sendContour(true);
        break;
    case T::kLfoRate:
    case T::kLfoWave:
    case T::kLfoSync:
        sendLfo();
        if (index != T::kLfoRate)
            writeText("%s", SolvSteps::lfoWaveformName(slot(109)));
        break;
    case T::kReleaseOn:
    case T::kPedalRelease:
        command.kind = on(116) ? 1 : 0;
        command.enable = on(118) ? 1 : 0;
        send(272);
        break;
    case T::kReferenceTone:
        command.kind = on(147) ? 1 : 0;
        send(273);
        break;
    case T::kBendRange:
    case T::kBendOn:
        command.kind = on(143) ? 1 : 0;
        command.bend = slot(142);
        send(103);
        break;
    case T::kMatrixOn:
        sendMatrixSwitch();
        break;
    case T::kBankPosition:
    case T::kSubBankPosition:
    case T::kPresetPosition:
        sendPosition(index);
        break;
    case T::kRangeOsc1:
    case T::kWaveOsc1:
    case T::kOsc1On:
        sendOscillator(0, resending == 0);
        break;
    case T::kRangeOsc2:
    case T::kWaveOsc2:
    case T::kCoarseOsc2:
    case T::kOsc2On:
        sendOscillator(1, resending == 0);
        break;
    case T::kRangeOsc3:
    case T::kWaveOsc3:
    case T::kCoarseOsc3:
    case T::kOsc3On:
        sendOscillator(2, resending == 0);
        break;
    case T::kOscSync:
        forEachVoice(261, [this] { command.sync = on(13) ? 1 : 0; });
        break;
    case T::kNoiseOn:
    case T::kPinkNoise:
        sendSwitchCord(noiseCord, on(17), kSourceNoise, kMixerNoise);
        command.kind = on(19) ? 5 : 3;
        send(257);
        break;
    case T::kExternalSource:
        sendExternal();
        break;
    case T::kKeyboardTrack1:
    case T::kKeyboardTrack2:
        sendKeyboardTracking();
        break;
    case T::kMonoMode:
    case T::kLegato:
    case T::kPolyphony:
    case T::kUnison:
    case T::kVoiceCount:
    case T::kMidiChannel:
        sendVoiceAssignment();
        break;
    case T::kSoftDistortion:
        sendSoftDistortion();
        break;
    default:
        if (index >= T::kMatrixAmount1 && index < T::kMatrixAmount1 + T::kMatrixLines)
            sendMatrixAmount(index - T::kMatrixAmount1);
        else if (index >= 105 && index <= 111)
            sendArpeggiator();
        else if (T::isMatrixRouting(index))
            sendMatrixRouting(index);
        break;
    }
}

void Solvane::sendLevel() noexcept
{
    forEachVoice(39, [this] { command.amount = SolvCurves::level(slot(111), false); });
}

void Solvane::sendGlide(int32_t index) noexcept
{
    if (index == T::kGlide)
    {
        command.glideTime = SolvCurves::glide(slot(112)).value;
        command.kind = on(115) ? 1 : 0;
        command.enable = 0;
        send(52);
        return;
    }
    command.kind = on(115) ? 1 : 0;
    command.enable = on(117) ? 1 : 0;
    send(259);
}

void Solvane::sendDetune() noexcept
{
    const float d = slot(114);
    if (on(26))
    {
        command.value = d + 0.1f;
        send(256);
        command.value = d + 0.01f;
        send(274);
    }
    else if (on(27))
    {
        command.value = 2.0f * d + 0.1f;
        send(274);
        command.value = d + 0.01f;
        send(256);
    }
    else
    {
        command.value = 0.1f;
        send(256);
        command.value = 2.0f * d + 0.01f;
        send(274);
    }
}

void Solvane::sendChorus() noexcept
{
    command.enable = on(122) ? 1 : 0;
    command.waveform = SolvCurves::zone(slot(123), 3);
    command.rateHz = SolvCurves::chorusRate(slot(119));
    command.amount2 = slot(120);
    command.mix = slot(121);
    send(80);
}

void Solvane::sendDelayTime(int32_t timeSlot) noexcept
{
    const float t = slot(timeSlot);
    command.timeMs = SolvCurves::time(t);
    if (on(130))
    {
        command.division = SolvCurves::tempoDivision(t);
        command.tempoSync = 1;
        command.tempoBpm = static_cast<float>(tempo);
    }
    else
    {
        command.tempoSync = 0;
        command.tempoBpm = 120.0f;
        command.division = 1.0f;
    }
}

void Solvane::sendDelay(int32_t index) noexcept
{
    const bool left = index == T::kDelayTimeLeft || index == T::kDelayFeedbackLeft;
    const bool right = index == T::kDelayTimeRight || index == T::kDelayFeedbackRight;
    const bool all = index == T::kDelayOn || index == T::kDelaySync;
    if (left || all)
    {
        sendDelayTime(124);
        command.amount = slot(125);
        send(265);
    }
    if (right || all)
    {
        sendDelayTime(126);
        command.amount = slot(127);
        send(264);
    }
    if (index == T::kDelayWet || all)
    {
        command.enable = on(129) ? 1 : 0;
        command.amount2 = slot(128);
        send(263);
    }
}

void Solvane::sendModulation() noexcept
{
    forEachVoice(20,
                 [this]
                 {
                     command.oscillatorModulation = on(12) ? 1 : 0;
                     command.kind = on(20) ? 1 : 0;
                     command.osc3KeyboardControl = on(11) ? 1 : 0;
                     command.modulationMix = slot(31);
                 });
}

void Solvane::sendMixer() noexcept
{
    const bool soft = on(29);
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        command.voice = v;
        for (int32_t c = 0; c < 5; ++c)
        {
            command.selector = c;
            command.amount = SolvCurves::level(slot(34 + c), soft);
            send(87);
        }
    }
}

void Solvane::sendFilter() noexcept
{
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        command.voice = v;
        command.cutoff = SolvCurves::cutoff(slot(39)).value;
        command.emphasis = SolvCurves::emphasis(slot(40)).value;
        send(3);
        command.amount2 = slot(41);
        send(33);
    }
}

void Solvane::sendContour(bool loudness) noexcept
{
    forEachVoice(55,
                 [this, loudness]
                 {
                     command.selector = loudness ? 1 : 0;
                     command.contourFourth = 0.0f;
                     command.contourFifth = 1.0f;
                     if (loudness)
                     {
                         command.contourAttack = SolvCurves::loudnessAttack(slot(45)).value;
                         const float decay = SolvCurves::loudnessDecay(slot(46)).value;
                         command.contourDecay = decay;
                         // A decay of exactly 1 holds the note: a negative release says so.
                         command.contourRelease = slot(46) == 1.0f ? -decay : decay;
                         command.contourSustain = SolvCurves::sustain(slot(47)).value;
                     }
                     else
                     {
                         command.contourAttack = SolvCurves::filterAttack(slot(42)).value;
                         command.contourDecay = command.contourRelease =
                             SolvCurves::filterDecay(slot(43)).value;
                         command.contourSustain = SolvCurves::sustain(slot(44)).value;
                     }
                 });
}

void Solvane::sendLfo() noexcept
{
    command.waveform = SolvSteps::lfoWaveform(slot(109));
    command.rateHz = SolvCurves::lfoRate(slot(108));
    if (on(110))
    {
        command.division = SolvCurves::tempoDivision(slot(108));
        command.tempoSync = 1;
        command.tempoBpm = static_cast<float>(tempo);
    }
    else
    {
        command.tempoSync = 0;
        command.tempoBpm = 120.0f;
        command.division = 1.0f;
    }
    send(262);
}

void Solvane::sendMatrixAmount(int32_t line) noexcept
{
    forEachVoice(51,
                 [this, line]
                 {
                     command.selector = line;
                     command.amount = SolvCurves::modAmount(slot(50 + 3 * line));
                 });
}

void Solvane::sendArpeggiator() noexcept
{
    static constexpr int32_t kHold[3] = {0, 2, 1};
    command.arpOn = on(139) ? 1 : 0;
    command.arpHold = kHold[SolvCurves::zone(slot(137), 3)];
    command.arpMode = 4 - SolvCurves::zone(slot(134), 5);
    command.arpRepeats = SolvCurves::zone(slot(140), 5) + 1;
    command.arpOctaves = SolvCurves::zone(slot(138), 5) + 1;
    const float s = 1.0f - slot(135);
    command.timeMs = SolvCurves::time(s);
    if (on(136))
    {
        command.division = SolvCurves::reversedTempoDivision(s);
        command.tempoSync = 1;
        command.tempoBpm = static_cast<float>(tempo);
    }
    else
    {
        command.tempoSync = 0;
        command.tempoBpm = 120.0f;
        command.division = 1.0f;
    }
    send(96);
}

void Solvane::sendMatrixSwitch() noexcept
{
    if (!on(141))
    {
        for (int32_t e = 0; e < T::kMatrixLines; ++e)
        {
            for (int32_t v = 0; v < solvCore::kVoices; ++v)
            {
                if (matrixOutputCord[static_cast<size_t>(e)] >= 0)
                    disconnect(v, matrixOutputCord[static_cast<size_t>(e)], kFirstLineOutput + e);
                if (matrixInputCord[static_cast<size_t>(e)] >= 0)
                    disconnect(v, kFirstLineInput + e, matrixInputCord[static_cast<size_t>(e)]);
            }
            matrixOutputCord[static_cast<size_t>(e)] = -1;
            matrixInputCord[static_cast<size_t>(e)] = -1;
        }
        return;
    }
    for (int32_t i = T::kMatrixOutput1; i <= T::kLastMatrixRouting; ++i)
        applyParameter(i, getParameter(i));
}

void Solvane::sendMatrixRouting(int32_t index) noexcept
{
    if (!on(141))
        return;
    const int32_t e = (index - T::kMatrixOutput1) / 2;
    const auto line = static_cast<size_t>(e);
    const bool output = (index - T::kMatrixOutput1) % 2 == 0;
    const int32_t s = output ? 48 + 3 * e : 49 + 3 * e;
    const float value = program.slots[s];
    const int32_t limit = output ? kNoDestination : kNoSource;
    // Out of range (NaN included) is the line's "none".
    int32_t k = limit;
    if (value >= 0.0f && value < static_cast<float>(limit))
        k = static_cast<int32_t>(value);
    else
        program.slots[s] = static_cast<float>(limit);
    if (output)
    {
        const int32_t destination = k == kNoDestination ? -1 : kMatrixDestinations[k];
        for (int32_t v = 0; v < solvCore::kVoices; ++v)
        {
            if (matrixOutputCord[line] >= 0)
                disconnect(v, matrixOutputCord[line], kFirstLineOutput + e);
            if (destination >= 0)
                connect(v, kFirstLineOutput + e, destination);
        }
        matrixOutputCord[line] = destination;
    }
    else
    {
        const int32_t source = k == kNoSource ? -1 : kMatrixSources[k];
        for (int32_t v = 0; v < solvCore::kVoices; ++v)
        {
            disconnect(v, kFirstLineInput + e, matrixInputCord[line]);
            if (source >= 0)
                connect(v, source, kFirstLineInput + e);
        }
        matrixInputCord[line] = source;
    }
}

int32_t Solvane::positionOf(float fraction, int32_t count) noexcept
{
    const float scaled = static_cast<float>(count) * fraction + 0.5f;
    if (!(scaled >= 0.0f))
        return 0; // negative or NaN
    if (scaled >= static_cast<float>(count))
        return count > 0 ? count - 1 : 0;
    return static_cast<int32_t>(scaled);
}

void Solvane::sendPosition(int32_t index) noexcept
{
    if (index == T::kBankPosition)
    {
        bankIndex = positionOf(slot(SolvProgram::kBankSlot), bankCount);
        if (tree != nullptr)
            subBankCount = tree->getSubBankCount(bankIndex);
    }
    if (index != T::kPresetPosition)
    {
        subBankIndex = positionOf(slot(SolvProgram::kSubBankSlot), subBankCount);
        if (tree != nullptr)
        {
            const int32_t n = tree->getPresetCount(bankIndex, subBankIndex);
            presetCount = n > 0 ? n : 0;
        }
    }
    presetIndex = positionOf(slot(SolvProgram::kPresetSlot), presetCount);
    // A MIDI program change asked for the preset at the new position: it is loaded on the
    // message thread (reading files has no place on the audio thread, where this may run).
    if (programChangePending != 0)
    {
        programChangePending = 0;
        programChange.arm();
        programChange.positionMoved();
    }
}

void Solvane::fillWaveform(int32_t osc, bool widthReset) noexcept
{
    const float w = slot(kWaveSlot[osc]);
    const WaveStep step = osc == 2 ? SolvSteps::osc3Waveform(w) : SolvSteps::oscWaveform(w);
    const int32_t widthSlot = kWidthSlot[osc];
    if (widthReset && step.resetWidth >= 0.0f &&
        SolvCurves::zone(lastWave[static_cast<size_t>(osc)], 6) != step.zone)
        program.slots[widthSlot] = step.resetWidth;
    if (step.fixedShape >= 0.0f)
        program.slots[widthSlot] = step.fixedShape;
    command.waveSaw = step.saw;
    command.wavePulse = step.pulse;
    command.waveTriangle = step.triangle;
    if (osc == 2)
        command.enable = step.second;
    else
        command.waveSawTriangle = step.second;
    command.waveShape = program.slots[widthSlot];
}

void Solvane::sendSwitchCord(int32_t& state, bool wanted, int source, int destination) noexcept
{
    if (wanted && state == 0)
    {
        for (int32_t v = 0; v < solvCore::kVoices; ++v)
            connect(v, source, destination);
        state = 1;
    }
    else if (!wanted && state == 1)
    {
        for (int32_t v = 0; v < solvCore::kVoices; ++v)
            disconnect(v, destination, source);
        state = 0;
    }
}

void Solvane::sendOscillator(int32_t osc, bool widthReset) noexcept
{
    static constexpr int32_t kSources[3] = {kSourceOsc1, kSourceOsc2, kSourceOsc3};
    static constexpr int32_t kMixerInputs[3] = {kMixerOsc1, kMixerOsc2, kMixerOsc3};
    int32_t* cords[3] = {&osc1Cord, &osc2Cord, &osc3Cord};
    sendSwitchCord(*cords[osc], on(kOnSlot[osc]), kSources[osc], kMixerInputs[osc]);
    const float coarse = kCoarseSlot[osc] >= 0 ? slot(kCoarseSlot[osc]) : 0.5f;
    const RangeStep range = osc == 2 ? SolvSteps::osc3Range(slot(kRangeSlot[osc]), coarse)
                                     : SolvSteps::oscRange(slot(kRangeSlot[osc]), coarse);
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        command.voice = v;
        command.range = range.range;
        command.semitones = range.semitones;
        command.enable = range.enable;
        send(kRangeCommand[osc]);
        fillWaveform(osc, widthReset);
        send(kWaveCommand[osc]);
    }
    lastWave[static_cast<size_t>(osc)] = slot(kWaveSlot[osc]);
}

void Solvane::sendExternal() noexcept
{
    const int32_t z = SolvCurves::zone(slot(18), 3);
    const int32_t wanted = z == 0 ? 0 : z == 1 ? kExternalFeedback : kExternalInput;
    if (wanted == externalCord)
        return;
    auto sourceOf = [](int32_t state)
    { return state == kExternalFeedback ? kSourceVoiceOutput : kSourceExternal; };
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        if (externalCord != 0)
            disconnect(v, kMixerExternal, sourceOf(externalCord));
        if (wanted != 0)
            connect(v, sourceOf(wanted), kMixerExternal);
    }
    externalCord = wanted;
}

void Solvane::sendKeyboardTracking() noexcept
{
    const bool k1 = on(21);
    const bool k2 = on(22);
    command.kind = k1 || k2 ? 1 : 0;
    command.amount2 = (k1 ? 4.0f : 0.0f) + (k2 ? 8.0f : 0.0f);
    send(56);
}

void Solvane::sendVoiceAssignment() noexcept
{
    static constexpr int32_t kLegato[3] = {0, 2, 1};
    command.legato = kLegato[SolvCurves::zone(slot(25), 3)];
    const float n = slot(28);
    // Voice counts 1-8, 16 and 32; anything else (negative, fractional past 8, NaN) is one.
    int32_t count = 1;
    if (n >= 0.0f && n < 8.0f)
        count = static_cast<int32_t>(n + 1.0f);
    else if (n == 8.0f)
        count = 16;
    else if (n == 9.0f)
        count = 32;
    count = count < 1 ? 1 : count > solvCore::kVoices ? solvCore::kVoices : count;
    if (on(26))
    {
        command.voiceMode = 1;
        command.voiceCount = count;
    }
    else
    {
        const float zoneMode = slot(23);
        const auto t = std::isfinite(zoneMode) && std::fabs(zoneMode) < 4.0f
                           ? static_cast<int32_t>(zoneMode)
                           : 2;
        command.voiceMode = t == 0 ? 4 : t == 1 ? 5 : 6;
        command.voiceCount = on(27) ? count : 1;
    }
    sendDetune();
    send(21);
    send(82);
    const float channel = slot(24);
    midiChannel = channel >= 0.0f && channel <= 16.0f ? static_cast<int32_t>(channel) : 0;
}

void Solvane::sendSoftDistortion() noexcept
{
    command.enable = on(29) ? 1 : 0;
    for (int32_t c = 0; c < 5; ++c)
    {
        command.selector = c;
        send(260);
    }
    sendMixer();
}

} // namespace solvane
