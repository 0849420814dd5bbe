/*
 * Renders the voices' amplifier stage block by block. process() first works out a gain curve per
 * sounding voice in gainScratch, then sends the voices that have audio through three passes in a
 * fixed order: DC blocking with the gains into out1, the optional distortion in place on out1, and
 * the low-pass from out1 into out2. Commands and cords change targets, gates and connection counts
 * between blocks; the counts decide whether process() renders at all. Nothing renders until
 * prepare() has succeeded, since the presence of storage is the sign of a prepared object.
 */
#include "engines/solvane/synth/solvAmp.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace solvane
{

namespace
{
constexpr float kLevelTimeSeconds = 0.005f;
constexpr float kLevelSumLimit = 1.1f;
constexpr float kLevelDecades = 3.0f; // a level sum of 1 is x 1000
// Feed times return is 1, so the pair adds no gain of its own around the distortion.
constexpr float kDistortionFeed = 0.25f;
constexpr float kDistortionReturn = 4.0f;
// A glide towards 0 shrinks by a fixed ratio and would linger at tiny values; below this floor it
// is set to 0.
constexpr float kLevelFloor = 1e-8f;
} // namespace

// Storage is laid out for all kVoices whatever count asks for, so a later voice count command can
// raise the count without allocating. Cords, output users and gates return to their defaults, so
// connections have to be made again afterwards.
int solvAmp::prepare(int count, int blockLength, int history)
{
    release();
    voiceCount = std::clamp(count, 1, kVoices);
    block = blockLength;
    historyLength = history;
    const size_t length = static_cast<size_t>(history + blockLength);
    storage.reset(new (std::nothrow) float[length * 2 * kVoices]);
    gainScratch.reset(new (std::nothrow) float[static_cast<size_t>(blockLength) * kVoices]);
    if (storage == nullptr || gainScratch == nullptr || softDist.prepare() != 0)
    {
        release();
        return 1;
    }
    std::fill(storage.get(), storage.get() + length * 2 * kVoices, 0.0f);
    for (int v = 0; v < kVoices; ++v)
    {
        voices[v] = Voice();
        SignalBuffer* outs[2] = {&out1[v], &out2[v]};
        for (int o = 0; o < 2; ++o)
        {
            SignalBuffer& b = *outs[o];
            b = SignalBuffer();
            b.controlRate = 0;
            // Each output owns history + block floats, and data points past the history so that
            // negative indices reach older samples. With history 4 and block 44, output 2 of voice
            // 3 is slot 7: it starts at float 336 and its data at 340.
            b.data = storage.get() + length * static_cast<size_t>(2 * v + o) +
                     static_cast<size_t>(history);
            b.history = history;
            b.length = blockLength;
        }
    }
    level = 1.0f;
    levelTarget = 1.0f;
    softDistOn = 0;
    active = 0;
    clearPending = 0;
    inputCount = 0;
    users = 0;
    // The low-pass keeps these 44100 Hz values at every rate.
    lowpassG = 1.0f - 44100.0f * 0.0025f;
    // G is -109.25 and K is 1 / 111.25. A constant input x settles where y = (2x - G y) K, which
    // gives y = x, so the low-pass has unity gain at DC.
    lowpassK = 1.0f / (2.0f - lowpassG);
    // Has to come after block is set, because the level step is worked out per block.
    setSampleRate(44100.0f);
    return 0;
}

// The SignalBuffer objects are members, so addresses handed out by attachOutput() stay valid while
// this object lives; their data becomes null here.
void solvAmp::release() noexcept
{
    storage.reset();
    gainScratch.reset();
    softDist.release();
    for (int v = 0; v < kVoices; ++v)
    {
        out1[v].data = nullptr;
        out2[v].data = nullptr;
    }
}

void solvAmp::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    // The level moves once per block and the voice factors once per sample, hence the two
    // exponents for the same 5 ms. At 44100 Hz with 44-sample blocks the steps are about 0.181 and
    // 0.0045 of the remaining distance.
    levelCoefficient = 1.0f - std::exp(-static_cast<float>(block) / (rate * kLevelTimeSeconds));
    factorCoefficient = 1.0f - std::exp(-1.0f / (rate * kLevelTimeSeconds));
    // The DC blocker keeps its corner (some 15 Hz) in hertz: its 44.1 kHz pole put it at 64 Hz
    // at 192 kHz, where it took a bass note's fundamental down with it.
    dcFeedback = std::pow(10.0f, -40.0f / rate);
    // The two coefficients add up to 1, so the tracked average settles on a constant input exactly
    // and subtracting it removes the offset. At 44100 Hz they are about 0.9979 and 0.0021.
    dcInput = 1.0f - dcFeedback;
}

// Out-of-range voice numbers act on the nearest valid voice, and unknown codes are ignored with
// the same return value of 0.
int solvAmp::command(int code, const Record& record) noexcept
{
    Voice& v = voices[clampVoice(record.voice)];
    switch (code)
    {
    case kVoiceCountCommand:
        // Zero is accepted here, unlike in prepare(), and process() then renders no voice.
        voiceCount = std::clamp(record.count, 0, kVoices);
        break;
    case kGateCommand:
        // The step from sounding to idle wipes the voice at once. Storage is tested because
        // clearVoice() writes through data pointers that are null before prepare().
        if (v.gate == kSounding && record.gate == kIdle && storage != nullptr)
            clearVoice(clampVoice(record.voice));
        v.gate = record.gate;
        break;
    case kLevelCommand:
        // Sets just the target, which process() glides to: a value of 2 means a level of 1.
        levelTarget = record.value * 0.5f;
        break;
    case kValuesCommand:
        v.unused[0] = record.value;
        v.unused[1] = record.value2;
        break;
    case kValueCommand:
        v.unused[2] = record.value;
        break;
    case kSoftDistCommand:
        softDistOn = record.flag;
        break;
    default:
        break;
    }
    return 0;
}

// Rendering needs at least one audio cord and one attached output. A change either way only flags
// the clearing, which process() carries out once it knows that storage exists, so cords may be
// connected before prepare().
void solvAmp::updateActivity() noexcept
{
    const int nowActive = (inputCount > 0 && users > 0) ? 1 : 0;
    if (nowActive != active)
        clearPending = 1;
    active = nowActive;
}

// Keeps the buffer's address, so the buffer has to outlive the cord. Audio and gain hold one cord
// each and refuse a second with 1 until the first is disconnected. Gain and level cords do not
// count towards activity.
int solvAmp::connectInput(int voice, int input, const SignalBuffer* buffer, int sourceId) noexcept
{
    if (buffer == nullptr)
        return 1;
    Voice& v = voices[clampVoice(voice)];
    switch (input)
    {
    case kAudioInput:
        if (v.audio != nullptr)
            return 1;
        v.audio = buffer;
        ++inputCount;
        updateActivity();
        return 0;
    case kGainInput:
        if (v.gain != nullptr)
            return 1;
        v.gain = buffer;
        return 0;
    case kLevelInput:
        return v.levelInputs.add(buffer, sourceId);
    default:
        return 1;
    }
}

void solvAmp::disconnectInput(int voice, int input, int sourceId) noexcept
{
    Voice& v = voices[clampVoice(voice)];
    switch (input)
    {
    case kAudioInput:
        // The null test keeps inputCount right when a voice is disconnected twice.
        if (v.audio != nullptr)
        {
            v.audio = nullptr;
            --inputCount;
            updateActivity();
        }
        break;
    case kGainInput:
        v.gain = nullptr;
        break;
    case kLevelInput:
        v.levelInputs.remove(sourceId);
        break;
    default:
        break;
    }
}

// Every successful call adds a user, even for the same voice and output, and needs its own
// releaseOutput(). The count is shared by all voices and both outputs.
SignalBuffer* solvAmp::attachOutput(int output, int voice) noexcept
{
    if (storage == nullptr || (output != 1 && output != 2))
        return nullptr;
    ++users;
    updateActivity();
    return output == 1 ? &out1[clampVoice(voice)] : &out2[clampVoice(voice)];
}

void solvAmp::releaseOutput(int output, int /*voice*/) noexcept
{
    if ((output == 1 || output == 2) && users > 0)
    {
        --users;
        updateActivity();
    }
}

// Wipes the history along with the block, so readers looking back find silence too. The gate, the
// cords and the level factor stay as they are. The index is not clamped here and the storage must
// exist.
void solvAmp::clearVoice(int v) noexcept
{
    std::fill(out1[v].data - historyLength, out1[v].data + block, 0.0f);
    std::fill(out2[v].data - historyLength, out2[v].data + block, 0.0f);
    softDist.reset(v);
    voices[v].dcState = 0.0f;
    voices[v].lowpassIn = 0.0f;
    voices[v].lowpassOut = 0.0f;
}

void solvAmp::clearAll() noexcept
{
    for (int v = 0; v < kVoices; ++v)
        clearVoice(v);
}

WAVORIUM_AVX2_CLONES void solvAmp::process() noexcept
{
    if (storage == nullptr)
        return;
    // The first inactive block wipes the outputs, so attached readers find silence; later ones
    // return straight away.
    if (active == 0)
    {
        if (clearPending != 0)
        {
            clearAll();
            clearPending = 0;
        }
        return;
    }
    if (clearPending != 0)
    {
        clearAll();
        clearPending = 0;
    }
    // One step per block, so the level is constant within a block.
    level += (levelTarget - level) * levelCoefficient;
    if (level < kLevelFloor)
        level = 0.0f;
    // The DC blocker and the low-pass are one dependent chain each per voice: the voices'
    // chains run interleaved, kLanes at a time (runDcLanes, runLowpassLanes), so that they
    // overlap instead of waiting on each other. Every lane does the operations of a lone voice
    // in the same order: the output is the same.
    int lanes[kVoices];
    // Packs the voices that have work to do: if 0, 3 and 7 sound, lanes begins 0, 3, 7 and they
    // share one group.
    int laneCount = 0;
    for (int vi = 0; vi < voiceCount; ++vi)
    {
        Voice& v = voices[vi];
        if (v.gate != kSounding)
        {
            // A nonzero DC state marks a voice with something left to wipe. clearVoice() zeroes
            // it, so a silent voice is not filled again on each block.
            if (v.dcState != 0.0f)
                clearVoice(vi);
            continue;
        }
        float* scratch = gainScratch.get() + static_cast<size_t>(block) * static_cast<size_t>(vi);
        // The gain is capped at 1. A control-rate buffer supplies its first sample for the whole
        // block, and a voice without a gain cord plays at full gain.
        if (v.gain != nullptr)
        {
            const float* g = v.gain->data;
            if (v.gain->controlRate != 0)
                std::fill(scratch, scratch + block, std::min(1.0f, g[0]));
            else
                for (int j = 0; j < block; ++j)
                    scratch[j] = std::min(1.0f, g[j]);
        }
        else
        {
            std::fill(scratch, scratch + block, 1.0f);
        }
        const float s = v.levelInputs.sum();
        // A sum of -0.1 gives 10^-0.3, about 0.5, and the limit of 1.1 gives about 1995. A sum of
        // 0 skips the power, which would be 1 anyway.
        const float target =
            s == 0.0f
                ? 1.0f
                : std::pow(10.0f, kLevelDecades * std::clamp(s, -kLevelSumLimit, kLevelSumLimit));
        float factor = v.levelFactor;
        // Asks whether one more step would still change the float. Approaching 1 from below at
        // 44100 Hz, that stops about 7e-6 short of the target. The factor is 0 after prepare(), so
        // a voice's first block glides up.
        if (factor + (target - factor) * factorCoefficient == factor)
        {
            // The glide has settled where its step rounds away: every sample takes the same
            // factor, so the products need no serial recursion.
            for (int j = 0; j < block; ++j)
            {
                const float product = scratch[j] * factor;
                // The comparison also turns a NaN into 0, as well as negative gains.
                scratch[j] = product > 0.0f ? product : 0.0f;
            }
        }
        else
        {
            for (int j = 0; j < block; ++j)
            {
                factor += (target - factor) * factorCoefficient;
                const float product = scratch[j] * factor;
                scratch[j] = product > 0.0f ? product : 0.0f;
            }
        }
        v.levelFactor = shared_synth::flushTiny(factor);

        float* o1 = out1[vi].data;
        float* o2 = out2[vi].data;
        // Moves the tail of the previous block in front of data before the new block overwrites
        // it: with history 4 and block 44, samples 40..43 become -4..-1. The forward copy also
        // holds for a history longer than the block, as the destination starts before the source.
        std::copy(o1 + block - historyLength, o1 + block, o1 - historyLength);
        std::copy(o2 + block - historyLength, o2 + block, o2 - historyLength);
        if (v.audio == nullptr)
        {
            std::fill(o1, o1 + block, 0.0f);
            // The states go back to rest, so audio connected later does not meet an old offset.
            softDist.reset(vi);
            v.dcState = 0.0f;
            v.lowpassIn = 0.0f;
            v.lowpassOut = 0.0f;
            continue;
        }
        lanes[laneCount++] = vi;
    }
    // Ten voices make a group of eight and a group of two. This pass has to finish before the
    // distortion and the low-pass, which both work from out1.
    for (int first = 0; first < laneCount; first += kLanes)
        runDcLanes(lanes + first, std::min(kLanes, laneCount - first));
    if (softDistOn != 0)
        for (int k = 0; k < laneCount; ++k)
        {
            float* o1 = out1[lanes[k]].data;
            // The quarter feed is already in out1, because runDcLanes() includes it in its scale.
            softDist.process(lanes[k], o1, block);
            for (int j = 0; j < block; ++j)
                o1[j] *= kDistortionReturn;
        }
    for (int first = 0; first < laneCount; first += kLanes)
        runLowpassLanes(lanes + first, std::min(kLanes, laneCount - first));
    for (int k = 0; k < laneCount; ++k)
    {
        float* o1 = out1[lanes[k]].data;
        // One sample decides whether the block is scanned, which spares sounding voices the loop.
        // A first sample that is zero only in passing costs the scan and nothing more.
        if (shared_synth::flushTiny(o1[0]) == 0.0f)
            for (int j = 0; j < block; ++j)
                o1[j] = shared_synth::flushTiny(o1[j]);
    }
}

namespace
{
// W voices' chains in lockstep. The width is fixed, so the states and pointers stay in
// registers; each voice takes the operations of a lone voice in the same order.
template <std::size_t W>
inline __attribute__((always_inline)) void
dcGroup(const float* const* in, const int* step, const float* const* gain, float* const* out,
        float* state, int n, float dcIn, float dcBack, float scale) noexcept
{
    const float* xs[W];
    int steps[W];
    const float* gs[W];
    float* os[W];
    float dc[W];
    for (std::size_t q = 0; q < W; ++q)
    {
        xs[q] = in[q];
        steps[q] = step[q];
        gs[q] = gain[q];
        os[q] = out[q];
        dc[q] = state[q];
    }
    for (int j = 0; j < n; ++j)
        for (std::size_t q = 0; q < W; ++q)
        {
            // A step of 0 keeps reading sample 0, which holds a control-rate value for the whole
            // block.
            const float u = -xs[q][j * steps[q]];
            // The state is a running average of the inverted input, updated before it is
            // subtracted. For a constant input of -1 from rest at 44100 Hz, u is 1, the first
            // difference is about 0.998, and it decays towards 0.
            dc[q] = u * dcIn + dc[q] * dcBack;
            os[q][j] = scale * gs[q][j] * (u - dc[q]);
        }
    for (std::size_t q = 0; q < W; ++q)
        state[q] = dc[q];
}

// Four voices on four-float vectors: four samples of each are loaded as rows, turned into
// columns (one sample of every voice), run through the chain element-wise (each operation
// rounds as the scalar one) and turned back. The values only move in the transposes.
using Floats4 = float __attribute__((vector_size(4 * sizeof(float))));

// Shuffle indices 4..7 pick from the second operand. With rows a, b, c, d, t0 is a0 b0 a1 b1 and
// t2 is c0 d0 c1 d1, so r[0] becomes a0 b0 c0 d0. Applying it twice restores the rows.
inline __attribute__((always_inline)) void transpose(Floats4 (&r)[4]) noexcept
{
    const Floats4 t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
    const Floats4 t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
    const Floats4 t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
    const Floats4 t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Afterwards r[t] holds sample j + t of the four voices. Four samples from j on must be readable
// in each row.
inline __attribute__((always_inline)) void loadRows(const float* const* rows, int j,
                                                    Floats4 (&r)[4]) noexcept
{
    for (std::size_t q = 0; q < 4; ++q)
        std::memcpy(&r[q], rows[q] + j, sizeof r[q]); // rows are only float-aligned
    transpose(r);
}

// Transposes r in place, so the caller's vectors no longer hold one sample per voice afterwards.
inline __attribute__((always_inline)) void storeRows(float* const* rows, int j,
                                                     Floats4 (&r)[4]) noexcept
{
    transpose(r);
    for (std::size_t q = 0; q < 4; ++q)
        std::memcpy(rows[q] + j, &r[q], sizeof r[q]);
}

// dcGroup<4> for voices whose inputs all run at audio rate, four samples at a time; the
// samples past the last whole four as dcGroup<4> takes them.
inline __attribute__((always_inline)) void dcQuad(const float* const* in, const float* const* gain,
                                                  float* const* out, float* state, int n,
                                                  float dcIn, float dcBack, float scale) noexcept
{
    const Floats4 in4 = {dcIn, dcIn, dcIn, dcIn};
    const Floats4 back4 = {dcBack, dcBack, dcBack, dcBack};
    const Floats4 scale4 = {scale, scale, scale, scale};
    Floats4 dc = {state[0], state[1], state[2], state[3]};
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        Floats4 x[4], g[4];
        loadRows(in, j, x);
        loadRows(gain, j, g);
        // Must run in time order, since dc carries from one sample to the next; the parallel work
        // is across the voices.
        for (std::size_t t = 0; t < 4; ++t)
        {
            const Floats4 u = -x[t];
            dc = u * in4 + dc * back4;
            x[t] = scale4 * g[t] * (u - dc);
        }
        storeRows(out, j, x);
    }
    // The tail loop continues from state, so the vector has to be written back first. A block of
    // 44 takes eleven rounds and leaves no tail; 45 leaves one sample.
    for (std::size_t q = 0; q < 4; ++q)
        state[q] = dc[q];
    for (; j < n; ++j)
        for (std::size_t q = 0; q < 4; ++q)
        {
            const float u = -in[q][j];
            state[q] = u * dcIn + state[q] * dcBack;
            out[q][j] = scale * gain[q][j] * (u - state[q]);
        }
}

// lowpassGroup<4> four samples at a time, the same way.
inline __attribute__((always_inline)) void lowpassQuad(const float* const* in, float* const* out,
                                                       float* inState, float* outState, int n,
                                                       float lpG, float lpK) noexcept
{
    const Floats4 g4 = {lpG, lpG, lpG, lpG};
    const Floats4 k4 = {lpK, lpK, lpK, lpK};
    Floats4 lpIn = {inState[0], inState[1], inState[2], inState[3]};
    Floats4 lpOut = {outState[0], outState[1], outState[2], outState[3]};
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        Floats4 y[4];
        loadRows(in, j, y);
        for (std::size_t t = 0; t < 4; ++t)
        {
            // Uses the previous input and output, so lpIn is replaced only afterwards. From rest,
            // a constant 1 gives about 0.0090, then 0.0268, rising towards 1.
            lpOut = (lpIn + y[t] - lpOut * g4) * k4;
            lpIn = y[t];
            y[t] = lpOut;
        }
        storeRows(out, j, y);
    }
    for (std::size_t q = 0; q < 4; ++q)
    {
        inState[q] = lpIn[q];
        outState[q] = lpOut[q];
    }
    for (; j < n; ++j)
        for (std::size_t q = 0; q < 4; ++q)
        {
            const float y = in[q][j];
            outState[q] = (inState[q] + y - outState[q] * lpG) * lpK;
            out[q][j] = outState[q];
            inState[q] = y;
        }
}

// Serves the voices left over after the groups of four, one at a time, with the same recursion as
// lowpassQuad().
template <std::size_t W>
inline __attribute__((always_inline)) void lowpassGroup(const float* const* in, float* const* out,
                                                        float* inState, float* outState, int n,
                                                        float lpG, float lpK) noexcept
{
    const float* xs[W];
    float* os[W];
    float lpIn[W];
    float lpOut[W];
    for (std::size_t q = 0; q < W; ++q)
    {
        xs[q] = in[q];
        os[q] = out[q];
        lpIn[q] = inState[q];
        lpOut[q] = outState[q];
    }
    for (int j = 0; j < n; ++j)
        for (std::size_t q = 0; q < W; ++q)
        {
            const float y = xs[q][j];
            lpOut[q] = (lpIn[q] + y - lpOut[q] * lpG) * lpK;
            os[q][j] = lpOut[q];
            lpIn[q] = y;
        }
    for (std::size_t q = 0; q < W; ++q)
    {
        inState[q] = lpIn[q];
        outState[q] = lpOut[q];
    }
}
} // namespace

// Takes at most kLanes voices, the size of the local arrays. Each listed voice must have an audio
// cord and a gainScratch slice filled for this block, which process() sees to before listing it.
WAVORIUM_AVX2_CLONES void solvAmp::runDcLanes(const int* lanes, int count) noexcept
{
    // The level is applied ahead of the distortion, so with the distortion on it also sets how
    // hard that stage is driven.
    const float scale = softDistOn != 0 ? kDistortionFeed * level : level;
    // Coefficients in locals: the stores through the output pointers could otherwise alias
    // them and force a reload every sample.
    const float dcIn = dcInput;
    const float dcBack = dcFeedback;
    const float* in[kLanes] = {};
    int step[kLanes] = {}; // 0 for a control-rate input, which holds its first sample
    const float* gain[kLanes] = {};
    float* out[kLanes] = {};
    float dc[kLanes] = {};
    for (int q = 0; q < count; ++q)
    {
        const Voice& v = voices[lanes[q]];
        in[q] = v.audio->data;
        step[q] = v.audio->controlRate != 0 ? 0 : 1;
        gain[q] = gainScratch.get() + static_cast<size_t>(block) * static_cast<size_t>(lanes[q]);
        out[q] = out1[lanes[q]].data;
        dc[q] = v.dcState;
    }
    int q = 0;
    for (; q + 4 <= count; q += 4)
    {
        // dcQuad() loads consecutive samples, so a single control-rate input sends its group of
        // four to dcGroup<4>, which honours the step.
        if (step[q] != 0 && step[q + 1] != 0 && step[q + 2] != 0 && step[q + 3] != 0)
            dcQuad(in + q, gain + q, out + q, dc + q, block, dcIn, dcBack, scale);
        else
            dcGroup<4>(in + q, step + q, gain + q, out + q, dc + q, block, dcIn, dcBack, scale);
    }
    for (; q < count; ++q)
        dcGroup<1>(in + q, step + q, gain + q, out + q, dc + q, block, dcIn, dcBack, scale);
    for (q = 0; q < count; ++q)
        voices[lanes[q]].dcState = shared_synth::flushTiny(dc[q]);
}

// Reads out1 as the distortion left it and writes out2, so it has to come after both earlier
// passes.
WAVORIUM_AVX2_CLONES void solvAmp::runLowpassLanes(const int* lanes, int count) noexcept
{
    const float lpG = lowpassG;
    const float lpK = lowpassK;
    const float* in[kLanes] = {};
    float* out[kLanes] = {};
    float lpIn[kLanes] = {};
    float lpOut[kLanes] = {};
    for (int q = 0; q < count; ++q)
    {
        const Voice& v = voices[lanes[q]];
        in[q] = out1[lanes[q]].data;
        out[q] = out2[lanes[q]].data;
        lpIn[q] = v.lowpassIn;
        lpOut[q] = v.lowpassOut;
    }
    int q = 0;
    // No step test is needed here, because the input is out1, which holds a full block of samples.
    // Seven voices make one group of four and three single runs.
    for (; q + 4 <= count; q += 4)
        lowpassQuad(in + q, out + q, lpIn + q, lpOut + q, block, lpG, lpK);
    for (; q < count; ++q)
        lowpassGroup<1>(in + q, out + q, lpIn + q, lpOut + q, block, lpG, lpK);
    for (q = 0; q < count; ++q)
    {
        Voice& v = voices[lanes[q]];
        // Flushed once per block, so a fading voice does not carry tiny values into the next one.
        v.lowpassIn = shared_synth::flushTiny(lpIn[q]);
        v.lowpassOut = shared_synth::flushTiny(lpOut[q]);
    }
}

} // namespace solvane
