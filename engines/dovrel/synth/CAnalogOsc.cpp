/*
 * Renders one oscillator of a voice block by block: saw, pulse, triangle, sine, a mix, and sync
 * events for a follower. renderBlock decides from the port users whether anything is needed;
 * render then runs the input stages and the waveform loops. Saw and pulse are drawn plainly from a
 * falling phase, and a band-limited correction reaching 8 samples to either side is added at each
 * jump. Half of a correction precedes its jump, so a block sounds at the frequency computed in the
 * call before, while the newest frequency predicts the next block's first jumps. init must come
 * first, and after reset nothing is rendered until activate.
 */
#include "engines/dovrel/synth/CAnalogOsc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace dovrel
{

namespace
{
constexpr float kTwoPi = 6.28318530718f;
constexpr float kPi = 3.14159265359f;
// The floor also protects the divisions by frequency in the period helpers: at 44.1 kHz with 512
// table points a sample, 0.1 Hz gives a period of 225,792,000 points, which still fits an int.
constexpr float kMinFrequency = 0.1f;
constexpr float kMaxFrequency = 20000.0f;

// A pitch route marked linear (flag 1; the poly route from oscillator B's mix) moves the
// frequency by the factor 1 + x ln2 / 12 for a route value of x semitones, instead of 2^(x/12):
// frequency modulation that is linear in Hz, equal to the exponential route for small values.
// It is written as the semitones of that factor, so that one conversion in the render serves
// every route; the factor is kept above 2^-10 (the bottom of the pitch range, -120 semitones).
constexpr float kLinearPerSemitone = 0.0577622650f; // ln 2 / 12
constexpr float kMinLinearFactor = 0.0009765625f;   // 2^-10

float linearRouteSemitones(float x) noexcept
{
    // Worked values: x = 12 gives the factor 1.693 and about 9.12 semitones; x = -12 gives 0.307
    // and about -20.45. At x = -20 the factor would be negative and have no logarithm, so the
    // floor applies and the result is -120.
    return 12.0f * std::log2(std::max(1.0f + x * kLinearPerSemitone, kMinLinearFactor));
}

void clearBlock(float* block, int count = kBlockSize) noexcept
{
    std::memset(block, 0, sizeof(float) * static_cast<size_t>(count));
}

// Per-sample quantities of a frequency.
struct Period
{
    double inc = 0.0;    // cycles per sample
    int points = 1;      // period in table points
    int widthPoints = 0; // pulse-width point in table points
    // The phase falls from 0.5 to -0.5 over a cycle; a sample whose phase is at or below this
    // value takes the wrap.
    double wrapThreshold = 0.0;
    // At or below this value the pulse, or the square behind the triangle, goes from high to low.
    double pulseThreshold = 0.0;
};

// invRate: 1 / sample rate; pointRate: sample rate x table points per sample.
Period periodOf(float f, float widthForPoint, float widthForThreshold, float invRate,
                float pointRate) noexcept
{
    Period p;
    p.inc = static_cast<double>(f) * static_cast<double>(invRate);
    // The period in table points turns a distance in phase into an offset in the step table. 441
    // Hz at 44.1 kHz with 512 points a sample gives 51200. It is at least 1 because it is a
    // divisor below.
    p.points = std::max(1, static_cast<int>(pointRate / f + 0.5f));
    p.widthPoints = static_cast<int>(static_cast<float>(p.points) * widthForPoint + 0.5f);
    // Half an increment above -0.5, so that the wrap is taken at the sample nearest to it, up to
    // half a sample early or late. With inc = 0.01 the threshold is -0.495.
    p.wrapThreshold = 0.5 * p.inc - 0.5;
    // The fall is due at phase 0.5 - width and is taken up to 2 x width samples early: width 0.1
    // and inc 0.01 give 0.402. At width 1 this is -0.48, still above the wrap at -0.495, so even
    // the widest pulse falls before it rises again.
    p.pulseThreshold = 0.5 - static_cast<double>(p.widthPoints) / p.points +
                       2.0 * static_cast<double>(widthForThreshold) * p.inc;
    return p;
}

Period trianglePeriodOf(float f, float widthForThreshold, float invRate, float pointRate) noexcept
{
    Period p;
    p.inc = static_cast<double>(f) * static_cast<double>(invRate);
    p.points = std::max(1, static_cast<int>(pointRate / f + 0.5f));
    // Half the period whatever the pulse width, an odd count rounded up: 101 points give 51, 100
    // give 50.
    p.widthPoints = static_cast<int>((p.points + 1) * 0.5);
    p.wrapThreshold = 0.5 * p.inc - 0.5;
    // The pulse width enters here only as a shift in which sample takes the fall. The table
    // position is counted from widthPoints, so the edge itself stays at half the period.
    p.pulseThreshold = 0.5 - static_cast<double>(p.widthPoints) / p.points +
                       2.0 * static_cast<double>(widthForThreshold) * p.inc;
    return p;
}
} // namespace

// =============================================================================================
// Set-up

void CAnalogOsc::init(BlockPool* blockPool, int number, int voice,
                      const DovrelRate* engineRate) noexcept
{
    // Only the pointers are kept, so both objects must stay alive while the oscillator is in use.
    // rates has to be set before updateRate below reads it.
    pool = blockPool;
    rates = engineRate;
    oscNumber = number;
    voiceIndex = voice;
    oscKind = kKindAnalog;
    blockState = kBlockResetPending;
    active = 0;
    justStarted = 1;
    resetRequest = 0;

    // Oscillator 0 starts both chaos values at 0, which the recurrence alone could not leave; the
    // lower limits in render and fillJitter lift them off it.
    jitterChaos = static_cast<float>(oscNumber) * 0.01f;
    jitterChaosFactor = 0.98f;
    chaos = oscNumber * 0.2;
    chaosFactor = 0.9999;

    pitchRoutes.clear();
    levelRoutes.clear();
    pulseWidthRoutes.clear();
    syncSource = nullptr;
    syncBlocksLate = 1;
    syncLeadSamples = 0.0;

    // The pool was rebuilt with this start: blocks held before are no longer ours.
    for (auto& p : ports)
        p = ModuleOutput{};
    syncOut = ModuleOutput{};
    syncOut.kind = kOutputControl;
    totalUsers = 0;
    lowFrequencyMode = false;

    sawLevel = pulseLevel = triangleLevel = 1.0f;
    pulseWidthBase = 0.1f;
    pulseWidth = previousPulseWidth = 0.1f;
    pulseWidthMod = 0.0f;
    levelProduct = levelOffset = 0.0f;
    targetFrequency = smoothedFrequency = jitterBandFrequency = 100.0f;
    valuePulse = valueSaw = valueTriangle = valueSine = 0.0f;
    mergedPulse = mergedSaw = mergedTriangle = 0;

    updateRate();

    noiseSeed = 10000000;
    driftState = 0.0f;
    driftClock = 0.0f;
    driftRate = 0.000002f;
    driftDepth = 1.0f;
    driftFactor = 1.0f;
    detuneFactor = 1.0f;

    triS1 = triS2 = 0.0f;
    trackerC1 = std::pow(10.0f, -160.0f / rates->sampleRate);
    trackerC2 = 1.0f - trackerC1;
    triangleAmplitude = 0.0f;

    clearBlock(sawCorrection, kCorrectionSize);
    clearBlock(pulseCorrection, kCorrectionSize);
    clearBlock(triangleCorrection, kCorrectionSize);
    clearBlock(pitchBuffer);
    clearBlock(previousFrequency);
    clearBlock(masterEvents);
    clearEventLine();
    for (int i = 0; i < kJitterSize; ++i)
        jitterA[i] = jitterB[i] = 1.0f;
    sinePhase = 0.0f;
    staticPitch = 1.0f;

    // Spreads the start phases over voices and oscillators in 32 steps: voice 2, oscillator 1
    // gives 7 / 32 = 0.21875. With chaos at 0.2 the phase then starts at 0.21875 x 0.2 x 0.5 - 0.5
    // = -0.478, just above the wrap.
    phaseSpread = static_cast<float>((3 * voiceIndex + oscNumber) % 32) / 32.0f;
    startPhases(phaseSpread * chaos * 0.5 - 0.5, 0.0f);
}

void CAnalogOsc::startPhases(double phase, float pulseThreshold) noexcept
{
    // Saw and pulse share sawPhase, so three phases cover four outputs; the sine keeps its own.
    // The pulse and square states must agree with the phase, or the first edge would be missed or
    // corrected twice: each is high in the upper part of the cycle, before its fall.
    sawPhase = trianglePhase = syncPhase = phase;
    pulseHigh = pulseThreshold <= phase ? 1 : 0;
    pulseValue = pulseHigh != 0 ? 0.5f : -0.5f;
    triangleSquare = phase >= 0.0 ? 0.5f : -0.5f;
}

void CAnalogOsc::updateRate() noexcept
{
    if (rates->sampleRate == 44100.0f)
        pointsPerSample = 512;
    else if (rates->sampleRate == 48000.0f)
        pointsPerSample = 1024;
    else if (rates->sampleRate == 96000.0f)
        pointsPerSample = 2048;
    tablePointRate = rates->sampleRate * static_cast<float>(pointsPerSample);
    // The integrator's step is per sample: held at its 44.1 kHz size it would make the
    // triangle's height follow the rate, 6 dB for each octave of it. Exactly 1 at 44.1 kHz.
    if (rates->sampleRate > 0.0f)
    {
        triangleStepScale = 44100.0f / rates->sampleRate;
        trackerC1 = std::pow(10.0f, -160.0f / rates->sampleRate);
        trackerC2 = 1.0f - trackerC1;
    }
    // Takes pointsPerSample from the chosen table and computes tablePointRate again from it, so
    // the values used in rendering always match the tables.
    chooseStepTables();
    // Besides the lead this empties a follower's event line, whose entries are positions in the
    // tables used until now.
    updateSyncLead();
}

void CAnalogOsc::setSyncSource(ModuleOutput* masterSyncOut, int blocksLate) noexcept
{
    syncSource = masterSyncOut;
    syncBlocksLate = blocksLate;
    updateSyncLead();
}

void CAnalogOsc::updateSyncLead() noexcept
{
    // A follower hears its master a fixed number of blocks late, which is less time at a higher
    // rate; the lead is the difference in samples. For one block of 32 samples, 96 kHz gives 32 x
    // (96000 / 44100 - 1) = 37.66 and 22.05 kHz gives -16.
    constexpr float kVoicedRate = 44100.0f;
    const float rate = rates != nullptr ? rates->sampleRate : kVoicedRate;
    // Only a follower has a lead, so that no other oscillator clears a line on the render.
    syncLeadSamples = syncSource == nullptr || rate == kVoicedRate || !(rate > 0.0f)
                          ? 0.0
                          : std::min(syncBlocksLate * kBlockSize *
                                         (static_cast<double>(rate) / kVoicedRate - 1.0),
                                     kLongestLead);
    if (syncSource != nullptr)
        clearEventLine();
}

// Below 44.1 kHz the step of a sync reset moves the phase on by the lead: it lands where it
// would be had the reset come as long after the master's wrap, in time, as at 44.1 kHz.
double CAnalogOsc::syncStep(double phase, double h, double inc) const noexcept
{
    // A lead of zero needs no change, and a positive one has already been applied to the events in
    // nextMasterEvents.
    if (!(syncLeadSamples < 0.0))
        return h;
    // The lead is negative here, so the phase falls further: with a landing at 0.53, inc = 0.02
    // and a lead of -16 samples it ends at 0.21.
    double landing = phase + h + syncLeadSamples * inc;
    // Past the wrap the follower would have wrapped on its own meanwhile.
    while (landing <= 0.5 * inc - 0.5)
        landing += 1.0;
    return landing - phase;
}

void CAnalogOsc::clearEventLine() noexcept
{
    std::memset(eventLine, 0, sizeof(eventLine));
    std::memset(upcomingEvents, 0, sizeof(upcomingEvents));
    eventLineStart = 0;
}

// The events the follower meets in its next block: the master's present block as it stands,
// or, above 44.1 kHz, each of its events syncLeadSamples later, at the sample and sub-sample
// point in table points where that puts it.
const float* CAnalogOsc::nextMasterEvents() noexcept
{
    // With no positive lead the master's own block is handed on without a copy, so the pointer is
    // good only for the present render; takeMasterEvents keeps the values for the next one.
    const float* events = syncSource->read();
    if (!(syncLeadSamples > 0.0))
        return events;
    // The table position of an edge that falls exactly on its sample. A larger value means that
    // the edge came earlier, by one sample for each pointsPerSample.
    const int base = halfTableLength - 8 * pointsPerSample;
    const double pps = pointsPerSample;
    for (int i = 0; i < kBlockSize; ++i)
    {
        if (events[i] == 0.0f)
            continue;
        // The master's wrap, in samples from the next block's start, then as much later.
        const double at = i - (static_cast<double>(events[i]) - base) / pps + syncLeadSamples;
        // The event goes to the first sample at or after its new time, with the distance back to
        // that time as table points. At 48 kHz with 1024 points and a lead of 2.83, an event at
        // sample 4 that lies 0.25 sample back moves to 6.58: sample 7, about 430 points above the
        // base.
        const double sample = std::ceil(at);
        const double points = std::min((sample - at) * pps, pps - 1.0);
        const auto slot =
            static_cast<size_t>((eventLineStart + static_cast<int64_t>(sample)) % kEventLineSize);
        eventLine[slot] = static_cast<float>(base + points);
    }
    // Reads the ring without consuming it. The slots are freed in takeMasterEvents, which must
    // therefore follow once per block.
    for (int i = 0; i < kBlockSize; ++i)
        upcomingEvents[i] = eventLine[static_cast<size_t>((eventLineStart + i) % kEventLineSize)];
    return upcomingEvents;
}

void CAnalogOsc::takeMasterEvents(const float* events) noexcept
{
    // The copy comes before the slots are cleared. The events handed over here are the ones
    // sawPulseLoop meets in the next render, after this render's look-ahead has already seen them.
    std::memcpy(masterEvents, events, sizeof(masterEvents));
    if (!(syncLeadSamples > 0.0))
        return;
    // Freed slots must return to zero, which means no event; otherwise the ring would replay them
    // when it comes round again.
    for (int i = 0; i < kBlockSize; ++i)
        eventLine[static_cast<size_t>((eventLineStart + i) % kEventLineSize)] = 0.0f;
    eventLineStart += kBlockSize;
}

void CAnalogOsc::chooseStepTables() noexcept
{
    const DovrelStepTables& t = dovrelStepTables();
    if (rates->sampleRate <= 44100.0f)
    {
        sawTable = t.t44a;
        edgeTable = t.t44b;
    }
    else if (rates->sampleRate <= 48000.0f)
    {
        sawTable = t.t48b;
        edgeTable = t.t48b;
    }
    else
    {
        sawTable = t.t96a;
        edgeTable = t.t96a;
    }
    // All step positions are computed from the saw table's layout, those for edgeTable too, so the
    // two tables chosen together must agree in points per sample and length.
    pointsPerSample = sawTable.pointsPerSample;
    // Made even so that the middle, where the edge lies, is a whole point.
    tableLength = sawTable.length & ~1;
    halfTableLength = tableLength / 2;
    tablePointRate = rates->sampleRate * static_cast<float>(pointsPerSample);
    tableSamples = tableLength / pointsPerSample;
    halfTableSamples = tableSamples / 2;
}

// =============================================================================================
// Ports

ModuleOutput* CAnalogOsc::acquireOutput(int p) noexcept
{
    if (p < 0 || p >= kPortCount)
        return nullptr;
    // Counts users over all ports and the sync output; each acquire needs its release, as the
    // count decides whether the oscillator is active.
    ++totalUsers;
    active = 1;
    // The alias counts as a user but takes no block and adds nothing to the mix port's own count,
    // which is why releaseOutput skips the port release for it.
    if (p == kPortMixAlias)
        return &ports[kPortMix];
    // Every port starts clean: a block from the pool holds its last user's samples.
    return ports[p].acquire(pool, true);
}

void CAnalogOsc::releaseOutput(int p) noexcept
{
    if (p < 0 || p >= kPortCount)
        return;
    if (p != kPortMixAlias && ports[p].useCount > 0)
        ports[p].release(pool);
    if (--totalUsers <= 0)
    {
        totalUsers = 0;
        active = 0;
    }
}

ModuleOutput* CAnalogOsc::acquireSyncOut() noexcept
{
    ++totalUsers;
    active = 1;
    syncOut.acquire(pool);
    // A follower may read before the first render: zeros mean no event, while samples left in the
    // block would be taken for resets.
    syncOut.clear();
    return &syncOut;
}

void CAnalogOsc::releaseSyncOut() noexcept
{
    if (syncOut.useCount > 0)
        syncOut.release(pool);
    if (--totalUsers <= 0)
    {
        totalUsers = 0;
        active = 0;
    }
}

void CAnalogOsc::setLowFrequencyMode(bool on) noexcept
{
    lowFrequencyMode = on;
    // Scalar ports are read once per block by their consumers, which also lets renderTriangle take
    // its path without band-limiting. The mix alias has no port of its own to mark.
    const int kind = on ? kOutputScalar : kOutputAudio;
    for (int p : {kPortSine, kPortPulse, kPortSaw, kPortTriangle, kPortMix, kPortMerged})
        ports[p].kind = kind;
}

// =============================================================================================
// Activation

void CAnalogOsc::activate() noexcept
{
    // Only a pending reset is carried out here; calling this on a running oscillator leaves its
    // phases alone, so a held note does not restart.
    if (blockState == kBlockResetPending)
    {
        sinePhase = 0.0f;
        clearBlock(masterEvents);
        if (syncLeadSamples > 0.0)
            clearEventLine();
        resetRequest = 0;
        justStarted = 1;
    }
    blockState = kBlockRunning;
}

void CAnalogOsc::reset() noexcept
{
    // Stops rendering until activate is called. The phases are set now, from the chaos value the
    // last render left, so repeated notes start at slightly different points.
    blockState = kBlockResetPending;
    justStarted = 1;
    // The start lies between 0 and 0.5, in the upper half of the cycle. The second argument is the
    // phase where the pulse falls, so the pulse starts high if that point is still ahead.
    startPhases(0.5 - phaseSpread * chaos * 0.5, 0.5f - pulseWidth);
}

// =============================================================================================
// Per-block driver

void CAnalogOsc::renderBlock() noexcept
{
    bool needed = false;
    const bool merged = ports[kPortMerged].useCount > 0;
    if (blockState == kBlockRunning)
    {
        if (merged)
        {
            // In merged mode one port carries the sum, so its use count cannot tell which
            // waveforms are wanted; the merged counters do.
            valuePulse = static_cast<float>(mergedPulse);
            valueSaw = static_cast<float>(mergedSaw);
            valueTriangle = static_cast<float>(mergedTriangle);
        }
        else
        {
            valuePulse = static_cast<float>(ports[kPortPulse].useCount);
            valueSaw = static_cast<float>(ports[kPortSaw].useCount);
            valueTriangle = static_cast<float>(ports[kPortTriangle].useCount);
            valueSine = static_cast<float>(ports[kPortSine].useCount);
        }
        // Users of the mix port do not count here: the mix is built from the waveforms that are
        // switched on and does not start a render by itself.
        needed = valuePulse != 0.0f || valueSaw != 0.0f || valueTriangle != 0.0f ||
                 valueSine != 0.0f || syncOut.useCount > 0;
    }

    if (active != 0 && needed)
    {
        enableSine = valueSine != 0.0f;
        enablePulse = valuePulse != 0.0f;
        enableSaw = valueSaw != 0.0f;
        enableTriangle = valueTriangle != 0.0f;
        enableSyncOut = syncOut.useCount > 0;
        enableAny = enablePulse || enableSaw || enableTriangle || enableSyncOut;
        render();
        // Cleared after render, since both pulseWidthStage and render test it to recognise the
        // silent start block.
        justStarted = 0;
    }
    else if (resetRequest != 0)
    {
        // Runs once after a stretch of rendering, as pulseWidthStage sets the request in each
        // start block. The next render is then a start block again and does not go on from old
        // phases and corrections.
        resetRequest = 0;
        justStarted = 1;
        sinePhase = 0.0f;
        valuePulse = valueSaw = valueTriangle = valueSine = 0.0f;
    }
    else if (merged)
    {
        // Readers of an idle merged oscillator must get silence, not the last block it rendered.
        ports[kPortMerged].clear();
        ports[kPortMix].clear();
    }
}

// =============================================================================================
// Input stage, pulse width and jitter

void CAnalogOsc::inputStage() noexcept
{
    // pitchBuffer still holds the frequencies in Hz from the last call. They become the ones this
    // block sounds at, and the buffer is then refilled with semitones that convert turns into Hz
    // for the next block.
    std::memcpy(previousFrequency, pitchBuffer, sizeof(pitchBuffer));

    // Until an audio-rate route comes, every sample of the sum holds the same value: it is
    // kept as one, and the block written when a route needs it per sample or at the end.
    staticPitch = 1.0f;
    float common = 0.0f;
    bool perSample = false;
    for (int r = 0; r < pitchRoutes.count; ++r)
    {
        const Route& route = pitchRoutes.routes[r];
        if (route.source == nullptr)
            continue;
        const float* src = route.source->read();
        const bool linear = route.flag != 0;
        if (route.source->kind == kOutputAudio)
        {
            // Zero marks a pitch that varies within the block and selects the per-sample loops;
            // one audio-rate route is enough, whatever its values.
            staticPitch = 0.0f;
            if (!perSample)
            {
                // Scalar routes met before the first audio-rate one are in common; filling with it
                // here carries them over, and later ones are added to each sample.
                std::fill(pitchBuffer, pitchBuffer + kBlockSize, common);
                perSample = true;
            }
            if (linear)
                for (int i = 0; i < kBlockSize; ++i)
                    pitchBuffer[i] += linearRouteSemitones(route.amount * src[i]);
            else
                for (int i = 0; i < kBlockSize; ++i)
                    pitchBuffer[i] += route.amount * src[i];
        }
        else
        {
            const float x = route.amount * src[0];
            const float v = linear ? linearRouteSemitones(x) : x;
            if (perSample)
                for (int i = 0; i < kBlockSize; ++i)
                    pitchBuffer[i] += v;
            else
                common += v;
        }
    }
    if (!perSample)
        std::fill(pitchBuffer, pitchBuffer + kBlockSize, common);

    float widthSum = 0.0f;
    for (int r = 0; r < pulseWidthRoutes.count; ++r)
    {
        const Route& route = pulseWidthRoutes.routes[r];
        // Pulse width and level are controlled once per block, so the first value of each source
        // is enough.
        widthSum += route.amount * readPort(route.source)[0];
    }
    pulseWidthMod = widthSum;

    // The product from the last call is applied now, which keeps the level in step with the pitch,
    // also one block late.
    levelOffset = levelProduct;
    float product = 0.0f;
    for (int r = 0; r < levelRoutes.count; ++r)
    {
        const Route& route = levelRoutes.routes[r];
        const float v = readPort(route.source)[0];
        // The first route sets the product, as multiplying into the initial 0 would always give 0.
        // Amounts 0.5 and 1 with values 0.8 and 0.5 give 0.2; without routes the offset is 0.
        if (r == 0)
            product = route.amount * v;
        else
            product = product * route.amount * v;
    }
    levelProduct = product;
}

void CAnalogOsc::pulseWidthStage() noexcept
{
    // The old width belongs to the block rendered now, the new one to the block the look-ahead
    // examines.
    previousPulseWidth = pulseWidth;
    // Covers 5 percent of the distance per block, so that a jump in the control makes no click:
    // from 0.1 towards 0.5 the first step reaches 0.12.
    pulseWidth -= (pulseWidth - (pulseWidthMod + pulseWidthBase)) * 0.05f;
    pulseWidth = std::clamp(pulseWidth, 0.02f, 1.0f);

    if (justStarted == 0)
        return;
    // Clearing pitchBuffer drops the sum inputStage has just built, so the first block that sounds
    // plays the base frequency without its pitch routes.
    clearBlock(previousFrequency);
    clearBlock(pitchBuffer);
    resetRequest = 1;
    // Residues of an earlier note would click at the new start.
    clearBlock(sawCorrection, kCorrectionSize);
    clearBlock(pulseCorrection, kCorrectionSize);
    clearBlock(triangleCorrection, kCorrectionSize);
    // Both must go: levelProduct would otherwise become the offset of the first sounding block.
    levelProduct = 0.0f;
    levelOffset = 0.0f;
    triangleAmplitude = 0.0f;
    triS1 = 0.4f;
    triS2 = 0.0f;
    previousPulseWidth = pulseWidth;
}

// The chaos value averages about 0.598 over time. The wrap heights (a) are centred on that
// mean so that the period wobbles around the note instead of running sharp (by about a cent
// at 440 Hz and ten cents below 32 Hz with heights that are never above 1).
static constexpr float kJitterChaosMean = 0.598f;

void CAnalogOsc::jitter(float& a, float& b) noexcept
{
    float x = 4.0f * jitterChaosFactor * jitterChaos * (1.0f - jitterChaos);
    if (x < 0.000001f)
        x = 0.00001f;
    else if (x > 0.999999f)
        x = 0.99999f;
    // The chain moves on even when jitter is disabled, so switching it on again does not resume
    // from an old value.
    jitterChaos = x;
    if (jitterDisabled)
        return;

    const float f = jitterBandFrequency;
    if (f < 32.0f)
    {
        // The factor a is what the phase regains at a wrap, so it scales the length of the period;
        // b scales only the height of the pulse and square edges. Below 32 Hz, a stays between
        // about 0.996 and 1.006.
        a *= 1.0f - 0.01f * (x - kJitterChaosMean);
        b *= 1.0f - 0.05f * x;
    }
    else if (f < 65.0f)
    {
        a *= 1.0f - 0.005f * (x - kJitterChaosMean);
        b *= 1.0f - 0.02f * x;
    }
    else if (f < 130.0f)
    {
        a *= 1.0f - 0.005f * (x - kJitterChaosMean);
        b *= 1.0f - 0.03f * x;
    }
    else if (f < 1000.0f)
    {
        a *= 1.0f - 0.001f * (x - kJitterChaosMean);
        b *= 1.0f - 0.005f * x;
    }
    else if (f < 1500.0f)
    {
        a *= 1.0f - 0.0007f * (x - kJitterChaosMean);
        b *= 1.0f - 0.001f * x;
    }
}

// The 16 jitter values of a block: the band is chosen once, as every value of the block uses
// the same base frequency; the values are those of 16 calls of jitter(1, 1).
void CAnalogOsc::fillJitter() noexcept
{
    float ca = 0.0f;
    float cb = 0.0f;
    const float f = jitterBandFrequency;
    if (f < 32.0f)
    {
        ca = 0.01f;
        cb = 0.05f;
    }
    else if (f < 65.0f)
    {
        ca = 0.005f;
        cb = 0.02f;
    }
    else if (f < 130.0f)
    {
        ca = 0.005f;
        cb = 0.03f;
    }
    else if (f < 1000.0f)
    {
        ca = 0.001f;
        cb = 0.005f;
    }
    else if (f < 1500.0f)
    {
        ca = 0.0007f;
        cb = 0.001f;
    }
    // From 1500 Hz up both factors are zero and every height is 1, as when jitter is disabled; the
    // chain has still to be advanced.
    const bool steady = jitterDisabled || (ca == 0.0f && cb == 0.0f);
    // The chaos chain alone first; the values from it then several at a time.
    float chain[16];
    float x = jitterChaos;
    const float gain = 4.0f * jitterChaosFactor;
    for (float& value : chain)
    {
        x = gain * x * (1.0f - x);
        if (x < 0.000001f)
            x = 0.00001f;
        else if (x > 0.999999f)
            x = 0.99999f;
        value = x;
    }
    jitterChaos = x;
    if (steady)
    {
        std::fill(jitterA + 8, jitterA + 8 + kBlockSize, 1.0f);
        std::fill(jitterB + 8, jitterB + 8 + kBlockSize, 1.0f);
        return;
    }
    float a[16];
    float b[16];
    for (int j = 0; j < 16; ++j)
    {
        a[j] = 1.0f - ca * (chain[j] - kJitterChaosMean);
        b[j] = 1.0f - cb * chain[j];
    }
    for (int j = 0; j < 16; ++j)
    {
        // Written from index 8 because render has put the values already used by the last
        // look-ahead into the first 8 places.
        jitterA[8 + 2 * j] = jitterA[9 + 2 * j] = a[j];
        jitterB[8 + 2 * j] = jitterB[9 + 2 * j] = b[j];
    }
}

// =============================================================================================
// Step insertion. Correction index = kHistory + sample of the block.

void CAnalogOsc::insertStep(float* correction, int i, int s, float h,
                            const DovrelStepTable& table) noexcept
{
    const int pps = table.pointsPerSample;
    // The last of the 16 taps lies 15 samples' worth of points after s; the limit keeps it inside
    // the table for positions beyond the expected range.
    s = std::clamp(s, 0, table.length - 16 * pps - 1);
    const float* t = table.points + s;
    float* before = correction + i; // sample i - 8
    // Before the edge the waveform has not moved yet, so the table's rise is added as it is. For i
    // below 8 some of these taps fall into the history area and are dropped: the look-ahead of the
    // last block has already delivered them.
    for (int k = 0; k < 8; ++k)
        before[k] += t[k * pps] * h;
    float* after = correction + kHistory + i;
    // From the edge on the waveform has made its full jump, so only the difference between the
    // table and 1 is added.
    for (int k = 0; k < 8; ++k)
        after[k] += (t[(8 + k) * pps] - 1.0f) * h;
}

void CAnalogOsc::insertPredictedStep(float* correction, int k, int s, float h,
                                     const DovrelStepTable& table) noexcept
{
    const int pps = table.pointsPerSample;
    s = std::clamp(s, 0, table.length - 16 * pps - 1);
    const float* t = table.points + s;
    // Sample k of the next block is index kHistory + kBlockSize + k; its pre-edge taps start
    // 8 samples earlier, and only those inside this block are kept.
    const int first = kBlockSize + k;
    // For k = 0 all 8 taps fall in samples 24 to 31 of this block; for k = 5 only 3 do. insertStep
    // adds the rest when the next block really reaches the step.
    for (int j = 0; j < 8 - k; ++j)
        correction[first + j] += t[j * pps] * h;
}

// Moves the spill-over past the block end to the start of the next block and clears the rest.
// Nothing is ever written beyond the 8 samples after the block (steps reach 8 samples ahead).
void CAnalogOsc::shiftCorrection(float* correction) noexcept
{
    constexpr int kWritten = kHistory + kBlockSize + 8;
    float spill[8];
    // Saved first, because the clearing that follows covers the same places.
    std::memcpy(spill, correction + kHistory + kBlockSize, sizeof(spill));
    clearBlock(correction, kWritten);
    std::memcpy(correction + kHistory, spill, sizeof(spill));
}

// =============================================================================================
// Render

void CAnalogOsc::render() noexcept
{
    const bool merged = ports[kPortMerged].useCount > 0;

    // Chaos for the start phases.
    chaos = 4.0 * chaosFactor * chaos * (1.0 - chaos);
    if (chaos < 1e-7)
        chaos = 1e-6;
    if (chaos > 0.9999999)
        chaos = 0.999999;

    // Slow random pitch drift, in steps of 44.1 kHz blocks so that it wanders as far in a
    // second at every rate.
    for (int n = blocksAt44k(driftClock, *rates); n > 0; --n)
    {
        // Computed unsigned, where overflow wraps round by definition; the same product in signed
        // arithmetic would be undefined.
        noiseSeed =
            static_cast<int32_t>(static_cast<uint32_t>(noiseSeed) * 296314169u + 970633518u);
        // The factor is 2^-31, which brings the seed into the range -1 to 1.
        const float white = -static_cast<float>(noiseSeed) * 4.656612873e-10f;
        driftState -= (driftState - white) * driftRate;
        driftState = flushTiny(driftState);
    }
    driftFactor = 1.0f + 2.0f * driftState * driftDepth;

    inputStage();
    pulseWidthStage();

    const bool startBlock = justStarted != 0;
    if (startBlock)
    {
        // A start block is silent: it prepares the frequency for the next block, as nothing has
        // yet been computed for this one to sound at.
        for (int p : {kPortSaw, kPortPulse, kPortTriangle, kPortSine, kPortMix, kPortMerged})
            ports[p].clear();
        for (float& f : previousFrequency)
            f = 0.001f;
        if (enableSyncOut)
            syncOut.clear();
    }

    // Moves 30 percent of the way per block: from 100 Hz to a target of 200 Hz it passes 130, 151
    // and 165.7.
    smoothedFrequency -= (smoothedFrequency - targetFrequency) * 0.3f;

    // Pitch (semitones) to Hz, in place.
    const auto convert = [this](float x) noexcept
    {
        float ratio;
        // Table entries 0 and 240 stand for -120 and +120 semitones; outside that range the ends
        // are used, so that pitchToHz does not read past them.
        if (x > 120.0f)
            ratio = kPitchToHz[240];
        else if (x < -120.0f)
            ratio = kPitchToHz[0];
        else
            ratio = pitchToHz(x);
        return std::clamp(ratio * driftFactor * smoothedFrequency, kMinFrequency, kMaxFrequency);
    };
    if (staticPitch != 0.0f)
    {
        const float f = convert(pitchBuffer[0]);
        for (float& v : pitchBuffer)
            v = f;
    }
    else
    {
        for (float& v : pitchBuffer)
            v = convert(v);
    }

    // Jitter of the step heights: 16 values per block, each used for two samples.
    jitterBandFrequency = previousFrequency[0];
    for (int i = 0; i < 8; ++i)
    {
        // These 8 values were used to predict the steps at the start of this block. The same steps
        // must now be completed with the same heights, or the two halves of a correction would not
        // match.
        jitterA[i] = jitterA[kBlockSize + i];
        jitterB[i] = jitterB[kBlockSize + i];
    }
    fillJitter();

    if (startBlock)
    {
        // The master's events are taken even though nothing is rendered, so that the next block
        // finds them in masterEvents and the ring moves on by one block.
        if (syncSource != nullptr)
            takeMasterEvents(nextMasterEvents());
        return;
    }
    followedEvents = syncSource != nullptr ? nextMasterEvents() : kSilentBlock;

    // One wrap gives back only about 1, so a phase this far down would need many samples to
    // return.
    if (sawPhase < -10.0)
        sawPhase = 0.5;

    // The work blocks of this render on the stack, which stays in the first-level cache, rather
    // than in every oscillator (a voice's modules together outgrow the caches near the core).
    // A block is read only when this render wrote it.
    alignas(16) float workSaw[kBlockSize];
    alignas(16) float workPulse[kBlockSize];
    alignas(16) float workTriangle[kBlockSize];
    alignas(16) float workSine[kBlockSize];
    alignas(16) float workMix[kBlockSize];
    alignas(16) float workSync[kBlockSize];
    // The mix is summed by the waveform loops, so it has to start from zero; the other work blocks
    // are assigned.
    clearBlock(workMix);
    if (enableSaw || enablePulse)
        renderSawPulse(workSaw, workPulse, workMix);
    if (enableTriangle)
        renderTriangle(workTriangle, workMix);
    if (enableSine)
        renderSine(workSine);
    if (enableSyncOut)
        renderSyncOut(syncOut.writable(workSync));

    // Deliver.
    if (merged)
    {
        float* out = ports[kPortMerged].data;
        if (out != nullptr)
        {
            clearBlock(out);
            if (enableSaw)
                for (int i = 0; i < kBlockSize; ++i)
                    out[i] += workSaw[i];
            if (enablePulse)
                for (int i = 0; i < kBlockSize; ++i)
                    out[i] += workPulse[i];
            if (enableSine)
                std::memcpy(out, workSine, sizeof(workSine));
            if (enableTriangle)
                for (int i = 0; i < kBlockSize; ++i)
                    out[i] += workTriangle[i];
        }
    }
    else
    {
        if (enableSaw && ports[kPortSaw].data != nullptr)
            std::memcpy(ports[kPortSaw].data, workSaw, sizeof(workSaw));
        if (enablePulse && ports[kPortPulse].data != nullptr)
            std::memcpy(ports[kPortPulse].data, workPulse, sizeof(workPulse));
        if (enableTriangle && ports[kPortTriangle].data != nullptr)
            std::memcpy(ports[kPortTriangle].data, workTriangle, sizeof(workTriangle));
        if (enableSine && ports[kPortSine].data != nullptr)
            std::memcpy(ports[kPortSine].data, workSine, sizeof(workSine));
    }
    // The mix holds saw, pulse and triangle; renderSine does not add to it.
    if (ports[kPortMix].data != nullptr)
        std::memcpy(ports[kPortMix].data, workMix, sizeof(workMix));

    // Must come last: sawPulseLoop still needed the events of this block in masterEvents, and the
    // look-ahead those in followedEvents.
    if (syncSource != nullptr)
        takeMasterEvents(followedEvents);
}

template <bool Modulated, bool Follows, bool WantMix, bool WantPulse>
void CAnalogOsc::sawPulseLoop(float* saw, float* pulse, float* mix, float sawGain,
                              float pulseGain) noexcept
{
    const int stepBase = halfTableLength - 8 * pointsPerSample;
    const double pps = pointsPerSample;

    // Works on local copies of the state, written back after the loop.
    double phase = sawPhase;
    int high = pulseHigh;
    float level = pulseValue;

    Period per = periodOf(previousFrequency[0], previousPulseWidth, previousPulseWidth,
                          rates->invSampleRate, tablePointRate);

    for (int i = 0; i < kBlockSize; ++i)
    {
        if (Modulated)
            per = periodOf(previousFrequency[i], previousPulseWidth, previousPulseWidth,
                           rates->invSampleRate, tablePointRate);
        phase -= per.inc;
        const float event = Follows ? masterEvents[i] : 0.0f;
        if (Follows && event != 0.0f)
        {
            // Hard sync: the phase jumps to where the master's wrap puts it.
            const double v = event;
            // With d samples since the master's wrap, the phase lands at 0.55 - inc x (1 + d)
            // wherever it was before. For inc = 0.01 and d = 0.25 that is 0.5375; h is the jump to
            // it and also the height of the saw's correction.
            const double h = syncStep(
                phase,
                0.55 - ((phase + per.inc) - per.inc * (halfTableLength - (8.0 * pps + v)) / pps),
                per.inc);
            const int s = static_cast<int>(v);
            if (enableSaw)
                insertStep(sawCorrection, i, s, static_cast<float>(h), sawTable);
            phase += h;
            // A pulse that is already high makes no jump, so it gets no correction; only the saw
            // is reset.
            if (high == 0)
            {
                high = 1;
                level = 0.5f;
                if (enablePulse)
                    insertStep(pulseCorrection, i, s, jitterB[i], edgeTable);
            }
        }
        else if (phase <= per.wrapThreshold)
        {
            // The offset from stepBase is the time since the true wrap. With inc = 0.01 and 51200
            // points a period, phase -0.497 gives 51046 - 51200 = -154: at 512 points a sample the
            // wrap is still 0.3 sample ahead.
            const int s =
                stepBase + (static_cast<int>((0.5 - phase) * per.points + 0.5) - per.points);
            if (enableSaw)
                insertStep(sawCorrection, i, s, jitterA[i], sawTable);
            // Adding the jittered height and not setting a fixed value keeps the fraction by which
            // the wrap was missed, and so the pitch.
            phase += jitterA[i];
            if (high == 0)
            {
                high = 1;
                level = 0.5f;
                if (enablePulse)
                    insertStep(pulseCorrection, i, s, jitterB[i], edgeTable);
            }
        }
        else if (phase <= per.pulseThreshold && high == 1)
        {
            // The test for a high pulse lets it fall once per cycle, since the phase stays below
            // the threshold until the wrap.
            high = 0;
            level = -0.5f;
            if (enablePulse)
            {
                const int s = stepBase + (static_cast<int>((0.5 - phase) * per.points + 0.5) -
                                          per.widthPoints);
                insertStep(pulseCorrection, i, s, -jitterB[i], edgeTable);
            }
        }
        const auto p = static_cast<float>(phase);
        saw[i] = sawGain * p;
        // Nothing reads the pulse block of an oscillator whose pulse is off.
        if (WantPulse)
            pulse[i] = level * pulseGain;
        if (WantMix)
        {
            // Both parts are shifted to be 0 just after the wrap, where the phase is near 0.5 and
            // the pulse is high.
            if (enableSaw)
                mix[i] += sawGain * (p - 0.5f);
            if (enablePulse)
                mix[i] += (level - 0.5f) * pulseGain;
        }
    }

    sawPhase = phase;
    pulseHigh = high;
    pulseValue = level;
}

void CAnalogOsc::renderSawPulse(float* saw, float* pulse, float* mix) noexcept
{
    const float sawGain = sawLevel + levelOffset;
    // Negative, so the pulse output is low while its internal level is high.
    const float pulseGain = -(pulseLevel + levelOffset);
    const bool follows = syncSource != nullptr;
    const bool modulated = staticPitch == 0.0f;
    const bool wantMix = ports[kPortMix].data != nullptr;
    const int stepBase = halfTableLength - 8 * pointsPerSample;
    const double pps = pointsPerSample;

    // The loop specialised for its three loop-invariant choices.
    using Loop = void (CAnalogOsc::*)(float*, float*, float*, float, float) noexcept;
    static constexpr Loop kLoops[16] = {&CAnalogOsc::sawPulseLoop<false, false, false, false>,
                                        &CAnalogOsc::sawPulseLoop<false, false, false, true>,
                                        &CAnalogOsc::sawPulseLoop<false, false, true, false>,
                                        &CAnalogOsc::sawPulseLoop<false, false, true, true>,
                                        &CAnalogOsc::sawPulseLoop<false, true, false, false>,
                                        &CAnalogOsc::sawPulseLoop<false, true, false, true>,
                                        &CAnalogOsc::sawPulseLoop<false, true, true, false>,
                                        &CAnalogOsc::sawPulseLoop<false, true, true, true>,
                                        &CAnalogOsc::sawPulseLoop<true, false, false, false>,
                                        &CAnalogOsc::sawPulseLoop<true, false, false, true>,
                                        &CAnalogOsc::sawPulseLoop<true, false, true, false>,
                                        &CAnalogOsc::sawPulseLoop<true, false, true, true>,
                                        &CAnalogOsc::sawPulseLoop<true, true, false, false>,
                                        &CAnalogOsc::sawPulseLoop<true, true, false, true>,
                                        &CAnalogOsc::sawPulseLoop<true, true, true, false>,
                                        &CAnalogOsc::sawPulseLoop<true, true, true, true>};
    // The index is a four-bit number in the order of the template arguments, which the table must
    // keep: static pitch, following, no mix, pulse on gives 4 + 1 = 5.
    const int which =
        (modulated ? 8 : 0) + (follows ? 4 : 0) + (wantMix ? 2 : 0) + (enablePulse ? 1 : 0);
    (this->*kLoops[which])(saw, pulse, mix, sawGain, pulseGain);

    const double phase = sawPhase;
    const int high = pulseHigh;

    // Look-ahead over the first 8 samples of the next block, on copies of the state; built for
    // its two loop-invariant choices (an oscillator that follows no master meets no event).
    const auto lookAhead = [&](auto modulatedChoice, auto followsChoice) noexcept
    {
        constexpr bool kModulated = decltype(modulatedChoice)::value;
        constexpr bool kFollows = decltype(followsChoice)::value;
        // The members must stay untouched, because the next block walks through these 8 samples
        // again. Its decisions have to come out the same as here, so a change to the step logic of
        // sawPulseLoop belongs in this loop too.
        double ph = phase;
        int hi = high;
        const float* nextEvents = kFollows ? followedEvents : kSilentBlock;
        // With a static pitch all converted frequencies are equal: one period serves all 8.
        const Period staticNext = periodOf(pitchBuffer[0], pulseWidth, previousPulseWidth,
                                           rates->invSampleRate, tablePointRate);
        for (int k = 0; k < 8; ++k)
        {
            // pitchBuffer now holds in Hz what the next call will use as previousFrequency, and
            // pulseWidth is the width it will render with.
            const Period np = kModulated ? periodOf(pitchBuffer[k], pulseWidth, previousPulseWidth,
                                                    rates->invSampleRate, tablePointRate)
                                         : staticNext;
            ph -= np.inc;
            const float event = kFollows ? nextEvents[k] : 0.0f;
            if (kFollows && event != 0.0f)
            {
                const double v = event;
                const double h = syncStep(
                    ph, 0.55 - ((ph + np.inc) - np.inc * (halfTableLength - (8.0 * pps + v)) / pps),
                    np.inc);
                const int s = static_cast<int>(v);
                if (enableSaw)
                    insertPredictedStep(sawCorrection, k, s, static_cast<float>(h), sawTable);
                ph += h;
                if (hi == 0)
                {
                    hi = 1;
                    if (enablePulse)
                        insertPredictedStep(pulseCorrection, k, s, jitterB[kBlockSize + k],
                                            edgeTable);
                }
            }
            else if (ph <= np.wrapThreshold)
            {
                const int s =
                    stepBase + (static_cast<int>((0.5 - ph) * np.points + 0.5) - np.points);
                if (enableSaw)
                    insertPredictedStep(sawCorrection, k, s, jitterA[kBlockSize + k], sawTable);
                ph += jitterA[kBlockSize + k];
                if (hi == 0)
                {
                    hi = 1;
                    if (enablePulse)
                        insertPredictedStep(pulseCorrection, k, s, jitterB[kBlockSize + k],
                                            edgeTable);
                }
            }
            else if (ph <= np.pulseThreshold && hi == 1)
            {
                hi = 0;
                if (enablePulse)
                {
                    const int s = stepBase +
                                  (static_cast<int>((0.5 - ph) * np.points + 0.5) - np.widthPoints);
                    insertPredictedStep(pulseCorrection, k, s, -jitterB[kBlockSize + k], edgeTable);
                }
            }
        }
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (modulated)
        follows ? lookAhead(Yes{}, Yes{}) : lookAhead(Yes{}, No{});
    else
        follows ? lookAhead(No{}, Yes{}) : lookAhead(No{}, No{});

    // Corrections into the outputs, then shift the correction areas by one block.
    if (enableSaw)
        for (int i = 0; i < kBlockSize; ++i)
        {
            // Steps are stored at unit gain and scaled on output, so a correction that spans two
            // blocks follows the gain of the waveform in each.
            const float c = sawCorrection[kHistory + i] * sawGain;
            saw[i] += c;
            if (wantMix)
                mix[i] += c;
        }
    if (enablePulse)
        for (int i = 0; i < kBlockSize; ++i)
        {
            const float c = pulseCorrection[kHistory + i] * pulseGain;
            pulse[i] += c;
            if (wantMix)
                mix[i] += c;
        }
    // Both areas are shifted even if one waveform is off, so that its left-over corrections run
    // out and do not sound when it returns.
    shiftCorrection(sawCorrection);
    shiftCorrection(pulseCorrection);
}

void CAnalogOsc::renderTriangle(float* triangle, float* mix) noexcept
{
    const float triangleGain = triangleLevel + levelOffset;
    const bool scalar = ports[kPortTriangle].kind == kOutputScalar;
    const int stepBase = halfTableLength - 8 * pointsPerSample;
    const Period per = trianglePeriodOf(previousFrequency[0], previousPulseWidth,
                                        rates->invSampleRate, tablePointRate);

    double phase = trianglePhase;
    float square = triangleSquare;
    alignas(16) float q[kBlockSize];

    if (scalar)
    {
        // A scalar consumer reads one value per block: no band-limiting needed.
        for (int i = 0; i < kBlockSize; ++i)
        {
            phase -= per.inc;
            if (phase <= per.wrapThreshold)
            {
                // The square is kept up to date here as well, so that the band-limited path finds
                // a matching state if the port becomes an audio port again.
                phase += jitterA[i];
                square = 0.5f;
            }
            else if (phase < 0.0)
            {
                square = -0.5f;
            }
            const auto p = static_cast<float>(phase);
            // A parabola of the phase: 0.5 at both ends of the cycle, -0.25 at p = 0.25 and -0.5
            // in the middle.
            const float v = 4.0f * p * p - 0.5f;
            triangle[i] = v;
            mix[i] += v;
        }
        trianglePhase = phase;
        triangleSquare = square;
        return;
    }

    for (int i = 0; i < kBlockSize; ++i)
    {
        phase -= per.inc;
        if (phase <= per.wrapThreshold)
        {
            const int s =
                stepBase + (static_cast<int>((0.5 - phase) * per.points + 0.5) - per.points);
            // After a sync-free start or a skipped fall the square may already be high; then there
            // is no jump to correct.
            if (square < 0.0f)
                insertStep(triangleCorrection, i, s, jitterB[i], edgeTable);
            phase += jitterA[i];
            square = 0.5f;
        }
        else if (phase <= per.pulseThreshold && square > 0.0f)
        {
            const int s =
                stepBase + (static_cast<int>((0.5 - phase) * per.points + 0.5) - per.widthPoints);
            insertStep(triangleCorrection, i, s, -jitterB[i], edgeTable);
            square = -0.5f;
        }
        q[i] = square;
        const auto p = static_cast<float>(phase);
        // The mix receives the parabola computed from the phase, not the integrated triangle made
        // further down.
        mix[i] += 4.0f * p * p - 0.5f;
    }
    trianglePhase = phase;
    triangleSquare = square;

    // Look-ahead on the frequency the next block's triangle will use.
    {
        // The period comes from the first frequency alone, as the loop above will take it in the
        // next block, even under audio-rate pitch modulation.
        const Period np = trianglePeriodOf(pitchBuffer[0], previousPulseWidth, rates->invSampleRate,
                                           tablePointRate);
        double ph = phase;
        float sq = square;
        for (int k = 0; k < 8; ++k)
        {
            ph -= np.inc;
            if (ph <= np.wrapThreshold)
            {
                const int s =
                    stepBase + (static_cast<int>((0.5 - ph) * np.points + 0.5) - np.points);
                if (sq < 0.0f)
                    insertPredictedStep(triangleCorrection, k, s, jitterB[kBlockSize + k],
                                        edgeTable);
                ph += jitterA[kBlockSize + k];
                sq = 0.5f;
            }
            else if (ph <= np.pulseThreshold && sq > 0.0f)
            {
                const int s =
                    stepBase + (static_cast<int>((0.5 - ph) * np.points + 0.5) - np.widthPoints);
                insertPredictedStep(triangleCorrection, k, s, -jitterB[kBlockSize + k], edgeTable);
                sq = -0.5f;
            }
        }
    }

    // Integrate the corrected square; the tracker takes the integrator's drift out.
    triangleAmplitude -= (triangleAmplitude - triangleGain) * 0.3f;
    // The step grows with the frequency as the half period shrinks, so the height does not depend
    // on pitch. Half a period of rate / (2 f) samples at level 0.5 adds 44100 / (4 x 5200), about
    // 2.12, at any rate, before the tracker and the output scale.
    const float k = pitchBuffer[0] / 5200.0f * triangleStepScale;
    const float scale = triangleAmplitude * 0.05f;
    float s1 = triS1;
    float s2 = triS2;
    for (int i = 0; i < kBlockSize; ++i)
    {
        s1 += k * (q[i] + triangleCorrection[kHistory + i]);
        // s2 follows the slow part of s1 with a time constant of about 2.7 ms, and the difference
        // removes any offset that unequal halves of the square build up.
        s2 = trackerC1 * s2 + trackerC2 * s1;
        triangle[i] = (s1 - s2) * scale;
    }
    triS1 = flushTiny(s1);
    triS2 = flushTiny(s2);

    shiftCorrection(triangleCorrection);
}

void CAnalogOsc::renderSine(float* sine) noexcept
{
    float phase = sinePhase;
    if (staticPitch == 0.0f)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            // With a varying frequency the recurrence below does not hold, so each sample needs
            // its own sine.
            sine[i] = std::sin(phase);
            phase += kTwoPi * previousFrequency[i] * rates->invSampleRate;
        }
    }
    else
    {
        const float w = kTwoPi * previousFrequency[0] * rates->invSampleRate;
        // Uses sin(x) = 2 cos(w) sin(x - w) - sin(x - 2w), which costs one multiplication and one
        // subtraction a sample. Seeding it from the phase in each block keeps rounding errors from
        // adding up, and the two values before the phase make the first output sin(phase).
        const float c = 2.0f * std::cos(w);
        float y1 = std::sin(phase - w);
        float y2 = std::sin(phase - 2.0f * w);
        for (int i = 0; i < kBlockSize; ++i)
        {
            const float y = c * y1 - y2;
            sine[i] = y;
            y2 = y1;
            y1 = y;
        }
        phase += static_cast<float>(kBlockSize) * w;
    }
    // Kept within one turn so that float precision does not wear away over long notes.
    if (phase > kPi || phase < -kPi)
        phase -= kTwoPi * std::floor((phase + kPi) / kTwoPi);
    sinePhase = phase;
}

void CAnalogOsc::renderSyncOut(float* events) noexcept
{
    const int stepBase = halfTableLength - 8 * pointsPerSample;
    // The sync output keeps a phase of its own, so it works when saw and pulse are switched off.
    double phase = syncPhase;
    if (staticPitch == 0.0f)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            const float f = previousFrequency[i];
            phase -= static_cast<double>(f) * static_cast<double>(rates->invSampleRate);
            float value = 0.0f;
            if (phase <= -0.5)
            {
                // Here the wrap is taken at the first sample past -0.5, so the offset is never
                // early: phase -0.503 with 51200 points gives 154, a wrap 0.3 sample ago at 512
                // points a sample.
                const int points = std::max(1, static_cast<int>(tablePointRate / f + 0.5f));
                value = static_cast<float>(stepBase +
                                           static_cast<int>((0.5 - phase) * points + 0.5) - points);
                phase += 1.0;
            }
            events[i] = value;
        }
    }
    else
    {
        const Period per = periodOf(previousFrequency[0], previousPulseWidth, previousPulseWidth,
                                    rates->invSampleRate, tablePointRate);
        for (int i = 0; i < kBlockSize; ++i)
        {
            phase -= per.inc;
            float value = 0.0f;
            if (phase <= per.wrapThreshold)
            {
                value = static_cast<float>(
                    stepBase + static_cast<int>((0.5 - phase) * per.points + 0.5) - per.points);
                // The same jittered height as in sawPulseLoop, so that the events stay aligned
                // with the master's own saw.
                phase += jitterA[i];
            }
            events[i] = value;
        }
    }
    syncPhase = phase;
}
} // namespace dovrel
