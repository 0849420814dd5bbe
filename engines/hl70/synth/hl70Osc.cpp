/*
 * Renders each voice's band-limited saw, pulse, triangle and sine, plus noise, one block at a
 * time. The control calls store targets, input pointers and flags; process() turns them into a
 * pitch and width, has renderWaveforms write waveforms and step corrections into rings ahead of
 * the shared read position, then has renderOutputs filter, fade and mix the oldest block into the
 * output buffers. The lead exists because a band-limited step also changes samples before it. A
 * voice is rendered only while it sounds and one of its outputs has a reader, and init() must have
 * succeeded first.
 */
#include "engines/hl70/synth/hl70Osc.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include "engines/shared/LogisticMap.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <type_traits>

namespace hl70
{

namespace
{
constexpr int kStateSounding = 16;
constexpr int kStateFree = 18;
constexpr int kRings = 5;
enum Ring
{
    kSawRing,
    kPulseRing,
    kTrianglePulseRing,
    kPositionRing,
    kSineRing
};
constexpr float kMinFrequency = 0.001f;
constexpr float kMaxFrequency = 20000.0f;
// The DC filters' pole at 44.1 kHz (about 70 Hz); other rates take the pole of the same corner.
constexpr float kDcCoefficient = 0.99f;
// Once a sine reader's fade-in gain has passed this value, renderOutputs stops applying the gain
// and passes the sine at full level.
constexpr float kSineGainDone = 0.99f;

// NaN gives lo: a pitch or width that became NaN upstream still indexes a table entry.
float clampf(float x, float lo, float hi) noexcept
{
    return x >= lo ? (x > hi ? hi : x) : lo;
}
} // namespace

// One voice's settings, running state, rings and outputs. The rings hold samples from the shared
// read position up to writePosition; the saw, pulse and triangle pulse rings also hold the tails
// of steps that reach past it.
struct hl70Osc::Voice
{
    int state = kStateFree;
    // Asks process() to clear the rings and draw a new start phase before the next render. It
    // stays set until the voice sounds with a reader.
    bool restartFlag = true;
    // Set when a sounding voice is freed. process() does the reset, so the buffers are not wiped
    // in the middle of a control call.
    bool resetPending = false;

    float baseFrequency = 261.62f;
    float frequency = 1.0f;
    float baseWidth = 0.5f;
    float widthTarget = 0.5f;
    // The width glides here once per block; `width` takes it over only at a cycle start, so a
    // pulse edge does not move within a cycle.
    float smoothedWidth = 0.1f;
    float width = 0.5f;
    int syncCommanded = 0;
    int syncMode = 0;

    double phase = 0.5;         // G: +0.5 at the cycle start, falling to -0.5 at its end
    double stepsPerCycle = 1.0; // P
    bool pulseHigh = true;
    float pulseLevel = 0.5f;
    float trianglePulseLevel = 0.25f;
    // The sync master's position at the previous sample. The empty marker means there is nothing
    // to compare with yet, so no sync event is detected.
    float lastMaster = kEmptyPosition;

    float sawLevel = 0.0f, sawTarget = 0.0f;
    float pulseLevelFade = 0.0f, pulseTarget = 0.0f;
    float triangleLevel = 0.0f, triangleTarget = 0.0f;
    float noiseLevel = 0.0f;
    shared_synth::LogisticMap noise{0.1, 3.9999995 / 4.0};
    double sinePhase = 0.0;
    double sineIncrement = 0.0;
    float sineGain = 0.0f;
    float lowSaw = 0.0f, lowPulse = 0.0f, lowSine = 0.0f;

    // Running sum of the triangle pulse, which is the unscaled triangle; multiplying by normaliser
    // brings it to a swing of -0.5 to +0.5.
    double integral = 0.0;
    double normaliser = 1.0;
    double triangleSmoothed = 0.0;
    // Output samples for which the triangle is still held at zero after a restart.
    int triangleStart = 0;
    bool triangleRunning = false;
    int quietRenders = 0;
    // Blocks of clearing each ring (saw, pulse, triangle pulse) still owes after its last
    // render: enough to pass over the whole ring, after which an unused ring is all zeros.
    int ringClears[3] = {};
    float noiseSum = 0.0f;

    // Absolute sample count, not a ring index: it is masked only on access, so it can be compared
    // directly with readPosition.
    int64_t writePosition = 0;
    float* rings[kRings] = {};

    const ModSource* pitch9 = nullptr;
    const ModSource* pitch10 = nullptr;
    const ModSource* pitch12 = nullptr;
    const ModSource* width13 = nullptr;
    const ModSource* sync = nullptr;
    SummingInput pitch11;
    SummingInput width14;
    SummingInput noise15;
    float widthAmount = 0.0f;
    // Multiplies the frequency directly. It differs from 1 only while the bend input is used
    // linearly, that is with a bend scaling of exactly 0.
    float linearFactor = 1.0f;

    SlotBuffer outputs[3];
    int outputUsers[3] = {};
};

// Answers 0 when ready and 1 on missing tables or memory, in which case everything allocated is
// released again. The step, semitone and sine tables are kept as pointers, so they must outlive
// the oscillator's use of them.
int hl70Osc::init(int sectionNumber, const hl70StepTables& steps, const float* semitoneTable,
                  const float* sineTable, int length)
{
    release();
    if (!steps.isBuilt() || semitoneTable == nullptr || sineTable == nullptr)
        return 1;
    section = sectionNumber;
    stepTables = &steps;
    semitones = semitoneTable;
    sine = sineTable;
    sineLength = length;
    // The history length comes from band 0 whatever band is chosen later, so a change of sample
    // rate needs no new pool layout.
    history = steps.band(0).zeroCrossings / 4 + 1;
    voices = own(voicesStorage, new (std::nothrow) Voice[kSlots]);
    // Every voice's rings, then every voice's outputs: untouched zero pages from the system.
    // The rings are first written by a voice's first restart; the outputs, which other units
    // read at any time, lie side by side, so that setting them touches a few pages.
    const size_t ringFloats = static_cast<size_t>(kRings * 512 * kSlots);
    const size_t outputFloats = static_cast<size_t>(3 * (history + kBlock) * kSlots);
    pool = poolStorage.allocate(ringFloats + outputFloats) ? poolStorage.get() : nullptr;
    if (voices == nullptr || pool == nullptr)
    {
        release();
        return 1;
    }
    float* next = pool;
    float* nextOutputs = pool + ringFloats;
    for (int s = 0; s < kSlots; ++s)
    {
        Voice& v = voices[s];
        for (int r = 0; r < kRings; ++r)
        {
            v.rings[r] = next;
            next += 512;
        }
        layOutSlotBuffers(v.outputs, 3, nextOutputs, history, kBlock, ModSource::kAudioRate, true);
        nextOutputs += 3 * (history + kBlock);
        // This kind is what connectInput looks for: only a positions output is accepted as a sync
        // source.
        v.outputs[kPositions].source.kind = ModSource::kResetPositions;
    }
    // The seeds depend on the section number, so sections draw different start phases and drift:
    // section 1 starts from 0.1 and 0.2, section 2 from 0.2 and 0.4.
    startPhase = shared_synth::LogisticMap(0.1 * section, 0.999);
    driftRandom = shared_synth::LogisticMap(0.2 * section, 0.999);
    leak = 0.01f * static_cast<float>(section);
    driftValue = 0.0f;
    driftRate = 0.01f;
    driftDepth = 0.002f;
    pitchDepth = 0.0f;
    pitchDepthScaling = 0.0f;
    bendScaling = 24.0f;
    users = 0;
    clearPending = false;
    setSampleRate(44100.0f);
    for (int s = 0; s < kSlots; ++s)
        resetVoice(voices[s]);
    return 0;
}

void hl70Osc::release() noexcept
{
    voicesStorage.reset(), voices = nullptr;
    poolStorage.release(), pool = nullptr;
}

// Chooses the step tables for the rate, sizes the rings and recomputes the coefficients that are
// fixed in time rather than in samples. Each voice is then reset, because ring contents and
// positions made for the old rate no longer fit.
void hl70Osc::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    inverseRate = 1.0f / newRate;
    // Without its band's steps (no memory for them) the oscillator keeps the band it had.
    if (const hl70StepTables::Band band = stepTables != nullptr
                                              ? stepTables->band(hl70StepTables::bandFor(newRate))
                                              : hl70StepTables::Band();
        band.stepA != nullptr)
    {
        oversampling = band.oversampling;
        stepLength = band.length;
        stepCentre = band.length / 2;
        zeroCrossings = band.zeroCrossings;
        stepA = band.stepA;
        stepB = band.stepB;
    }
    // The distance rendered ahead of the block being read. Steps found later still add their
    // leading part to samples inside this lead; whatever would fall before the read position is
    // dropped by addStep.
    lookahead = kBlock < zeroCrossings ? zeroCrossings + 2 * kBlock : 2 * kBlock;
    // The size must be a power of two for the mask to wrap positions. init() gave every ring 512
    // floats, so either size fits without allocating.
    ringSize = kBlock + lookahead > 256 ? 512 : 256;
    ringMask = ringSize - 1;
    // Must come before the voices are reset below, since resetVoice copies it into their write
    // positions.
    readPosition = 0;
    // Poles fixed per sample would move the filters' corners with the rate: at 192 kHz the
    // DC filter's 70 Hz would be 300 Hz, and take 2 to 4 dB off a bass note.
    dcCoefficient = static_cast<float>(
        std::pow(static_cast<double>(kDcCoefficient), 44100.0 / static_cast<double>(newRate)));
    // Pole of the slow average that is taken off the triangle: 10^(-64 / rate), about 0.99666 at
    // 44.1 kHz.
    triangleK = static_cast<float>(std::pow(10.0, 4.0 * (-16.0 / static_cast<double>(newRate))));
    // A time constant of 50 ms for the waveform switches and the sine's fade-in: about 0.00045 per
    // sample at 44.1 kHz.
    fadeCoefficient = 1.0f - std::exp(-1.0f / (0.05f * newRate));
    noiseGain = shared_synth::whiteNoiseGain(newRate);
    // updatePitch applies this once per call, not once per sample, so the width's glide is counted
    // in blocks. At 44.1 kHz it covers about 5.5 % of the remaining distance each time.
    widthCoefficient = 1.0f - std::exp(-1.0f / (0.0004f * newRate));
    if (voices != nullptr)
        for (int s = 0; s < kSlots; ++s)
            resetVoice(voices[s]);
}

// Silences the outputs and puts the voice at the read position with its filters and triangle
// emptied. Pitch inputs, switches, levels and reader counts are kept, so the voice can sound again
// without being set up anew.
void hl70Osc::resetVoice(Voice& v) noexcept
{
    // The rings are not written here: a reset always sets the restart flag, and the restart
    // clears every ring before the voice next renders, so they would only be written twice.
    v.outputs[kMain].zero();
    v.outputs[kSine].zero();
    v.outputs[kPositions].fill(kEmptyPosition);
    v.outputs[kPositions].source.frequency = 1.0f;
    v.outputs[kPositions].source.period = 1.0f;
    v.frequency = 1.0f;
    v.stepsPerCycle = static_cast<double>(oversampling) * rate;
    v.integral = 0.0;
    v.triangleSmoothed = 0.0;
    v.lowSaw = v.lowPulse = v.lowSine = 0.0f;
    v.lastMaster = kEmptyPosition;
    v.restartFlag = true;
    v.resetPending = false;
    v.writePosition = readPosition;
}

// Frequency, width and sync mode are taken only with the sounding state, so a free command leaves
// the last note's values in place. The slot is limited to 0..31.
void hl70Osc::setVoice(int slot, int state, float frequency, float width, int syncMode) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)];
    // If the voice sounds again before the next process(), the reset does not run then and the
    // oscillator carries on from its current phase.
    if (v.state == kStateSounding && state == kStateFree)
        v.resetPending = true;
    v.state = state;
    if (state == kStateSounding)
    {
        v.baseFrequency = frequency;
        v.baseWidth = width;
        v.syncCommanded = syncMode;
    }
}

void hl70Osc::setDrift(float newRate, float depth) noexcept
{
    driftRate = newRate;
    driftDepth = depth;
}

void hl70Osc::setWidthAmount(int slot, float amount) noexcept
{
    if (voices != nullptr)
        voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)].widthAmount = amount;
}

void hl70Osc::setPitchDepth(float depth, float scaling) noexcept
{
    pitchDepth = depth;
    pitchDepthScaling = scaling;
}

void hl70Osc::setSwitches(int slot, int saw, int pulse, int triangle) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)];
    // A triangle being switched on needs a restart: its integral has to be seeded from a known
    // place in the cycle after the start delay. Repeating the same setting does not restart the
    // voice.
    if (triangle != 0 && static_cast<float>(triangle) != v.triangleTarget)
        v.restartFlag = true;
    v.sawTarget = static_cast<float>(saw);
    v.pulseTarget = static_cast<float>(pulse);
    v.triangleTarget = static_cast<float>(triangle);
    // A voice that is not sounding has nothing to fade from, so its levels jump to their targets
    // and the next note begins with the right mix.
    if (v.state != kStateSounding)
    {
        v.sawLevel = v.sawTarget;
        v.pulseLevelFade = v.pulseTarget;
        v.triangleLevel = v.triangleTarget;
    }
}

void hl70Osc::setNoise(int slot, float level) noexcept
{
    if (voices != nullptr)
        voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)].noiseLevel = level;
}

// Kinds: 7 sync, 9 to 12 pitch, 13 and 14 width, 15 noise level. The voice keeps the source's
// pointer, so the source must be disconnected before it goes away. The answer is 1 without voices
// or for an unknown kind; the summing kinds 11, 14 and 15 pass on their own result.
int hl70Osc::connectInput(int kind, int slot, const ModSource* source, int number) noexcept
{
    if (voices == nullptr)
        return 1;
    Voice& v = voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)];
    switch (kind)
    {
    case 7:
        // A source of another kind holds no cycle positions, so it is stored as no sync at all,
        // and the call still answers 0.
        v.sync =
            (source != nullptr && source->kind == ModSource::kResetPositions) ? source : nullptr;
        return 0;
    case 9:
        v.pitch9 = source;
        return 0;
    case 10:
        v.pitch10 = source;
        return 0;
    case 11:
        return v.pitch11.connect(source, number);
    case 12:
        v.pitch12 = source;
        return 0;
    case 13:
        v.width13 = source;
        return 0;
    case 14:
        return v.width14.connect(source, number);
    case 15:
        return v.noise15.connect(source, number);
    default:
        return 1;
    }
}

void hl70Osc::disconnectInput(int kind, int slot, int number) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)];
    switch (kind)
    {
    case 7:
        v.sync = nullptr;
        break;
    case 9:
        v.pitch9 = nullptr;
        break;
    case 10:
        v.pitch10 = nullptr;
        // updatePitch writes this factor only while the bend input is connected; left alone, the
        // last linear bend would stay on the pitch for good.
        v.linearFactor = 1.0f;
        break;
    case 11:
        v.pitch11.disconnect(number);
        break;
    case 12:
        v.pitch12 = nullptr;
        break;
    case 13:
        v.width13 = nullptr;
        break;
    case 14:
        v.width14.disconnect(number);
        break;
    case 15:
        v.noise15.disconnect(number);
        break;
    default:
        break;
    }
}

// Registers a reader and answers the buffer it may read, or null without voices or for an unknown
// output. Each call needs one releaseOutput, since process() renders a voice only while its reader
// counts are above zero.
ModSource* hl70Osc::takeOutput(int which, int slot) noexcept
{
    if (voices == nullptr || which < 0 || which > 2)
        return nullptr;
    Voice& v = voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)];
    ++v.outputUsers[which];
    // The sine fades in from silence for a new reader. Readers already on this output hear the
    // same fade.
    if (which == kSine)
        v.sineGain = 0.0f;
    if (users == 0)
        clearPending = true;
    ++users;
    return &v.outputs[which].source;
}

void hl70Osc::releaseOutput(int which, int slot) noexcept
{
    if (voices == nullptr || which < 0 || which > 2)
        return;
    Voice& v = voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)];
    if (v.outputUsers[which] > 0)
    {
        --v.outputUsers[which];
        // The last reader leaving puts the buffer into its neutral state, because renderOutputs no
        // longer writes it: zeros for audio, the empty marker for positions.
        if (v.outputUsers[which] == 0)
        {
            if (which == kPositions)
                v.outputs[which].fill(kEmptyPosition);
            else
                v.outputs[which].zero();
        }
    }
    if (users > 0)
    {
        --users;
        // With no readers left in the whole oscillator every voice is reset, so a later reader
        // starts with a restart and not with old ring contents.
        if (users == 0)
        {
            clearPending = true;
            for (int s = 0; s < kSlots; ++s)
                resetVoice(voices[s]);
        }
    }
}

// Needs a successful init(), as the voice array is read directly. Slot and output number are
// limited to their ranges.
const ModSource& hl70Osc::output(int which, int slot) const noexcept
{
    return voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)]
        .outputs[which < 0 ? 0 : (which > 2 ? 2 : which)]
        .source;
}

float hl70Osc::currentFrequency(int slot) const noexcept
{
    return voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)].frequency;
}

float hl70Osc::appliedWidth(int slot) const noexcept
{
    return voices[slot < 0 ? 0 : (slot > 31 ? 31 : slot)].width;
}

void hl70Osc::applyFrequency(Voice& v, float frequency) noexcept
{
    v.frequency = frequency;
    v.stepsPerCycle = std::fmax(
        1.0, std::round(static_cast<double>(oversampling) * rate / static_cast<double>(frequency)));
    v.sineIncrement = static_cast<double>(sineLength) * frequency / rate;
}

void hl70Osc::applyWidth(Voice& v) noexcept
{
    v.width = v.smoothedWidth;
}

// Sums the pitch inputs in semitones and the width inputs, then sets the frequency for the coming
// render. At a restart the width jumps to its target and is applied at once; otherwise it glides
// and renderWaveforms takes it at the next cycle start.
void hl70Osc::updatePitch(Voice& v, bool atRestart) noexcept
{
    float pitchSum = 0.0f;
    if (v.pitch9 != nullptr)
        pitchSum +=
            v.pitch9->value() * (pitchDepth + valueOf(v.pitch12) * pitchDepthScaling) * 12.0f;
    if (v.pitch10 != nullptr)
    {
        // The sign of bendScaling selects the mode: positive means semitones per unit of input,
        // zero a linear factor of 1 + input, negative ignores the input.
        if (bendScaling > 0.0f)
        {
            pitchSum += v.pitch10->value() * bendScaling;
            v.linearFactor = 1.0f;
        }
        else if (bendScaling == 0.0f)
            v.linearFactor = 1.0f + v.pitch10->value();
        else
            v.linearFactor = 1.0f;
    }
    pitchSum += 24.0f * v.pitch11.sum();
    const float widthSum = v.widthAmount * valueOf(v.width13) + v.width14.sum();
    v.noiseSum = v.noise15.sum();

    // A width sum of 1 on a base of 0.5 reaches 0.98, the upper limit without the triangle.
    v.widthTarget = v.baseWidth + 0.48f * widthSum;
    const bool triangle = v.triangleLevel != 0.0f || v.triangleTarget != 0.0f;
    // The triangle needs the narrower range: its normaliser divides by w(1 - w), and near 0 or 1
    // one slope would become almost a jump.
    const float lo = triangle ? 0.2f : 0.02f;
    const float hi = triangle ? 0.8f : 0.98f;
    const float target = clampf(v.widthTarget, lo, hi);
    // Within 0.001 the width snaps to its target, as the exponential glide alone would only creep
    // towards it.
    if (atRestart || std::fabs(v.smoothedWidth - target) < 0.001f)
        v.smoothedWidth = target;
    else
        v.smoothedWidth =
            clampf(v.smoothedWidth + (target - v.smoothedWidth) * widthCoefficient, lo, hi);

    // The semitone table covers -120..+120: a larger sum is limited to it.
    pitchSum = clampf(pitchSum, -120.0f, 119.999f);
    // Truncation goes towards zero, so the fraction has the sum's sign and the neighbour lies on
    // that side. For -1.25 the index is 119 and the other 118, mixed 0.75 to 0.25. At -120 the
    // fraction is 0 and at 119.999 the neighbour is 240, so the lookup stays inside the table.
    const float whole = std::trunc(pitchSum);
    const float fraction = pitchSum - whole;
    const int index = 120 + static_cast<int>(whole);
    float ratio = semitones[index];
    if (fraction != 0.0f)
    {
        const int other = fraction > 0.0f ? index + 1 : index - 1;
        const float f = std::fabs(fraction);
        ratio = semitones[index] * (1.0f - f) + semitones[other] * f;
    }
    // The lower limit also catches a linear factor of zero or below, which an input of -1 or less
    // produces; the cycle length divides by this value.
    const float frequency =
        clampf(v.baseFrequency * ratio * v.linearFactor, kMinFrequency, kMaxFrequency);
    applyFrequency(v, frequency);
    if (atRestart)
        applyWidth(v);
}

// Starts the voice at a random point in the second half of its cycle, since the phase becomes
// -x/2. updatePitch must have run first with atRestart set, because the pulse state is derived
// from the applied width.
void hl70Osc::restart(Voice& v) noexcept
{
    const double x = startPhase.next();
    v.phase = -x / 2.0;
    // The pulse is high from phase 0.5 down to this edge: a width of 0.5 puts it at 0, a width of
    // 0.8 at -0.3.
    const double edge = 0.5 - v.width;
    if (v.phase < edge)
    {
        v.pulseHigh = false;
        v.pulseLevel = -0.5f;
        v.trianglePulseLevel = -0.5f * v.width;
    }
    else
    {
        v.pulseHigh = true;
        v.pulseLevel = 0.5f;
        // The two levels of the triangle pulse average to zero over a cycle, so its integral does
        // not climb. For a width of 0.25 they are +0.375 for a quarter and -0.125 for three
        // quarters.
        v.trianglePulseLevel = 0.5f * (1.0f - v.width);
    }
    v.sinePhase = 0.0;
    // Rounded down to a multiple of four: 18 zero crossings give 16 samples of silence.
    v.triangleStart = 4 * (zeroCrossings / 4);
    v.triangleRunning = false;
    v.integral = 0.0;
    v.triangleSmoothed = 0.0;
    v.restartFlag = false;
}

// Factors just below 1 for the step corrections, closer to 1 as the frequency rises and exactly 1
// from 1500 Hz. Section 2 has a leak of 0.02, so at 50 Hz the ramp gets 0.9999 and the pulse
// 0.99992. They scale only what addStep adds, not the plain waveform levels.
void hl70Osc::droop(float frequency, float& ramp, float& pulse) const noexcept
{
    const float l = leak;
    if (frequency < 32.0f)
    {
        ramp = 1.0f - 0.01f * l;
        pulse = ramp;
    }
    else if (frequency < 65.0f)
    {
        ramp = 1.0f - 0.005f * l;
        pulse = 1.0f - 0.004f * l;
    }
    else if (frequency < 130.0f)
    {
        ramp = 1.0f - 0.004f * l;
        pulse = 1.0f - 0.003f * l;
    }
    else if (frequency < 500.0f)
    {
        ramp = 1.0f - 0.001f * l;
        pulse = 1.0f - 0.0005f * l;
    }
    else if (frequency < 1000.0f)
    {
        ramp = 1.0f - 0.0005f * l;
        pulse = 1.0f - 0.0001f * l;
    }
    else if (frequency < 1500.0f)
    {
        ramp = 1.0f - 0.0001f * l;
        pulse = ramp;
    }
    else
    {
        ramp = 1.0f;
        pulse = 1.0f;
    }
}

// A step of `amount` that happened `offset` oversampled steps before ring sample `sample`:
// the residual of the band-limited step (table minus the naive step) over the samples it
// reaches, those already read excepted.
void hl70Osc::addStep(float* ring, const float* table, float amount, int64_t sample,
                      int64_t offset) noexcept
{
    const int64_t f = oversampling;
    const int64_t half = stepCentre;
    // The first sample the table reaches. With a centre of 512, an oversampling of 64 and an
    // offset of 10, this is 522 / 64 = 8 samples back, read at table entry 10; the event's own
    // sample reads entry 522.
    int64_t first = sample - (half + offset) / f;
    if (first < readPosition)
        first = readPosition;
    for (int64_t m = first;; ++m)
    {
        const int64_t rel = (m - sample) * f + offset;
        const int64_t j = half + rel;
        if (j < 0)
            continue;
        if (j >= stepLength)
            break;
        // From the event on, the plain waveform has already jumped by the full amount, so 1 is
        // taken off the table there. Before the event the table value stands alone.
        const float value = table[j] - (rel >= 0 ? 1.0f : 0.0f);
        // Runs past the current write position as well: the tail waits in the ring and the
        // waveform is added on top when the render gets there.
        ring[m & ringMask] += amount * value;
    }
}

namespace
{
// The bits of a waveform render's specialisation.
constexpr int kUsesSaw = 1;
constexpr int kUsesPulse = 2;
constexpr int kUsesTriangle = 4;
constexpr int kUsesSync = 8;
constexpr int kUsesSine = 16;
// Must equal the number of flags above: pickWaveforms recurses over this many bits and so builds
// 32 render loops.
constexpr int kUseBits = 5;
} // namespace

// Writes `count` samples at the write position for one fixed combination of waveforms. The phase
// falls from +0.5 to -0.5 in each cycle; every crossing of the pulse edge or the cycle's end adds
// a step correction at its exact place between samples.
template <int Uses>
[[gnu::always_inline]] inline void hl70Osc::renderWaveformsOf(Voice& v, int count,
                                                              const ModSource* syncSource) noexcept
{
    const double f = oversampling;
    const double stepsPerCycle = v.stepsPerCycle;
    const double perStep = 1.0 / stepsPerCycle;
    const double advance = f * perStep;
    constexpr bool needSaw = (Uses & kUsesSaw) != 0;
    constexpr bool needPulse = (Uses & kUsesPulse) != 0;
    constexpr bool needTriangle = (Uses & kUsesTriangle) != 0;
    constexpr bool syncing = (Uses & kUsesSync) != 0;
    constexpr bool needSine = (Uses & kUsesSine) != 0;
    float rampDroop = 1.0f;
    float pulseDroop = 1.0f;
    droop(v.frequency, rampDroop, pulseDroop);
    float* saw = v.rings[kSawRing];
    float* pulse = v.rings[kPulseRing];
    float* trianglePulse = v.rings[kTrianglePulseRing];
    float* positions = v.rings[kPositionRing];
    float* sineRing = v.rings[kSineRing];
    // A quarter of the master's cycle in oversampled steps, the unit of the positions. A master at
    // 100 Hz with an oversampling of 64 at 44.1 kHz gives 7056.
    const double masterQuarter =
        syncing ? 0.25 * static_cast<double>(syncSource->period) * f * rate : 0.0;
    const float* masterPositions = syncing ? syncSource->data : nullptr;

    // The voice's running values live in locals over the loop: the rings are floats, so
    // every store into them would otherwise make the compiler reload the voice's fields.
    // The width a cycle start takes (applyWidth) stays the smoothed width over a render.
    double phase = v.phase;
    bool pulseHigh = v.pulseHigh;
    float pulseLevel = v.pulseLevel;
    float trianglePulseLevel = v.trianglePulseLevel;
    float width = v.width;
    double edge = 0.5 - width;
    const float cycleWidth = v.smoothedWidth;
    float lastMaster = v.lastMaster;
    double sinePhase = v.sinePhase;
    const double sineIncrement = v.sineIncrement;
    const double sineEnd = static_cast<double>(sineLength);
    const int64_t mask = ringMask;
    int64_t w = v.writePosition;

    // The phase of the next step: the pulse's falling edge while it is high, else the cycle's
    // end. Testing that one bound each sample is the two tests below when neither holds.
    double nextStep = pulseHigh ? edge : -0.5;
    for (int n = 0; n < count; ++n, ++w)
    {
        phase -= advance;
        // A loop rather than a single test, since one sample can hold several events: at a high
        // pitch with a width of 0.02 a cycle may start and already pass its falling edge at 0.48
        // before the next sample.
        while (__builtin_expect(phase <= nextStep, 0))
        {
            if (pulseHigh && phase <= edge)
            {
                // How many oversampled steps ago the edge was crossed. With the edge at 0, a phase
                // of -0.004 and 6400 steps per cycle this is 25.6, rounded to 26.
                const auto off = static_cast<int64_t>((edge - phase) * stepsPerCycle + 0.5);
                if (needPulse)
                    addStep(pulse, stepA, -pulseDroop, w, off);
                if (needTriangle)
                    addStep(trianglePulse, stepA, -0.5f * pulseDroop, w, off);
                pulseHigh = false;
                pulseLevel = -0.5f;
                trianglePulseLevel = -0.5f * width;
            }
            else if (!pulseHigh && phase <= -0.5)
            {
                const auto off = static_cast<int64_t>((-0.5 - phase) * stepsPerCycle + 0.5);
                phase += 1.0;
                // The saw is the phase itself, so a cycle start is a jump of +1, from -0.5 back to
                // +0.5.
                if (needSaw)
                    addStep(saw, stepB, rampDroop, w, off);
                width = cycleWidth;
                edge = 0.5 - width;
                if (needPulse)
                    addStep(pulse, stepA, pulseDroop, w, off);
                // The triangle pulse jumps by 0.5 whatever the width, as 0.5(1 - w) + 0.5w = 0.5.
                if (needTriangle)
                    addStep(trianglePulse, stepA, 0.5f * pulseDroop, w, off);
                pulseHigh = true;
                pulseLevel = 0.5f;
                trianglePulseLevel = 0.5f * (1.0f - width);
            }
            else
                break;
            nextStep = pulseHigh ? edge : -0.5;
        }
        if (syncing)
        {
            const float master = masterPositions[n];
            const float before = lastMaster;
            lastMaster = master;
            // The master has started a new cycle when its position falls by more than a quarter
            // cycle and lands in the first quarter. Small backward movements, as from a pitch
            // change, and empty markers do not count.
            if (before != kEmptyPosition && master != kEmptyPosition &&
                before - master > masterQuarter && master < masterQuarter && master > -30.0 * f)
            {
                const double sinceStart = (0.5 - phase) * stepsPerCycle;
                // Mode 1 restarts the slave at each master cycle; the other modes only when the
                // slave is already past three quarters of its own.
                const bool allowed = v.syncMode == 1 || sinceStart > 0.75 * stepsPerCycle;
                const double masterSteps = master > 0.0f ? master : 0.0;
                // If the slave has itself begun a cycle since the master's start, there is nothing
                // left to cut short.
                if (allowed && masterSteps < sinceStart)
                {
                    const auto off = static_cast<int64_t>(masterSteps + 0.5);
                    // The phase falls with time, so going back to the master's start adds to it.
                    // The saw then jumps from that value to 0.5: from -0.1 this is a step of 0.6.
                    const double atEvent = phase + masterSteps * perStep;
                    if (needSaw)
                        addStep(saw, stepB, static_cast<float>(0.5 - atEvent) * rampDroop, w, off);
                    // A pulse that is already high stays high through the restart, so it has no
                    // jump to correct.
                    if (!pulseHigh && needPulse)
                        addStep(pulse, stepA, pulseDroop, w, off);
                    width = cycleWidth;
                    edge = 0.5 - width;
                    pulseHigh = true;
                    pulseLevel = 0.5f;
                    trianglePulseLevel = 0.5f * (1.0f - width);
                    // The new cycle began at the master's start, not at this sample, so the time
                    // since then is already used up.
                    phase = 0.5 - masterSteps * perStep;
                    nextStep = edge;
                }
            }
        }
        const auto index = static_cast<size_t>(w & mask);
        // The saw, pulse and triangle pulse are added, because step tails may already lie in these
        // ring entries; that is why renderOutputs must zero them after reading. Positions and sine
        // have no tails and are simply overwritten.
        if (needSaw)
            saw[index] += static_cast<float>(phase);
        if (needPulse)
            pulse[index] += pulseLevel;
        if (needTriangle)
            trianglePulse[index] += trianglePulseLevel;
        positions[index] = static_cast<float>((0.5 - phase) * stepsPerCycle);
        if (needSine)
        {
            sinePhase = shared_synth::foldRunawayPhase(sinePhase + sineIncrement, sineEnd);
            // Keeps the index below the table's length, so that the interpolation's i + 1 reaches
            // at most the guard entry after the last one.
            while (sinePhase >= sineLength)
                sinePhase -= sineLength;
            const int i = static_cast<int>(sinePhase);
            const float fr = static_cast<float>(sinePhase - i);
            sineRing[index] = sine[i] + fr * (sine[i + 1] - sine[i]);
        }
    }
    v.phase = phase;
    v.pulseHigh = pulseHigh;
    v.pulseLevel = pulseLevel;
    v.trianglePulseLevel = trianglePulseLevel;
    v.width = width;
    v.lastMaster = lastMaster;
    v.sinePhase = sinePhase;
    v.writePosition = w;
}

// Turns the run-time flags into a template argument by testing one bit per level. For uses = 17,
// saw and sine, it ends in renderWaveformsOf<17>, whose loop contains no code for the other
// waveforms.
template <int Uses, int Bit>
[[gnu::always_inline]] inline void hl70Osc::pickWaveforms(int uses, Voice& v, int count,
                                                          const ModSource* syncSource) noexcept
{
    if constexpr (Bit == kUseBits)
    {
        (void)uses;
        renderWaveformsOf<Uses>(v, count, syncSource);
    }
    else if ((uses & (1 << Bit)) != 0)
        pickWaveforms<Uses | (1 << Bit), Bit + 1>(uses, v, count, syncSource);
    else
        pickWaveforms<Uses, Bit + 1>(uses, v, count, syncSource);
}

WAVORIUM_AVX2_CLONES void hl70Osc::renderWaveforms(Voice& v, int count,
                                                   const ModSource* syncSource) noexcept
{
    // One loop for each combination: the tests of what is in use leave the per-sample path.
    const bool needSaw = v.sawLevel != 0.0f || v.sawTarget != 0.0f;
    const bool needPulse = v.pulseLevelFade != 0.0f || v.pulseTarget != 0.0f;
    const bool needTriangle = v.triangleLevel != 0.0f || v.triangleTarget != 0.0f;
    const bool needSine = v.outputUsers[kSine] > 0;
    // Sync is left out while the triangle is in use, since a sync restart does not step the
    // triangle pulse. The count test keeps the loop inside the master's block of positions.
    const bool syncing = v.syncMode != 0 && syncSource != nullptr && !needTriangle &&
                         syncSource->data != nullptr && count <= syncSource->blockLength;
    // Counted afresh at each render, so the clearing runs on after the waveform's last one until
    // the whole ring has been passed, step tails included.
    const int clears = ringSize / kBlock + 2;
    if (needSaw)
        v.ringClears[kSawRing] = clears;
    if (needPulse)
        v.ringClears[kPulseRing] = clears;
    if (needTriangle)
        v.ringClears[kTrianglePulseRing] = clears;
    const int uses = (needSaw ? kUsesSaw : 0) | (needPulse ? kUsesPulse : 0) |
                     (needTriangle ? kUsesTriangle : 0) | (syncing ? kUsesSync : 0) |
                     (needSine ? kUsesSine : 0);
    pickWaveforms<0, 0>(uses, v, count, syncSource);
}

// Turns the block at the read position into the voice's outputs. The first source in use assigns
// the main output and the later ones add to it, with `written` telling which applies; the rings
// are cleared only after everything has been read.
WAVORIUM_AVX2_CLONES void hl70Osc::renderOutputs(Voice& v) noexcept
{
    SlotBuffer& mainBuffer = v.outputs[kMain];
    mainBuffer.keepHistory();
    float* out = mainBuffer.block();
    bool written = false;
    const int64_t r = readPosition;
    float* saw = v.rings[kSawRing];
    float* pulse = v.rings[kPulseRing];
    float* trianglePulse = v.rings[kTrianglePulseRing];
    float* positions = v.rings[kPositionRing];
    // The block's samples in the rings: from `first` on, wrapping after `head` of them.
    const int64_t firstIndex = r & ringMask;
    const auto first = static_cast<size_t>(firstIndex);
    const auto head = static_cast<size_t>(std::min<int64_t>(kBlock, ringSize - firstIndex));

    // A waveform's switch fade: the level glides per sample while more than 0.01 away.
    const auto fade = [this](float& level, float target) noexcept
    {
        if (std::fabs(level - target) > 0.01f)
            level += (target - level) * fadeCoefficient;
        else
            level = target;
        return level;
    };

    if (v.triangleLevel != 0.0f || v.triangleTarget != 0.0f)
    {
        const double w = v.width;
        const double samplesPerCycle = v.stepsPerCycle / oversampling;
        // The pulse's high part raises the integral by 0.5(1 - w) times its length in samples, and
        // n is the inverse of that. With w = 0.5 and 100 samples per cycle the rise is 12.5 and n
        // is 0.08.
        const double n = 1.0 / ((1.0 - w) * (samplesPerCycle * w) * 0.5);
        // A new pitch or width changes n; rescaling keeps integral times n where it was, so the
        // triangle does not jump.
        if (v.triangleRunning && n != v.normaliser)
            v.integral *= v.normaliser / n;
        v.normaliser = n;
        const double k = triangleK;
        for (int i = 0; i < kBlock; ++i)
        {
            const int index = static_cast<int>((r + i) & ringMask);
            float value = 0.0f;
            if (v.triangleStart > 0)
                --v.triangleStart;
            else
            {
                if (!v.triangleRunning)
                {
                    const double d = positions[index] / oversampling; // samples into the cycle
                    const double edge = samplesPerCycle * w;
                    // Starts the integral where an ideal triangle would be at this position:
                    // -0.5/n at the cycle start, +0.5/n at the edge, then down again. With w = 0.5
                    // and 100 samples per cycle, sample 25 gives 0, the middle of the rise.
                    v.integral =
                        d <= edge ? (1.0 - w) * d * 0.5 - 0.5 / n : 0.5 / n - w * (d - edge) * 0.5;
                    v.triangleRunning = true;
                }
                v.integral += trianglePulse[index];
                const double t = v.integral * n;
                // Subtracting this slow average removes any offset the running sum gathers from
                // rounding and from changes of width.
                v.triangleSmoothed = k * v.triangleSmoothed + (1.0 - k) * t;
                value = static_cast<float>(t - v.triangleSmoothed);
            }
            out[i] = value * fade(v.triangleLevel, v.triangleTarget);
        }
        written = true;
    }
    // The filter state and the fade level run in locals (the ring and output are floats
    // like them); whether the output already holds a waveform is fixed for the whole loop.
    const auto dcRemoved = [&](const float* ring, float& lowState, float& levelState, float target)
        __attribute__((always_inline))
    {
        float low = lowState;
        float level = levelState;
        const float coefficient = fadeCoefficient;
        const float dc = dcCoefficient;
        // A level at its target stays there: the fade's test then leaves the loop. The
        // block's samples are read from the ring in its two contiguous spans.
        const auto run = [&](auto adding, auto fading) noexcept
        {
            const auto span = [&](const float* from, float* to, size_t length) noexcept
            {
            // Unrolled: the counting costs a quarter beside the filter's chain.
#pragma GCC unroll 4
                for (size_t i = 0; i < length; ++i)
                {
                    const float x = from[i];
                    // A one-pole average of the input; the difference to it is the signal without
                    // its DC part.
                    low = dc * low + (1.0f - dc) * x;
                    if (fading)
                    {
                        if (std::fabs(level - target) > 0.01f)
                            level += (target - level) * coefficient;
                        else
                            level = target;
                    }
                    // Taken as average minus input, so the sign is turned and the falling phase
                    // comes out as a rising saw.
                    const float y = (low - x) * level;
                    to[i] = adding ? to[i] + y : y;
                }
            };
            // The second span is empty unless the block wraps round the end of the ring.
            span(ring + first, out, head);
            span(ring, out + head, kBlock - head);
        };
        constexpr std::true_type yes;
        constexpr std::false_type no;
        const bool fading = level != target;
        if (!fading)
            level = target;
        if (written)
        {
            if (fading)
                run(yes, yes);
            else
                run(yes, no);
        }
        else if (fading)
            run(no, yes);
        else
            run(no, no);
        lowState = low;
        levelState = level;
        written = true;
    };
    if (v.pulseLevelFade != 0.0f || v.pulseTarget != 0.0f)
        dcRemoved(pulse, v.lowPulse, v.pulseLevelFade, v.pulseTarget);
    if (v.sawLevel != 0.0f || v.sawTarget != 0.0f)
        dcRemoved(saw, v.lowSaw, v.sawLevel, v.sawTarget);
    if (v.noiseLevel != 0.0f)
    {
        // The noise inputs act exponentially: a sum of 1 multiplies the level by 10^1.2, about
        // 15.8 or 24 dB, and a sum of 0 leaves it unchanged.
        const float gain = v.noiseLevel * std::pow(10.0f, 1.2f * v.noiseSum) * noiseGain;
        for (int i = 0; i < kBlock; ++i)
        {
            const float u = static_cast<float>(v.noise.next());
            // Maps the generator's 0..1 to -1..+1.
            const float y = gain * (2.0f * u - 1.0f);
            out[i] = written ? out[i] + y : y;
        }
        written = true;
    }
    if (written)
        v.quietRenders = 0;
    else
    {
        // A silent main output keeps a trace far below hearing for three renders, then holds 0.
        const bool trace = v.quietRenders < 3;
        if (v.quietRenders < 4)
            ++v.quietRenders;
        for (int i = 0; i < kBlock; ++i)
            out[i] = trace ? 1e-20f * static_cast<float>(startPhase.next()) : 0.0f;
    }

    if (v.outputUsers[kSine] > 0)
    {
        SlotBuffer& sineBuffer = v.outputs[kSine];
        sineBuffer.keepHistory();
        float* s = sineBuffer.block();
        float* ring = v.rings[kSineRing];
        for (int i = 0; i < kBlock; ++i)
        {
            const int index = static_cast<int>((r + i) & ringMask);
            const float x = ring[index];
            v.lowSine = dcCoefficient * v.lowSine + (1.0f - dcCoefficient) * x;
            float y = x - v.lowSine;
            // With the 50 ms time constant, the gain needs about 4.6 time constants, some 230 ms,
            // to reach 0.99.
            if (v.sineGain < kSineGainDone)
            {
                v.sineGain += (1.0f - v.sineGain) * fadeCoefficient;
                y *= v.sineGain;
            }
            s[i] = y;
            ring[index] = 0.0f;
        }
    }
    if (v.outputUsers[kPositions] > 0)
    {
        SlotBuffer& positionBuffer = v.outputs[kPositions];
        positionBuffer.keepHistory();
        float* p = positionBuffer.block();
        std::copy(positions + first, positions + first + head, p);
        std::copy(positions, positions + (kBlock - head), p + head);
        // A voice synced to this output uses the period to judge what a quarter of a master cycle
        // is, so it has to go with the positions.
        positionBuffer.source.frequency = v.frequency;
        positionBuffer.source.period = 1.0f / v.frequency;
    }
    // These rings are added into, so the block just read must be zero before the write position
    // comes round to it again. Positions are read above and need no clearing.
    for (const int ring : {kSawRing, kPulseRing, kTrianglePulseRing})
        if (v.ringClears[ring] > 0)
        {
            --v.ringClears[ring];
            std::fill(v.rings[ring] + first, v.rings[ring] + first + head, 0.0f);
            std::fill(v.rings[ring], v.rings[ring] + (kBlock - head), 0.0f);
        }
}

// Renders one block for each sounding voice that has a reader, then moves the shared read position
// on. A reset or restart comes first, then pitch and width, then the waveforms up to the lead, and
// the outputs last.
void hl70Osc::process() noexcept
{
    if (voices == nullptr)
        return;
    if (users > 0)
    {
        for (int s = 0; s < kSlots; ++s)
        {
            Voice& v = voices[s];
            const bool used =
                v.outputUsers[kMain] + v.outputUsers[kSine] + v.outputUsers[kPositions] > 0;
            if (v.state == kStateSounding && used)
            {
                // A voice that was skipped until the read position overtook it has only old
                // samples in its rings. The reset sets the restart flag, so the next branch clears
                // them.
                if (v.writePosition < readPosition)
                    resetVoice(v);
                if (v.restartFlag)
                {
                    for (float* ring : v.rings)
                        for (int i = 0; i < ringSize; ++i)
                            ring[i] = 0.0f;
                    v.writePosition = readPosition;
                    // Before restart(), which needs the new width to tell whether the pulse starts
                    // high or low.
                    updatePitch(v, true);
                    restart(v);
                }
                // Drift: a slow random walk of the base frequency, once per block.
                const double d = driftRandom.next();
                // The drift value is shared by the voices and moves once for each one rendered. It
                // stays within -1..+1, so with the initial depth of 0.002 a block changes the
                // frequency by at most 0.2 %. The changes build up in baseFrequency until setVoice
                // writes it again.
                driftValue += (1.0f - 2.0f * static_cast<float>(d) - driftValue) * driftRate;
                v.baseFrequency *= 1.0f + driftValue * driftDepth;
                updatePitch(v, false);
                // Taken once per block, so the mode holds still through all of the renders below.
                v.syncMode = v.syncCommanded;
                const int64_t end = readPosition + kBlock + lookahead;
                const ModSource* syncSource = v.sync;
                // After a restart this fills the block and the whole lead in several passes; in
                // steady running one pass of a block is enough.
                while (v.writePosition < end)
                {
                    const int count = static_cast<int>(end - v.writePosition);
                    renderWaveforms(v, count < kBlock ? count : kBlock, syncSource);
                }
                renderOutputs(v);
            }
            else if (v.resetPending)
                resetVoice(v);
        }
    }
    else if (clearPending)
    {
        clearPending = false;
        for (int s = 0; s < kSlots; ++s)
        {
            Voice& v = voices[s];
            v.restartFlag = true;
            v.outputs[kMain].zero();
            v.outputs[kSine].zero();
            v.outputs[kPositions].fill(kEmptyPosition);
        }
    }
    // Advances even when nothing was rendered, so the voices share one time line and a voice left
    // behind can be recognised by its write position.
    readPosition += kBlock;
}
hl70Osc::hl70Osc() = default;
hl70Osc::~hl70Osc() = default;
} // namespace hl70
