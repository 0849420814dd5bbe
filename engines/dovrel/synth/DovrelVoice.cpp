/*
 * Runs one synthesizer voice: it owns the voice's sound modules, works out oscillator pitch and
 * connects modules by number. For each block, renderSources() runs the envelopes, switches the
 * voice between idle and running, and renders oscillators, noise and pad mixer; the filters
 * follow, then renderOutputs() does the amplifiers and panner. A connection takes an output from a
 * source id and hands it to a destination id under the key source plus tag, which later amount
 * changes and removal must repeat. Call start() first, then setModuleCounts(), since the counts
 * start at zero and limit what gets rendered.
 */
#include "engines/dovrel/synth/DovrelVoice.h"

#include "engines/dovrel/synth/DovrelSignalIds.h"
#include "engines/dovrel/synth/DovrelVoicePool.h"

#include <cmath>

namespace dovrel
{

namespace S = DovrelSignal;

namespace
{
// Semitone of coarse entry k: -24 twice, -23 three times, -22 twice, then groups of three
// semitones with three, three and two entries each, and +24 once.
struct CoarseTable
{
    float values[128] = {};
    CoarseTable() noexcept
    {
        int k = 0;
        // Appends count copies of one ratio and moves k on, so the calls below must stay in rising
        // order and add up to exactly 128: 2 + 3 + 2, then 15 groups of 8, then 1. Unison falls on
        // entries 63 to 65, which puts the middle entry 64 at ratio 1.
        const auto put = [&](int semitone, int count)
        {
            for (int n = 0; n < count; ++n)
                values[k++] = static_cast<float>(std::pow(2.0, semitone / 12.0));
        };
        put(-24, 2);
        put(-23, 3);
        put(-22, 2);
        for (int s = -21; s <= 21; s += 3)
        {
            put(s, 3);
            put(s + 1, 3);
            put(s + 2, 2);
        }
        put(24, 1);
    }
};

const CoarseTable& coarseTable() noexcept
{
    static const CoarseTable table;
    return table;
}

// Source id to analog oscillator (index, port); false when the id is no oscillator output.
bool analogPortOf(int id, int& oscillator, int& port, bool& syncOut) noexcept
{
    syncOut = false;
    if (id == S::kOscBMix)
    {
        oscillator = 1;
        port = CAnalogOsc::kPortMix;
        return true;
    }
    int offset = -1;
    // Six ids per oscillator: id 8 gives oscillator 1, offset 2, the triangle port.
    if (id >= 0 && id <= 11)
    {
        oscillator = id / 6;
        offset = id % 6;
    }
    else if (id >= 13 && id <= 54)
    {
        // Ids from 13 on sit one place higher than a plain division by six expects, hence the
        // minus one: id 13 gives oscillator 2, offset 0, and id 54 gives oscillator 8, offset 5.
        oscillator = (id - 1) / 6;
        offset = (id - 1) % 6;
    }
    else
    {
        return false;
    }
    static constexpr int kPortOfOffset[5] = {CAnalogOsc::kPortSine, CAnalogOsc::kPortSaw,
                                             CAnalogOsc::kPortTriangle, CAnalogOsc::kPortPulse,
                                             CAnalogOsc::kPortMerged};
    // The sixth offset is the sync output, which has its own acquire and release calls. Port is
    // then -1 and must not be passed to acquireOutput() or releaseOutput().
    if (offset == 5)
    {
        syncOut = true;
        port = -1;
    }
    else
    {
        port = kPortOfOffset[offset];
    }
    return true;
}

// 2^(i/12) for i = -36..12, the wave oscillators' coarse ratios: powers of 2^(1/12) by repeated
// squaring, stored as floats. Built once, never written again.
struct WaveCoarseTable
{
    float values[49] = {};
    WaveCoarseTable() noexcept
    {
        const double semitone = std::pow(2.0, 1.0 / 12.0);
        for (int i = 0; i < 49; ++i)
        {
            const int n = i - 36;
            double result = 1.0;
            // Negative powers start from the inverse semitone, so the loop only needs a positive
            // exponent. For n = -5 the bits 101 multiply in the first and fourth powers of that
            // inverse; for n = 0 the loop is skipped and entry 36 is exactly 1.
            double base = n < 0 ? 1.0 / semitone : semitone;
            auto e = static_cast<unsigned>(n < 0 ? -n : n);
            while (e != 0)
            {
                if ((e & 1u) != 0)
                    result *= base;
                base *= base;
                e >>= 1u;
            }
            values[i] = static_cast<float>(result);
        }
    }
};

const WaveCoarseTable& waveCoarseTable() noexcept
{
    static const WaveCoarseTable table;
    return table;
}

// Analog oscillator (index) and list of destinations 0..9.
constexpr int oscOfDestination(int d) noexcept
{
    // The first two oscillators have four destinations each and the third only two, so destination
    // 6 is the sync of oscillator 1, while 8 and 9 are the pitch and width of oscillator 2.
    return d < 4 ? 0 : (d < 8 ? 1 : 2);
}
constexpr int itemOfDestination(int d) noexcept // 0 pitch, 1 width, 2 sync, 3 level
{
    return d < 8 ? d % 4 : d - 8;
}
constexpr bool isAmpDestination(int d) noexcept
{
    // Destination 93 is refused here, so connect(), setRouteAmount() and disconnect() all pass it
    // by their amplifier branch.
    return d >= S::kAmp0InputA && d <= S::kAmp1Level && d != 93;
}
constexpr int filterList(int item) noexcept
{
    return item == 0 ? CVoiceFilter::kAudioList
                     : (item == 1 ? CVoiceFilter::kCutoffList : CVoiceFilter::kResonanceList);
}
} // namespace

// Clamps k to the table, so an index from a control value just outside the range gives the lowest
// or highest ratio, 0.25 or 4.
float dovrelCoarseRatio(int k) noexcept
{
    k = k < 0 ? 0 : (k > 127 ? 127 : k);
    return coarseTable().values[k];
}

// =============================================================================================
// Life

void DovrelVoice::start(int index, DovrelVoicePool* ownerPool, float drift) noexcept
{
    voiceIndex = index;
    driftValue = drift;
    pool = ownerPool;
    // With all counts at zero the render loops do nothing, so the voice makes no sound until
    // setModuleCounts() is called.
    envelopeCount = fourPointCount = ampCount = waveOscCount = analogOscCount = 0;
    lfoCount = filterCount = padMixerCount = pannerCount = 0;
    noiseSwitch = 0;
    active = 0;

    BlockPool* blocks = pool->blockPool();
    const DovrelRate* rate = &pool->rate();
    for (int j = 0; j < kAnalogOscs; ++j)
        analogOscs[j].init(blocks, j + 1, index, rate);
    for (int w = 0; w < kWaveOscs; ++w)
        waveOscs[w].init(blocks, w + 1, rate);

    // These are only stored; nothing here pushes a frequency to an oscillator, which first happens
    // when one of the pitch setters runs. The analog defaults cancel out (0.5 times the factor 2
    // of mode 4 is the reference frequency), while the wave defaults give half of it.
    for (int j = 0; j < kAnalogOscs; ++j)
    {
        analogOctave[j] = 4;
        analogCoarse[j] = 0.5f;
        analogFine[j] = 1.0f;
    }
    for (int w = 0; w < kWaveOscs; ++w)
    {
        waveOctave[w] = 3;
        waveCoarse[w] = 0.5f;
        waveFine[w] = 1.0f;
    }
    // The starting spread between voices. setDetune() later replaces it with its own scaling; the
    // two agree at a detune value of 0.4, since 0.4 x 0.00025 = 0.0001.
    voiceDetune = 1.0f + drift * 0.0001f;
    generalTune = 1.0f;

    noise.init(blocks, rate);
    panner.start(blocks, rate);
    for (auto& a : amps)
        a.init(blocks, rate);
    for (auto& e : envelopes)
        e.init(blocks, rate);
    for (auto& f : fourPoints)
        f.init(blocks, rate);
    for (auto& l : lfos)
        l.init(blocks, rate);
    // The filters' set-up derives the engine's per-millisecond and inverse values anew from the
    // sample rate. Until the first rate change, the modules set up before this point hold
    // coefficients from the literal 44.1 and all later ones (this voice's filters and pad
    // mixer, every later voice) from 44100 x 0.001, one float step above: keeping that order
    // keeps the sound of an engine that never receives a host rate.
    pool->rederiveRate();
    for (auto& f : filters)
        f.init(blocks, rate);
    padMixer.init(blocks, rate);

    waveCoarseTable(); // built at set-up rather than by the first coarse setter
    referenceFrequency = kReferenceFrequency;
}

// The counts are stored as given and most serve directly as loop bounds over the fixed module
// arrays, so the caller must keep them within the array sizes. For the pad mixer and panner any
// positive count simply switches the one module on.
void DovrelVoice::setModuleCounts(int envelopesN, int fourPointsN, int ampsN, int analogN,
                                  int waveN, int lfosN, int filtersN, int padN,
                                  int pannersN) noexcept
{
    envelopeCount = envelopesN;
    fourPointCount = fourPointsN;
    ampCount = ampsN;
    analogOscCount = analogN;
    waveOscCount = waveN;
    lfoCount = lfosN;
    filterCount = filtersN;
    padMixerCount = padN;
    pannerCount = pannersN;
}

bool DovrelVoice::envelopesRunning() noexcept
{
    // Only the amplifier envelope and the QX amplitude envelope decide whether the voice
    // sounds; the filter envelopes run but do not keep it alive.
    bool running = false;
    // Even when the count is higher, no envelope beyond the second is run. There is no early exit
    // once the voice is known to sound, because the remaining envelopes still have to advance for
    // whatever they modulate.
    const int adsrToRun = envelopeCount < 2 ? envelopeCount : 2;
    for (int e = 0; e < adsrToRun; ++e)
    {
        const int state = envelopes[e].runOrClear();
        if (e == 0 && state != CEnvelope::kOff && state != CEnvelope::kOffCleared)
            running = true;
    }
    for (int f = 0; f < fourPointCount && f < kFourPoints; ++f)
    {
        const int state = fourPoints[f].runOrClear();
        if (f == 1 && state != CFourPointEnvelope::kIdle &&
            state != CFourPointEnvelope::kIdleCleared)
            running = true;
    }
    return running;
}

// Filters run between the sources they process and the amplifiers that follow. When
// renderSources() returns false the voice is idle and both later stages must be skipped.
void DovrelVoice::render() noexcept
{
    if (!renderSources())
        return;
    for (int f = 0; f < filterCount; ++f)
        filters[f].render(filterScratch);
    renderOutputs();
}

// Another way into the filter stage: it prepares a ladder job for filter f instead of rendering it
// on the spot, with the same scratch memory that render() uses. Returns false without touching the
// filter when f is at or above the filter count.
bool DovrelVoice::beginFilter(int f, dovrel_filter::LadderJob& job) noexcept
{
    return f < filterCount && filters[f].beginRender(filterScratch, job);
}

// The first stage of a block. The envelopes come first because their state decides whether the
// voice starts, stops or stays as it is in this very block. Returns true only when the voice is
// active, and only then should the filters and renderOutputs() follow.
bool DovrelVoice::renderSources() noexcept
{
    const bool running = envelopesRunning();

    // Only the step from idle to running activates the modules. A voice that is already sounding
    // when a new note arrives skips this, so its modules carry on without being activated again.
    if (running && active == 0)
    {
        for (int j = 0; j < analogOscCount; ++j)
            analogOscs[j].activate();
        for (int w = 0; w < waveOscCount; ++w)
            waveOscs[w].activate();
        for (int a = 0; a < ampCount; ++a)
            amps[a].setBlockState(kBlockRunning);
        for (int f = 0; f < filterCount; ++f)
            filters[f].activate();
        active = 1;
    }
    else if (!running && active != 0)
    {
        // Stopping takes effect at once: active becomes 0, so the test further down ends this
        // block without audio.
        deactivate();
    }

    // This comes before the idle test on purpose: active LFOs are rendered in blocks where the
    // voice is silent too, so they do not stand still between notes.
    for (int l = 0; l < lfoCount; ++l)
        if (lfos[l].isActive())
            lfos[l].render(-1);

    if (active == 0)
        return false;

    // An oscillator whose outputs nobody has acquired is skipped. This is why the acquire and
    // release calls must stay balanced: a missing acquire silences it, a missing release keeps it
    // rendering for nothing.
    for (int j = 0; j < analogOscCount; ++j)
        if (analogOscs[j].outputsInUse())
            analogOscs[j].renderBlock();
    CWaveOsc::renderGroup(waveOscs, waveOscCount);
    if (noiseSwitch != 0)
        noise.render(-1);
    // Has to follow the wave oscillators, so that wave outputs connected to the pad mixer already
    // hold this block's samples.
    if (padMixerCount > 0)
        padMixer.render();
    return true;
}

// The last stage. Amplifiers run in index order, so amplifier 1 fed by amplifier 0 gets the
// current block, and the panner comes after both for the same reason. An amplifier with no input
// is skipped.
void DovrelVoice::renderOutputs() noexcept
{
    for (int a = 0; a < ampCount; ++a)
        if (amps[a].hasInput())
            amps[a].render(ampWork);
    if (pannerCount > 0)
        panner.render();
}

// Only the filters are told of a note directly. The envelopes follow their gate source, which is
// connected like any other signal.
void DovrelVoice::startNote() noexcept
{
    for (int f = 0; f < filterCount; ++f)
        filters[f].startNote();
}

// Forces off the envelopes that report a hold and leaves the others as they are. The active flag
// is not changed here; the next renderSources() reads the envelope states and does the switch to
// idle.
void DovrelVoice::silence() noexcept
{
    for (auto& e : envelopes)
        if (e.getHold() != 0)
            e.forceOff();
    for (auto& f : fourPoints)
        if (f.getHold() != 0)
            f.forceIdle();
    padMixer.clearPendingRelease();
}

// Marks the modules that are in use for a reset and makes the voice idle. The activation in
// renderSources() is the counterpart, and it depends on active being 0, so the flag must be
// cleared together with the marks.
void DovrelVoice::deactivate() noexcept
{
    for (int j = 0; j < analogOscCount; ++j)
        if (analogOscs[j].outputsInUse())
            analogOscs[j].setBlockState(kBlockResetPending);
    for (int w = 0; w < waveOscCount; ++w)
        if (waveOscs[w].isUsed())
            waveOscs[w].setResetPending();
    for (int f = 0; f < filterCount; ++f)
        if (filters[f].getOutput().useCount > 0)
            filters[f].setResetPending();
    for (int a = 0; a < ampCount; ++a)
        if (amps[a].hasInput())
            amps[a].setBlockState(kBlockResetPending);
    active = 0;
}

void DovrelVoice::clear() noexcept
{
    // These loops cover whole arrays rather than the current counts, so modules that are not being
    // rendered are cleared as well.
    for (auto& e : envelopes)
        if (e.isRunFlagSet())
            e.requestReset();
    for (auto& f : fourPoints)
        f.clear();
    for (auto& o : analogOscs)
        o.reset();
    // A voice cleared while it sounds goes idle as a finished one does. Its oscillators now
    // wait for an activation, which only a voice going from idle to running gives: left
    // active, its next note would run with them still waiting, and play only its noise.
    if (active != 0)
        deactivate();
}

// Every array is walked in full, whatever the counts, so a module switched on later already has
// coefficients for the current rate. The modules were given a pointer to the pool's rate in
// start(), so the pool must hold the new rate before this is called.
void DovrelVoice::updateRate() noexcept
{
    for (auto& o : analogOscs)
        o.updateRate();
    for (auto& a : amps)
        a.updateRate();
    for (auto& e : envelopes)
        e.updateRate();
    for (auto& f : fourPoints)
        f.updateRate();
    for (auto& l : lfos)
        l.updateRate();
    for (auto& f : filters)
        f.updateRate();
    padMixer.updateRate();
    for (auto& w : waveOscs)
        w.updateRate();
    // The pan smoothing is a 5 ms constant like the amplifiers'; keep it so at every rate.
    panner.updateRate();
}

// =============================================================================================
// Pitch

void DovrelVoice::updateOscillatorPitch(int oscillator, int bank) noexcept
{
    const bool wave = bank == 1;
    if (wave ? (oscillator < 0 || oscillator >= kWaveOscs)
             : (oscillator < 0 || oscillator >= kAnalogOscs))
        return;
    const int m = wave ? waveOctave[oscillator] : analogOctave[oscillator];
    const float c = wave ? waveCoarse[oscillator] : analogCoarse[oscillator];
    const float f = wave ? waveFine[oscillator] : analogFine[oscillator];
    const float r = referenceFrequency;

    float hz = 0.0f;
    // Modes 1 to 5 multiply the reference by 1/4, 1/2, 1, 2 and 4. Mode 0 ignores the reference
    // and spans low frequencies on a straight line: with fine at 1, a coarse ratio of 0.25 gives
    // about 0.07 Hz, 1 gives about 5.86 Hz and 4 gives about 29 Hz. Any other mode counts as 3.
    switch (m)
    {
    case 0:
        hz = f * c * 7.718f - 1.8616f;
        break;
    case 1:
        hz = c * f * r * 0.25f;
        break;
    case 2:
        hz = c * f * r * 0.5f;
        break;
    case 3:
        hz = c * f * r;
        break;
    case 4:
        hz = c * f * r * 2.0f;
        break;
    case 5:
        hz = c * f * r * 4.0f;
        break;
    default:
        hz = c * f * r;
        break;
    }
    hz *= generalTune * voiceDetune;
    if (wave)
    {
        waveOscs[oscillator].setBaseFrequency(hz * waveOscs[oscillator].getDetuneFactor());
        return;
    }
    CAnalogOsc& osc = analogOscs[oscillator];
    // The mode flag is set on each update, so leaving mode 0 also takes the oscillator out of
    // low-frequency operation. The wave bank uses the same formula but has no such flag.
    osc.setLowFrequencyMode(m == 0);
    osc.setTargetFrequency(hz * osc.getDetuneFactor());
}

// Turns a control value from 0 to 1 into a ratio. The banks differ: wave oscillators move in
// single semitones from -36 to +12, analog ones use the stepped table from -24 to +24.
void DovrelVoice::setCoarse(int oscillator, int bank, float value) noexcept
{
    if (bank == 1)
    {
        if (oscillator < 0 || oscillator >= kWaveOscs)
            return;
        // Truncates to a step and then clamps: 0.75 gives step 36, which is ratio 1.
        int n = static_cast<int>(value * 48.0f);
        n = n < 0 ? 0 : (n > 48 ? 48 : n);
        waveCoarse[oscillator] = waveCoarseTable().values[n];
    }
    else
    {
        if (oscillator < 0 || oscillator >= kAnalogOscs)
            return;
        // The upper half is measured from the middle, so a control at exactly 64/127 lands on
        // entry 64 and cannot be rounded down to 63. In the lower half, 0.25 gives 31.75, entry
        // 31, which is -12 semitones or ratio 0.5.
        constexpr float kMid = 64.0f / 127.0f;
        const int k = value >= kMid ? static_cast<int>(127.0f * (value - kMid)) + 64
                                    : static_cast<int>(127.0f * value);
        analogCoarse[oscillator] = dovrelCoarseRatio(k);
    }
    updateOscillatorPitch(oscillator, bank);
}

// The fine value is a plain frequency factor, so 1 means no change. Unlike setCoarse(), a bank
// other than 0 or 1 is ignored.
void DovrelVoice::setFine(int oscillator, int bank, float ratio) noexcept
{
    if (bank == 1 && oscillator >= 0 && oscillator < kWaveOscs)
        waveFine[oscillator] = ratio;
    else if (bank == 0 && oscillator >= 0 && oscillator < kAnalogOscs)
        analogFine[oscillator] = ratio;
    else
        return;
    updateOscillatorPitch(oscillator, bank);
}

// The mode is stored without a range check, because the pitch update treats an unknown mode as 3.
void DovrelVoice::setOctaveMode(int oscillator, int bank, int mode) noexcept
{
    if (bank == 1 && oscillator >= 0 && oscillator < kWaveOscs)
        waveOctave[oscillator] = mode;
    else if (bank == 0 && oscillator >= 0 && oscillator < kAnalogOscs)
        analogOctave[oscillator] = mode;
    else
        return;
    updateOscillatorPitch(oscillator, bank);
}

// The tune factor is part of every oscillator's stored frequency, so all of them are recomputed,
// and the filters receive the same factor.
void DovrelVoice::setGeneralTune(float value) noexcept
{
    generalTune = value;
    for (int j = 0; j < kAnalogOscs; ++j)
        updateOscillatorPitch(j, 0);
    for (int w = 0; w < kWaveOscs; ++w)
        updateOscillatorPitch(w, 1);
    for (auto& f : filters)
        f.setTuneScale(value);
}

// Sets a voice-wide factor and a separate one for each oscillator, both growing with value; at 0
// all of them are 1.
void DovrelVoice::setDetune(float value) noexcept
{
    voiceDetune = 1.0f + value * driftValue * 0.00025f;
    for (int j = 0; j < kAnalogOscs; ++j)
    {
        // Each voice starts 9 entries further into the 32-entry table and wraps round: oscillator
        // 3 of voice 4 reads entry 39 % 32 = 7. The wave loop uses the same formula, so wave and
        // analog oscillators of equal index share an entry.
        const float d = kDovrelVoiceDrift[(j + 9 * voiceIndex) % 32];
        analogOscs[j].setDetuneFactor(1.0f + 0.01f * value * d);
        analogOscs[j].setDrift(0.0000025f, 0.5f);
    }
    for (int w = 0; w < kWaveOscs; ++w)
    {
        const float d = kDovrelVoiceDrift[(w + 9 * voiceIndex) % 32];
        waveOscs[w].setDetuneFactor(1.0f + 0.01f * value * d);
        waveOscs[w].setDrift(2e-5f, 2.0f);
    }
    // Must come after both loops above, since the pitch update reads the detune factors they set.
    for (int j = 0; j < kAnalogOscs; ++j)
        updateOscillatorPitch(j, 0);
    for (int w = 0; w < kWaveOscs; ++w)
        updateOscillatorPitch(w, 1);
}

// =============================================================================================
// Routing dispatch

ModuleOutput* DovrelVoice::acquireOutput(int id) noexcept
{
    int osc = 0;
    int port = 0;
    bool sync = false;
    // Analog ids are tried first because they take up most of the low numbers. Each successful
    // acquire must later be matched by releaseOutput() with the same id.
    if (analogPortOf(id, osc, port, sync))
        return sync ? analogOscs[osc].acquireSyncOut() : analogOscs[osc].acquireOutput(port);
    if (id >= S::kWaveOsc0 && id <= S::kWaveOsc0 + 3)
        return waveOscs[id - S::kWaveOsc0].acquireOutput();
    if (id == S::kFilter0 || id == S::kFilter1)
        return filters[id - S::kFilter0].acquireOutput();
    if (id >= S::kEnvelope0 && id <= S::kEnvelope0 + 5)
        return envelopes[id - S::kEnvelope0].acquireOutput();
    if (id == S::kFourPoint0 || id == S::kFourPoint1)
        return fourPoints[id - S::kFourPoint0].acquireOutput();
    if (id == S::kAmp0 || id == S::kAmp1)
        return amps[id - S::kAmp0].acquireMain();
    if (id == S::kPanRight)
        return panner.acquireFirst();
    if (id == S::kPanLeft)
        return panner.acquireSecond();
    if (id == S::kVoiceNoise)
        return noise.acquireOutput(CNoise::kWhite);
    if (id >= S::kGlobalLfoUserFirst && id <= S::kGlobalLfoUserLast)
    {
        pool->globalLfo(0).acquireOutput(4); // counts a user, yields no block
        return nullptr;
    }
    // Global LFOs and noise belong to the pool, so voices that acquire them share one module. The
    // signals fetched from the voice manager below are picked by this voice's index instead.
    if (id >= S::kGlobalLfo0 && id <= S::kGlobalLfo2)
        return pool->globalLfo(id - S::kGlobalLfo0).acquireOutput(CLfo::kSum);
    if (id == S::kGlobalNoise2)
        return pool->globalNoise().acquireOutput(CNoise::kWhite);
    if (id == S::kGlobalNoise3)
        return pool->globalNoise().acquireOutput(CNoise::kPink);
    if (id == S::kPadMixer)
        return padMixer.acquireOutput(CMixerQX::kAudio);

    DovrelVoiceManager& m = pool->manager();
    switch (id)
    {
    case S::kKeyTracking:
        return m.acquireSignal(DovrelVoiceManager::kSignalKeyTrackA, voiceIndex);
    case S::kGate:
        return m.acquireSignal(DovrelVoiceManager::kSignalGate, voiceIndex);
    case S::kVelocity:
        return m.acquireSignal(DovrelVoiceManager::kSignalVelocity, voiceIndex);
    case S::kPressure:
        return m.acquireSignal(DovrelVoiceManager::kSignalPressure, voiceIndex);
    case S::kWheel:
        return m.acquireSignal(DovrelVoiceManager::kSignalWheel, voiceIndex);
    case S::kPitchBend:
        return m.acquireSignal(DovrelVoiceManager::kSignalBend, voiceIndex);
    default:
        return nullptr;
    }
}

// Mirrors acquireOutput() branch by branch; a source added there needs its counterpart here, with
// the same port, or its use count would drift.
void DovrelVoice::releaseOutput(int id) noexcept
{
    if (id < 0 || id > 111)
        return;
    int osc = 0;
    int port = 0;
    bool sync = false;
    if (analogPortOf(id, osc, port, sync))
    {
        if (sync)
            analogOscs[osc].releaseSyncOut();
        else
            analogOscs[osc].releaseOutput(port);
        return;
    }
    if (id >= S::kWaveOsc0 && id <= S::kWaveOsc0 + 3)
        return waveOscs[id - S::kWaveOsc0].releaseOutput();
    if (id == S::kFilter0 || id == S::kFilter1)
        return filters[id - S::kFilter0].releaseOutput();
    if (id >= S::kEnvelope0 && id <= S::kEnvelope0 + 5)
        return envelopes[id - S::kEnvelope0].releaseOutput();
    if (id == S::kFourPoint0 || id == S::kFourPoint1)
        return fourPoints[id - S::kFourPoint0].releaseOutput();
    if (id == S::kAmp0 || id == S::kAmp1)
        return amps[id - S::kAmp0].releaseMain();
    if (id == S::kPanRight)
        return panner.releaseFirst();
    if (id == S::kPanLeft)
        return panner.releaseSecond();
    if (id == S::kVoiceNoise)
        return noise.releaseOutput(CNoise::kWhite);
    // The acquire for these ids counted a user although it returned null, so the count is given
    // back here on the same port 4.
    if (id >= S::kGlobalLfoUserFirst && id <= S::kGlobalLfoUserLast)
        return pool->globalLfo(0).releaseOutput(4);
    if (id >= S::kGlobalLfo0 && id <= S::kGlobalLfo2)
        return pool->globalLfo(id - S::kGlobalLfo0).releaseOutput(CLfo::kSum);
    if (id == S::kGlobalNoise2)
        return pool->globalNoise().releaseOutput(CNoise::kWhite);
    if (id == S::kGlobalNoise3)
        return pool->globalNoise().releaseOutput(CNoise::kPink);
    if (id == S::kPadMixer)
        return padMixer.releaseOutput(CMixerQX::kAudio);

    DovrelVoiceManager& m = pool->manager();
    switch (id)
    {
    case S::kKeyTracking:
        return m.releaseSignal(DovrelVoiceManager::kSignalKeyTrackA, voiceIndex);
    case S::kGate:
        return m.releaseSignal(DovrelVoiceManager::kSignalGate, voiceIndex);
    case S::kVelocity:
        return m.releaseSignal(DovrelVoiceManager::kSignalVelocity, voiceIndex);
    case S::kPressure:
        return m.releaseSignal(DovrelVoiceManager::kSignalPressure, voiceIndex);
    case S::kWheel:
        return m.releaseSignal(DovrelVoiceManager::kSignalWheel, voiceIndex);
    case S::kPitchBend:
        return m.releaseSignal(DovrelVoiceManager::kSignalBend, voiceIndex);
    default:
        return;
    }
}

// Finds the module that owns destination d and hands it the slot. List destinations store the slot
// under key, so several sources can add up there. Sync, gate, amplifier, pan and pad wave inputs
// ignore the key and are addressed by destination alone. An id that matches no branch does
// nothing.
void DovrelVoice::connect(int key, int d, ModuleOutput* slot) noexcept
{
    if (d < 0 || d > 117)
        return;
    if (d <= 9)
    {
        CAnalogOsc& o = analogOscs[oscOfDestination(d)];
        switch (itemOfDestination(d))
        {
        case 0:
            o.addPitchRoute(key, slot);
            break;
        case 1:
            o.addPulseWidthRoute(key, slot);
            break;
        case 2:
        {
            // A master that renders after its follower has its events met a block later.
            int blocksLate = 1;
            // Analog oscillators render in index order, and comparing addresses within the one
            // array compares their indices. Oscillator 0 following oscillator 1 gets 2; the other
            // way round the master has already rendered and it stays 1. A sync source that is none
            // of these ports also stays at 1.
            for (int j = 0; j < kAnalogOscs; ++j)
                if (&analogOscs[j].syncOutPort() == slot && &analogOscs[j] > &o)
                    blocksLate = 2;
            o.setSyncSource(slot, blocksLate);
            break;
        }
        default:
            o.addLevelRoute(key, slot);
            break;
        }
        return;
    }
    if (d >= S::kWavePitch0 && d <= S::kWavePitch0 + 7)
    {
        // Destinations alternate between the two lists of each wave oscillator: offset 5 is
        // oscillator 2, second list.
        const int w = (d - S::kWavePitch0) / 2;
        const bool pitch = (d - S::kWavePitch0) % 2 == 0;
        waveOscs[w].addRoute(pitch ? CWaveOsc::kPitchList : CWaveOsc::kSecondList, key, slot);
        return;
    }
    if (d >= S::kFilter0Audio && d <= S::kFilter1Resonance)
    {
        // Three destinations per filter: offset 4 is filter 1, cutoff.
        const int item = (d - S::kFilter0Audio) % 3;
        filters[(d - S::kFilter0Audio) / 3].addRoute(filterList(item), key, slot);
        return;
    }
    if (d >= S::kEnv0Gate && d <= S::kEnv1Scale)
    {
        // Five destinations per envelope, the first being the gate. The other four map to route
        // lists 0 to 3, hence item - 1 here and in the two methods below: offset 7 is envelope 1,
        // list 1.
        CEnvelope& e = envelopes[(d - S::kEnv0Gate) / 5];
        const int item = (d - S::kEnv0Gate) % 5;
        if (item == 0)
            e.setGateSource(slot);
        else
            e.addRoute(item - 1, key, slot, 0.0f);
        return;
    }
    if (d >= S::kFourPoint0Gate && d <= S::kFourPoint1Mod)
    {
        CFourPointEnvelope& f = fourPoints[(d - S::kFourPoint0Gate) / 2];
        if ((d - S::kFourPoint0Gate) % 2 == 0)
            f.setGateSource(slot);
        else
            f.addRoute(key, slot, 0.0f);
        return;
    }
    if (isAmpDestination(d))
    {
        CVoiceAmp& a = amps[d < S::kAmp1InputA ? 0 : 1];
        // Items 2 and 3 both end up in the amplifier's single route list.
        switch ((d - S::kAmp0InputA) % 4)
        {
        case 0:
            a.setInputA(slot);
            break;
        case 1:
            a.setInputB(slot);
            break;
        default:
            a.addRoute(key, slot);
            break;
        }
        return;
    }
    if (d == S::kPanInput)
        return panner.setInput(slot);
    if (d == S::kPanRoutes)
    {
        panner.addRoute(key, slot);
        return;
    }
    if (d >= S::kPadWave0 && d <= S::kPadWave0 + 3)
        return padMixer.connectWave(d - S::kPadWave0, slot);
    if (d == S::kPadGate)
        return padMixer.setGateSource(slot);
    if (d == S::kPadX || d == S::kPadY)
        padMixer.addRoute(d == S::kPadX ? CMixerQX::kXList : CMixerQX::kYList, key, slot);
}

// Sets the strength of a connection already made, so key must be the same source plus tag that
// connect() received. The wiring code calls it right after connectSignal(). The destination
// arithmetic must match connect(), or the amount would reach another module.
void DovrelVoice::setRouteAmount(int key, float amount, int d) noexcept
{
    if (d < 0 || d > 117)
        return;
    if (d <= 9)
    {
        CAnalogOsc& o = analogOscs[oscOfDestination(d)];
        switch (itemOfDestination(d))
        {
        case 0:
            o.setPitchAmount(key, amount);
            break;
        case 1:
            o.setPulseWidthAmount(key, amount);
            break;
        // A sync connection has no strength, so an amount sent to it is dropped; the gates below
        // behave the same way.
        case 2:
            break;
        default:
            o.setLevelAmount(key, amount);
            break;
        }
        return;
    }
    if (d >= S::kWavePitch0 && d <= S::kWavePitch0 + 7)
    {
        const int w = (d - S::kWavePitch0) / 2;
        const bool pitch = (d - S::kWavePitch0) % 2 == 0;
        waveOscs[w].setRouteAmount(pitch ? CWaveOsc::kPitchList : CWaveOsc::kSecondList, key,
                                   amount);
        return;
    }
    if (d >= S::kFilter0Audio && d <= S::kFilter1Resonance)
    {
        const int item = (d - S::kFilter0Audio) % 3;
        filters[(d - S::kFilter0Audio) / 3].setRouteAmount(filterList(item), key, amount);
        return;
    }
    if (d >= S::kEnv0Gate && d <= S::kEnv1Scale)
    {
        const int item = (d - S::kEnv0Gate) % 5;
        if (item != 0)
            envelopes[(d - S::kEnv0Gate) / 5].setRouteAmount(item - 1, key, amount);
        return;
    }
    if (d == S::kFourPoint0Mod || d == S::kFourPoint1Mod)
        return fourPoints[(d - S::kFourPoint0Gate) / 2].setRouteAmount(key, amount);
    if (isAmpDestination(d))
    {
        CVoiceAmp& a = amps[d < S::kAmp1InputA ? 0 : 1];
        switch ((d - S::kAmp0InputA) % 4)
        {
        // Here the amount is the gain of the input itself, so the key plays no part.
        case 0:
            a.setGainA(amount);
            break;
        case 1:
            a.setGainB(amount);
            break;
        default:
            a.setRouteAmount(key, amount);
            break;
        }
        return;
    }
    if (d == S::kPanInput)
        return panner.setInputAmount(amount);
    if (d == S::kPanRoutes)
        return panner.setRouteAmount(key, amount);
    if (d >= S::kPadWave0 && d <= S::kPadWave0 + 3)
        return padMixer.setWaveGain(d - S::kPadWave0, amount);
    if (d == S::kPadX || d == S::kPadY)
        padMixer.setRouteAmount(d == S::kPadX ? CMixerQX::kXList : CMixerQX::kYList, key, amount);
}

// Undoes connect(), but takes the destination first and the key second. Both are plain integers,
// so the compiler will not notice them swapped. Single inputs are cleared with a null source
// whatever the key; lists drop only the entry with that key.
void DovrelVoice::disconnect(int d, int key) noexcept
{
    if (d < 0 || d > 117)
        return;
    if (d <= 9)
    {
        CAnalogOsc& o = analogOscs[oscOfDestination(d)];
        switch (itemOfDestination(d))
        {
        case 0:
            o.removePitchRoute(key);
            break;
        case 1:
            o.removePulseWidthRoute(key);
            break;
        case 2:
            o.setSyncSource(nullptr);
            break;
        default:
            o.removeLevelRoute(key);
            break;
        }
        return;
    }
    if (d >= S::kWavePitch0 && d <= S::kWavePitch0 + 7)
    {
        const int w = (d - S::kWavePitch0) / 2;
        const bool pitch = (d - S::kWavePitch0) % 2 == 0;
        waveOscs[w].removeRoute(pitch ? CWaveOsc::kPitchList : CWaveOsc::kSecondList, key);
        return;
    }
    if (d >= S::kFilter0Audio && d <= S::kFilter1Resonance)
    {
        const int item = (d - S::kFilter0Audio) % 3;
        filters[(d - S::kFilter0Audio) / 3].removeRoute(filterList(item), key);
        return;
    }
    if (d >= S::kEnv0Gate && d <= S::kEnv1Scale)
    {
        CEnvelope& e = envelopes[(d - S::kEnv0Gate) / 5];
        const int item = (d - S::kEnv0Gate) % 5;
        if (item == 0)
            e.setGateSource(nullptr);
        else
            e.removeRoute(item - 1, key);
        return;
    }
    if (d >= S::kFourPoint0Gate && d <= S::kFourPoint1Mod)
    {
        CFourPointEnvelope& f = fourPoints[(d - S::kFourPoint0Gate) / 2];
        if ((d - S::kFourPoint0Gate) % 2 == 0)
            f.setGateSource(nullptr);
        else
            f.removeRoute(key);
        return;
    }
    if (isAmpDestination(d))
    {
        CVoiceAmp& a = amps[d < S::kAmp1InputA ? 0 : 1];
        switch ((d - S::kAmp0InputA) % 4)
        {
        case 0:
            a.setInputA(nullptr);
            break;
        case 1:
            a.setInputB(nullptr);
            break;
        default:
            a.removeRoute(key);
            break;
        }
        return;
    }
    if (d == S::kPanInput)
        return panner.setInput(nullptr);
    if (d == S::kPanRoutes)
        return panner.removeRoute(key);
    if (d >= S::kPadWave0 && d <= S::kPadWave0 + 3)
        return padMixer.disconnectWave(d - S::kPadWave0);
    if (d == S::kPadGate)
        return padMixer.setGateSource(nullptr);
    if (d == S::kPadX || d == S::kPadY)
        padMixer.removeRoute(d == S::kPadX ? CMixerQX::kXList : CMixerQX::kYList, key);
}

// Takes an output from the source and joins it to the destination. False means the source id was
// out of range or yielded no output, in which case nothing is connected. True says only that the
// source was found, not that the destination id matched an input.
bool DovrelVoice::connectSignal(int source, int tag, int destination) noexcept
{
    if (source < 0 || source > 111)
        return false;
    ModuleOutput* slot = acquireOutput(source);
    if (slot == nullptr)
        return false;
    // Adding the tag gives one source different keys, so it can be told apart when it reaches the
    // same list on more than one route.
    connect(source + tag, destination, slot);
    return true;
}

void DovrelVoice::disconnectSignal(int source, int tag, int destination) noexcept
{
    // The destination lets go of the slot before the source gives up its user. The release happens
    // whether or not a route was found, so call this once for each connection made, with the same
    // three numbers.
    disconnect(destination, source + tag);
    releaseOutput(source);
}
} // namespace dovrel
