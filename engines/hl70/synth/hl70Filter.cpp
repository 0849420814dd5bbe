/*
 * Filters the audio of up to 32 voice slots, one block per process() call. Setters and
 * connectInput() only store targets, amounts and source pointers; process() then smooths the
 * global cutoff and runs processVoice() on sounding slots that have audio. There computeBlock()
 * turns the stored values and inputs into a cutoff and Q, design() turns those into five
 * coefficients, and biquad() applies them once or twice per sample. init() must succeed before
 * output() or the design queries are called, because these read the voices without a null check.
 * Rendering also needs at least one reader counted by takeOutput().
 */
#include "engines/hl70/synth/hl70Filter.h"
#include "engines/shared/VectorClones.h"

#include <cmath>
#include <new>
#include <type_traits>

namespace hl70
{

namespace
{
// Only state 16 is rendered. Going from 16 to 18 clears the output, and a slot last processed in
// 18 starts afresh; other values merely stop the rendering and leave the output as it stands.
constexpr int kStateSounding = 16;
constexpr int kStateFree = 18;
constexpr double kPi = 3.14159265358979323846;
// Hertz of change within one block, measured on the modulated cutoff. With 44 samples in a block
// the ramp begins above about 11.4 Hz per sample.
constexpr float kJumpHz = 500.0f;

// An index out of range acts on the nearest end slot, so the voice array is never read outside
// 0..31; the 31 must stay kSlots - 1.
int clampSlot(int slot) noexcept
{
    return slot < 0 ? 0 : (slot > 31 ? 31 : slot);
}
} // namespace

// State of one slot. Setters write the targets and inputs; the smoothed, last, coefficient and
// stage values belong to processVoice() and carry over from block to block.
struct hl70Filter::Voice
{
    int state = kStateFree;
    // State at the end of the last process() with readers. It differs from state on the first
    // block of a note, which is how processVoice() knows to reset.
    int previousState = kStateFree;
    float baseQ = 1.0f;
    int type = hl70Filter::kLowPass;
    int poles = 2;
    float targetCutoff = 200.0f;
    float smoothedCutoff = 200.0f;
    float amount18 = 0.0f;
    float amount19 = 0.0f;
    // Cutoff, Q and type of the latest design, compared each block to decide whether new
    // coefficients are needed.
    float lastCutoff = 0.0f;
    float lastQ = 0.0f;
    int lastType = 0;
    // Coefficients in use, in the order b0, b1, b2, a1, a2 with a0 divided out. While gliding is
    // set they move toward target sample by sample.
    double current[5] = {};
    double target[5] = {};
    bool gliding = false;
    double stage1[4] = {}; // x1, x2, y1, y2
    double stage2[4] = {};
    const ModSource* in16 = nullptr;
    const ModSource* in17 = nullptr;
    const ModSource* in18 = nullptr;
    const ModSource* in19 = nullptr;
    const ModSource* in22 = nullptr;
    SummingInput in20;
    SummingInput in21;
    const ModSource* audio = nullptr;
    SlotBuffer out;
};

int hl70Filter::init(float newRate, int blockLength, int historyLength,
                     const shared_synth::SampledTable& tangent,
                     const shared_synth::SampledTable& exponential)
{
    // Frees earlier buffers first, so init() may be repeated; pointers given out by takeOutput()
    // before that are then dead.
    release();
    if (!tangent.isBuilt() || !exponential.isBuilt())
        return 1;
    // Only the addresses are kept, so both tables must outlive the filter's use.
    tangentTable = &tangent;
    exponentialTable = &exponential;
    block = blockLength;
    history = historyLength;
    voices = own(voicesStorage, new (std::nothrow) Voice[kSlots]);
    pool =
        own(poolStorage, new (std::nothrow) float[static_cast<size_t>(kSlots * (history + block))]);
    // One failed allocation gives up both. A null voices is the sign that the setters and
    // process() test to do nothing.
    if (voices == nullptr || pool == nullptr)
    {
        release();
        return 1;
    }
    // Each slot owns history + block floats of the pool, so slot s starts at s * (history +
    // block).
    for (int s = 0; s < kSlots; ++s)
        layOutSlotBuffers(&voices[s].out, 1, pool + s * (history + block), history, block,
                          ModSource::kAudioRate);
    users = 0;
    clearPending = false;
    // Must come after block is set, since the block coefficient depends on it.
    setSampleRate(newRate);
    return 0;
}

void hl70Filter::release() noexcept
{
    voicesStorage.reset(), voices = nullptr;
    poolStorage.reset(), pool = nullptr;
}

void hl70Filter::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    inverseRate = 1.0f / newRate;
    // Time constant of 50 ms, stepped once per block: 44 samples at 44100 Hz give 1 - exp(-44 /
    // 2205), about 0.02. The next one is 3 ms stepped per sample, about 0.0075.
    blockCoefficient = 1.0f - std::exp(-static_cast<float>(block) / (0.05f * newRate));
    sampleCoefficient = 1.0f - std::exp(-1.0f / (0.003f * newRate));
}

void hl70Filter::setVoice(int slot, int type, float cutoff, float resonance) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[clampSlot(slot)];
    v.type = type;
    v.targetCutoff = cutoff;
    // These types start from nearly no Q of their own, but computeBlock() still raises the result
    // to at least 0.707.
    const bool flat = type == 4 || type == 7 || type == 10;
    v.baseQ = resonance + (flat ? 0.0001f : 0.707f);
}

void hl70Filter::setState(int slot, int state) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[clampSlot(slot)];
    // Readers keep their pointer to the output, and process() no longer writes a free slot, so the
    // last block would otherwise stay there and be read again and again.
    if (state == kStateFree && v.state == kStateSounding)
        v.out.zero();
    v.state = state;
}

void hl70Filter::setAmounts(int slot, float amount18, float amount19) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[clampSlot(slot)];
    v.amount18 = amount18;
    v.amount19 = amount19;
}

void hl70Filter::setVibratoDepth(float depth, float depthModulation) noexcept
{
    vibratoDepth = depth;
    vibratoDepthModulation = depthModulation;
}

void hl70Filter::setGlobalModulation(float cutoff, float resonance) noexcept
{
    globalCutoffTarget = cutoff;
    globalResonance = resonance;
}

void hl70Filter::setPoles(int slot, bool fourPoles) noexcept
{
    if (voices != nullptr)
        voices[clampSlot(slot)].poles = fourPoles ? 4 : 2;
}

int hl70Filter::connectInput(int kind, int slot, const ModSource* source, int number) noexcept
{
    if (voices == nullptr)
        return 1;
    Voice& v = voices[clampSlot(slot)];
    // The single inputs hold one source, and a new one replaces the old. Only kinds 20 and 21 use
    // number, which later picks the source to disconnect.
    switch (kind)
    {
    case 16:
        v.in16 = source;
        return 0;
    case 17:
        v.in17 = source;
        return 0;
    case 18:
        v.in18 = source;
        return 0;
    case 19:
        v.in19 = source;
        return 0;
    case 20:
        return v.in20.connect(source, number);
    case 21:
        return v.in21.connect(source, number);
    case 22:
        v.in22 = source;
        return 0;
    case 23:
        v.audio = source;
        return 0;
    default:
        return 1;
    }
}

void hl70Filter::disconnectInput(int kind, int slot, int number) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[clampSlot(slot)];
    switch (kind)
    {
    case 16:
        v.in16 = nullptr;
        break;
    case 17:
        v.in17 = nullptr;
        break;
    case 18:
        v.in18 = nullptr;
        break;
    case 19:
        v.in19 = nullptr;
        break;
    case 20:
        v.in20.disconnect(number);
        break;
    case 21:
        v.in21.disconnect(number);
        break;
    case 22:
        v.in22 = nullptr;
        break;
    case 23:
        v.audio = nullptr;
        break;
    default:
        break;
    }
}

ModSource* hl70Filter::takeOutput(int slot) noexcept
{
    if (voices == nullptr)
        return nullptr;
    // The first reader arms one clearing of the outputs, which process() carries out once the last
    // reader has gone.
    if (users == 0)
        clearPending = true;
    ++users;
    return &voices[clampSlot(slot)].out.source;
}

void hl70Filter::releaseOutput() noexcept
{
    // Stops at 0, so a surplus call cannot make the count negative and hide a later reader.
    if (users > 0)
        --users;
}

const ModSource& hl70Filter::output(int slot) const noexcept
{
    return voices[clampSlot(slot)].out.source;
}

float hl70Filter::designCutoff(int slot) const noexcept
{
    return voices[clampSlot(slot)].lastCutoff;
}

float hl70Filter::designQ(int slot) const noexcept
{
    return voices[clampSlot(slot)].lastQ;
}

// Fills c for one second-order section. At a quarter of the sample rate k is 1; with Q = 1 norm is
// 1/3 and the low-pass gets 1/3, 2/3, 1/3, 0, 1/3, whose gain at 0 Hz is (4/3) / (4/3) = 1. The
// high-pass has gain 1 at half the sample rate instead.
void hl70Filter::design(Voice& v, double cutoff, double q, double* c) const noexcept
{
    // tan(pi f / rate) from the table: the pre-warped analogue frequency over 2 x rate.
    const double k = tangentTable->lookup(static_cast<float>(kPi * cutoff * inverseRate));
    const double k2 = k * k;
    const double norm = 1.0 / (k2 + k / q + 1.0);
    if (v.type == kHighPass)
    {
        c[0] = norm;
        c[1] = -2.0 * norm;
        c[2] = norm;
    }
    else if (v.type == kLowPass)
    {
        c[0] = k2 * norm;
        c[1] = 2.0 * k2 * norm;
        c[2] = k2 * norm;
    }
    else
    {
        // A type without a design here keeps the coefficients in use. c may be v.current itself,
        // in which case the copy changes nothing.
        for (int i = 0; i < 5; ++i)
            c[i] = v.current[i];
        return;
    }
    c[3] = 2.0 * (k2 - 1.0) * norm;
    c[4] = (k2 - k / q + 1.0) * norm;
}

// Sums the modulation in exponent units and limits the results to what design() can handle. A sum
// of 0.125 doubles the cutoff, as 256^0.125 = 2, so 200 Hz becomes 400 Hz.
void hl70Filter::computeBlock(Voice& v, float& cutoff, float& q) const noexcept
{
    float m = globalCutoff + valueOf(v.in17);
    // Input 18 acts twice: it deepens the vibrato of input 16 and, through amount18, shifts the
    // cutoff directly.
    const float v18 = valueOf(v.in18);
    if (v.in16 != nullptr)
        m += v.in16->value() * (vibratoDepth + v18 * vibratoDepthModulation) * 0.5f;
    if (v.in18 != nullptr)
        m += v.amount18 * v18;
    if (v.in19 != nullptr)
        m += v.amount19 * v.in19->value();
    m += valueOf(v.in22);
    m += v.in20.sum();
    // Both stages of the 4-pole cascade have the same Q and their peaks multiply, so the global
    // resonance counts only a quarter there. The summing input is not reduced.
    float n = (v.poles == 4 ? 0.25f : 1.0f) * globalResonance + v.in21.sum();

    cutoff = m == 0.0f ? v.smoothedCutoff : v.smoothedCutoff * exponentialTable->lookup(m);
    // Below half the sample rate the tangent's argument stays under pi/2, where it would run to
    // infinity. At 44100 Hz the limit is 21168 Hz.
    const float highest = 0.48f * rate;
    cutoff = cutoff < 1.0f ? 1.0f : (cutoff > highest ? highest : cutoff);
    // A NaN fails both comparisons above and passes through them; left alone it would enter the
    // recursive filter state and stay there.
    if (!(cutoff >= 1.0f)) // NaN
        cutoff = 1.0f;
    q = n == 0.0f ? v.baseQ : v.baseQ + 20.0f * n;
    q = q < 0.707f ? 0.707f : (q > 50.0f ? 50.0f : q);
}

namespace
{
// Direct form I: s holds x1, x2, y1, y2. The older value of each pair is overwritten first, or the
// sample from one step ago would be lost.
inline double biquad(const double* c, double* s, double x) noexcept
{
    const double y = c[0] * x + c[1] * s[0] + c[2] * s[1] - c[3] * s[2] - c[4] * s[3];
    s[1] = s[0];
    s[0] = x;
    s[3] = s[2];
    s[2] = y;
    return y;
}

// After the input falls silent the recursion decays toward zero without reaching it; cutting at
// 1e-30 keeps the states out of the slow denormal range.
inline void flushState(double* s) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (s[i] > -1e-30 && s[i] < 1e-30)
            s[i] = 0.0;
}
} // namespace

WAVORIUM_AVX2_CLONES void hl70Filter::processVoice(Voice& v) noexcept
{
    // Five percent per block, whatever the block's duration: from 200 Hz toward 1200 Hz the first
    // block reaches 250 Hz.
    v.smoothedCutoff += 0.05f * (v.targetCutoff - v.smoothedCutoff);
    v.out.keepHistory();
    float* out = v.out.block();
    const float* in = v.audio->data;
    float cutoff = 0.0f;
    float q = 0.0f;
    // First block of a note: the cutoff jumps to its target and the old coefficients and stage
    // states are dropped, so nothing of the slot's former note sounds. The computeBlock() after
    // this branch repeats the same inputs and so finds no change to glide to.
    if (v.previousState == kStateFree)
    {
        v.smoothedCutoff = v.targetCutoff;
        computeBlock(v, cutoff, q);
        design(v, cutoff, q, v.current);
        for (int i = 0; i < 5; ++i)
            v.target[i] = v.current[i];
        v.gliding = false;
        for (int i = 0; i < 4; ++i)
            v.stage1[i] = v.stage2[i] = 0.0;
        v.lastCutoff = cutoff;
        v.lastQ = q;
        v.lastType = v.type;
    }
    computeBlock(v, cutoff, q);
    const bool four = v.poles == 4;
    if (std::fabs(cutoff - v.lastCutoff) > kJumpHz)
    {
        // The cutoff moves in equal steps while Q already has its new value: 1000 to 1880 Hz over
        // 44 samples is 20 Hz per sample.
        const float step = (cutoff - v.lastCutoff) / static_cast<float>(block);
        float f = v.lastCutoff;
        for (int k = 0; k < block; ++k)
        {
            f += step;
            design(v, f, q, v.current);
            double y = biquad(v.current, v.stage1, in[k]);
            if (four)
                y = biquad(v.current, v.stage2, y);
            out[k] = static_cast<float>(y);
        }
        // The ramp ends at its goal, so target follows current; a glide left from an earlier block
        // would pull back toward old coefficients.
        for (int i = 0; i < 5; ++i)
            v.target[i] = v.current[i];
        v.gliding = false;
        v.lastCutoff = cutoff;
        v.lastQ = q;
        v.lastType = v.type;
    }
    else
    {
        // A new type glides as well, moving from one response to the other through the
        // coefficients. In one 44-sample block at 44100 Hz a glide covers about 28 % of the way.
        if (cutoff != v.lastCutoff || q != v.lastQ || v.type != v.lastType)
        {
            design(v, cutoff, q, v.target);
            v.lastCutoff = cutoff;
            v.lastQ = q;
            v.lastType = v.type;
            v.gliding = true;
        }
        // The coefficients and both stages' states run in locals: the output is written as
        // floats and the compiler keeps nothing of the voice in registers across such stores.
        double cur[5];
        double aim[5];
        double s1[4];
        double s2[4];
        for (int i = 0; i < 5; ++i)
        {
            cur[i] = v.current[i];
            aim[i] = v.target[i];
        }
        for (int i = 0; i < 4; ++i)
        {
            s1[i] = v.stage1[i];
            s2[i] = v.stage2[i];
        }
        const double c = sampleCoefficient;
        // The two flags arrive as types, so each of the four calls builds its own loop in which
        // the tests are constants and cost nothing per sample.
        const auto run = [&](auto gliding, auto fourPoles) noexcept
        {
        // Unrolled: the stages' states then rotate through registers without copies.
#pragma GCC unroll 4
            for (int k = 0; k < block; ++k)
            {
                if (gliding)
                    for (int i = 0; i < 5; ++i)
                        cur[i] += (aim[i] - cur[i]) * c;
                double y = biquad(cur, s1, in[k]);
                if (fourPoles)
                    y = biquad(cur, s2, y);
                out[k] = static_cast<float>(y);
            }
        };
        if (v.gliding)
        {
            if (four)
                run(std::true_type(), std::true_type());
            else
                run(std::true_type(), std::false_type());
        }
        else if (four)
            run(std::false_type(), std::true_type());
        else
            run(std::false_type(), std::false_type());
        for (int i = 0; i < 5; ++i)
            v.current[i] = cur[i];
        for (int i = 0; i < 4; ++i)
        {
            v.stage1[i] = s1[i];
            v.stage2[i] = s2[i];
        }
        if (v.gliding)
        {
            // The glide only approaches its target, so it is ended by the largest remaining
            // coefficient difference; later blocks then skip the five updates per sample.
            double largest = 0.0;
            for (int i = 0; i < 5; ++i)
                largest = std::fmax(largest, std::fabs(v.target[i] - v.current[i]));
            if (largest < 1e-9)
                v.gliding = false;
        }
    }
    flushState(v.stage1);
    flushState(v.stage2);
}

void hl70Filter::process() noexcept
{
    if (voices == nullptr)
        return;
    if (users > 0)
    {
        // Smoothed once per block for all slots, before any voice reads it. It stands still while
        // there are no readers.
        globalCutoff += (globalCutoffTarget - globalCutoff) * blockCoefficient;
        for (int s = 0; s < kSlots; ++s)
        {
            Voice& v = voices[s];
            if (v.state == kStateSounding && v.audio != nullptr && v.audio->data != nullptr)
                processVoice(v);
            // Set after the voice has run, so that processVoice() still sees the state of the
            // block before.
            v.previousState = v.state;
        }
    }
    else if (clearPending)
    {
        clearPending = false;
        for (int s = 0; s < kSlots; ++s)
            voices[s].out.zero();
    }
}
// Defined here because Voice is complete only in this file, and the unique_ptr to its array needs
// the full type to destroy it.
hl70Filter::hl70Filter() = default;
hl70Filter::~hl70Filter() = default;
} // namespace hl70
