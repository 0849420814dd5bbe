#pragma once

// One of engine B's four multimode filters, for 32 voices, each voice with its own type:
// two-pole designs by the bilinear transform with prewarping (4 peaking, 5 high-pass, 6
// low-pass, 7 band-pass, 8 high shelf, 9 low shelf, 10 notch, 11 pass-through) and a four-pole
// family (12 resonant 24 dB low-pass with resonance compensation and a start burst that wakes
// self-oscillation, 13 four one-pole high-passes, 14 band-pass and 15 band-reject between two
// edges). Every type delays its audio by a look-ahead of 40 samples: when the resonant
// low-pass's cutoff jumps, the old filter renders 40 samples more and the retuned one, started
// on a sinusoid through the present output so that a ringing filter keeps ringing, fades in
// over them.
//
// Under 44.1 kHz every type runs oversampled, at twice the rate (four times under 22.05 kHz),
// so that its inside works at 44.1 kHz's rate or above and keeps the ceiling it has there: at
// the plain rate a resonance near 10 kHz met the ceiling just under half the rate and the
// transform's squeeze there. Its input comes up and its output goes back down through a
// half-band filter flat to 10.5 kHz at 22.05 kHz; the look-ahead and every per-sample time run
// at the inner rate.
//
// Cutoffs are Hz, limited to 30 Hz .. 0.45 x rate; three modulation inputs move the cutoff by
// 512^x, once per block when every modulation port is constant over the block, per sample
// otherwise. A two-pole Q never falls below 0.01, so no modulation can make a design divide
// by zero.
//
// Threads: construct/release on the message thread; commands between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/SampledTable.h"
#include "engines/shared/ZeroedArray.h"

#include <cstddef>
#include <memory>

// x86-64 builds with GCC or Clang carry a second set of filter lanes for processors with
// 256-bit vectors.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WAVORIUM_BREX_WIDE_LANES 1
#else
#define WAVORIUM_BREX_WIDE_LANES 0
#endif

namespace brex
{

class BrexFilter
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSounding = 16;
    static constexpr int kFree = 18;
    static constexpr int kLookAhead = 40;
    static constexpr int kInputs = 5; // cutoff modulation 1-3, resonance/width, audio
    static constexpr int kAudioInput = 4;
    static constexpr int kWidthInput = 3;
    static constexpr float kMinCutoff = 30.0f;
    static constexpr float kMinQ = 0.01f;
    // Half-band stages of the oversampling: 2 of them, four times the rate, at most.
    static constexpr int kMaxStages = 2;
    static constexpr int kHalfBandSections = 8;

    struct Record
    {
        int voiceCount = 0;                                // 0, code 6
        int voice = 0;                                     // 3
        int state = kFree;                                 // 4, code 4
        float cutoff = 1000.0f;                            // 5, Hz
        float resonance = 1.0f;                            // 6
        float spread = 1.0f;                               // 7
        int type = 6;                                      // 8
        float gainDb = 0.0f;                               // 9
        float amounts[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}; // 10-14, code 5
        float driftSmoothing = 0.000002f;                  // 15, code 11
        float driftAmount = 1.0f;                          // 16
    };

    BrexFilter() = default;
    ~BrexFilter() { release(); }
    BrexFilter(const BrexFilter&) = delete;
    BrexFilter& operator=(const BrexFilter&) = delete;

    // The tables are the core's (512^x and 8^x over -3..3, tangent over 0..pi/2). 0, or 1 when
    // an allocation failed (nothing is then held).
    int construct(int voiceCount, int blockLength, int historyLength,
                  const shared_synth::SampledTable* exp512, const shared_synth::SampledTable* exp8,
                  const shared_synth::SampledTable* tangent);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    // Codes 3 (voice settings), 4 (voice state), 5 (amounts), 6 (voice count), 9/10 (every
    // voice filtered on/off), 11 (drift).
    int command(int code, const Record& record) noexcept;

    void setInUse(bool inUse) noexcept;
    bool inUse() const noexcept { return inUse_; }
    bxmPort* outputPort(int voice) noexcept { return &ports_[clampVoice(voice)]; }
    void connectInput(int input, int voice, const bxmPort* port) noexcept;
    void disconnectInput(int input, int voice) noexcept { connectInput(input, voice, nullptr); }

    float maximumCutoff() const noexcept { return fmax_; }
    float currentCutoff(int voice) const noexcept { return voices_[clampVoice(voice)].current; }
    // The cutoff a voice's drift glides from (Hz).
    float baseCutoff(int voice) const noexcept { return voices_[clampVoice(voice)].base; }
    // Each voice's next processed block takes its base cutoff at its commanded one (with the
    // drift) instead of gliding there, 0.05 a block: for the voices after a reset, where a
    // jump is not heard and a glide would start from the previous preset's cutoff. A voice
    // that no block processes keeps its mark for the first that does: only then has it been
    // sent the new preset's cutoff (a solo sound runs its one voice without a note, and a poly
    // sound after it started that voice from the solo sound's cutoff).
    void settleCutoffs() noexcept
    {
        settleCutoffs_ = true;
        for (Voice& s : voices_)
            s.settlePending = true;
    }

    // At a reset: every voice's next processed block starts its recursion at rest, with
    // silence in its look-ahead and history, as a new voice's does. A voice left running (a
    // solo voice is never freed) would otherwise play the previous sound's ringing and the
    // 40 samples of it still ahead into the new sound's first note.
    void restartVoices() noexcept;

    void process() noexcept;

private:
    struct Voice
    {
        int type = 6;
        int previousType = 6;
        int family = 2;
        int previousFamily = 2;
        float commanded = 20000.0f;
        float base = 20000.0f;
        float current = 20000.0f;
        float second = 20000.0f;
        float q = 1.0f;
        float qUse = 1.0f;
        float gain = 0.0f;
        float lastGain = 0.0f;
        float lastQ = 0.0f;
        int lastType = 0;
        float lastCutoff = 0.0f;
        int state = kFree;
        int processed = kFree;
        float burst = 0.0f;
        float cutoffReciprocal = 0.0f;
        float peak = 1.0f;
        float autoGain = 1.0f;
        float autoTarget = 1.0f;
        float crossfade = 0.0f;
        bool settlePending = false; // since the last reset, not yet processed
        bool written = false;       // its buffers hold audio
        double x[4] = {};
        double y[4] = {};
        double target[5] = {1, 0, 0, 0, 0}; // b0, b1, b2, a1, a2
        double coef[5] = {1, 0, 0, 0, 0};
        double b4[5] = {};
        double p4[5] = {};
        double o4[5] = {};
        double d4[5] = {1, 0, 0, 0, 0};
        double hpA = 0.0, hpG = 1.0, lpC = 0.0;    // first edge
        double hpA2 = 0.0, hpG2 = 1.0, lpC2 = 0.0; // second edge
        double hpState[8] = {};
        double lpState[4] = {};
        // The oversampling's all-pass sections (input, output) per stage, up and down.
        double up[kMaxStages][2 * kHalfBandSections] = {};
        double down[kMaxStages][2 * kHalfBandSections] = {};
    };

    // A voice whose two-pole recursion (gliding coefficients, block-rate cutoff) waits for the
    // other voices' set-up, to run beside theirs.
    struct TwoPoleLane
    {
        int voice;
        const float* in;
        float* out;
    };
    static constexpr int kLaneGroup = 4;
    static constexpr int kWideLaneGroup = 8;

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    double prewarpOmega(double f) const noexcept;
    void designTwoPole(int type, double f, double q, double gainDb, double* c) const noexcept;
    void designFourPole(Voice& s, double f) const noexcept;
    void designHighPass(double f, double& a, double& g) const noexcept;
    void designLowPass(double f, double& c) const noexcept;
    float modulated(const Voice& s, float mod) const noexcept;
    void processVoice(int v) noexcept;
    void twoPole(int v, const float* in, float* out) noexcept;
    template <std::size_t Vectors>
    void runTwoPoleGroup(const TwoPoleLane* lanes, int count) noexcept;
    void runTwoPoleLanes() noexcept;
#if WAVORIUM_BREX_WIDE_LANES
    void runTwoPoleLanesWide() noexcept;
#endif
    void fourPole(int v, const float* in, float* out) noexcept;
    void resonantLowPass(Voice& s, const float* in, float* out) noexcept;
    void retune(Voice& s, const float* in, float* out, int i, float target) noexcept;
    void trackResonance(Voice& s, double y) noexcept;
    void onePoleTypes(int v, Voice& s, const float* in, float* out) noexcept;
    void clearVoice(int v) noexcept;
    void upsample(Voice& s, const float* in, float* out) noexcept;
    void downsample(Voice& s, const float* in, float* out) noexcept;
    double stepLogistic() noexcept;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    float* inputHistory_[kVoices] = {};     // L + N + 1
    float* output_[kVoices] = {};           // H + N + L (N at the inner rate)
    float* decimated_[kVoices] = {};        // H + N at the rate: the port's when oversampled
    float* stage_ = nullptr;                // 2 N: between two half-band stages
    float* mod_ = nullptr;                  // N (the voice being processed)
    float* work_ = nullptr;                 // N + L: the input with the start burst
    float* silence_ = nullptr;              // N zeros: the input of unused lanes
    float* sink_ = nullptr;                 // N: the output of unused lanes
    TwoPoleLane lanes_[kVoices] = {};
    int laneCount_ = 0;
#if WAVORIUM_BREX_WIDE_LANES
    int wideVectors_ = 0;
#endif
    bxmPort ports_[kVoices];
    const bxmPort* inputs_[kInputs][kVoices] = {};
    Voice voices_[kVoices];
    const shared_synth::SampledTable* exp512_ = nullptr;
    const shared_synth::SampledTable* exp8_ = nullptr;
    const shared_synth::SampledTable* tangent_ = nullptr;

    // rate_, period_ and blockLength_ are the inner ones: the rate's times 2^stages_.
    float rate_ = 44100.0f;
    double period_ = 1.0 / 44100.0;
    int blockLength_ = 44;
    int outerBlock_ = 44;
    int stages_ = 0;
    int inLength_ = 0;  // of a voice's input history
    int outLength_ = 0; // of a voice's output
    int historyLength_ = 9;
    int voiceCount_ = 3;
    float fmax_ = 19845.0f;
    float k03_ = 0.0f, k01_ = 0.0f, k05_ = 0.0f;
    // Per block, of the cutoff's glide to its commanded value (0.05 at 44.1 kHz).
    static constexpr double kBaseGlideAt44k = 0.05;
    float baseGlide_ = 0.05f;
    int processAll_ = 0;
    float amounts_[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float spread_ = 1.0f;
    double g_ = 0.1;
    // The drift steps as often a second at every rate as once a voice's block does at
    // 44.1 kHz: a step a block made it wander 4.35 times as fast at 192 kHz.
    double driftClock_ = 0.0;
    double driftStepsPerBlock_ = 1.0;
    float drift_ = 0.0f;
    float driftAmount_ = 1.0f;
    float driftSmoothing_ = 0.000002f;
    bool inUse_ = false;
    bool wasInUse_ = false;
    bool settleCutoffs_ = false; // set by settleCutoffs: voices may hold a mark
};

} // namespace brex
