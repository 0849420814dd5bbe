/*
 * Renders a polyphonic, freely patched synthesizer in fixed blocks of 44 frames. Each process call
 * hands out frames left over from earlier blocks and has renderBlock add one block when they run
 * short; renderBlock steps the control units, updates the voices, runs the sound units and mixes
 * two buses into the outputs. A patch cord is a pointer from a destination to its source's port,
 * so units read one another's buffers directly, and the graph counts readers to tell which units
 * need to run. Rendering and patching do nothing until initialise has succeeded and set ready_.
 */
#include "engines/brex/synth/bxmCore.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/ScopedFlushToZero.h"
#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

namespace
{
// Block geometry of the oscillators: 44 frames, and their step-table taps / 4 + 1 = 9
// history samples at 44100 Hz.
constexpr int kBlock = 44;
constexpr int kHistory = 9;

// Envelope states in which a voice is silent.
constexpr int kEnvelopeIdle = 72;
// renderVoices compares both numbers with the state of a voice's first two envelopes. The voice
// counts as silent only when each of the two reports one of them.
constexpr int kEnvelopeIdleToo = 73;

// Together with the next count this sizes the pool in allocateSources. A signal added there
// without raising its count here would be given memory past the end of the pool.
constexpr int kPerVoiceSignals = 2 + bxmCore::kKeyFollowers; // velocity, aftertouch, followers
constexpr int kGlobalSignals = 1 + bxmCore::kPads + 2 + 2;   // wheel, pads, input, engine out

// The source numbers of the ten gates, in gate order.
constexpr int kGateSources[BrexPatchGraph::kGateCount] = {source::kTriggClavier,
                                                          source::kTriggOffClavier,
                                                          source::kTriggFollowerFirst,
                                                          source::kTriggFollowerFirst + 1,
                                                          source::kTriggFollowerFirst + 2,
                                                          source::kTriggFollowerFirst + 3,
                                                          source::kTriggExtern1,
                                                          source::kTriggExtern2,
                                                          source::kFin1,
                                                          source::kFin2};
constexpr int kFin1Gate = 8;

// Turns values strictly between -kFlush and kFlush into zero, so that decaying sums don't trail
// off through ever smaller numbers. A value exactly at either limit passes unchanged, and so does
// NaN, because both comparisons have to hold.
float flush(float x) noexcept
{
    return (x > -bxmCore::kFlush && x < bxmCore::kFlush) ? 0.0f : x;
}

// Returns null instead of throwing when memory runs out, which lets initialise test its buffers in
// one expression. The count must not be negative, since it is cast to size_t.
std::unique_ptr<float[]> allocateZeroed(int count)
{
    std::unique_ptr<float[]> p(new (std::nothrow) float[static_cast<size_t>(count)]);
    if (p)
        std::fill(p.get(), p.get() + count, 0.0f);
    return p;
}

} // namespace

bxmCore::bxmCore() = default;

// Ports, tables and units point into one another, so teardown goes through the same ordered path
// that initialise uses rather than relying on member order alone.
bxmCore::~bxmCore()
{
    releaseModules();
}

// Returns 0 on success and 1 on failure. It may be called again, because it starts by releasing
// what an earlier call built. Only the channel count is taken from the record: the rate always
// starts at 44100 and changes through setSampleRate afterwards.
int bxmCore::initialise(const bxmCommand& record)
{
    releaseModules();
    rate_ = 44100.0f;
    period_ = 1.0f / rate_;
    channels_ = record.channels;
    // The units are constructed with this count; setDefaults replaces it with 16 once construction
    // has succeeded.
    voiceCount_ = 3;
    releaseReserve_ = 1;
    tune_ = 1.0f;

    blockLength_ = kBlock;
    historyLength_ = kHistory;
    // 9 + 44 = 53 floats for each signal: the history sits at indices 0 to 8 and the current block
    // at 9 to 52.
    signalLength_ = blockLength_ + historyLength_;
    // Room for 88 frames, which covers up to 43 frames left over from the last request plus one
    // new block of 44.
    bufferLength_ = 2 * blockLength_;

    // The tables come first because constructUnits hands the units pointers into them.
    bool ok = tables_.build();
    if (ok)
    {
        outLeft_ = allocateZeroed(bufferLength_);
        outRight_ = allocateZeroed(bufferLength_);
        // Bus sums, then a stereo pair for bus 2's effect chain while the outputs hold bus 1.
        bus_[0] = allocateZeroed(blockLength_);
        bus_[1] = allocateZeroed(blockLength_);
        scratch_[0] = allocateZeroed(blockLength_);
        scratch_[1] = allocateZeroed(blockLength_);
        primeLeft_ = allocateZeroed(blockLength_);
        primeRight_ = allocateZeroed(blockLength_);
        // The chain stops at the first failure, so allocateSources and constructUnits run only
        // when the plain buffers exist.
        ok = outLeft_ && outRight_ && bus_[0] && bus_[1] && scratch_[0] && scratch_[1] &&
             primeLeft_ && primeRight_ && input_.allocate() && allocateSources() &&
             constructUnits();
    }
    if (!ok)
    {
        // Frees whatever was built before the failure, so a failed core holds no memory and ready_
        // stays 0.
        releaseModules();
        return 1;
    }
    setDefaults();
    // Set last, since process, connect and renderBlock take this flag to mean that buffers, units
    // and defaults are all in place.
    ready_ = 1;
    return 0;
}

// Cuts one pool into the buffers of the core's own signals. A single allocation means a single
// point of failure, and releaseModules frees all the signals with one reset.
bool bxmCore::allocateSources()
{
    const int count = (kPerVoiceSignals * kVoices + kGlobalSignals) * signalLength_;
    sourcePool_ = allocateZeroed(count);
    if (!sourcePool_)
        return false;
    float* next = sourcePool_.get();
    // Gives each voice its own stretch of the pool. The pointer next is captured by reference and
    // moves on with each stretch, so the order of the calls below fixes the layout.
    const auto perVoice = [&](CoreSignal& s)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            s.base[v] = next;
            next += signalLength_;
            s.port[v] = bxmPort{};
            s.port[v].constant = 1;
            // Readers get a pointer to the start of the block, not of the stretch, so the history
            // is reached with indices -9 to -1.
            s.port[v].data = s.base[v] + historyLength_;
            s.port[v].historyLength = historyLength_;
            s.port[v].blockLength = blockLength_;
        }
    };
    // Gives one stretch to all voices: their pointers are equal, and the shared mark lets connect
    // send later voices to voice 0's port. The wheel and the pads pass constant 1 because
    // fillConstant writes one value across a block; input and engine output change from sample to
    // sample and pass 0.
    const auto global = [&](CoreSignal& s, int constant)
    {
        float* base = next;
        next += signalLength_;
        for (int v = 0; v < kVoices; ++v)
        {
            s.base[v] = base;
            s.port[v] = bxmPort{};
            s.port[v].constant = constant;
            s.port[v].shared = 1;
            s.port[v].data = base + historyLength_;
            s.port[v].historyLength = historyLength_;
            s.port[v].blockLength = blockLength_;
        }
    };
    perVoice(velocitySignal_);
    perVoice(aftertouchSignal_);
    for (CoreSignal& s : keyFollowerSignal_)
        perVoice(s);
    global(wheelSignal_, 1);
    for (CoreSignal& s : padSignal_)
        global(s, 1);
    for (CoreSignal& s : inputSignal_)
        global(s, 0);
    for (CoreSignal& s : engineOutSignal_)
        global(s, 0);
    // A gate port carries no samples; its reader follows the pointer to a record with state and
    // retrigger marks instead.
    for (int g = 0; g < BrexPatchGraph::kGateCount; ++g)
        for (int v = 0; v < kVoices; ++v)
        {
            gates_[g][v] = bxmGateRecord{};
            gatePorts_[g][v] = bxmPort{};
            gatePorts_[g][v].constant = 1;
            // The pointer leads into this object's own gates_ array, so the core must stay at its
            // address once ports have been handed out.
            gatePorts_[g][v].gate = &gates_[g][v];
            gatePorts_[g][v].kind = bxmPort::kGate;
            gatePorts_[g][v].historyLength = historyLength_;
            gatePorts_[g][v].blockLength = blockLength_;
        }
    return true;
}

// Stops at the first unit that fails and leaves cleaning up to initialise. Units behind that point
// were never constructed but are released all the same, so each release has to cope with that.
bool bxmCore::constructUnits()
{
    // The step table of the start rate only; another rate's comes with the change to it.
    const int rateClass = BrexBlepTable::classOf(rate_);
    if (!steps_[rateClass].build(rateClass))
        return false;
    // The oscillators receive the whole steps_ array, not one table, so that a table built later
    // for another rate class reaches them without constructing them again.
    for (int o = 0; o < kOscillators; ++o)
        if (oscillators_[o].construct(o + 1, voiceCount_, steps_, tables_.sine(),
                                      tables_.exp16().data()) != 0)
            return false;
    for (BrexFilter& f : filters_)
        if (f.construct(voiceCount_, blockLength_, historyLength_, &tables_.exp512(),
                        &tables_.exp8(), &tables_.tangent()) != 0)
            return false;
    for (int e = 0; e < kEnvelopes; ++e)
        if (envelopes_[e].construct(voiceCount_, blockLength_, historyLength_, e < 2 ? 2 : 1) != 0)
            return false;
    for (int b = 0; b < 2; ++b)
    {
        if (vcas_[b].construct(voiceCount_, blockLength_, historyLength_) != 0)
            return false;
        // Keeps each voice's VCA output pointer at hand for renderBus. These views are valid only
        // as long as the VCAs keep their buffers, and releaseModules sets them back to null.
        for (int v = 0; v < kVoices; ++v)
            vcaView_[b][v] = vcas_[b].output(v);
    }
    triggerDelay_.construct(voiceCount_, blockLength_, historyLength_);
    for (BrexSampleHold& h : sampleHolds_)
        if (h.construct(voiceCount_, blockLength_, historyLength_, &tables_.exp64()) != 0)
            return false;
    for (BrexFollower& f : followers_)
        if (f.construct(voiceCount_, blockLength_, historyLength_) != 0)
            return false;
    for (BrexLfo& l : lfos_)
        if (l.construct(voiceCount_, blockLength_, historyLength_, tables_.sine()) != 0)
            return false;
    if (mixer_.construct(voiceCount_, blockLength_, historyLength_) != 0 ||
        ringModulator_.construct(voiceCount_, blockLength_, historyLength_, tables_.sine()) != 0 ||
        shifter_.construct(voiceCount_, blockLength_, historyLength_, tables_.sine()) != 0 ||
        vowel_.construct(voiceCount_, blockLength_, historyLength_, &tables_.exp512(),
                         &tables_.tangent()) != 0 ||
        sequencer_.construct(16, blockLength_, historyLength_) != 0)
        return false;
    // From here on there is one effect for each bus, working on the bus sum. That is why the
    // delays, choruses and phasers are given the sample rate and no voice count.
    for (BrexStereoDelay& d : delays_)
        if (d.construct(rate_) != 0)
            return false;
    for (BrexChorus& c : choruses_)
        if (c.construct(rate_, tables_.sine()) != 0)
            return false;
    for (BrexPhaser& p : phasers_)
        if (p.construct(rate_, tables_.sine()) != 0)
            return false;
    for (BrexResonator& r : resonators_)
        r.construct();
    return noise_.construct(voiceCount_, blockLength_, historyLength_) == 0;
}

// Called by releaseModules before the shared tables go, so that no constructed unit outlives the
// tables it points into.
void bxmCore::releaseUnits() noexcept
{
    for (BrexOscillator& o : oscillators_)
        o.release();
    for (BrexFilter& f : filters_)
        f.release();
    for (BrexEnvelope& e : envelopes_)
        e.release();
    for (BrexVca& a : vcas_)
        a.release();
    noise_.release();
    for (BrexSampleHold& h : sampleHolds_)
        h.release();
    for (BrexFollower& f : followers_)
        f.release();
    for (BrexLfo& l : lfos_)
        l.release();
    mixer_.release();
    ringModulator_.release();
    shifter_.release();
    vowel_.release();
    sequencer_.release();
    for (BrexStereoDelay& d : delays_)
        d.release();
    for (BrexChorus& c : choruses_)
        c.release();
    for (BrexPhaser& p : phasers_)
        p.release();
    // The step tables go after the oscillators, which were constructed with pointers to them.
    for (BrexBlepTable& t : steps_)
        t.release();
}

// Resets settings and playing state but allocates nothing. The rate and block length must be set
// before it runs, because the smoothing coefficients are worked out from them.
void bxmCore::setDefaults() noexcept
{
    for (Voice& v : voices_)
        v = Voice{};
    for (OscillatorSettings& o : osc_)
        o = OscillatorSettings{};
    for (int f = 0; f < kFilters; ++f)
    {
        filter_[f] = FilterSettings{};
        filter_[f].baseCutoff = f == 0 ? 10000.0f : 1000.0f;
    }
    for (KeyFollowerSettings& k : keyFollower_)
        k = KeyFollowerSettings{};
    // Gives keyTrackScale a defined table index before any voice has had a note.
    for (auto& follower : followerIndex_)
        for (float& i : follower)
            i = static_cast<float>(BrexTables::kSemitoneUnity);
    // About 1.05946: twelve factors of this size multiply to 2, so twelve keys make one octave.
    oscillatorBase_ = static_cast<float>(std::pow(2.0, 1.0 / 12.0));
    filterBase_ = 2.0f;
    voiceCount_ = 16;
    requestedVoiceCount_ = 16;
    poly_ = 1;
    unison_ = 0;
    processAll_ = 0;
    glideAlways_ = 0;
    legato_ = 1;
    glideOn_ = 0;
    // A step of exactly 1 also means that glide is off: renderVoices then sets the pitch to the
    // note at once.
    glideStep_ = 1.0f;
    sustain_ = 0;
    wheel_ = Smoothed{};
    for (Smoothed& p : pads_)
        p = Smoothed{};
    // Smoothed values advance once a block, not once a sample, so the coefficient depends on the
    // block length as well as on the rate.
    aftertouchK_ = shared_synth::smoothingCoefficient(3.0f, rate_, blockLength_);
    controlK_ = shared_synth::smoothingCoefficient(0.1f, rate_, blockLength_);
    switches_ = OutputSwitches{};
    testPhase_ = 0.0;
    output_.initialise(rate_);
    graph_.reset();
    // Entry i holds (i + 1) / 127: index 0 gives about 0.0079, index 63 about 0.504 and index 126
    // exactly 1. Zero is not in the table, so an index has to be the velocity minus one.
    for (int i = 0; i < 127; ++i)
        velocityTable_[i] = static_cast<float>(i + 1) / 127.0f;
    spread_.initialise();
    for (int& n : stack_)
        n = -1;
    for (int& n : stackVelocity_)
        n = 0;
    stackDepth_ = 0;
    playMode_ = 2;
    pending_ = 0;
    noteEvent_ = 0;
    bus1Silent_ = bus2Silent_ = 1;
}

// Works on a core that is complete, half built or empty. ready_ drops first, then the units go
// before the tables they read.
void bxmCore::releaseModules() noexcept
{
    ready_ = 0;
    releaseUnits();
    tables_.release();
    outLeft_.reset();
    outRight_.reset();
    for (int b = 0; b < 2; ++b)
    {
        bus_[b].reset();
        scratch_[b].reset();
    }
    primeLeft_.reset();
    primeRight_.reset();
    input_.release();
    sourcePool_.reset();
    // The ports are members and outlive the pool, so their pointers are cleared here rather than
    // left aimed at freed memory.
    const auto clear = [](CoreSignal& s)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            s.base[v] = nullptr;
            s.port[v].data = nullptr;
        }
    };
    clear(velocitySignal_);
    clear(aftertouchSignal_);
    clear(wheelSignal_);
    for (CoreSignal& s : keyFollowerSignal_)
        clear(s);
    for (CoreSignal& s : padSignal_)
        clear(s);
    for (CoreSignal& s : inputSignal_)
        clear(s);
    for (CoreSignal& s : engineOutSignal_)
        clear(s);
    // renderBus skips a voice whose view is null.
    for (auto& bus : vcaView_)
        for (const float*& view : bus)
            view = nullptr;
    // The frames counted here lay in the output buffers that have just been freed.
    pending_ = 0;
}

// Before initialise this only stores the rate and updates the coefficients, and initialise then
// goes back to 44100, so the rate has to be sent again afterwards. On a ready core it cuts off all
// sounding voices first and then passes the new rate to each unit.
void bxmCore::setSampleRate(float rate) noexcept
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // rates.
    if (!(rate > 0.0f))
        return;
    // The rate's step table, which the plug-in has made already (BrexBlepTable::prepare) so that
    // this only points at it; without it the oscillators could not render at that rate.
    const int rateClass = BrexBlepTable::classOf(rate);
    // Leaves before rate_ changes, so a failed build keeps the core at its old rate with tables
    // that fit it.
    if (ready_ && steps_[rateClass].data() == nullptr && !steps_[rateClass].build(rateClass))
        return;
    rate_ = rate;
    period_ = 1.0f / rate;
    if (ready_)
    {
        // Every voice settles: envelopes idle, every unit told the voice is free, then one
        // block of the units without output so they act on it.
        for (int v = 0; v < kVoices; ++v)
        {
            // The loop runs over kVoices, not voiceCount_, so voices outside the current count
            // don't carry old state into the new rate.
            resetEnvelopes(v);
            voices_[v].state = kStateFree;
            // Each kind of unit has one record that is reused for every voice. Only the fields a
            // command needs are rewritten, so the others still hold values from the command
            // before.
            vcaRecord_.voice = v;
            vcaRecord_.state = kStateFree;
            for (BrexVca& a : vcas_)
                a.command(101, vcaRecord_);
            for (int f = 0; f < kFilters; ++f)
            {
                filterRecord_.voice = v;
                filterRecord_.state = kStateFree;
                filters_[f].command(4, filterRecord_);
            }
            for (int o = 0; o < kOscillators; ++o)
                sendOscillator(o, v, kStateFree, 500.0f);
            noiseRecord_.voice = v;
            noiseRecord_.state = kStateFree;
            noise_.command(38, noiseRecord_);
            sampleHoldRecord_.voice = v;
            sampleHoldRecord_.state = kStateFree;
            for (BrexSampleHold& h : sampleHolds_)
                h.command(54, sampleHoldRecord_);
            followerRecord_.voice = v;
            followerRecord_.state = kStateFree;
            for (BrexFollower& f : followers_)
                f.command(38, followerRecord_);
            lfoRecord_.voice = v;
            lfoRecord_.state = kStateFree;
            for (BrexLfo& l : lfos_)
                l.command(3, lfoRecord_);
            mixerRecord_.voice = v;
            mixerRecord_.state = kStateFree;
            mixer_.command(118, mixerRecord_);
            ringRecord_.voice = v;
            ringRecord_.flagOrState = kStateFree;
            ringModulator_.command(36, ringRecord_);
            shifterRecord_.voice = v;
            shifterRecord_.state = kStateFree;
            shifter_.command(36, shifterRecord_);
            vowelRecord_.index = v;
            vowelRecord_.state = kStateFree;
            vowel_.command(134, vowelRecord_);
        }
        // This pass comes before the units hear of the new rate, so they act on the free state
        // under the settings they have been running with.
        triggerDelay_.step();
        sequencer_.process();
        for (BrexLfo& l : lfos_)
            l.step();
        // Passing false includes the first two envelopes, which renderBlock would otherwise have
        // rendered itself.
        renderUnitsBlock(false);
        for (BrexFilter& f : filters_)
            f.setSampleRate(rate_);
        for (BrexOscillator& o : oscillators_)
            o.setSampleRate(rate_);
        for (BrexEnvelope& e : envelopes_)
            e.setSampleRate(rate_);
        for (BrexVca& a : vcas_)
            a.setSampleRate(rate_);
        noise_.setSampleRate(rate_);
        triggerDelay_.setSampleRate(rate_);
        for (BrexSampleHold& h : sampleHolds_)
            h.setSampleRate(rate_);
        for (BrexFollower& f : followers_)
            f.setSampleRate(rate_);
        for (BrexLfo& l : lfos_)
            l.setSampleRate(rate_);
        mixer_.setSampleRate(rate_);
        ringModulator_.setSampleRate(rate_);
        shifter_.setSampleRate(rate_);
        vowel_.setSampleRate(rate_);
        sequencer_.setSampleRate(rate_);
        for (BrexStereoDelay& d : delays_)
            d.setSampleRate(rate_);
        for (BrexChorus& c : choruses_)
            c.setSampleRate(rate_);
        for (BrexPhaser& p : phasers_)
            p.setSampleRate(rate_);
        for (BrexResonator& r : resonators_)
            r.setSampleRate(rate_);
    }
    else
        for (Voice& v : voices_)
            v.state = kStateFree;
    // A block lasts about 1.0 ms at 44100 Hz but about 0.46 ms at 96000 Hz. Smoothing and glide
    // advance once a block, so without new values they would run more than twice as fast at the
    // higher rate.
    aftertouchK_ = shared_synth::smoothingCoefficient(3.0f, rate_, blockLength_);
    controlK_ = shared_synth::smoothingCoefficient(0.1f, rate_, blockLength_);
    makeGlideStep();
    output_.setSampleRate(rate_);
}

// Follower numbers start at 1, so follower 1 reads followerIndex_[0]. Zero, or a number above
// kKeyFollowers, means no key tracking and returns the value unchanged.
float bxmCore::keyTrackScale(int follower, int voice, float value) const noexcept
{
    if (follower < 1 || follower > kKeyFollowers)
        return value;
    return value * tables_.semitoneRatioAt(followerIndex_[follower - 1][clampVoice(voice)]);
}

// ---------------------------------------------------------------------------------------------
// Render entry

int bxmCore::processReplacing(int& frames, float* left, float* right, int& more) noexcept
{
    // The host's samples are overwritten, so its buffers may hold anything beforehand.
    return process(frames, left, right, more, false);
}

// Adds to what the host's buffers hold, so the caller must have filled them first.
int bxmCore::processAccumulating(int& frames, float* left, float* right, int& more) noexcept
{
    return process(frames, left, right, more, true);
}

// Adds at most one block per call, so the caller must read back frames and repeat until it has
// enough. With nothing pending, a request for 20 renders 44, hands out 20 and keeps 24; a request
// for 30 then appends at index 24, making 68, and keeps 38. A request for 100 on an empty queue
// gets only 44.
int bxmCore::process(int& frames, float* left, float* right, int& more, bool add) noexcept
{
    const shared_synth::ScopedFlushToZero ftz;
    // A negative request counts as zero, so no byte count below can wrap round to a huge size.
    int n = std::max(frames, 0);
    if (!ready_)
    {
        // A silent engine still hands out frames, so the caller's loop ends; its buffers stay
        // as they were.
        frames = std::min(n, blockLength_);
        more = 0;
        return 0;
    }
    // Rendering only when the pending frames fall short of the request keeps the buffer within
    // bounds: at least one frame more than was pending is then handed out, so no more than 43 of
    // the sum remain, and the next append ends within 87 of the 88 places.
    if (n > 0 && pending_ < n)
    {
        renderBlock(outLeft_.get() + pending_, outRight_.get() + pending_);
        pending_ += blockLength_;
    }
    n = std::min(pending_, n);
    if (n > 0)
    {
        // Delivers one channel and closes the gap. It reads pending_ by reference, so that count
        // may be lowered only after both channels are done, or the second would move too few
        // frames.
        const auto hand = [&](float* internal, float* host)
        {
            if (add)
                for (int i = 0; i < n; ++i)
                    host[i] += internal[i];
            else
                std::memcpy(host, internal, sizeof(float) * static_cast<size_t>(n));
            // The two ranges can overlap, hence memmove and not memcpy.
            std::memmove(internal, internal + n, sizeof(float) * static_cast<size_t>(pending_ - n));
        };
        hand(outLeft_.get(), left);
        // With any channel count other than 2 the right host buffer is not touched, so it need not
        // exist.
        if (channels_ == 2)
            hand(outRight_.get(), right);
        pending_ -= n;
    }
    frames = n;
    more = pending_ > 0 ? 1 : 0;
    return 0;
}

// Input is queued here and taken out one block at a time by readInputBlock. Of a call with more
// than kCapacity frames only the first kCapacity are passed on.
int bxmCore::pushInput(int frames, const float* left, const float* right) noexcept
{
    // Nobody reads the input: keep no queue, so nothing piles up for a later reader.
    if (!graph_.isSourceInUse(source::kExterneLeft) && !graph_.isSourceInUse(source::kExterneRight))
    {
        input_.empty();
        return 0;
    }
    input_.push(std::min(frames, BrexInputQueue::kCapacity), left, right);
    return 0;
}

// Silences what the old sound left behind when a new one is loaded. Settings and patch cords stay
// as they are.
void bxmCore::resetVoices() noexcept
{
    if (!ready_)
        return;
    for (int v = 0; v < kVoices; ++v)
    {
        // The voice's state is left alone on purpose: the next renderVoices finds a sounding voice
        // with idle envelopes and processes it once more, which is how the units learn that it is
        // free.
        resetEnvelopes(v);
        // The first note of the new sound starts at its own pitch, not gliding from the old
        // sound's last.
        voices_[v].glideRestart = 1;
    }
    // A voice left running has rendered ahead with the old settings and pitch.
    for (BrexOscillator& o : oscillators_)
        o.dropRenderedAhead();
    // A voice left running kept its filters ringing with the old sound, and their look-ahead
    // held the old sound still to come: the new sound's first note began on a burst of it.
    for (BrexFilter& f : filters_)
        f.restartVoices();
    // A solo voice is never freed: its VCAs' DC blockers held the old sound's DC, and the
    // first note of the new one began on it (a sync lead after a square lead 3 dB loud).
    for (BrexVca& a : vcas_)
        a.settleVoices();
    for (BrexStereoDelay& d : delays_)
        d.clear();
    for (BrexChorus& c : choruses_)
        c.clear();
    // pending_ keeps its value, so frames already queued go out as silence and the number of
    // frames the host receives is not disturbed.
    std::fill(outLeft_.get(), outLeft_.get() + bufferLength_, 0.0f);
    std::fill(outRight_.get(), outRight_.get() + bufferLength_, 0.0f);
    input_.zero();
    // Only a mark for the next renderBlock: settings that arrive before then are included when
    // gains and cutoffs jump to their targets.
    settleGains_ = true;
}

// ---------------------------------------------------------------------------------------------
// One block

void bxmCore::moveHistory(float* base) const noexcept
{
    // Copies the last 9 samples of the finished block, indices 44 to 52, to the front at 0 to 8.
    // It has to run before the new block is written, or the history would be taken from the wrong
    // block.
    std::memmove(base, base + blockLength_, sizeof(float) * static_cast<size_t>(historyLength_));
}

// Fits shared signals only, because it writes through voice 0's pointers. With a signal that has a
// buffer per voice, the other voices would keep their old values.
void bxmCore::fillConstant(CoreSignal& signal, float value) noexcept
{
    moveHistory(signal.base[0]);
    std::fill(signal.port[0].data, signal.port[0].data + blockLength_, value);
}

// Runs ahead of the voices and units so that a cord from the wheel, a pad or the input delivers
// this block's values.
void bxmCore::renderGlobalSources() noexcept
{
    // While nothing reads the wheel its value is held at zero, so a cord made later ramps up from
    // zero to the target. The pads below behave the same way.
    if (graph_.isSourceInUse(source::kWheel))
    {
        // Covers a fixed share of the remaining distance per block: with a share of 0.1 and a
        // target of 1 the value goes 0, 0.1, 0.19, 0.271.
        wheel_.current += (wheel_.target - wheel_.current) * controlK_;
        fillConstant(wheelSignal_, wheel_.current);
    }
    else
        wheel_.current = 0.0f;

    readInputBlock();

    for (int p = 0; p < kPads; ++p)
    {
        if (graph_.isSourceInUse(source::kPadFirst + p))
        {
            pads_[p].current += (pads_[p].target - pads_[p].current) * controlK_;
            fillConstant(padSignal_[p], pads_[p].current);
        }
        else
            pads_[p].current = 0.0f;
    }
}

void bxmCore::readInputBlock() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        if (!graph_.isSourceInUse(source::kExterneLeft + c))
            continue;
        CoreSignal& s = inputSignal_[c];
        moveHistory(s.base[0]);
        float* block = s.port[0].data;
        if (!input_.hasData())
            std::fill(block, block + blockLength_, 0.0f);
        else if (input_.available() >= blockLength_)
            std::memcpy(block, input_.channel(c) + input_.readPosition(),
                        sizeof(float) * static_cast<size_t>(blockLength_));
    }
    // Moves on once, after both channels have been copied, because they share one read position.
    input_.advance(blockLength_);
}

// Decides which voices sound and tells each unit the state, pitch and cutoff to use; the samples
// themselves come from renderUnitsBlock afterwards. The first two envelopes must already be
// rendered for this block, since their states make the decision.
WAVORIUM_AVX2_CLONES void bxmCore::renderVoices() noexcept
{
    const bool aftertouchInUse = graph_.isSourceInUse(source::kAftertouch);
    for (int v = 0; v < voiceCount_; ++v)
    {
        Voice& voice = voices_[v];
        const int s1 = envelopes_[0].state(v);
        const int s2 = envelopes_[1].state(v);
        const bool idle1 = s1 == kEnvelopeIdle || s1 == kEnvelopeIdleToo;
        const bool idle2 = s2 == kEnvelopeIdle || s2 == kEnvelopeIdleToo;
        bool processed = false;
        // One running envelope is enough, so a long release on one bus keeps the voice alive for
        // both.
        if (!idle1 || !idle2)
        {
            voice.state = kStateSounding;
            processed = true;
        }
        else
        {
            if (voice.state == kStateSounding)
            {
                // Processed once more so the units see the voice go free.
                voice.state = kStateFree;
                resetEnvelopes(v);
                processed = true;
            }
            // A silent voice forgets its pressure, so the next note it gets does not begin with
            // the last one's.
            voice.aftertouch = 0.0f;
            voice.aftertouchTarget = 0.0f;
        }
        // A voice that has just gone free still gets past this point, because processed was set
        // for it above.
        if (!processed && !processAll_)
            continue;

        if (aftertouchInUse)
        {
            voice.aftertouch += (voice.aftertouchTarget - voice.aftertouch) * aftertouchK_;
            float* base = aftertouchSignal_.base[v];
            moveHistory(base);
            std::fill(base + historyLength_, base + signalLength_, voice.aftertouch);
        }
        else
            voice.aftertouch = 0.0f;

        // A note below 1 means that the voice has none. It then keeps its last pitch, here and in
        // the glide branches below.
        if (glideStep_ == 1.0f || !glideOn_)
        {
            if (voice.note >= 1)
                voice.pitch = static_cast<float>(voice.note);
        }
        else if (voice.glideRestart && voice.note >= 1)
        {
            // A voice without a note keeps its restart for the note it gets: taken here, it
            // set the pitch to the no-note mark and that note glided up from below the keys.
            voice.glideRestart = 0;
            voice.pitch = static_cast<float>(voice.note);
        }
        else if (voice.note >= 1)
        {
            // Moves a fixed distance in notes per block and stops at the target instead of
            // overshooting. From 60 to 61 with a step of 0.4 the pitch goes 60.4, 60.8, 61.
            const float note = static_cast<float>(voice.note);
            voice.pitch = voice.pitch < note ? std::min(voice.pitch + glideStep_, note)
                                             : std::max(voice.pitch - glideStep_, note);
        }

        // Here and below, units learn the voice's state before renderUnitsBlock runs them. Those
        // that no cord uses are passed over to save the calls.
        for (int b = 0; b < 2; ++b)
            if (vcas_[b].inUse())
            {
                vcaRecord_.voice = v;
                vcaRecord_.state = voice.state;
                vcas_[b].command(101, vcaRecord_);
            }
        mixerRecord_.voice = v;
        mixerRecord_.state = voice.state;
        mixer_.command(118, mixerRecord_);
        if (vowel_.inUse())
        {
            vowelRecord_.index = v;
            vowelRecord_.state = voice.state;
            vowel_.command(134, vowelRecord_);
        }
        if (shifter_.inUse())
        {
            shifterRecord_.voice = v;
            shifterRecord_.state = voice.state;
            shifter_.command(36, shifterRecord_);
        }
        if (ringModulator_.inUse())
        {
            ringRecord_.voice = v;
            ringRecord_.flagOrState = voice.state;
            ringModulator_.command(36, ringRecord_);
        }
        if (noise_.inUse())
        {
            noiseRecord_.voice = v;
            noiseRecord_.state = voice.state;
            noise_.command(38, noiseRecord_);
        }
        for (BrexSampleHold& h : sampleHolds_)
            if (h.inUse())
            {
                sampleHoldRecord_.voice = v;
                sampleHoldRecord_.state = voice.state;
                h.command(54, sampleHoldRecord_);
            }
        for (BrexFollower& f : followers_)
            if (f.inUse())
            {
                followerRecord_.voice = v;
                followerRecord_.state = voice.state;
                f.command(38, followerRecord_);
            }
        for (BrexLfo& l : lfos_)
            if (l.inUse())
            {
                lfoRecord_.voice = v;
                lfoRecord_.state = voice.state;
                l.command(3, lfoRecord_);
            }
        // The followers come before the filters and oscillators, which read them through
        // keyTrackScale. A follower either moves along with the glide or jumps straight to the
        // note; the second kind keeps its last value while the voice has no note.
        for (int k = 0; k < kKeyFollowers; ++k)
        {
            if (keyFollower_[k].useGlidedPitch)
                followerUpdate(k, v, voice.pitch);
            else if (voice.note >= 1)
                followerUpdate(k, v, static_cast<float>(voice.note));
        }
        for (int f = 0; f < kFilters; ++f)
        {
            if (!filters_[f].inUse())
                continue;
            // All the factors are ratios, with 1 as the neutral value. A base of 1000 with a
            // tracking ratio of 2 gives 2000, and a sequencer ratio of 1.5 makes that 3000. A
            // sequencer selector outside 1 to 4 adds no factor.
            const FilterSettings& fs = filter_[f];
            float cutoff =
                keyTrackScale(fs.followerSelector, v, fs.baseCutoff) * fs.followerScale * tune_;
            if (fs.sequencerSelector >= 1 && fs.sequencerSelector <= 4)
                cutoff *= sequencer_.outputRatio(fs.sequencerSelector);
            sendFilter(f, v, voice.state, cutoff);
        }
        for (int o = 0; o < kOscillators; ++o)
        {
            // Oscillators that are not per voice are skipped because renderBlock has already sent
            // theirs; sending them again here would replace the fixed frequency with a tracked
            // one.
            const OscillatorSettings& os = osc_[o];
            if (!os.perVoice || !oscillators_[o].inUse())
                continue;
            float frequency = keyTrackScale(os.followerSelector, v, kBaseFrequency) *
                              spread_.pitch(v) * os.rangeFactor * os.fineFactor * os.followerScale *
                              tune_;
            if (os.sequencerSelector >= 1 && os.sequencerSelector <= 4)
                frequency *= sequencer_.outputRatio(os.sequencerSelector);
            sendOscillator(o, v, voice.state, frequency);
        }
    }
}

// Fills every field listed here on each call, because one record serves all oscillators and would
// otherwise carry over the width or sync mode of the one before.
void bxmCore::sendOscillator(int o, int v, int state, float frequency) noexcept
{
    const OscillatorSettings& os = osc_[o];
    oscRecord_.voice = v;
    oscRecord_.state = state;
    oscRecord_.frequency = frequency;
    oscRecord_.width = os.width;
    oscRecord_.constant = os.constant;
    oscRecord_.syncMode = os.syncMode;
    oscillators_[o].command(3, oscRecord_);
}

// Sends two commands: code 3 with the sound settings, then code 4 with the state. The state field
// is written between them, so code 3 must not depend on it.
void bxmCore::sendFilter(int f, int v, int state, float cutoff) noexcept
{
    const FilterSettings& fs = filter_[f];
    filterRecord_.voice = v;
    filterRecord_.cutoff = cutoff;
    filterRecord_.resonance = fs.valueA;
    filterRecord_.spread = fs.valueB;
    filterRecord_.type = fs.mode;
    filterRecord_.gainDb = fs.valueC;
    filters_[f].command(3, filterRecord_);
    filterRecord_.state = state;
    filters_[f].command(4, filterRecord_);
}

// Acts on all envelopes of the voice, not just the two that decide whether it sounds. Changing the
// voice's state is left to the caller.
void bxmCore::resetEnvelopes(int v) noexcept
{
    envelopeRecord_.voice = v;
    for (BrexEnvelope& e : envelopes_)
        e.command(53, envelopeRecord_);
}

// Pass true only when the first two envelopes have already been rendered for this block, since a
// second pass would advance them twice. The order matters for cords: a source that runs after its
// reader has not yet produced this block when it is read. The VCAs come last so that they pick up
// what the other units have just made.
void bxmCore::renderUnitsBlock(bool output) noexcept
{
    if (!output)
    {
        envelopes_[0].renderBlock();
        envelopes_[1].renderBlock();
    }
    for (int e = 2; e < kEnvelopes; ++e)
        envelopes_[e].renderBlock();
    for (BrexOscillator& o : oscillators_)
        o.process();
    for (BrexFilter& f : filters_)
        f.process();
    mixer_.process();
    noise_.renderBlock();
    vowel_.process();
    ringModulator_.process();
    shifter_.process();
    for (BrexSampleHold& h : sampleHolds_)
        h.process();
    for (BrexFollower& f : followers_)
        f.process();
    for (BrexVca& a : vcas_)
        a.process();
}

// Writes over the bus sums, so it has to run after they are cleared and before renderBus adds the
// voices on top.
void bxmCore::renderTestTone(bool bus1, bool bus2) noexcept
{
    // The tone reads the sine table; L is its length.
    constexpr double kLength = BrexTables::kPoints;
    const float* table = tables_.sine();
    // Table points per frame. At 44100 Hz a 440 Hz tone passes through 440 / 44100, about 0.998
    // percent, of the table with each frame.
    const double step = 440.0 * static_cast<double>(period_) * kLength;
    float* bus1Block = bus_[0].get();
    float* bus2Block = bus_[1].get();
    for (int i = 0; i < blockLength_; ++i)
    {
        // The phase is a member and carries on from block to block; starting again at zero would
        // make a click every 44 frames.
        testPhase_ += step;
        while (testPhase_ > kLength - 1.0)
            testPhase_ -= kLength;
        const int k = static_cast<int>(testPhase_);
        const float f = static_cast<float>(testPhase_ - k);
        // Blends two neighbouring table points: a fraction of 0.25 takes three quarters of point k
        // and one quarter of the next. The factor in front holds the peak at a quarter of full
        // scale.
        const float x = 0.25f * ((1.0f - f) * table[k] + f * table[k + 1]);
        if (bus1)
            bus1Block[i] = x;
        if (bus2)
            bus2Block[i] = x;
    }
}

// Bus 0 writes gate 8 and bus 1 gate 9. The retrigger marks are set on opening only, so a closing
// gate does not count as a new start.
void bxmCore::setEndGate(int bus, bool on) noexcept
{
    bxmGateRecord& gate = gates_[kFin1Gate + bus][0];
    gate.state = on ? 1 : 0;
    gate.anyVoiceState = gate.state;
    if (on)
    {
        gate.retrigger = 1;
        gate.anyVoiceRetrigger = 1;
    }
}

// Drops the retrigger marks but leaves the gate states, so a held note stays on without starting
// its readers afresh in each block.
void bxmCore::clearGateRetriggers() noexcept
{
    for (int g = 0; g < BrexPatchGraph::kGateCount; ++g)
    {
        if (!graph_.isSourceInUse(kGateSources[g]))
            continue;
        for (bxmGateRecord& r : gates_[g])
        {
            r.retrigger = 0;
            r.anyVoiceRetrigger = 0;
        }
    }
}

// Sums the sounding voices of one bus, runs the bus effects and puts the result into the outputs.
// Bus 0 has to be rendered before bus 1, which looks at bus1Silent_ to choose between overwriting
// and adding.
WAVORIUM_AVX2_CLONES void bxmCore::renderBus(int bus, bool busInUse, float* left,
                                             float* right) noexcept
{
    int& silent = bus == 0 ? bus1Silent_ : bus2Silent_;
    // Assumed silent until the end is reached, so the early return reports that the outputs were
    // not written.
    silent = 1;
    if (!busInUse)
        return;
    float* sum = bus_[bus].get();
    for (int v = 0; v < kVoices; ++v)
    {
        const float* view = vcaView_[bus][v];
        if (voices_[v].state != kStateSounding || view == nullptr)
            continue;
        // Each voice has its own gain for each bus, taken from the spread.
        const float g = bus == 0 ? spread_.bus1Gain(v) : spread_.bus2Gain(v);
        for (int i = 0; i < blockLength_; ++i)
            sum[i] = flush(sum[i] + view[i] * g);
    }

    if (graph_.isSourceInUse(kGateSources[kFin1Gate + bus]))
    {
        // Follows the sum before resonator, chorus and delay, so an effect's tail does not hold
        // the gate open. Zero means no change, a positive result opens the gate and a negative one
        // closes it.
        const int change = output_.followEndGate(bus, sum, blockLength_);
        if (change != 0)
            setEndGate(bus, change > 0);
    }

    // Collects the factors for the dry part of the bus. With the resonator on and a delay dry
    // factor of 0.5 it becomes 2 * 0.5 = 1; a chorus dry factor of 0.5 on top makes it 0.5.
    float scale = 1.0f;
    if (switches_.resonator[bus])
    {
        resonators_[bus].process(sum, blockLength_);
        scale *= 2.0f;
    }
    if (switches_.delay[bus])
        scale *= switches_.delayDry;
    if (switches_.chorusPhaser[bus])
        scale *= switches_.chorusPhaserDry;

    // Bus 2 over bus 1 with both of its effects on: its dry products go into a pair of its
    // own, the chorus or phaser adds its wet signal there and the stereo-input delay runs over
    // the pair, as on bus 1; the pair is then added to the outputs.
    const bool chorusOn = switches_.chorusPhaser[bus];
    const bool delayOn = switches_.delay[bus];
    const bool overBus1 = bus == 1 && !bus1Silent_;
    const int n = blockLength_;
    if (overBus1 && chorusOn && delayOn)
    {
        float* l = scratch_[0].get();
        float* r = scratch_[1].get();
        // The final false asks for overwriting rather than adding, so the scratch pair needs no
        // clearing between blocks.
        output_.applyBusGains(bus, scale, sum, l, r, n, false);
        chorusPhaser(bus, sum, l, r);
        delays_[bus].processStereo(l, r, l, r, n);
        for (int i = 0; i < n; ++i)
        {
            left[i] += l[i];
            right[i] += r[i];
        }
    }
    else
    {
        // Adds only when bus 1 has already written these outputs. Otherwise it must overwrite,
        // because the memory may still hold frames from earlier blocks.
        output_.applyBusGains(bus, scale, sum, left, right, n, overBus1);
        // The chorus or phaser runs before the delay, so the echoes repeat its result. A delay on
        // its own reads just the mono sum and therefore cannot pick up bus 1's sound, which is why
        // that case needs no scratch pair.
        if (chorusOn)
        {
            chorusPhaser(bus, sum, left, right);
            if (delayOn)
                delays_[bus].processStereo(left, right, left, right, n);
        }
        else if (delayOn)
            delays_[bus].processMono(sum, left, right, n);
    }
    silent = 0;
}

// One switch picks chorus or phaser for both buses, so the two are never heard together. Mind the
// argument order of process: left output, length, input, right output.
void bxmCore::chorusPhaser(int bus, const float* in, float* left, float* right) noexcept
{
    if (switches_.chorusSelected)
        choruses_[bus].process(left, blockLength_, in, right);
    else
        phasers_[bus].process(left, blockLength_, in, right);
}

// The order of steps is fixed by who reads whom: control units first, then the first two
// envelopes, whose states renderVoices needs, then voices, units and buses. Both pointers must
// have room for a full block.
void bxmCore::renderBlock(float* left, float* right) noexcept
{
    if (!ready_)
        return;
    if (settleGains_)
    {
        // Happens once after resetVoices: gains and cutoffs jump to their targets, so the new
        // sound does not begin with a sweep from the old one's values.
        settleGains_ = false;
        for (BrexVca& vca : vcas_)
            vca.settleVolume();
        for (BrexFilter& f : filters_)
            f.settleCutoffs();
        output_.settle();
    }
    // A bus counts as in use when its envelope has a reader. connect takes that reader whenever a
    // cord goes into the VCA's audio input.
    const bool env1 = graph_.isInUse(BrexUnit::envelopeVca1);
    const bool env2 = graph_.isInUse(BrexUnit::envelopeVca2);

    for (BrexLfo& l : lfos_)
        l.step();
    // Cleared before the rendering starts, so the test at the end reacts only to a note that came
    // in after this point.
    noteEvent_ = 0;
    sequencer_.process();
    triggerDelay_.step();
    envelopes_[0].renderBlock();
    envelopes_[1].renderBlock();
    renderGlobalSources();
    // Shared oscillators (keyboard tracking off) run voice 0 alone at a fixed base.
    for (int o = 0; o < kOscillators; ++o)
    {
        // With a range factor of 2 and the other factors at 1 this sends 500 * 2 = 1000 Hz,
        // whatever note is played.
        const OscillatorSettings& os = osc_[o];
        if (!os.perVoice)
            sendOscillator(o, 0, kStateSounding,
                           os.rangeFactor * os.fineFactor * tune_ * os.followerScale * 500.0f);
    }
    renderVoices();
    renderUnitsBlock(true);

    // Both the test tone and renderBus build on these sums, so the last block's samples have to go
    // first.
    std::fill(bus_[0].get(), bus_[0].get() + blockLength_, 0.0f);
    std::fill(bus_[1].get(), bus_[1].get() + blockLength_, 0.0f);
    if (switches_.testTone)
        renderTestTone(env1, env2);

    renderBus(0, env1, left, right);
    renderBus(1, env2, left, right);

    // The units have already run, so a cord from the engine output hears this mix one block later.
    // The copy is made ahead of the master gain, which therefore does not affect the feedback.
    for (int c = 0; c < 2; ++c)
    {
        if (!graph_.isSourceInUse(source::kBxmLeft + c))
            continue;
        CoreSignal& s = engineOutSignal_[c];
        moveHistory(s.base[0]);
        std::memcpy(s.port[0].data, c == 0 ? left : right,
                    sizeof(float) * static_cast<size_t>(blockLength_));
    }

    // Neither bus has written the outputs in this case, so they may still hold frames from an
    // earlier block.
    if (bus1Silent_ && bus2Silent_)
    {
        std::fill(left, left + blockLength_, 0.0f);
        std::fill(right, right + blockLength_, 0.0f);
    }
    output_.applyMasterGain(left, right, blockLength_);

    // A note that arrived during the block keeps its retrigger marks for the next one.
    if (!noteEvent_)
        clearGateRetriggers();
}

// ---------------------------------------------------------------------------------------------
// Patch cords

bxmCore::CoreSignal* bxmCore::coreSignal(int s) noexcept
{
    // Keeps the lookup in one place. Casting const away is allowed because this overload is called
    // on a core that is not const.
    return const_cast<CoreSignal*>(static_cast<const bxmCore*>(this)->coreSignal(s));
}

// Returns null for numbers that belong to gates or units, so callers have to test the result.
const bxmCore::CoreSignal* bxmCore::coreSignal(int s) const noexcept
{
    using namespace source;
    if (s >= kKeyFollowerFirst && s < kKeyFollowerFirst + kKeyFollowers)
        return &keyFollowerSignal_[s - kKeyFollowerFirst];
    if (s >= kPadFirst && s < kPadFirst + kPads)
        return &padSignal_[s - kPadFirst];
    switch (s)
    {
    case kWheel:
        return &wheelSignal_;
    case kVelocity:
        return &velocitySignal_;
    case kAftertouch:
        return &aftertouchSignal_;
    case kExterneLeft:
    case kExterneRight:
        return &inputSignal_[s - kExterneLeft];
    case kBxmLeft:
    case kBxmRight:
        return &engineOutSignal_[s - kBxmLeft];
    default:
        return nullptr;
    }
}

// Gates are looked up first, where a negative index means that the source is not one. The voice is
// clamped, so a number out of range yields the port of an existing voice.
const bxmPort* bxmCore::corePort(int s, int voice) const noexcept
{
    const int v = clampVoice(voice);
    const int g = BrexPatchGraph::gateOf(s);
    if (g >= 0)
        return &gatePorts_[g][v];
    const CoreSignal* signal = coreSignal(s);
    return signal ? &signal->port[v] : nullptr;
}

// Finds the unit behind a source number by range and splits the offset into unit and output. An
// LFO offset of 7 gives 7 / 5 = LFO 1 and 7 % 5 = output 2. Null means that no unit owns the
// number, and callers then try corePort.
bxmPort* bxmCore::unitPort(int s, int voice) noexcept
{
    using namespace source;
    // The division uses s itself without taking off kOscFirst, so the oscillator numbers have to
    // start at 0.
    if (s >= kOscFirst && s < kOscFirst + kOscillators * kOscOutputs)
        return oscillators_[s / kOscOutputs].outputPort(s % kOscOutputs, voice);
    if (s >= kOscTriggFirst && s < kOscTriggFirst + kOscillators)
        return oscillators_[s - kOscTriggFirst].outputPort(BrexOscillator::kGate, voice);
    if (s >= kFilterFirst && s < kFilterFirst + kFilters)
        return filters_[s - kFilterFirst].outputPort(voice);
    if (s >= kEnvelopeFirst && s < kEnvelopeFirst + kEnvelopes)
        return envelopes_[s - kEnvelopeFirst].outputPort(voice);
    if (s >= kNoiseFirst && s < kNoiseFirst + BrexNoise::kOutputs)
        return noise_.outputPort(s - kNoiseFirst, voice);
    if (s == kTriggerDelayFirst || s == kTriggerDelayFirst + 1)
        return triggerDelay_.outputPort(s - kTriggerDelayFirst, voice);
    if (s == kSampleHoldFirst || s == kSampleHoldFirst + 1)
        return sampleHolds_[s - kSampleHoldFirst].outputPort(voice);
    if (s == kRingMod)
        return ringModulator_.outputPort(voice);
    if (s == kFormant)
        return vowel_.outputPort(voice);
    if (s >= kSequencerFirst && s < kSequencerFirst + 13)
        return sequencer_.outputPort(s - kSequencerFirst, voice);
    if (s >= kShiftFirst && s < kShiftFirst + 3)
        return shifter_.outputPort(s - kShiftFirst, voice);
    if (s >= kMixerFirst && s < kMixerFirst + BrexMixer::kChannels)
        return mixer_.outputPort(s - kMixerFirst, voice);
    if (s >= kLfo1First && s < kLfo1First + 10)
        return lfos_[(s - kLfo1First) / 5].outputPort((s - kLfo1First) % 5, voice);
    if (s == kLfoTriggFirst || s == kLfoTriggFirst + 1)
        return lfos_[s - kLfoTriggFirst].outputPort(BrexLfo::kGate, voice);
    if (s >= kFollowerFirst && s < kFollowerFirst + 12)
        return followers_[(s - kFollowerFirst) / 3].outputPort((s - kFollowerFirst) % 3, voice);
    return nullptr;
}

// Counts one reader per call, whether or not a port is found, so each call needs its own
// releaseReader later. Ask unitPort or corePort directly to look up a port without counting.
bxmPort* bxmCore::takeSourcePort(int s, int voice) noexcept
{
    graph_.takeReader(s);
    if (bxmPort* p = unitPort(s, voice))
        return p;
    return const_cast<bxmPort*>(corePort(s, voice));
}

// Splits a destination number in the same way as unitPort splits a source. A null port unplugs the
// input, and a number outside all the ranges is ignored.
void bxmCore::connectInput(int d, int v, bxmPort* port) noexcept
{
    using namespace destination;
    if (d >= kOscFirst && d < kOscFirst + kOscillators * kOscInputs)
        oscillators_[d / kOscInputs].connectInput(d % kOscInputs, v, port);
    else if (d >= kFilterFirst && d < kFilterFirst + kFilters * kFilterInputs)
        filters_[(d - kFilterFirst) / kFilterInputs].connectInput(
            (d - kFilterFirst) % kFilterInputs, v, port);
    else if (d == kInputVca1 || d == kInputVca2)
    {
        // The VCA has a separate call for unplugging its audio input, so null is turned into that
        // call instead of being passed on.
        if (port != nullptr)
            vcas_[d - kInputVca1].connectAudio(v, port);
        else
            vcas_[d - kInputVca1].disconnectAudio(v);
    }
    else if (d == kAmVca1 || d == kAmVca2)
        vcas_[d - kAmVca1].connectAm(v, port);
    else if (d >= kEnvelopeTriggFirst && d < kEnvelopeTriggFirst + kEnvelopes)
        envelopes_[d - kEnvelopeTriggFirst].connectGate(v, port);
    else if (d == kNoiseFirst || d == kNoiseFirst + 1)
        noise_.connectInput(d - kNoiseFirst, v, port);
    else if (d == kTriggerDelayFirst || d == kTriggerDelayFirst + 1)
        triggerDelay_.connectInput(d - kTriggerDelayFirst, v, port);
    else if (d >= kMixerInputFirst && d < kMixerInputFirst + BrexMixer::kChannels)
        mixer_.connectInput(d - kMixerInputFirst, BrexMixer::kInput, v, port);
    else if (d >= kMixerAmFirst && d < kMixerAmFirst + BrexMixer::kChannels)
        mixer_.connectInput(d - kMixerAmFirst, BrexMixer::kAm, v, port);
    else if (d >= kSequencerFirst && d < kSequencerFirst + BrexSequencer::kInputs)
    {
        // The sequencer is not per voice and takes its input from voice 0's port alone; the calls
        // for other voices are dropped.
        if (v == 0)
            sequencer_.connectInput(d - kSequencerFirst, port);
    }
    else if (d >= kFormantFirst && d < kFormantFirst + BrexVowelFilter::kInputs)
        vowel_.connectInput(d - kFormantFirst, v, port);
    else if (d >= kShiftFirst && d < kShiftFirst + 4)
        shifter_.connectInput(d - kShiftFirst, v, port);
    else if (d >= kRingModFirst && d < kRingModFirst + 4)
        ringModulator_.connectInput(d - kRingModFirst, v, port);
    else if (d >= kLfoFirst && d < kLfoFirst + 4)
        lfos_[(d - kLfoFirst) / 2].connectInput((d - kLfoFirst) % 2, v, port);
    else if (d >= kFollowerFirst && d < kFollowerFirst + 8)
        followers_[(d - kFollowerFirst) / 2].connectInput((d - kFollowerFirst) % 2, v, port);
    else if (d >= kSampleHoldFirst && d < kSampleHoldFirst + 6)
        sampleHolds_[(d - kSampleHoldFirst) / 3].connectInput((d - kSampleHoldFirst) % 3, v, port);
}

// Works out all the flags afresh from the graph after each change of cords, which keeps them right
// without tracking single changes. renderVoices and the units rely on them to leave out idle work.
void bxmCore::refreshUnitUse() noexcept
{
    // The stride of 5 used below has to equal kOscOutputs, by which unitPort divides.
    for (int o = 0; o < kOscillators; ++o)
    {
        for (int k = 0; k < source::kOscOutputs; ++k)
            oscillators_[o].setOutputUsed(k, graph_.isSourceInUse(source::kOscFirst + 5 * o + k));
        oscillators_[o].setOutputUsed(BrexOscillator::kGate,
                                      graph_.isSourceInUse(source::kOscTriggFirst + o));
    }
    for (int f = 0; f < kFilters; ++f)
        filters_[f].setInUse(graph_.isInUse(BrexUnit::filter1 + f));
    for (int e = 0; e < kEnvelopes; ++e)
        envelopes_[e].setInUse(graph_.isInUse(BrexUnit::envelopeVca1 + e));
    for (int k = 0; k < BrexNoise::kOutputs; ++k)
        noise_.setOutputUsed(k, graph_.isSourceInUse(source::kNoiseFirst + k));
    triggerDelay_.setInUse(graph_.isInUse(BrexUnit::triggerDelay));
    for (int h = 0; h < 2; ++h)
        sampleHolds_[h].setInUse(graph_.isInUse(BrexUnit::sampleHold1 + h));
    ringModulator_.setInUse(graph_.isInUse(BrexUnit::ringModulator));
    vowel_.setInUse(graph_.isInUse(BrexUnit::vowelFilter));
    sequencer_.setRunning(graph_.isInUse(BrexUnit::sequencer));
    for (int k = 0; k < 3; ++k)
        shifter_.setOutputUsed(k, graph_.isSourceInUse(source::kShiftFirst + k));
    for (int c = 0; c < BrexMixer::kChannels; ++c)
        mixer_.setOutputUsed(c, graph_.isSourceInUse(source::kMixerFirst + c));
    for (int l = 0; l < 2; ++l)
    {
        for (int k = 0; k < 5; ++k)
            lfos_[l].setOutputUsed(k, graph_.isSourceInUse(source::kLfo1First + 5 * l + k));
        lfos_[l].setOutputUsed(BrexLfo::kGate, graph_.isSourceInUse(source::kLfoTriggFirst + l));
    }
    for (int f = 0; f < 4; ++f)
    {
        // Each follower owns three consecutive sources. The first has a flag of its own, while the
        // second and third share one that is set if either is read.
        const int first = source::kFollowerFirst + 3 * f;
        followers_[f].setUse(graph_.isSourceInUse(first),
                             graph_.isSourceInUse(first + 1) || graph_.isSourceInUse(first + 2));
    }
}

// A destination holds one cord: if it is occupied, the call changes nothing, so disconnect it
// before choosing another source. The result is 0 in every case and does not tell whether a cord
// was made.
int bxmCore::connect(int d, int s) noexcept
{
    if (!ready_ || d < 0 || d >= destination::kCount || s < 0 || s >= source::kCount)
        return 0;
    if (graph_.sourceOf(d) != -1)
        return 0;
    graph_.record(d, s);
    // A cord into a VCA's audio input also plugs in that VCA's envelope, without which the bus
    // would not count as in use. For other destinations the envelope number goes unused.
    const bool vcaInput = d == destination::kInputVca1 || d == destination::kInputVca2;
    const int envelope =
        d == destination::kInputVca1 ? source::kEnvelopeVca1 : source::kEnvelopeVca2;
    for (int v = 0; v < kVoices; ++v)
    {
        // A shared output is read through voice 0's port by every voice. A SYNC input keeps
        // its own voice's port: a slave consumes the master's cycle starts it reads, so a
        // shared master syncs the slave's voice 0 only.
        const bool syncInput =
            d >= destination::kOscFirst &&
            d < destination::kOscFirst + kOscillators * destination::kOscInputs &&
            d % destination::kOscInputs == BrexOscillator::kSyncInput;
        // Called for every voice even if voice 0's port is used in the end, so one cord always
        // counts kVoices readers, the number that disconnect gives back.
        bxmPort* port = takeSourcePort(s, v);
        if (port != nullptr && port->shared && v > 0 && !syncInput)
        {
            // Looks the port up directly and not through takeSourcePort, because this voice's
            // reader has already been counted.
            bxmPort* first = unitPort(s, 0);
            port = first != nullptr ? first : const_cast<bxmPort*>(corePort(s, 0));
        }
        connectInput(d, v, port);
        if (vcaInput)
            vcas_[d - destination::kInputVca1].connectEnvelope(v, takeSourcePort(envelope, v));
    }
    refreshUnitUse();
    return 0;
}

// Undoes connect step by step: the inputs are unplugged first, so that no unit still points at a
// source whose readers are then given back. A destination without a cord is left alone.
void bxmCore::disconnect(int d) noexcept
{
    if (d < 0 || graph_.sourceOf(d) == -1)
        return;
    const bool vcaInput = d == destination::kInputVca1 || d == destination::kInputVca2;
    const int envelope =
        d == destination::kInputVca1 ? source::kEnvelopeVca1 : source::kEnvelopeVca2;
    for (int v = 0; v < kVoices; ++v)
        connectInput(d, v, nullptr);
    if (vcaInput)
        for (int v = 0; v < kVoices; ++v)
        {
            vcas_[d - destination::kInputVca1].disconnectEnvelope(v);
            // One release for each voice, matching the envelope readers that connect took.
            graph_.releaseReader(envelope);
        }
    // The graph returns the source as it forgets the cord, and the releases below need that
    // number.
    const int s = graph_.forget(d);
    for (int v = 0; v < kVoices; ++v)
        graph_.releaseReader(s);
    refreshUnitUse();
}

// Lets a reader outside the cords use a gate: the reader is counted but no destination is
// recorded. A gate number out of range returns null and counts nothing.
bxmPort* bxmCore::connectGate(int gate, int voice) noexcept
{
    if (gate < 0 || gate >= BrexPatchGraph::kGateCount)
        return nullptr;
    return takeSourcePort(kGateSources[gate], voice);
}

// Gives back a single reader, so it has to be called once for each voice that connectGate served,
// not once per gate.
void bxmCore::disconnectGate(int gate) noexcept
{
    if (gate >= 0 && gate < BrexPatchGraph::kGateCount)
        graph_.releaseReader(kGateSources[gate]);
}

} // namespace brex
