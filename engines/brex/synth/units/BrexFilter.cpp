/*
 * Filters a bank of voices a block at a time, with a second-order section for types 4 to 11 and
 * four-section filters for types 12 to 15. process() calls processVoice() for the sounding voices,
 * which brings in the input, sums the modulators, moves the base cutoff and hands over to
 * twoPole() or fourPole(). Two-pole voices with steady modulators are only set up there;
 * runTwoPoleLanes() renders them together afterwards, and oversampled voices then return to the
 * outer rate. The voices share one memory pool, the scratch buffers and one logistic generator for
 * drift and noise. Until construct() succeeds, process() does nothing.
 */
#include "engines/brex/synth/units/BrexFilter.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace brex
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// lo is tested first, so it wins should hi ever lie below it.
float clampf(float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Feedback tails shrink towards zero; cutting them to 0 keeps the recursions out of denormal
// numbers, which many processors handle slowly.
double flush(double x) noexcept
{
    return shared_synth::flushTiny(x);
}

// The types whose design uses the gain in dB. They are flat at 0 dB, and a cut is made by
// inverting the boost.
bool isShelfOrPeak(int type) noexcept
{
    return type == 4 || type == 8 || type == 9;
}
} // namespace

// Returns 1 with no buffers held when a table is missing or the pool cannot be allocated,
// otherwise 0. The tables are kept by pointer, so they must outlive their use here. A repeated
// call starts afresh, since release() comes first.
int BrexFilter::construct(int voiceCount, int blockLength, int historyLength,
                          const shared_synth::SampledTable* exp512,
                          const shared_synth::SampledTable* exp8,
                          const shared_synth::SampledTable* tangent)
{
    release();
    if (exp512 == nullptr || exp8 == nullptr || tangent == nullptr)
        return 1;
    exp512_ = exp512;
    exp8_ = exp8;
    tangent_ = tangent;
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = outerBlock_ = blockLength;
    historyLength_ = historyLength;
    // The ports below are pointed at output_, the layout of 0 stages. The setSampleRate() call at
    // the end finds the same count for 44.1 kHz and leaves them alone.
    stages_ = 0;
    // Room for the longest inner block, that of the most stages.
    const int inner = blockLength << kMaxStages;
    // Input holds one older sample, the block and the look-ahead. Output holds the history, the
    // block and room for what retune() writes past the block's end.
    inLength_ = kLookAhead + inner + 1;
    outLength_ = historyLength + inner + kLookAhead;
    const int decimatedLength = historyLength + blockLength;
    // This sum must match the pointer steps below. The four inner blocks are mod_, work_, silence_
    // and sink_; work_ also has the look-ahead, and stage_ takes the two outer blocks.
    const size_t total = static_cast<size_t>(kVoices * (inLength_ + outLength_ + decimatedLength) +
                                             4 * inner + kLookAhead + 2 * blockLength);
    pool_.allocate(total);
    if (!pool_)
        return 1;
    float* p = pool_.get();
    for (int v = 0; v < kVoices; ++v)
    {
        inputHistory_[v] = p;
        p += inLength_;
        output_[v] = p;
        p += outLength_;
        decimated_[v] = p;
        p += decimatedLength;
        ports_[v] = bxmPort{};
        ports_[v].constant = 1;
        ports_[v].data = output_[v] + historyLength;
        ports_[v].historyLength = historyLength;
        ports_[v].blockLength = blockLength;
        voices_[v] = Voice{};
        for (auto& in : inputs_)
            in[v] = nullptr;
    }
    mod_ = p;
    work_ = p + inner;
    // silence_ is only read and relies on the pool starting zeroed; sink_ takes the output of
    // unused lanes.
    silence_ = work_ + inner + kLookAhead;
    sink_ = silence_ + inner;
    stage_ = sink_ + inner;
    laneCount_ = 0;
#if WAVORIUM_BREX_WIDE_LANES
    wideVectors_ = __builtin_cpu_supports("avx") ? 1 : 0;
#endif
    processAll_ = 0;
    for (float& a : amounts_)
        a = 1.0f;
    spread_ = 1.0f;
    // The start value fixes the sequence: 0.1 is followed by 0.36 and then 0.9216.
    g_ = 0.1;
    driftClock_ = 0.0;
    drift_ = 0.0f;
    driftAmount_ = 1.0f;
    driftSmoothing_ = 0.000002f;
    inUse_ = wasInUse_ = false;
    setSampleRate(44100.0f);
    return 0;
}

// The ports' data pointers are nulled too, so a reader that tests them finds no buffer instead of
// freed memory.
void BrexFilter::release() noexcept
{
    pool_.release();
    for (int v = 0; v < kVoices; ++v)
    {
        inputHistory_[v] = output_[v] = decimated_[v] = nullptr;
        ports_[v].data = nullptr;
    }
    mod_ = work_ = silence_ = sink_ = stage_ = nullptr;
    laneCount_ = 0;
}

void BrexFilter::setSampleRate(float rate) noexcept
{
    // Under 44.1 kHz the inside runs at the rate times 2^stages, 44.1 kHz or more where the
    // stages allow.
    int stages = 0;
    // 48 kHz needs no stage; 32 kHz takes one and runs at 64 kHz inside, 22.05 kHz takes one and
    // runs at 44.1 kHz.
    while (stages < kMaxStages && rate * static_cast<float>(1 << stages) < 44100.0f)
        ++stages;
    if (stages != stages_)
    {
        stages_ = stages;
        // Every voice starts again at rest: its buffers hold the other layout's samples.
        if (pool_)
            for (int v = 0; v < kVoices; ++v)
            {
                clearVoice(v);
                voices_[v].processed = kFree;
                // The port points at whichever buffer holds the outer rate, so its block length
                // from construct() stays right with or without oversampling.
                ports_[v].data = (stages_ == 0 ? output_[v] : decimated_[v]) + historyLength_;
            }
    }
    blockLength_ = outerBlock_ << stages_;
    rate_ = rate * static_cast<float>(1 << stages_);
    period_ = 1.0 / static_cast<double>(rate_);
    // Oversampled, the ceiling is 44.1 kHz's.
    fmax_ = 0.45f * (stages_ == 0 ? rate : std::min(rate_, 44100.0f));
    // These three are applied once per inner sample, so they are made for the inner rate.
    k03_ = shared_synth::smoothingCoefficient(0.3f, rate_, 1);
    k01_ = shared_synth::smoothingCoefficient(0.1f, rate_, 1);
    k05_ = shared_synth::smoothingCoefficient(0.5f, rate_, 1);
    // The cutoff glides 0.05 of the way a block at 44.1 kHz (a voice's first note opens over
    // some 100 ms); at other rates a block is another time, and the glide keeps its time.
    baseGlide_ = static_cast<float>(1.0 - std::pow(1.0 - kBaseGlideAt44k, 44100.0 / rate));
    // A block lasts outerBlock_ samples of the outer rate, so that rate counts here: 2 steps a
    // block at 22.05 kHz, 0.91875 at 48 kHz.
    driftStepsPerBlock_ = rate > 0.0f ? 44100.0 / static_cast<double>(rate) : 1.0;
}

// Unknown codes are ignored, and the result is 0 either way. Codes 3 and 4 clamp the voice number,
// so one that is too high reaches the last voice in the current count.
int BrexFilter::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 3:
    {
        // The new cutoff only goes to commanded; processVoice() moves base towards it block by
        // block. spread_ is common to the voices, so the latest code 3 sets it for them all.
        Voice& s = voices_[std::min(std::max(r.voice, 0), voiceCount_ - 1)];
        s.type = r.type;
        s.commanded = r.cutoff;
        s.gain = r.gainDb;
        spread_ = r.spread;
        if (r.type >= 12 && r.type <= 15)
        {
            s.family = 1;
            // A resonance of 20 or more gives the top value, 4.
            const float q = std::min(0.2f * r.resonance, 4.0f);
            // A low-pass newly brought to nearly full resonance gets a noise burst that excites
            // its ringing for about three periods of the cutoff, counted in blocks. At 100 Hz with
            // blocks of 44 at 44.1 kHz that is 0.01 x 1002.3 x 3 + 0.1 = 30.2, which fourPole()
            // counts down over 31 blocks. Repeating the same resonance does not start it again,
            // nor does it start while autoTarget holds a loud voice back.
            if (q > 3.99f && r.type == 12 && q != s.q)
            {
                s.cutoffReciprocal = r.cutoff == 0.0f ? 100.0f : 1.0f / r.cutoff;
                if (s.autoTarget == 1.0f)
                    s.burst = s.cutoffReciprocal * (1.0f / blockLength_) * rate_ * 3.0f + 0.1f;
            }
            s.q = q;
        }
        else
        {
            s.family = 2;
            // A resonance of 0 still leaves a Q above zero, which designTwoPole() divides by.
            s.q = r.resonance + ((r.type == 4 || r.type == 7 || r.type == 10) ? 0.01f : 0.707f);
        }
        break;
    }
    case 4:
        voices_[std::min(std::max(r.voice, 0), voiceCount_ - 1)].state = r.state;
        break;
    case 5:
        for (int k = 0; k < 5; ++k)
            amounts_[k] = r.amounts[k];
        break;
    case 6:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 9:
        // Voices within the voice count are now rendered whatever their state, until code 10.
        processAll_ = 1;
        break;
    case 10:
        processAll_ = 0;
        break;
    case 11:
        driftSmoothing_ = r.driftSmoothing;
        driftAmount_ = r.driftAmount;
        break;
    default:
        break;
    }
    return 0;
}

// wasInUse_ stays set when the filter goes out of use, which tells the next process() to silence
// the outputs once.
void BrexFilter::setInUse(bool inUse) noexcept
{
    if (inUse)
        wasInUse_ = true;
    inUse_ = inUse;
}

// An input number out of range is dropped, whereas a voice number is clamped. The port is kept by
// pointer and read during rendering, so it must stay alive while connected; null disconnects it.
void BrexFilter::connectInput(int input, int voice, const bxmPort* port) noexcept
{
    if (input >= 0 && input < kInputs)
        inputs_[input][clampVoice(voice)] = port;
}

// ---------------------------------------------------------------------------------------------
// Designs

double BrexFilter::prewarpOmega(double f) const noexcept
{
    // 2 pi x tan(pi f / rate) x rate / pi
    return 2.0 * rate_ * tangent_->lookup(static_cast<float>(kPi * f * period_));
}

// Writes b0, b1, b2, a1 and a2, divided by a0, into c. A type outside 4 to 11 leaves c as it was.
// f and q must be above 0, because the design divides by them.
void BrexFilter::designTwoPole(int type, double f, double q, double gainDb,
                               double* c) const noexcept
{
    if (type < 4 || type > 11)
        return;
    const bool flat = type == 11 || (isShelfOrPeak(type) && gainDb == 0.0);
    if (flat)
    {
        c[0] = 1.0;
        c[1] = c[2] = c[3] = c[4] = 0.0;
        return;
    }
    const double w = prewarpOmega(f);
    const double g = std::pow(10.0, gainDb / 20.0);
    // Gains are designed as boosts, and a cut swaps numerator and denominator further down. For -6
    // dB, g is 0.501 and gm 1.995, and the result is the exact inverse of +6 dB.
    const double gm = std::max(g, 1.0 / g);
    // The analogue numerator n and denominator d in powers of s. Types 5 and 6 have both divided
    // by w squared, which leaves the response unchanged.
    double n2 = 0, n1 = 0, n0 = 0, d2 = 1, d1 = w / q, d0 = w * w;
    switch (type)
    {
    case 4:
        // At the centre the squared terms cancel and n1 over d1 leaves gm; far away the response
        // is 1. Type 10 lacks the middle term and so drops to 0 there, and type 7 has nothing else
        // and so peaks at 1.
        n2 = 1.0;
        n1 = gm * w / q;
        n0 = w * w;
        break;
    case 5:
        n2 = 1.0 / (w * w);
        d2 = 1.0 / (w * w);
        d1 = 1.0 / (w * q);
        d0 = 1.0;
        break;
    case 6:
        n0 = 1.0;
        d2 = 1.0 / (w * w);
        d1 = 1.0 / (w * q);
        d0 = 1.0;
        break;
    case 7:
        n1 = w / q;
        break;
    case 8:
        // The leading terms give gm at high frequencies, the last ones 1 at low frequencies. Type
        // 9 is the mirror image.
        n2 = gm;
        n1 = (w / q) * std::sqrt(gm);
        n0 = w * w;
        break;
    case 9:
        n2 = 1.0;
        n1 = (w / q) * std::sqrt(gm);
        n0 = gm * w * w;
        break;
    case 10:
        n2 = 1.0;
        n0 = w * w;
        break;
    default:
        break;
    }
    // Bilinear transform with both polynomials multiplied by e squared, which cancels in the
    // ratio.
    const double e = period_ / 2.0;
    double b0 = n2 + n1 * e + n0 * e * e;
    double b1 = 2.0 * (n0 * e * e - n2);
    double b2 = n2 - n1 * e + n0 * e * e;
    double a0 = d2 + d1 * e + d0 * e * e;
    double a1 = 2.0 * (d0 * e * e - d2);
    double a2 = d2 - d1 * e + d0 * e * e;
    // The swap must come before the division, so that the new a0 is the one that normalises.
    if (isShelfOrPeak(type) && g < 1.0)
    {
        std::swap(b0, a0);
        std::swap(b1, a1);
        std::swap(b2, a2);
    }
    c[0] = b0 / a0;
    c[1] = b1 / a0;
    c[2] = b2 / a0;
    c[3] = a1 / a0;
    c[4] = a2 / a0;
}

// Builds the feedback part p4 and the open-loop part o4, which depend on the cutoff alone, and
// their sum d4 weighted by the resonance. When only the resonance moves, callers therefore rebuild
// d4 and leave the rest.
void BrexFilter::designFourPole(Voice& s, double f) const noexcept
{
    // At a quarter of the rate a is 2, so p is 4, m is 0, o4 is 256, 0, 0, 0, 0 and b4 is 16, 64,
    // 96, 64, 16. The gain for a steady input is then 256 / (256 x qUse + 256): 1 without
    // resonance, 1/5 at 4.
    const double a = prewarpOmega(f) * period_;
    const double a4 = a * a * a * a;
    constexpr double kBinomial[5] = {1, 4, 6, 4, 1};
    for (int j = 0; j < 5; ++j)
        s.b4[j] = s.p4[j] = a4 * kBinomial[j];
    const double p = 2.0 + a;
    const double m = a - 2.0;
    s.o4[0] = p * p * p * p;
    s.o4[1] = 4.0 * p * p * p * m;
    s.o4[2] = 6.0 * (a * a - 4.0) * (a * a - 4.0);
    s.o4[3] = 4.0 * p * m * m * m;
    s.o4[4] = m * m * m * m;
    for (int j = 0; j < 5; ++j)
        s.d4[j] = s.qUse * s.p4[j] + s.o4[j];
}

// Above fmax_ the cutoff stays put and the level falls instead, by 24 dB for each further fmax_:
// at twice fmax_, m is 0.063. The unclamped glide of type 13 can get there.
void BrexFilter::designHighPass(double f, double& a, double& g) const noexcept
{
    double m = 1.0;
    if (f >= fmax_)
    {
        m = std::pow(10.0, (24.0 - 24.0 * f / fmax_) / 20.0);
        f = fmax_;
    }
    // At a quarter of the rate t is -0.5, a is 0.25 and g is 1 / 1.75 = 0.571.
    const double t = 2.0 * f * period_ - 1.0;
    a = m * t * t;
    g = m / (2.0 - a);
}

// c is the share of the previous output that is kept: close to 1 for low cutoffs, 0.25 at a
// quarter of the rate, and 0 at half of it, where the input passes unchanged.
void BrexFilter::designLowPass(double f, double& c) const noexcept
{
    const double t = 2.0 * f * period_ - 1.0;
    c = t * t;
}

// Zero modulation skips the table and gives base exactly.
float BrexFilter::modulated(const Voice& s, float mod) const noexcept
{
    return mod == 0.0f ? s.base : s.base * exp512_->lookup(mod);
}

// 1 maps to 0 and 0 to itself, which would end the sequence for good, so both ends are nudged
// inwards. Drift and noise draw on the same sequence.
double BrexFilter::stepLogistic() noexcept
{
    g_ = 4.0 * g_ * (1.0 - g_);
    if (g_ <= 0.0)
        g_ = 0.000001;
    else if (g_ >= 1.0)
        g_ = 0.999999;
    return g_;
}

// ---------------------------------------------------------------------------------------------
// Block

void BrexFilter::clearVoice(int v) noexcept
{
    // Voices never written are skipped, so their zero pages stay untouched. The recursions' own
    // states are not reset here: callers also set processed to kFree, and twoPole() or fourPole()
    // then starts from rest.
    Voice& s = voices_[v];
    if (!s.written)
        return;
    s.written = false;
    std::fill(inputHistory_[v], inputHistory_[v] + inLength_, 0.0f);
    std::fill(output_[v], output_[v] + outLength_, 0.0f);
    std::fill(decimated_[v], decimated_[v] + historyLength_ + outerBlock_, 0.0f);
    for (int k = 0; k < kMaxStages; ++k)
    {
        std::fill(std::begin(s.up[k]), std::end(s.up[k]), 0.0);
        std::fill(std::begin(s.down[k]), std::end(s.down[k]), 0.0);
    }
}

void BrexFilter::restartVoices() noexcept
{
    if (!pool_)
        return;
    for (int v = 0; v < kVoices; ++v)
    {
        // The next block meets the voice as one that did not run in the block before it.
        voices_[v].processed = kFree;
        clearVoice(v);
    }
}

void BrexFilter::process() noexcept
{
    if (!pool_)
        return;
    if (!inUse_)
    {
        // Pending settles are dropped while out of use, so those voices later glide to their
        // cutoff as usual.
        if (settleCutoffs_)
        {
            settleCutoffs_ = false;
            for (Voice& s : voices_)
                s.settlePending = false;
        }
        if (wasInUse_)
        {
            // The outputs are zeroed once; further blocks out of use cost nothing.
            wasInUse_ = false;
            const int outLength = historyLength_ + blockLength_ + kLookAhead;
            for (int v = 0; v < kVoices; ++v)
            {
                std::fill(output_[v], output_[v] + outLength, 0.0f);
                if (stages_ > 0)
                    std::fill(decimated_[v], decimated_[v] + historyLength_ + outerBlock_, 0.0f);
            }
        }
        return;
    }
    // Must be emptied before the voice loop, in which twoPole() adds at most one lane per voice.
    laneCount_ = 0;
    for (int v = 0; v < voiceCount_; ++v)
    {
        Voice& s = voices_[v];
        if (processAll_ || s.state == kSounding)
        {
            // Its first block since the reset: the cutoff commanded for it now, at once.
            if (s.settlePending)
            {
                s.settlePending = false;
                s.base = (driftAmount_ * drift_ + 1.0f) * s.commanded;
            }
            // processVoice() reads processed as the previous block left it, to decide whether to
            // start from rest, so the new mark is set only afterwards. The downsampling below goes
            // by it too.
            processVoice(v);
            s.processed = kSounding;
        }
        else
            s.processed = kFree;
    }
    runTwoPoleLanes();
    if (stages_ == 0)
        return;
    // Back to the rate, once every voice's inner block is whole.
    for (int v = 0; v < voiceCount_; ++v)
        if (voices_[v].processed == kSounding)
        {
            float* d = decimated_[v];
            // Keeps the newest historyLength_ samples in front of the block. The ranges overlap
            // when the history is longer than a block.
            std::memmove(d, d + outerBlock_, sizeof(float) * static_cast<size_t>(historyLength_));
            downsample(voices_[v], output_[v] + historyLength_, d + historyLength_);
        }
}

namespace
{
// The half-band filter of the oversampling: two chains of first-order all-passes in the square
// of the delay, the even-numbered sections on one branch and the odd ones on the other. An
// elliptic design of 17th order: flat within 0.001 dB to 0.24 of the inner rate, 95 dB down
// from 0.27 of it.
constexpr double kHalfBand[BrexFilter::kHalfBandSections] = {0.043659084, 0.160699570, 0.318209482,
                                                             0.482370928, 0.631151096, 0.756646695,
                                                             0.861407541, 0.954206911};

// One sample through one branch's sections (parity 0: the even-numbered ones); state holds
// each section's last input and output.
inline double allPassBranch(double* state, int parity, double x) noexcept
{
    for (int i = parity; i < BrexFilter::kHalfBandSections; i += 2)
    {
        // First-order all-pass: a steady x settles at y = x, so a branch keeps the level. The two
        // branches use different entries of state and can share the array.
        const double y = flush(kHalfBand[i] * (x - state[2 * i + 1]) + state[2 * i]);
        state[2 * i] = x;
        state[2 * i + 1] = y;
        x = y;
    }
    return x;
}
} // namespace

// One input sample gives two output samples, the even branch's first. The level needs no
// correction, since both branches pass a steady value unchanged. The filter states carry over from
// block to block.
void BrexFilter::upsample(Voice& s, const float* in, float* out) noexcept
{
    const float* from = in;
    int length = outerBlock_;
    for (int k = 0; k < stages_; ++k)
    {
        // With two stages a block of 44 becomes 88 samples in stage_ and then 176 in out.
        float* to = k == stages_ - 1 ? out : stage_;
        double* state = s.up[k];
        for (int i = 0; i < length; ++i)
        {
            const double x = from[i];
            to[2 * i] = static_cast<float>(allPassBranch(state, 0, x));
            to[2 * i + 1] = static_cast<float>(allPassBranch(state, 1, x));
        }
        from = to;
        length *= 2;
    }
}

// Undoes the stages from the highest rate down, so the state of index k belongs to the same pair
// of rates as in upsample().
void BrexFilter::downsample(Voice& s, const float* in, float* out) noexcept
{
    const float* from = in;
    int length = outerBlock_ << stages_;
    for (int k = stages_ - 1; k >= 0; --k)
    {
        float* to = k == 0 ? out : stage_;
        double* state = s.down[k];
        length /= 2;
        // The even branch takes the later sample of each pair and the odd branch the earlier one,
        // which supplies the one-sample delay between the branches. Exchanging them would make a
        // different filter.
        for (int i = 0; i < length; ++i)
            to[i] = static_cast<float>(0.5 * (allPassBranch(state, 0, from[2 * i + 1]) +
                                              allPassBranch(state, 1, from[2 * i])));
        from = to;
    }
}

WAVORIUM_AVX2_CLONES void BrexFilter::processVoice(int v) noexcept
{
    Voice& s = voices_[v];
    const int n = blockLength_;
    s.written = true;
    float* ih = inputHistory_[v];
    // New input is written kLookAhead samples late, so the filter runs that far behind its input
    // and retune() can read ahead. ih[0] is taken first because the move overwrites ih[n] when a
    // block is no longer than the look-ahead.
    ih[0] = ih[n];
    std::memmove(ih + 1, ih + 1 + n, sizeof(float) * kLookAhead);
    float* fresh = ih + 1 + kLookAhead;
    const bxmPort* a = inputs_[kAudioInput][v];
    const bool heard = a != nullptr && a->data != nullptr;
    // An unconnected voice still upsamples silence, so the half-band filters ring out instead of
    // stopping short.
    if (stages_ > 0)
        upsample(s, heard ? a->data : silence_, fresh);
    else if (heard)
        std::memcpy(fresh, a->data, sizeof(float) * static_cast<size_t>(n));
    else
        std::fill(fresh, fresh + n, 0.0f);
    const float* in = ih + 1;

    float* ob = output_[v];
    // The look-ahead moves along with the history and lands at the start of the new block. If
    // retune() ran past the last block's end, the old filter's samples now wait there for
    // resonantLowPass() to blend with.
    std::memmove(ob, ob + n, sizeof(float) * static_cast<size_t>(historyLength_ + kLookAhead));
    float* out = ob + historyLength_;

    bool constant = true;
    for (int k = 0; k < 3; ++k)
        if (const bxmPort* p = inputs_[k][v]; p != nullptr && p->data != nullptr && !p->constant)
            constant = false;
    // When no connected modulator varies within the block, one sum serves for all of it.
    const int count = constant ? 1 : outerBlock_;
    for (int i = 0; i < count; ++i)
    {
        float m = 0.0f;
        for (int k = 0; k < 3; ++k)
            if (const bxmPort* p = inputs_[k][v]; p != nullptr && p->data != nullptr)
                m += amounts_[k] * (p->constant ? p->data[0] : p->data[i]);
        mod_[i] = m;
    }
    if (constant)
        std::fill(mod_ + 1, mod_ + n, mod_[0]);
    else if (stages_ > 0)
    {
        // Each of the rate's modulation values holds over its inner samples.
        const int factor = 1 << stages_;
        // Works in place and so from the end: with a factor of 2, value 43 fills places 86 and 87.
        // From the front, value 0 would overwrite value 1 before it was read.
        for (int i = outerBlock_ - 1; i >= 0; --i)
        {
            const float m = mod_[i];
            std::fill(mod_ + i * factor, mod_ + (i + 1) * factor, m);
        }
    }

    // At 44.1 kHz exactly one step a block.
    driftClock_ += driftStepsPerBlock_;
    // Clock and drift are common to the voices, so each rendered voice advances them; a remainder
    // below one step is carried over.
    while (driftClock_ >= 1.0)
    {
        driftClock_ -= 1.0;
        // 1 - 2g lies between -1 and 1, so with a smoothing between 0 and 1 the cutoff strays from
        // the commanded one by at most the factor 1 +- driftAmount_.
        const double g = stepLogistic();
        drift_ -= (drift_ - static_cast<float>(1.0 - 2.0 * g)) * driftSmoothing_;
    }
    // At 44.1 kHz and without drift, a base of 0 with 1000 commanded reaches 50 after one block
    // and 97.5 after two.
    s.base -= (s.base - (driftAmount_ * drift_ + 1.0f) * s.commanded) * baseGlide_;

    // Another type cannot carry on from the old states, so the voice is treated as one that did
    // not run; process() marks it as sounding again afterwards.
    if (s.type != s.previousType)
    {
        s.previousType = s.type;
        s.processed = kFree;
    }
    if (s.family == 2)
        twoPole(v, in, out);
    else
        fourPole(v, in, out);
}

WAVORIUM_AVX2_CLONES void BrexFilter::twoPole(int v, const float* in, float* out) noexcept
{
    Voice& s = voices_[v];
    const int n = blockLength_;
    const bool narrowQ = s.type == 4 || s.type == 7 || s.type == 10;
    float q = s.q;
    // Width is read once a block: 0.1 with an amount of 1 adds 4 to the Q. The clamp applies only
    // when this input is connected.
    if (const bxmPort* w = inputs_[kWidthInput][v]; w != nullptr && w->data != nullptr)
        q = clampf(s.q + amounts_[3] * w->data[0] * 40.0f, narrowQ ? kMinQ : 0.707f, 40.0f);
    bool audio = false;
    for (int k = 0; k < 3; ++k)
        if (const bxmPort* p = inputs_[k][v]; p != nullptr && p->data != nullptr && !p->constant)
            audio = true;

    if (s.previousFamily == 1 || s.processed == kFree)
    {
        const float cutoff = clampf(modulated(s, mod_[0]), kMinCutoff, fmax_);
        designTwoPole(s.type, cutoff, q, s.gain, s.target);
        // The coefficients jump to the target here, so a starting voice does not glide from those
        // of an earlier note.
        std::memcpy(s.coef, s.target, sizeof(s.coef));
        for (int j = 0; j < 4; ++j)
            s.x[j] = s.y[j] = 0.0;
        s.peak = 1.0f;
        s.previousFamily = 2;
        s.current = s.lastCutoff = cutoff;
        s.lastQ = q;
        s.lastGain = s.gain;
        s.lastType = s.type;
    }
    double* c = s.coef;
    double x1 = s.x[0], x2 = s.x[1], y1 = s.y[0], y2 = s.y[1];
    if (!audio)
    {
        const float cutoff = clampf(modulated(s, mod_[0]), kMinCutoff, fmax_);
        // A new design is made only when something changed. The lane then moves coef towards
        // target by k03_ a sample, which smooths the step.
        if (s.type != s.lastType || s.gain != s.lastGain || q != s.lastQ || cutoff != s.lastCutoff)
        {
            designTwoPole(s.type, cutoff, q, s.gain, s.target);
            s.lastType = s.type;
            s.lastGain = s.gain;
            s.lastQ = q;
            s.lastCutoff = s.current = cutoff;
        }
        // The gliding recursion runs after every voice's set-up, side by side with the other
        // voices' (runTwoPoleLanes); nothing of this voice changes before then.
        lanes_[laneCount_++] = TwoPoleLane{v, in, out};
        // The lane holds pointers into the voice's own buffers. mod_, which the next voice
        // overwrites, is no longer needed.
        return;
    }
    else
    {
        // With a varying modulator the cutoff is smoothed instead, and a full design is made for
        // every sample, straight into coef.
        for (int i = 0; i < n; ++i)
        {
            const float t = modulated(s, mod_[i]);
            s.current = clampf(s.current + (t - s.current) * k01_, kMinCutoff, fmax_);
            designTwoPole(s.type, s.current, q, s.gain, c);
            const double x = in[i];
            const double y = flush(c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = static_cast<float>(y);
        }
        // Leaves nothing to glide, so a following steady block carries on from these coefficients.
        std::memcpy(s.target, c, sizeof(s.target));
        s.lastCutoff = s.current;
        s.lastQ = q;
        s.lastGain = s.gain;
        s.lastType = s.type;
    }
    s.x[0] = x1;
    s.x[1] = x2;
    s.y[0] = y1;
    s.y[1] = y2;
}

namespace
{
// Four doubles that the compiler handles as one value: one 256-bit register where the
// processor has them, two 128-bit ones otherwise. Arithmetic on it is element by element and
// rounds exactly as the same arithmetic on doubles.
typedef double Quad __attribute__((vector_size(32)));
// Comparing two Quads gives all ones or all zeros per element; an integer vector of the same size
// can mask the doubles' bits with that.
typedef long long QuadMask __attribute__((vector_size(32)));
} // namespace

// The lanes' states side by side (lane q at element q % 4 of vector q / 4), so that every step
// of the recursion is vector arithmetic over independent lanes. Unused lanes run on zeros and
// are discarded. Each lane's arithmetic is that of the voice rendered alone, operation for
// operation, in the same order: the output is the same.
template <std::size_t Vectors>
inline __attribute__((always_inline)) void BrexFilter::runTwoPoleGroup(const TwoPoleLane* lanes,
                                                                       int count) noexcept
{
    constexpr std::size_t kLanes = 4 * Vectors;
    constexpr int kWidth = static_cast<int>(kLanes);
    constexpr int kVectors = static_cast<int>(Vectors);
    const int n = blockLength_;
    const double k = k03_;
    Quad c[5][Vectors] = {}, t[5][Vectors] = {};
    Quad x1[Vectors] = {}, x2[Vectors] = {}, y1[Vectors] = {}, y2[Vectors] = {};
    const float* in[kLanes];
    float* out[kLanes];
    // Unused lanes also read and write a whole inner block, so they need valid buffers of that
    // length.
    for (int q = 0; q < kWidth; ++q)
    {
        in[q] = silence_;
        out[q] = sink_;
    }
    for (int q = 0; q < count; ++q)
    {
        const Voice& s = voices_[lanes[q].voice];
        const int g = q / 4, e = q % 4;
        for (int j = 0; j < 5; ++j)
        {
            c[j][g][e] = s.coef[j];
            t[j][g][e] = s.target[j];
        }
        x1[g][e] = s.x[0];
        x2[g][e] = s.x[1];
        y1[g][e] = s.y[0];
        y2[g][e] = s.y[1];
        in[q] = lanes[q].in;
        out[q] = lanes[q].out;
    }
    const Quad below = {-shared_synth::kDoubleFlushLimit, -shared_synth::kDoubleFlushLimit,
                        -shared_synth::kDoubleFlushLimit, -shared_synth::kDoubleFlushLimit};
    const Quad above = {shared_synth::kDoubleFlushLimit, shared_synth::kDoubleFlushLimit,
                        shared_synth::kDoubleFlushLimit, shared_synth::kDoubleFlushLimit};
    // In chunks: the inputs are turned side by side first and the outputs written back after,
    // so that the recursion itself runs on whole vectors.
    constexpr int kChunk = 48;
    // A block of 88 runs as 48 and then 40 samples.
    for (int from = 0; from < n; from += kChunk)
    {
        const int m = std::min(kChunk, n - from);
        Quad xs[kChunk][Vectors];
        Quad ys[kChunk][Vectors];
        for (int q = 0; q < kWidth; ++q)
            for (int i = 0; i < m; ++i)
                xs[i][q / 4][q % 4] = in[q][from + i];
        for (int i = 0; i < m; ++i)
            for (int g = 0; g < kVectors; ++g)
            {
                // The coefficients move before they are used, so the first sample is already one
                // step along.
                for (int j = 0; j < 5; ++j)
                    c[j][g] += (t[j][g] - c[j][g]) * k;
                Quad y = c[0][g] * xs[i][g] + c[1][g] * x1[g] + c[2][g] * x2[g] - c[3][g] * y1[g] -
                         c[4][g] * y2[g];
                // flush(): a lane strictly inside +-the limit becomes +0.
                const QuadMask tiny = (y > below) & (y < above);
                y = reinterpret_cast<Quad>(reinterpret_cast<QuadMask>(y) & ~tiny);
                x2[g] = x1[g];
                x1[g] = xs[i][g];
                y2[g] = y1[g];
                y1[g] = y;
                ys[i][g] = y;
            }
        for (int q = 0; q < kWidth; ++q)
            for (int i = 0; i < m; ++i)
                out[q][from + i] = static_cast<float>(ys[i][q / 4][q % 4]);
    }
    // Only the real lanes are stored back. target is unchanged, so an unfinished glide goes on in
    // the next block.
    for (int q = 0; q < count; ++q)
    {
        Voice& s = voices_[lanes[q].voice];
        const int g = q / 4, e = q % 4;
        for (int j = 0; j < 5; ++j)
            s.coef[j] = c[j][g][e];
        s.x[0] = x1[g][e];
        s.x[1] = x2[g][e];
        s.y[0] = y1[g][e];
        s.y[1] = y2[g][e];
    }
}

void BrexFilter::runTwoPoleLanes() noexcept
{
#if WAVORIUM_BREX_WIDE_LANES
    if (wideVectors_ != 0)
    {
        runTwoPoleLanesWide();
        return;
    }
#endif
    for (int first = 0; first < laneCount_; first += kLaneGroup)
        runTwoPoleGroup<static_cast<std::size_t>(kLaneGroup / 4)>(
            lanes_ + first, std::min(kLaneGroup, laneCount_ - first));
}

#if WAVORIUM_BREX_WIDE_LANES
// The same recursion compiled for 256-bit vectors, eight lanes per group. No fused multiply-add
// is enabled, so every operation rounds as in the baseline build and the output is
// bit-identical; only the instruction width differs.
__attribute__((target("avx"))) void BrexFilter::runTwoPoleLanesWide() noexcept
{
    int first = 0;
    // The narrower group takes the remainder once it fits there, which avoids a mostly empty wide
    // group. A partly filled wide group carries first past laneCount_, and the test below then
    // finds nothing left.
    for (; laneCount_ - first > kLaneGroup; first += kWideLaneGroup)
        runTwoPoleGroup<static_cast<std::size_t>(kWideLaneGroup / 4)>(
            lanes_ + first, std::min(kWideLaneGroup, laneCount_ - first));
    if (first < laneCount_)
        runTwoPoleGroup<static_cast<std::size_t>(kLaneGroup / 4)>(lanes_ + first,
                                                                  laneCount_ - first);
}
#endif

void BrexFilter::fourPole(int v, const float* in, float* out) noexcept
{
    Voice& s = voices_[v];
    const int n = blockLength_;
    if (s.previousFamily == 2 || s.processed == kFree)
    {
        s.qUse = s.q;
        // Resonance lowers the ceiling: at 4 the factor is 0.9375, or about 18605 Hz at 44.1 kHz.
        const float limit = (4.0f - s.q / 16.0f) / 4.0f;
        const float cutoff = clampf(modulated(s, mod_[0]), kMinCutoff, fmax_ * limit);
        s.current = cutoff;
        for (int j = 0; j < 4; ++j)
            s.x[j] = s.y[j] = s.lpState[j] = 0.0;
        for (double& h : s.hpState)
            h = 0.0;
        // Types 14 and 15 need no design here, since onePoleTypes() makes one at the first sample
        // of every block.
        if (s.type == 12)
            designFourPole(s, cutoff);
        else if (s.type == 13)
            designHighPass(cutoff, s.hpA, s.hpG);
        s.peak = s.autoGain = 1.0f;
        s.crossfade = 0.0f;
        s.burst = (s.qUse > 3.99f && s.type == 12)
                      ? s.cutoffReciprocal * (1.0f / n) * rate_ * 3.0f + 0.1f
                      : 0.0f;
        s.previousFamily = 1;
    }
    // A copy, so that the noise stays out of the input history. The look-ahead comes along because
    // retune() reads it.
    std::memcpy(work_, in, sizeof(float) * static_cast<size_t>(n + kLookAhead));
    if (s.type == 12 && s.burst > 0.0f)
    {
        // The noise spans -2 to 2. Each block takes 1 off the count, and the last fraction still
        // gives a whole block.
        for (int i = 0; i < n; ++i)
            work_[i] += static_cast<float>((2.0 * stepLogistic() - 1.0) * 2.0);
        s.burst = std::max(s.burst - 1.0f, 0.0f);
    }
    if (s.type == 12)
        resonantLowPass(s, work_, out);
    else
        onePoleTypes(v, s, work_, out);
}

void BrexFilter::trackResonance(Voice& s, double y) noexcept
{
    // The peak rises at once and falls gradually. y is the filter's output before it is doubled.
    const float a = std::fabs(static_cast<float>(y));
    if (a > s.peak)
        s.peak = a;
    else
        s.peak -= (s.peak - a) * k05_;
    // A peak of 2 asks for a gain of 0.5. The gain scales the resonance and not the signal, so a
    // loud ringing voice damps itself.
    s.autoTarget = s.peak < 1.0f   ? 1.0f
                   : s.peak < 1.3f ? 0.99f
                   : s.peak < 1.5f ? 0.9f
                                   : 1.0f / s.peak;
    s.autoGain -= (s.autoGain - s.autoTarget) * k05_;
}

namespace
{
// One sample of the four-pole low-pass with states x (inputs) and y (outputs), newest first.
double fourPoleSample(const double* b, const double* d, double* x, double* y, double in) noexcept
{
    // The denominator is not normalised, hence the division by d[0].
    const double out = flush((b[0] * in + b[1] * x[0] + b[2] * x[1] + b[3] * x[2] + b[4] * x[3] -
                              d[1] * y[0] - d[2] * y[1] - d[3] * y[2] - d[4] * y[3]) /
                             d[0]);
    x[3] = x[2];
    x[2] = x[1];
    x[1] = x[0];
    x[0] = in;
    y[3] = y[2];
    y[2] = y[1];
    y[1] = y[0];
    y[0] = out;
    return out;
}

// The cutoff ratio inside which a moving cutoff glides instead of jumping.
void retuneWindow(float q, bool gliding, float& lo, float& hi) noexcept
{
    // The more resonance, the narrower the window. With q 1.5, moving from 1000 to 1100 Hz gives
    // 0.909 and glides, while moving to 2000 Hz gives 0.5 and jumps through retune().
    if (gliding || q >= 3.5f)
    {
        lo = 0.99f;
        hi = 1.01f;
    }
    else if (q < 1.0f)
    {
        lo = 0.73f;
        hi = 1.3f;
    }
    else if (q < 2.0f)
    {
        lo = 0.83f;
        hi = 1.2f;
    }
    else if (q < 2.5f)
    {
        lo = 0.91f;
        hi = 1.1f;
    }
    else if (q < 3.0f)
    {
        lo = 0.952f;
        hi = 1.05f;
    }
    else
    {
        lo = 0.98f;
        hi = 1.02f;
    }
}
} // namespace

void BrexFilter::retune(Voice& s, const float* in, float* out, int i, float target) noexcept
{
    const int n = blockLength_;
    // The old filter runs on over the look-ahead.
    const bool glide = s.qUse >= 3.5f;
    // These samples go to out from i onwards, where resonantLowPass() fades from them to the new
    // filter. Both in and out must therefore reach kLookAhead samples past the block.
    for (int j = i; j < i + kLookAhead; ++j)
    {
        if (glide)
        {
            s.qUse -= (s.qUse - s.q * s.autoGain) * k05_;
            for (int k = 0; k < 5; ++k)
                s.d4[k] = s.qUse * s.p4[k] + s.o4[k];
        }
        const double y = fourPoleSample(s.b4, s.d4, s.x, s.y, in[j]);
        if (glide)
            trackResonance(s, y);
        out[j] = static_cast<float>(2.0 * y);
    }
    // Whatever the old filter did not fill beyond the block is zeroed, since the next block finds
    // this stretch at its start.
    if (i >= n - kLookAhead)
        std::fill(out + i + kLookAhead, out + n + kLookAhead, 0.0f);
    else
        std::fill(out + n, out + n + kLookAhead, 0.0f);

    s.current = target;
    designFourPole(s, target);
    // The new filter starts as if it were already ringing: its past outputs are set to a sine at
    // the new cutoff that meets the old output in value and direction, so the two blend in step.
    const double w = 2.0 * kPi * static_cast<double>(target) * period_;
    const double c = 2.0 * std::cos(w);
    const double sn = std::sin(w);
    const double q = s.qUse;
    // A resonance of 2 gives an amplitude of 0.05, and 4 gives 0.145.
    const double amplitude = q < 3.5    ? q * 0.025
                             : q < 3.95 ? (q - 3.5) * 0.125 + 0.0825
                                        : (q - 3.95) * 0.125 + 0.13875;
    // The sample before y0 on such a sine solves a quadratic whose discriminant is disc. out[i] is
    // halved because the outputs are stored doubled.
    double y0 = out[i] / 2.0;
    double disc = (c * c - 4.0) * y0 * y0 + (2.0 * amplitude * sn) * (2.0 * amplitude * sn);
    // y0 lies beyond the sine's amplitude, so no solution exists; y0 is pulled to just inside it
    // and both roots become one.
    if (disc < 0.0)
    {
        y0 = (y0 < 0.0 ? -0.99 : 0.99) * amplitude;
        disc = 0.0;
    }
    double y1 = (c * y0 + std::sqrt(disc)) / 2.0;
    // Of the two roots, the one on the same side of y0 as the old previous sample is taken, so the
    // sine moves the same way. At i = 0, out[i - 1] is the newest history sample.
    if ((y1 - y0) * (out[i - 1] - out[i]) < 0.0)
        y1 = (c * y0 - std::sqrt(disc)) / 2.0;
    // A sine continues backwards by y[n-1] = 2 cos(w) y[n] - y[n+1].
    const double y2 = c * y1 - y0;
    const double y3 = c * y2 - y1;
    const double y4 = c * y3 - y2;
    s.y[0] = y1;
    s.y[1] = y2;
    s.y[2] = y3;
    s.y[3] = y4;
    for (double& x : s.x)
        x = 0.0;
    // The first blended sample is all old filter. The peak and gain were measured on that filter,
    // so they start again.
    s.crossfade = 1.0f;
    s.peak = s.autoGain = 1.0f;
}

void BrexFilter::resonantLowPass(Voice& s, const float* in, float* out) noexcept
{
    const int n = blockLength_;
    bool audio = false;
    // Goes by the summed values, so a varying port whose sum happens to stand still takes the
    // cheaper path.
    for (int i = 1; i < n && !audio; ++i)
        audio = mod_[i] != mod_[0];
    const float limit = fmax_ * (4.0f - s.qUse / 16.0f) / 4.0f;
    if (!audio)
    {
        const float cutoff = clampf(modulated(s, mod_[0]), kMinCutoff, limit);
        // A steady change within about 10% is applied at once: 1000 to 1050 Hz gives 0.952. A
        // larger one takes the per-sample path, which glides or jumps.
        const float ratio = s.current / cutoff;
        if (ratio < 0.9f || ratio > 1.1f)
            audio = true;
        else if (cutoff != s.current)
        {
            s.current = cutoff;
            designFourPole(s, cutoff);
        }
    }
    // Only a settled resonance below 3.5 can do without level tracking; d4 is then built once and
    // not per sample.
    bool tracking = !(s.q < 3.5f && s.qUse == s.q);
    if (!tracking)
        for (int j = 0; j < 5; ++j)
            s.d4[j] = s.q * s.p4[j] + s.o4[j];
    for (int i = 0; i < n; ++i)
    {
        if (audio)
        {
            const float lim = fmax_ * (4.0f - s.qUse / 16.0f) / 4.0f;
            const float t = clampf(modulated(s, mod_[i]), kMinCutoff, lim);
            float lo = 0.0f, hi = 0.0f;
            retuneWindow(s.q, tracking, lo, hi);
            const float ratio = s.current / t;
            // While a fade is running the cutoff only glides, because a second retune() would
            // overwrite the old samples still being blended.
            if ((ratio >= lo && ratio <= hi) || s.crossfade > 0.0f)
            {
                s.current += (t - s.current) * k01_;
                designFourPole(s, s.current);
            }
            else
            {
                retune(s, in, out, i, t);
                tracking = !(s.q < 3.5f && s.qUse == s.q);
            }
        }
        if (tracking)
        {
            // Comes after any new design, so that d4 combines the current cutoff with the
            // resonance just updated.
            s.qUse -= (s.qUse - s.q * s.autoGain) * k05_;
            for (int j = 0; j < 5; ++j)
                s.d4[j] = s.qUse * s.p4[j] + s.o4[j];
        }
        const double y = fourPoleSample(s.b4, s.d4, s.x, s.y, in[i]);
        float o = static_cast<float>(2.0 * y);
        if (s.crossfade > 0.0f)
        {
            // out[i] still holds the old filter's sample and must be read before it is
            // overwritten. The fade takes about 40 samples at 0.025 each.
            o = s.crossfade * out[i] + (1.0f - s.crossfade) * o;
            s.crossfade = std::max(s.crossfade - 0.025f, 0.0f);
        }
        out[i] = o;
        if (tracking)
            trackResonance(s, y);
    }
    // The smoothing may approach q without meeting it; snapping lets the next block stop tracking.
    if (std::fabs(s.qUse - s.q) < 0.0001f)
        s.qUse = s.q;
}

void BrexFilter::onePoleTypes(int v, Voice& s, const float* in, float* out) noexcept
{
    const int n = blockLength_;
    float width = 0.0f;
    const bxmPort* w = inputs_[kWidthInput][v];
    if (w != nullptr && w->data != nullptr)
        width = amounts_[3] * w->data[0];
    for (int i = 0; i < n; ++i)
    {
        // The first sample always gets a design, since base may have moved between blocks; later
        // ones only when the modulation changes.
        if (i == 0 || mod_[i] != mod_[i - 1])
        {
            if (s.type == 13)
            {
                const float t = modulated(s, mod_[i]);
                // If the block's first and last modulation agree, the cutoff is set directly;
                // otherwise it moves by k01_ at each change.
                s.current = i == 0 && mod_[n - 1] == mod_[0] ? clampf(t, kMinCutoff, fmax_)
                                                             : s.current + (t - s.current) * k01_;
                designHighPass(s.current, s.hpA, s.hpG);
            }
            else
            {
                const float m = mod_[i] == 0.0f ? 1.0f : exp512_->lookup(mod_[i]);
                const float lo =
                    clampf(s.base * m * exp8_->lookup(-(spread_ + width)), kMinCutoff, fmax_);
                const float hi =
                    clampf(s.base * m * exp8_->lookup(spread_ + width), kMinCutoff, fmax_);
                const bool pass = s.type == 14;
                // Type 14 high-passes at lo and low-passes at hi, in series. Type 15 exchanges the
                // two and adds the paths, so what lies between the edges is weakened.
                s.current = pass ? lo : hi;
                s.second = pass ? hi : lo;
                designHighPass(s.current, s.hpA, s.hpG);
                designLowPass(s.second, s.lpC);
            }
        }
        const double x = in[i];
        double y = 0.0;
        if (s.type == 13)
        {
            // Four equal sections in a row. hpState keeps their last inputs in 0 to 3 and their
            // last outputs in 4 to 7.
            double u = x;
            for (int k = 0; k < 4; ++k)
            {
                const double hp = flush(s.hpG * (u - s.hpState[k]) + s.hpA * s.hpState[4 + k]);
                s.hpState[k] = u;
                s.hpState[4 + k] = hp;
                u = hp;
            }
            y = u;
        }
        else if (s.type == 14)
        {
            double u = x;
            for (int k = 0; k < 4; ++k)
            {
                // The low-pass result feeds the high-pass of the same section, so the state stored
                // as its last input is lp and not u.
                const double lp = flush(u - (u - s.lpState[k]) * s.lpC);
                s.lpState[k] = lp;
                const double hp = flush(s.hpG * (lp - s.hpState[k]) + s.hpA * s.hpState[4 + k]);
                s.hpState[k] = lp;
                s.hpState[4 + k] = hp;
                u = hp;
            }
            y = flush(u);
        }
        else
        {
            // Both chains start from the same input and stay separate until the sum.
            double l = x;
            double h = x;
            for (int k = 0; k < 4; ++k)
            {
                l = flush(l - (l - s.lpState[k]) * s.lpC);
                s.lpState[k] = l;
                const double hp = flush(s.hpG * (h - s.hpState[k]) + s.hpA * s.hpState[4 + k]);
                s.hpState[k] = h;
                s.hpState[4 + k] = hp;
                h = hp;
            }
            y = l + h;
        }
        out[i] = static_cast<float>(y);
    }
}

} // namespace brex
