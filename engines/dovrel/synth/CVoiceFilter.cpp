#include "engines/dovrel/synth/CVoiceFilter.h"
#include "engines/shared/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace dovrel
{

namespace
{
constexpr double kDefaultCutoffHz = 10000.0;
constexpr double kMinCutoffSetting = 6.0;
constexpr double kMaxResonance = 4.5;
constexpr double kSelfOscillation = 3.5; // above this the filter rings without input
constexpr double kMinFeedback = 0.4;
constexpr double kBiasFrom = 3.0;
constexpr double kBiasScale = 0.00005;
constexpr float kMinClampHz = 10.0f;
constexpr float kAmountSnap = 0.001f;
constexpr float kRate96k = 96000.0f;
constexpr float kRate44k = 44100.0f;
constexpr float kQxCeilingHz = 19999.0f;
constexpr double kSvfMaxResonance = 3.95;
constexpr double kNotchMaxResonance = 4.0;
constexpr double kSvfMinResonance = 0.0001;

// The pool is rebuilt at every start without asking who holds blocks: forget ours.
void forgetPort(ModuleOutput& port) noexcept
{
    port.clear();
    port.data = nullptr;
    port.useCount = 0;
    port.used = false;
    port.dirty = false;
}

double feedbackGain(double resonance, float resonanceMod) noexcept
{
    const double k = resonance + 4.0 * static_cast<double>(resonanceMod);
    return k < kMinFeedback ? kMinFeedback : k;
}

double biasFor(double k) noexcept
{
    return k >= kBiasFrom ? k * k * k * k * kBiasScale : 0.0;
}
} // namespace

CVoiceFilter::CVoiceFilter() noexcept
{
    output.kind = kOutputAudio;
    output.subKind = 0;
}

void CVoiceFilter::init(BlockPool* newPool, const DovrelRate* engineRate) noexcept
{
    pool = newPool;
    rates = engineRate;
    halfInvRate = 1.0 / (2.0 * static_cast<double>(rates->sampleRate));
    tuneScale = 1.0f;
    resonance = 1.0;
    cutoffScale = kDefaultCutoffHz;
    smoothedScale = kDefaultCutoffHz;
    stageScale = 40000.0;
    biasGain = 2.5;
    bias = 0.0;
    chaos = 0.1;
    chaosGain = 1.0;
    driftSmooth = 2e-6f;
    driftDepth = 0.1f;
    drift = 0.0f;
    cutoffHzValue = 0.0;
    feedback = 0.0;
    scalarCutoff = 0.0f;
    resonanceMod = 0.0f;
    ladder.reset();
    svf.reset();
    oversampler.reset();
    std::fill(std::begin(matchLine), std::end(matchLine), 0.0f);
    levelTarget = levelApplied = 1.0f;
    secondHalfPending = false;
    for (double& v : cutoffRing)
        v = 0.0;
    cutoffRingPos = 0;
    sawAudioRateCutoff = 0;
    lastControlWasScalar = 0;
    mode = kModeLadder;
    cutoffRoutes.clear();
    resonanceRoutes.clear();
    audioRoutes.clear();
    forgetPort(output);
    output.kind = kOutputAudio;
    updateRate();
    blockState = kBlockResetPending;
    ladderKind = 0;
}

void CVoiceFilter::updateRate() noexcept
{
    scalarSmooth = 1.0f - std::exp(-1.0f / 22.0f);
    amountSmooth = 1.0f - std::exp(-1.0f / (40.0f * rates->samplesPerMs));
    scaleSmooth = 1.0f - std::exp(-32.0f / (100.0f * rates->samplesPerMs));
    halfInvRate = 1.0 / (2.0 * static_cast<double>(rates->sampleRate));
    if (rates->sampleRate != matchRate)
    {
        matchRate = rates->sampleRate;
        matchHalf = dovrel_filter::designRateMatch(matchRate, matchTaps);
        dovrel_filter::designLoopMatch(matchRate, rates->invSampleRate, loopMatch);
        std::fill(std::begin(matchLine), std::end(matchLine), 0.0f);
    }
}

void CVoiceFilter::applyLevelMatch(float* block) noexcept
{
    const float from = levelApplied;
    const float step = (levelTarget - from) * (1.0f / kBlockSize);
    for (int i = 0; i < kBlockSize; ++i)
        block[i] *= from + step * static_cast<float>(i + 1);
    levelApplied = levelTarget;
}

void CVoiceFilter::applyRateMatch(float* block) noexcept
{
    const int m = matchHalf;
    float* line = matchLine;
    std::memcpy(line + 2 * m, block, sizeof(float) * kBlockSize);
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float* centre = line + i + m;
        float y = matchTaps[0] * centre[0];
        for (int k = 1; k <= m; ++k)
            y += matchTaps[k] * (centre[-k] + centre[k]);
        block[i] = y;
    }
    std::memmove(line, line + kBlockSize, sizeof(float) * static_cast<size_t>(2 * m));
}

int CVoiceFilter::addRoute(int list, int id, ModuleOutput* source) noexcept
{
    switch (list)
    {
    case kCutoffList:
        return cutoffRoutes.add(id, source);
    case kResonanceList:
        return resonanceRoutes.add(id, source);
    case kAudioList:
        return audioRoutes.add(id, source);
    default:
        return 1;
    }
}

void CVoiceFilter::removeRoute(int list, int id) noexcept
{
    switch (list)
    {
    case kCutoffList:
        cutoffRoutes.remove(id);
        break;
    case kResonanceList:
        resonanceRoutes.remove(id);
        break;
    case kAudioList:
        audioRoutes.remove(id); // the freed slot is reset whole, current amount included
        break;
    default:
        break;
    }
}

void CVoiceFilter::setRouteAmount(int list, int id, float amount) noexcept
{
    switch (list)
    {
    case kCutoffList:
        cutoffRoutes.setAmountAll(id, amount);
        break;
    case kResonanceList:
        resonanceRoutes.setAmountAll(id, amount);
        break;
    case kAudioList:
        audioRoutes.setAmountAll(id, amount);
        break;
    default:
        break;
    }
}

ModuleOutput* CVoiceFilter::acquireOutput() noexcept
{
    return output.acquire(pool);
}

void CVoiceFilter::releaseOutput() noexcept
{
    output.release(pool);
}

void CVoiceFilter::activate() noexcept
{
    if (blockState == kBlockResetPending)
    {
        startNote();
        for (int i = 0; i < audioRoutes.count; ++i)
            audioRoutes.routes[i].currentAmount = audioRoutes.routes[i].amount;
    }
    blockState = kBlockRunning;
}

void CVoiceFilter::setCutoff(float hz) noexcept
{
    cutoffScale = std::max(static_cast<double>(hz), kMinCutoffSetting);
}

void CVoiceFilter::setResonance(float value) noexcept
{
    resonance = std::min(static_cast<double>(value), kMaxResonance);
}

void CVoiceFilter::setMode(float value) noexcept
{
    // A preset text can carry any number here; a mode outside the four responses would
    // leave the output block unwritten.
    if (!(value >= 0.0f)) // also catches NaN
        mode = kModeLadder;
    else if (value >= static_cast<float>(kModeNotch))
        mode = kModeNotch;
    else
        mode = static_cast<int>(value);
}

WAVORIUM_AVX2_CLONES void CVoiceFilter::sumCutoff(float* block) noexcept
{
    using dovrel_filter::kHalfBand;
    using dovrel_filter::kRingSize;
    float scalar = 0.0f;
    bool written = false;
    for (int r = 0; r < cutoffRoutes.count; ++r)
    {
        const Route& route = cutoffRoutes.routes[r];
        const ModuleOutput* src = route.source;
        if (src == nullptr)
            continue;
        const float a = route.amount;
        const float* x = src->read();
        if (src->kind == kOutputScalar)
        {
            lastControlWasScalar = 1;
            scalar += a * x[0];
            if (src->subKind == 2)
                scalar += 0.5f * a;
        }
        else if (src->kind == kOutputControl)
        {
            sawAudioRateCutoff = 1;
            if (written)
                for (int i = 0; i < kBlockSize; ++i)
                    block[i] += a * x[i];
            else
                for (int i = 0; i < kBlockSize; ++i)
                    block[i] = a * x[i];
            written = true;
        }
        else
        {
            // Audio-rate sources are smoothed through the half-band kernel first. The ring is
            // laid out oldest first ahead of the block, so that each sum reads a straight run
            // (the same taps in the same order as through the ring).
            lastControlWasScalar = 0;
            const float offset = written ? 0.0f : 0.5f * a;
            double line[kRingSize - 1 + kBlockSize];
            for (int j = 0; j + 1 < kRingSize; ++j)
            {
                int p = cutoffRingPos + 1 + j;
                if (p >= kRingSize)
                    p -= kRingSize;
                line[j] = cutoffRing[p];
            }
            for (int i = 0; i < kBlockSize; ++i)
                line[kRingSize - 1 + i] = x[i];
            // Tap by tap over the block: each sample's sum still adds its taps in order.
            double s[kBlockSize] = {};
            for (int j = 0; j < kRingSize; ++j)
                for (int i = 0; i < kBlockSize; ++i)
                    s[i] += kHalfBand[j] * line[i + j];
            for (int i = 0; i < kBlockSize; ++i)
            {
                const float v = a * static_cast<float>(s[i]);
                block[i] = written ? block[i] + v : offset + v;
            }
            for (int j = 0; j < kRingSize; ++j)
                cutoffRing[j] = line[kBlockSize - 1 + j];
            cutoffRingPos = 0;
            written = true;
        }
    }

    // The glide in a local: through the member every step would wait on its store. Once the
    // glide stands still (a step leaves it unchanged, to the bit) every step of the block
    // does.
    float glide = scalarCutoff;
    const float firstStep = glide - (glide - scalar) * scalarSmooth;
    if (std::memcmp(&firstStep, &glide, sizeof(float)) == 0)
    {
        for (int i = 0; i < kBlockSize; ++i)
            block[i] = written ? block[i] + glide : glide;
    }
    else
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            glide -= (glide - scalar) * scalarSmooth;
            block[i] = written ? block[i] + glide : glide;
        }
    }
    scalarCutoff = flushTiny(glide);
}

float CVoiceFilter::sumResonance() const noexcept
{
    float s = 0.0f;
    for (int r = 0; r < resonanceRoutes.count; ++r)
    {
        const Route& route = resonanceRoutes.routes[r];
        if (route.source != nullptr)
            s += route.amount * route.source->first();
    }
    return s;
}

void CVoiceFilter::sumAudio(float* block) noexcept
{
    bool written = false;
    for (int r = 0; r < audioRoutes.count; ++r)
    {
        Route& route = audioRoutes.routes[r];
        const float* x = readPort(route.source);
        const float target = route.amount;
        if (std::fabs(target - route.currentAmount) <= kAmountSnap)
        {
            route.currentAmount = target;
            if (written)
                for (int i = 0; i < kBlockSize; ++i)
                    block[i] += target * x[i];
            else
                for (int i = 0; i < kBlockSize; ++i)
                    block[i] = target * x[i];
        }
        else
        {
            float c = route.currentAmount;
            for (int i = 0; i < kBlockSize; ++i)
            {
                c -= (c - target) * amountSmooth;
                block[i] = written ? block[i] + c * x[i] : c * x[i];
            }
            route.currentAmount = c;
        }
        written = true;
    }
    // Without audio routes a ringing filter hears silence, not whatever the voice's scratch
    // area last held.
    if (!written)
        std::fill(block, block + kBlockSize, 0.0f);
}

void CVoiceFilter::render(float* scratch) noexcept
{
    dovrel_filter::LadderJob job;
    if (!beginRender(scratch, job))
        return;
    do
        dovrel_filter::runLadder(*job.state, job.kind, job.input, job.output, job.gains, job.comps,
                                 job.perSample, job.k, job.inBias);
    while (endRender(job));
}

int CVoiceFilter::oversamplingFactor() noexcept
{
    const int factor = rates->sampleRate < kOversampleBelowHz ? FilterOversampler::kFactor : 1;
    if (factor != oversampling)
    {
        oversampler.reset(); // what it holds is of the other rate
        oversampling = factor;
    }
    return factor;
}

bool CVoiceFilter::beginRender(float* scratch, dovrel_filter::LadderJob& job) noexcept
{
    float* inputBlock = scratch;
    float* cutoffBlock = scratch + kBlockSize;

    if (!output.used)
    {
        output.clearIfDirty();
        return false;
    }
    if (blockState != kBlockRunning)
        return false;

    // Without a block of its own (exhausted pool) the filter renders into the voice's scratch
    // area, after its input and cutoff.
    float* out = output.writable(scratch + kScratchSize);

    if (audioRoutes.count == 0 && !(resonance > kSelfOscillation))
    {
        std::fill(out, out + kBlockSize, 0.0f);
        if (oversampling > 1)
            oversampler.reset(); // it meets the next input it runs on as after silence
        if (matchHalf > 0)
            std::fill(std::begin(matchLine), std::end(matchLine), 0.0f);
        return false;
    }

    const double target = static_cast<double>(tuneScale) * cutoffScale;
    smoothedScale -= (smoothedScale - target) * scaleSmooth;

    chaos = 4.0 * chaos * (1.0 - chaos) * chaosGain;
    if (chaos == 0.0)
        chaos = 1e-6;
    else if (chaos == 1.0)
        chaos = 0.999999;
    drift -= (drift - static_cast<float>(1.0 - 2.0 * chaos)) * driftSmooth;
    const float multiplier = static_cast<float>(smoothedScale) * (1.0f + drift * driftDepth);

    sumCutoff(cutoffBlock);
    resonanceMod = sumResonance();
    sumAudio(inputBlock);

    if (mode == kModeLadder)
        return prepareLadder(inputBlock, cutoffBlock, multiplier, out, job);
    if (mode >= kModeHighPass && mode <= kModeNotch)
        renderSvf(inputBlock, cutoffBlock, multiplier, out);
    else
        std::fill(out, out + kBlockSize, 0.0f); // never leave a stale block behind
    return false;
}

bool CVoiceFilter::endRender(dovrel_filter::LadderJob& next) noexcept
{
    if (secondHalfPending)
    {
        secondHalfPending = false;
        next = secondHalf;
        return true;
    }
    if (oversampling > 1)
        oversampler.decimate(upOutput, ladderOut);
    if (ladderKind == dovrel_filter::kLadderQx)
        for (int i = 0; i < kBlockSize; ++i)
            ladderOut[i] *= 1.7f;
    // Both ladders share the decimator, so both need its 44.1 kHz response back.
    if (matchHalf > 0)
        applyRateMatch(ladderOut);
    if (levelTarget != 1.0f || levelApplied != 1.0f)
        applyLevelMatch(ladderOut);
    return false;
}

bool CVoiceFilter::prepareLadder(const float* in, const float* cutoff, float multiplier, float* out,
                                 dovrel_filter::LadderJob& job) noexcept
{
    using namespace dovrel_filter;
    if (ladderKind != kLadderModel3 && ladderKind != kLadderQx)
    {
        std::fill(out, out + kBlockSize, 0.0f); // no kind assigned yet
        return false;
    }

    const double k = feedbackGain(resonance, resonanceMod);
    feedback = k;
    bias = biasFor(k);

    // The kernel's rate: the host's, or twice it (FilterOversampler.h).
    const int factor = oversamplingFactor();
    const float kernelRate = rates->sampleRate * static_cast<float>(factor);
    const bool at96k = kernelRate == kRate96k;
    const double invRate = factor == 1 ? rates->invSampleRate : 1.0f / kernelRate;
    const double kernelHalfInvRate =
        factor == 1 ? halfInvRate : 1.0 / (2.0 * static_cast<double>(kernelRate));
    // The cutoff limits below are 0.45 of 44.1 kHz. Nearer the kernel's rate the stages' gain
    // reaches 1 and the ladder blows up, so under 44.1 kHz the limits follow that rate; from
    // 44.1 kHz up they stand as they are.
    const float rateLimit = std::min(1.0f, kernelRate / kRate44k);
    const CompensationAtRate compAt = compensationAtRate(kernelRate);
    // Above 44.1 kHz (where the kernel runs at the host's rate) the loop match sets both.
    const LoopMatch& match = loopMatch;
    float* gains = ladderGains;
    double* comps = ladderComps;
    bool perSample = false;
    const auto blockCoefficients = [&](float f) noexcept
    {
        cutoffHzValue = f;
        if (match.terms > 0)
            matchedCoefficients(match, ladderKind, f, invRate, kernelHalfInvRate, stageScale,
                                gains[0], comps[0]);
        else
        {
            gains[0] = stageGain(f, invRate, kernelHalfInvRate, stageScale);
            comps[0] = compensation(ladderKind, f, compAt);
        }
    };

    if (ladderKind == kLadderQx)
    {
        // The QX sounds are voiced with their cutoff at the 44.1 kHz ceiling. Above 44.1 kHz
        // that ceiling stays: at 96 kHz a 33 kHz ceiling put the resonance out of the heard
        // band, and the passband 1.5 dB lower.
        const float fmax = kQxCeilingHz * rateLimit;
        blockCoefficients(std::clamp(cutoffHz(cutoff[0], multiplier), kMinClampHz, fmax));
    }
    else if (sawAudioRateCutoff != 0 && lastControlWasScalar != 0)
    {
        const float fmax = (at96k ? 30000.0f : 19999.0f) * rateLimit;
        blockCoefficients(std::clamp(cutoffHz(cutoff[0], multiplier), kMinClampHz, fmax));
    }
    else
    {
        // Per-sample cutoff: the coefficients are computed ahead of the recursion.
        perSample = true;
        cutoffHzValue = perSampleCoefficients(
            kLadderModel3, cutoff, multiplier, (at96k ? 30000.0f : 19000.0f) * rateLimit, compAt,
            match, invRate, kernelHalfInvRate, stageScale, gains, comps);
        // At twice the rate each sample's coefficients hold for its two.
        if (factor > 1)
            for (int i = kBlockSize - 1; i >= 0; --i)
            {
                gains[2 * i + 1] = gains[2 * i] = gains[i];
                comps[2 * i + 1] = comps[2 * i] = comps[i];
            }
    }

    // The feedback 44.1 kHz gives the block's (last) cutoff, read within that rate's limits.
    if (kernelRate > kRate44k)
    {
        const int last = perSample ? kBlockSize * factor - 1 : 0;
        const double f44 =
            std::min(cutoffHzValue, static_cast<double>(ladderKind == kLadderQx ? kQxCeilingHz
                                                        : perSample             ? 19000.0f
                                                                                : 19999.0f));
        const double fb = 1.0 + k * comps[last];
        const double fb44 = 1.0 + k * compensation(ladderKind, f44);
        levelTarget = static_cast<float>(fb / fb44);
    }
    else
        levelTarget = 1.0f;

    job.state = &ladder;
    job.kind = ladderKind;
    job.input = in;
    job.output = out;
    job.gains = gains;
    job.comps = comps;
    job.perSample = perSample;
    job.k = k;
    job.inBias = bias * biasGain;
    ladderOut = out;
    if (factor > 1)
    {
        oversampler.interpolate(in, upInput);
        job.input = upInput;
        job.output = upOutput;
        secondHalf = job;
        secondHalf.input = upInput + kBlockSize;
        secondHalf.output = upOutput + kBlockSize;
        if (perSample)
        {
            secondHalf.gains = gains + kBlockSize;
            secondHalf.comps = comps + kBlockSize;
        }
        secondHalfPending = true;
    }
    return true;
}

void CVoiceFilter::renderSvf(const float* in, const float* cutoff, float multiplier,
                             float* out) noexcept
{
    using namespace dovrel_filter;
    const double limit = mode == kModeNotch ? kNotchMaxResonance : kSvfMaxResonance;
    if (resonance > limit)
        resonance = limit;
    if (resonance <= 0.0)
        resonance = kSvfMinResonance;

    // The state-variable responses compute their bias from their own feedback setting, so a
    // mode change does not inherit whatever the ladder last left behind.
    const double k = feedbackGain(resonance, resonanceMod);
    feedback = k;
    bias = biasFor(k);

    const float f = std::clamp(cutoffHz(cutoff[0], multiplier), kMinClampHz, 19999.0f);
    cutoffHzValue = f;
    svfCoefficients(svf, f, resonance);
    if (oversamplingFactor() == 1)
    {
        runSvf(svf, mode, in, out, bias * biasGain);
        return;
    }
    oversampler.interpolate(in, upInput);
    for (int h = 0; h < FilterOversampler::kFactor; ++h)
        runSvf(svf, mode, upInput + h * kBlockSize, upOutput + h * kBlockSize, bias * biasGain);
    oversampler.decimate(upOutput, out);
}
} // namespace dovrel
