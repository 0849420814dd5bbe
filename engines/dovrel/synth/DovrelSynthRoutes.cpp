// Model switch, model-dependent routes and routing switches of the Dovrel engine, and the
// hand-over that applies them between two blocks.
//
// Every route is made in two steps (acquire the source, then connect it under its key) and
// removed in the reverse order (disconnect, then release), so that user counts always match
// the routes that exist. The route state remembers each route made here so that it can be
// taken down again.

#include "engines/dovrel/synth/DovrelSignalIds.h"
#include "engines/dovrel/synth/DovrelSynth.h"

#include <algorithm>
#include <cmath>

namespace dovrel
{

namespace S = DovrelSignal;

namespace
{
constexpr int kVoices = kDovrelVoices;
// Amount of the first four-point envelope on the QX filter cutoff, used when route sets 1 and 2
// are built.
constexpr float kQxCutoffAmount = 108.0f;
// Amount of key tracking on oscillator B's pitch. Key tracking on the filter cutoff does not use
// it, since that amount comes from the caller.
constexpr float kKeyTrackingAmount = 48.0f;
// Pitch inputs that share one bend range. The ids of the four wave oscillator pitches lie two
// apart, hence the steps 0, 2, 4, 6.
constexpr int kPitchInputs[] = {S::kOscAPitch,      S::kOscBPitch,      S::kWavePitch0,
                                S::kWavePitch0 + 2, S::kWavePitch0 + 4, S::kWavePitch0 + 6};

// Wheel routes in flag order: destination per switch (pitch A, pitch B, width A, width B,
// cutoff), first from the LFO, then from the noise.
constexpr int kWheelDestinations[5] = {S::kOscAPitch, S::kOscBPitch, S::kOscAPulseWidth,
                                       S::kOscBPulseWidth, S::kFilter0Cutoff};
// The index here is the row of kWheelScale, the index of weight[] in applyWheelModAmount and the
// factor s in the flag index 5 * s + i, so the order of the two sources must stay the same in
// those places.
constexpr int kWheelSources[2] = {S::kGlobalLfo0, S::kGlobalNoise3};
// Full-scale amounts, multiplied by the weight of the source. With an LFO weight of 0.5, pitch A
// gets 9 * 0.5 = 4.5 and the cutoff 108 * 0.5 = 54.
constexpr float kWheelScale[2][5] = {{9.0f, 9.0f, 1.5f, 1.5f, 108.0f},
                                     {12.0f, 12.0f, 1.5f, 1.5f, 108.0f}};

// Poly routes in flag order: filter envelope to pitch A, width A, cutoff; oscillator B's mix
// output to the same three.
constexpr int kPolyDestinations[3] = {S::kOscAPitch, S::kOscAPulseWidth, S::kFilter0Cutoff};
// Row order of kPolyScale and of amounts[] in setPolyModRoutes: envelope first, then oscillator B.
constexpr int kPolySources[2] = {S::kFilterEnvelope, S::kOscBMix};
// An envelope amount of 0.5 gives 18 on pitch A, 2.5 on width A and 50 on the cutoff.
constexpr float kPolyScale[2][3] = {{36.0f, 5.0f, 100.0f}, {8.0f, 2.0f, 45.0f}};

// The QX build's pad routing: wave oscillators A..D on the four corners, into the QX filter.
constexpr int kQxPadCodes[4] = {2, 3, 4, 5};

// Rejects -1 as well, so setters that take -1 for every voice must test for it before they call
// this.
bool validVoice(int v) noexcept
{
    return v >= 0 && v < kVoices;
}

float clamp01(float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// Acquire + connect under the plain key, then the amount.
void addRoute(DovrelVoice& voice, int source, int destination, float amount) noexcept
{
    // The amount is set only when the connection was made, so a failed connect leaves nothing to
    // adjust.
    if (voice.connectSignal(source, S::kTagPlain, destination))
        voice.setRouteAmount(source, amount, destination);
}

// Leaves the amount alone. Callers that need a certain level set it themselves afterwards, as
// applyPadMixerRouting and applyWheelModAmount do; gate and sync routes are made without one.
void addRoute(DovrelVoice& voice, int source, int destination) noexcept
{
    voice.connectSignal(source, S::kTagPlain, destination);
}

// Must use the same tag as addRoute. Routes of the same source and destination under another key,
// such as the poly modulation ones, stay in place.
void removeRoute(DovrelVoice& voice, int source, int destination) noexcept
{
    voice.disconnectSignal(source, S::kTagPlain, destination);
}
} // namespace

// =============================================================================================
// Hand-over

void DovrelSynth::setSynthMode(int model, int voice) noexcept
{
    // A voice of -1 stores the model for each voice. Another number outside the voice range
    // returns without raising the flag, so no work is queued for it.
    if (voice == -1)
    {
        for (auto& m : routeRequests.model)
            m.store(model, std::memory_order_relaxed);
    }
    else if (validVoice(voice))
    {
        routeRequests.model[voice].store(model, std::memory_order_relaxed);
    }
    else
    {
        return;
    }
    // The flag is raised after the value is stored, so that applyPendingRoutes, which reads values
    // by flag, does not act on the flag before there is a value to read. The other setters keep
    // the same order.
    routeRequests.mark(DovrelRouteRequests::kModel);
}

namespace
{
// Shared body of the three mixer setters, with the same voice rules as setSynthMode. One flag
// covers the whole mixer, so a change to one level makes applyPendingRoutes apply the stored
// levels of all voices again.
void storeMixer(DovrelRouteRequests& r, int which, float value, int voice) noexcept
{
    if (voice == -1)
    {
        for (auto& v : r.mixer)
            v[which].store(value, std::memory_order_relaxed);
    }
    else if (validVoice(voice))
    {
        r.mixer[voice][which].store(value, std::memory_order_relaxed);
    }
    else
    {
        return;
    }
    r.mark(DovrelRouteRequests::kMixer);
}
} // namespace

// The index 0, 1, 2 for oscillator A, oscillator B and noise is also the index into mixerAmount
// and mixerSource, and applyMixerAmount tells the sources apart by it.
void DovrelSynth::setDov3MixerOscA(float value, int voice) noexcept
{
    storeMixer(routeRequests, 0, value, voice);
}

void DovrelSynth::setDov3MixerOscB(float value, int voice) noexcept
{
    storeMixer(routeRequests, 1, value, voice);
}

void DovrelSynth::setDov3MixerNoise(float value, int voice) noexcept
{
    storeMixer(routeRequests, 2, value, voice);
}

void DovrelSynth::setPitchBendRange(float semitones) noexcept
{
    routeRequests.bendRange.store(semitones, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kBendRange);
}

void DovrelSynth::setWheelModRoutes(bool pitchA, bool pitchB, bool widthA, bool widthB, bool filter,
                                    float mix, float amount) noexcept
{
    // Same order as kWheelDestinations; the position in this array picks the destination later.
    const bool switches[5] = {pitchA, pitchB, widthA, widthB, filter};
    for (int i = 0; i < 5; ++i)
        routeRequests.wheelSwitch[i].store(switches[i] ? 1 : 0, std::memory_order_relaxed);
    routeRequests.wheelMix.store(mix, std::memory_order_relaxed);
    routeRequests.wheelAmount.store(amount, std::memory_order_relaxed);
    // Both flags are raised, but applyPendingRoutes takes the route branch first, and that branch
    // ends by setting the amounts too, so the work is done once.
    routeRequests.mark(DovrelRouteRequests::kWheelRoutes | DovrelRouteRequests::kWheelAmount);
}

// Changes the amounts of wheel routes that already exist and leaves the switches as last stored.
void DovrelSynth::setWheelModAmount(float mix, float amount) noexcept
{
    routeRequests.wheelMix.store(mix, std::memory_order_relaxed);
    routeRequests.wheelAmount.store(amount, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kWheelAmount);
}

void DovrelSynth::setPolyModAmount(float envelopeAmount, float oscBAmount, bool pitch,
                                   bool pulseWidth, bool filter) noexcept
{
    routeRequests.polyEnvelope.store(envelopeAmount, std::memory_order_relaxed);
    routeRequests.polyOscB.store(oscBAmount, std::memory_order_relaxed);
    // Stored as pitch, width, cutoff, the order of kPolyDestinations. The parameters of
    // setPolyModRoutes come in a different order.
    routeRequests.polySwitch[0].store(pitch ? 1 : 0, std::memory_order_relaxed);
    routeRequests.polySwitch[1].store(pulseWidth ? 1 : 0, std::memory_order_relaxed);
    routeRequests.polySwitch[2].store(filter ? 1 : 0, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kPolyMod);
}

// Kept as a whole number here and turned into a float when it is applied, with no scaling in
// between.
void DovrelSynth::setFilterEnvelopeAmount(int amount) noexcept
{
    routeRequests.filterEnvAmount.store(amount, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kFilterEnvAmount);
}

void DovrelSynth::setFilterKeyboardTracking(float value) noexcept
{
    routeRequests.filterKeyboard.store(value, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kFilterKeyboard);
}

void DovrelSynth::setOscASync(bool on) noexcept
{
    routeRequests.oscASync.store(on ? 1 : 0, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kOscASync);
}

void DovrelSynth::setOscBKeyboardTracking(bool on) noexcept
{
    routeRequests.oscBKeyboard.store(on ? 1 : 0, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kOscBKeyboard);
}

void DovrelSynth::setQxFilterToDov3Filter(bool on) noexcept
{
    routeRequests.qxToDov3.store(on ? 1 : 0, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kQxToDov3);
}

void DovrelSynth::setPadMixerRouting(int cornerA, int cornerB, int cornerC, int cornerD,
                                     bool toDov3Filter, bool toQxFilter) noexcept
{
    // The codes are stored unchecked. applyPadMixerRouting later gives a corner no source when its
    // code does not belong to that corner.
    const int codes[4] = {cornerA, cornerB, cornerC, cornerD};
    for (int i = 0; i < 4; ++i)
        routeRequests.padCode[i].store(codes[i], std::memory_order_relaxed);
    routeRequests.padToDov3.store(toDov3Filter ? 1 : 0, std::memory_order_relaxed);
    routeRequests.padToQx.store(toQxFilter ? 1 : 0, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kPadRouting);
}

void DovrelSynth::setFilterRouting(bool noiseToQxFilter, bool noiseToDov3Filter) noexcept
{
    routeRequests.noiseToQx.store(noiseToQxFilter ? 1 : 0, std::memory_order_relaxed);
    routeRequests.noiseToDov3.store(noiseToDov3Filter ? 1 : 0, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kNoiseRouting);
}

void DovrelSynth::setMatrixAmount(int line, int mask, float amount) noexcept
{
    // The line number becomes both an array index and a shift count below, so it has to be in
    // range before either is used.
    if (line < 0 || line >= DovrelRouteState::kMatrixLines)
        return;
    routeRequests.matrixMask[line].store(mask, std::memory_order_relaxed);
    routeRequests.matrixAmount[line].store(amount, std::memory_order_relaxed);
    routeRequests.mark(DovrelRouteRequests::kMatrixFirst << line);
}

// Turns a switch parameter into the code that applyPadMixerRouting expects for that corner. The
// comparison is exact: for corner 0 a value of 0 gives code 2, 1 gives code 0, and 0.5 gives
// kNoCorner. Corners 2 and 3 have no oscillator alternative, so anything but 0 leaves them empty.
int DovrelSynth::padCornerCode(int corner, float value) noexcept
{
    switch (corner)
    {
    case 0:
        return value == 0.0f ? 2 : (value == 1.0f ? 0 : DovrelRouteState::kNoCorner);
    case 1:
        return value == 0.0f ? 3 : (value == 1.0f ? 1 : DovrelRouteState::kNoCorner);
    case 2:
        return value == 0.0f ? 4 : DovrelRouteState::kNoCorner;
    case 3:
        return value == 0.0f ? 5 : DovrelRouteState::kNoCorner;
    default:
        return DovrelRouteState::kNoCorner;
    }
}

// Maps a parameter in 0..1 to the amount of a matrix line; values outside that range are clamped
// first.
float DovrelSynth::matrixAmountFromParameter(int line, float value) noexcept
{
    const float c = clamp01(value);
    // The first two lines run at full amount whatever the parameter says, so only their mask has
    // an effect.
    if (line == 0 || line == 1)
        return 1.0f;
    // These lines are unipolar: the parameter is the amount.
    if (line >= 6 && line <= 8)
        return c;
    // The remaining lines are bipolar: 0.25 gives -0.5, 0.5 gives 0 and 1 gives 1.
    return 2.0f * c - 1.0f;
}

// Carries out the requests left by the setters above. The order matters: remembered values, then
// the model switch that builds from them, then the routes that exist apart from the model. The
// setters write only to routeRequests, while routeState and the voices are changed from here.
void DovrelSynth::applyPendingRoutes() noexcept
{
    using R = DovrelRouteRequests;
    const uint32_t items = routeRequests.take();
    if (items == 0)
        return;
    constexpr auto relaxed = std::memory_order_relaxed;

    // Stored values first, so that a model built in this same step uses them.
    if ((items & R::kMixer) != 0)
        for (int v = 0; v < kVoices; ++v)
            for (int w = 0; w < 3; ++w)
                applyMixerAmount(w, routeRequests.mixer[v][w].load(relaxed), v);
    // The amount goes into the route state before the model step, because applySynthMode reads it
    // from there when it connects the filter envelope.
    if ((items & R::kFilterEnvAmount) != 0)
    {
        const auto amount = static_cast<float>(routeRequests.filterEnvAmount.load(relaxed));
        for (int v = 0; v < kVoices; ++v)
            applyFilterEnvelopeAmount(v, amount);
    }
    // Eleven one bits, one for each matrix line, moved up to where the line flags start. This
    // skips the loop when no line has changed.
    if ((items & R::kMatrixFirst * 0x7ffu) != 0)
        for (int line = 0; line < DovrelRouteState::kMatrixLines; ++line)
            if ((items & (R::kMatrixFirst << line)) != 0)
            {
                const int mask = routeRequests.matrixMask[line].load(relaxed);
                const float amount = routeRequests.matrixAmount[line].load(relaxed);
                for (int v = 0; v < kVoices; ++v)
                    setMatrixLine(line, mask, amount, v, true);
            }
    if ((items & R::kPadRouting) != 0)
    {
        int codes[4];
        for (int i = 0; i < 4; ++i)
            codes[i] = routeRequests.padCode[i].load(relaxed);
        const bool toDov3 = routeRequests.padToDov3.load(relaxed) != 0;
        const bool toQx = routeRequests.padToQx.load(relaxed) != 0;
        // With store set, a voice in route set 0 or 1 just remembers the codes and switches; a
        // voice in route set 2 is rewired at once.
        for (int v = 0; v < kVoices; ++v)
            applyPadMixerRouting(v, codes, toDov3, toQx, true);
    }
    if ((items & R::kNoiseRouting) != 0)
    {
        const bool toQx = routeRequests.noiseToQx.load(relaxed) != 0;
        const bool toDov3 = routeRequests.noiseToDov3.load(relaxed) != 0;
        for (int v = 0; v < kVoices; ++v)
            applyFilterRouting(v, toQx, toDov3, true);
    }
    if ((items & R::kQxToDov3) != 0)
    {
        const bool on = routeRequests.qxToDov3.load(relaxed) != 0;
        for (int v = 0; v < kVoices; ++v)
            applyQxFilterToDov3Filter(v, on, true);
    }

    // Runs over all voices even if one was requested. Those whose requested model equals their
    // present one return at once from applySynthMode, so their routes are not interrupted.
    if ((items & R::kModel) != 0)
        for (int v = 0; v < kVoices; ++v)
            applySynthMode(routeRequests.model[v].load(relaxed), v);

    // Sync, key tracking, wheel, poly and bend settings are not touched by tearDownModel, so they
    // do not need to come before the model step and survive a model change.
    if ((items & R::kOscASync) != 0)
    {
        const bool on = routeRequests.oscASync.load(relaxed) != 0;
        for (int v = 0; v < kVoices; ++v)
            applyOscASync(v, on);
    }
    if ((items & R::kOscBKeyboard) != 0)
    {
        const bool on = routeRequests.oscBKeyboard.load(relaxed) != 0;
        for (int v = 0; v < kVoices; ++v)
            applyOscBKeyboardTracking(v, on);
    }
    if ((items & R::kFilterKeyboard) != 0)
    {
        const float value = routeRequests.filterKeyboard.load(relaxed);
        for (int v = 0; v < kVoices; ++v)
            applyFilterKeyboardTracking(v, value);
    }
    // Takes in the amounts as well, which is why the amount flag alone is handled in the else
    // branch.
    if ((items & R::kWheelRoutes) != 0)
    {
        bool switches[5];
        for (int i = 0; i < 5; ++i)
            switches[i] = routeRequests.wheelSwitch[i].load(relaxed) != 0;
        const float mix = routeRequests.wheelMix.load(relaxed);
        const float amount = routeRequests.wheelAmount.load(relaxed);
        for (int v = 0; v < kVoices; ++v)
            setWheelModRoutesOfVoice(v, switches, mix, amount);
    }
    else if ((items & R::kWheelAmount) != 0)
    {
        const float mix = routeRequests.wheelMix.load(relaxed);
        const float amount = routeRequests.wheelAmount.load(relaxed);
        for (int v = 0; v < kVoices; ++v)
            applyWheelModAmount(v, mix, amount);
    }
    if ((items & R::kPolyMod) != 0)
    {
        const float e = routeRequests.polyEnvelope.load(relaxed);
        const float b = routeRequests.polyOscB.load(relaxed);
        const bool pitch = routeRequests.polySwitch[0].load(relaxed) != 0;
        const bool width = routeRequests.polySwitch[1].load(relaxed) != 0;
        const bool filter = routeRequests.polySwitch[2].load(relaxed) != 0;
        // Mind the argument order: width, filter, pitch. The switches are stored as pitch, width,
        // filter, and since all three are bool the compiler would not notice a swap.
        for (int v = 0; v < kVoices; ++v)
            setPolyModRoutes(v, width, filter, pitch, e, b);
    }
    if ((items & R::kBendRange) != 0)
        applyPitchBendRange(routeRequests.bendRange.load(relaxed));
}

// =============================================================================================
// Model switch

void DovrelSynth::tearDownModel(int v) noexcept
{
    // Takes down what applySynthMode built, guided by the remembered sources and flags, and resets
    // them so that the next build starts from a clean record. It needs rs.model to hold the old
    // model still, because the envelope and gate routes have no flags of their own.
    DovrelRouteState& rs = routeState;
    DovrelVoice& voice = pool.voice(v);
    const int current = rs.model[v];

    // Filled by route set 0 alone; in the other sets the entries are -1 and nothing is removed.
    for (int& source : rs.mixerSource[v])
    {
        if (source >= 0)
            removeRoute(voice, source, S::kFilter0Audio);
        source = -1;
    }
    // A source of -1 makes setRouteSlot remove the old route and connect nothing in its place.
    for (int i = 0; i < 4; ++i)
        setRouteSlot(v, rs.padSource[v][i], -1, S::kPadWave0 + i);
    if (rs.padToDov3[v] >= 0)
        removeRoute(voice, rs.padToDov3[v], S::kFilter0Audio);
    if (rs.padToQx[v] >= 0)
        removeRoute(voice, rs.padToQx[v], S::kFilter1Audio);
    rs.padToDov3[v] = rs.padToQx[v] = -1;

    // Noise routes and amplifier feeds exist only in route set 2; the QX filter into the
    // model 3 filter and the matrix may exist in any set.
    if (rs.noiseToDov3[v] >= 0)
        removeRoute(voice, rs.noiseToDov3[v], S::kFilter0Audio);
    if (rs.noiseToQx[v] >= 0)
        removeRoute(voice, rs.noiseToQx[v], S::kFilter1Audio);
    rs.noiseToDov3[v] = rs.noiseToQx[v] = -1;
    if (rs.qxToDov3[v] >= 0)
        removeRoute(voice, rs.qxToDov3[v], S::kFilter0Audio);
    rs.qxToDov3[v] = -1;
    // Has to run apart from refreshAmpFeeds, which would keep a feed whose filter still counts as
    // fed and does nothing outside route set 2.
    dropAmpFeeds(v);
    clearMatrix(v);

    // Route sets 0 and 1 record the filter-to-amplifier route in filterOut, route set 2 records
    // the same route in ampFeed. A route is noted in one of them, so it is removed and its source
    // released once.
    if (rs.filterOut[v][0] != 0)
        removeRoute(voice, S::kFilter0, S::kAmp0InputA);
    if (rs.filterOut[v][1] != 0)
        removeRoute(voice, S::kFilter1, S::kAmp1InputA);
    rs.filterOut[v][0] = rs.filterOut[v][1] = 0;

    // These routes are known from the model number alone. The list must mirror what applySynthMode
    // adds for sets 0 and 2; a mismatch would upset the user counts of the sources.
    if (current == 0 || current == 2)
    {
        removeRoute(voice, S::kAmpEnvelope, S::kAmp0Level);
        removeRoute(voice, S::kFilterEnvelope, S::kFilter0Cutoff);
        removeRoute(voice, S::kGate, S::kEnv1Gate);
        removeRoute(voice, S::kGate, S::kEnv0Gate);
    }
    // The same for sets 1 and 2. Route set 2 passes through both blocks, since it has both
    // envelope pairs.
    if (current == 1 || current == 2)
    {
        removeRoute(voice, S::kFourPoint0, S::kFilter1Cutoff);
        removeRoute(voice, S::kFourPoint1, S::kAmp1Level);
        removeRoute(voice, S::kGate, S::kFourPoint0Gate);
        removeRoute(voice, S::kGate, S::kFourPoint1Gate);
        removeRoute(voice, S::kAmp1, S::kPanInput);
    }
}

void DovrelSynth::applySynthMode(int model, int v) noexcept
{
    // Asking for the present model again does nothing, so running routes are not cut and remade.
    if (!validVoice(v) || model == routeState.model[v])
        return;
    DovrelRouteState& rs = routeState;
    DovrelVoice& voice = pool.voice(v);

    // Must come before the new model is stored, as the teardown reads the old one. The helpers
    // called below read rs.model in turn, so it must be stored before they run;
    // applyFilterRouting, for one, would return without wiring the noise.
    tearDownModel(v);
    rs.model[v] = model;

    if (model == 0)
    {
        static constexpr int kMixerSources[3] = {S::kOscAMerged, S::kOscBMerged, S::kGlobalNoise2};
        for (int i = 0; i < 3; ++i)
        {
            // Starts at the remembered level, so a mixer change made under another model is heard
            // after the switch.
            addRoute(voice, kMixerSources[i], S::kFilter0Audio, rs.mixerAmount[v][i]);
            rs.mixerSource[v][i] = kMixerSources[i];
        }
        addRoute(voice, S::kAmpEnvelope, S::kAmp0Level, 1.0f);
        addRoute(voice, S::kFilterEnvelope, S::kFilter0Cutoff, rs.filterEnvAmount[v]);
        addRoute(voice, S::kGate, S::kEnv1Gate);
        addRoute(voice, S::kGate, S::kEnv0Gate);
        addRoute(voice, S::kFilter0, S::kAmp0InputA, 1.0f);
        rs.filterOut[v][0] = 1;
        voice.setRouteAmount(S::kFilter0, 1.0f, S::kAmp0InputA);
        voice.setRouteAmount(S::kFilter1, 0.0f, S::kAmp1InputA);
    }
    else if (model == 1)
    {
        // Store is false for two reasons: the codes and switches remembered for route set 2 stay
        // as they were, and applyPadMixerRouting does not return early for a model other than 2.
        // None of the fixed codes is 0 or 1, so the corners run at level 1 and the mixer amounts
        // play no part.
        applyPadMixerRouting(v, kQxPadCodes, false, true, false);
        addRoute(voice, S::kFourPoint0, S::kFilter1Cutoff, kQxCutoffAmount);
        addRoute(voice, S::kFourPoint1, S::kAmp1Level, 1.0f);
        addRoute(voice, S::kGate, S::kFourPoint0Gate);
        addRoute(voice, S::kGate, S::kFourPoint1Gate);
        addRoute(voice, S::kFilter1, S::kAmp1InputA, 1.0f);
        rs.filterOut[v][1] = 1;
        addRoute(voice, S::kAmp1, S::kPanInput, 1.0f);
        voice.setRouteAmount(S::kFilter0, 0.0f, S::kAmp0InputA);
        voice.setRouteAmount(S::kFilter1, 1.0f, S::kAmp1InputA);
    }
    else if (model == 2)
    {
        // Wired from the remembered codes and switches, which also hold changes that arrived while
        // another model was active.
        applyPadMixerRouting(v, rs.padCode[v], rs.padToDov3Switch[v] != 0, rs.padToQxSwitch[v] != 0,
                             false);
        addRoute(voice, S::kAmpEnvelope, S::kAmp0Level, 1.0f);
        addRoute(voice, S::kFilterEnvelope, S::kFilter0Cutoff, rs.filterEnvAmount[v]);
        addRoute(voice, S::kFourPoint0, S::kFilter1Cutoff, kQxCutoffAmount);
        addRoute(voice, S::kFourPoint1, S::kAmp1Level, 1.0f);
        addRoute(voice, S::kGate, S::kEnv1Gate);
        addRoute(voice, S::kGate, S::kEnv0Gate);
        addRoute(voice, S::kGate, S::kFourPoint0Gate);
        addRoute(voice, S::kGate, S::kFourPoint1Gate);
        // Connects the noise where its switches ask for it, at the level remembered in
        // mixerAmount.
        applyFilterRouting(v, rs.noiseToQxSwitch[v] != 0, rs.noiseToDov3Switch[v] != 0, false);
        addRoute(voice, S::kAmp1, S::kPanInput, 1.0f);
    }
    else
    {
        return; // teardown only
    }

    // The switches that apply in every route set come back from their remembered values.
    applyQxFilterToDov3Filter(v, rs.qxToDov3Switch[v] != 0, false);
    // Comes after the pad, noise and QX filter routes, because those decide which filters are fed
    // and so which amplifier inputs are connected.
    if (model == 2)
    {
        refreshAmpFeeds(v);
        voice.setRouteAmount(S::kFilter0, 1.0f, S::kAmp0InputA);
        voice.setRouteAmount(S::kFilter1, 1.0f, S::kAmp1InputA);
    }
    reapplyMatrix(v);
}

// =============================================================================================
// Model-dependent amounts

void DovrelSynth::applyMixerAmount(int which, float value, int v) noexcept
{
    if (!validVoice(v) || which < 0 || which > 2)
        return;
    DovrelRouteState& rs = routeState;
    DovrelVoice& voice = pool.voice(v);
    // Remembered under any model. In route set 1 that is all that happens, as its pad corners
    // carry wave oscillators at full level.
    rs.mixerAmount[v][which] = value;
    const int model = rs.model[v];
    if (model == 0)
    {
        if (rs.mixerSource[v][which] >= 0)
            voice.setRouteAmount(rs.mixerSource[v][which], value, S::kFilter0Audio);
    }
    else if (model == 2)
    {
        // The noise may reach either filter, both or none; the level goes to the routes that
        // exist.
        if (which == 2)
        {
            if (rs.noiseToDov3[v] >= 0)
                voice.setRouteAmount(S::kGlobalNoise2, value, S::kFilter0Audio);
            if (rs.noiseToQx[v] >= 0)
                voice.setRouteAmount(S::kGlobalNoise2, value, S::kFilter1Audio);
        }
        else
        {
            // Oscillator A (B) reaches the pad mixer on corner A (B) with code 0 (1).
            const int corner = which;
            // The level must not go to a wave oscillator sitting on the same corner, which stays
            // at 1. With code 2 on corner A, a new oscillator A level is just remembered, and
            // applyPadMixerRouting uses it once the corner changes to code 0.
            if (rs.padCode[v][corner] == which)
                voice.setRouteAmount(rs.padSource[v][corner], value, S::kPadWave0 + corner);
        }
    }
}

void DovrelSynth::applyPitchBendRange(float semitones) noexcept
{
    // Sets the amount on six pitch inputs of each voice. No route is made or removed here.
    for (int v = 0; v < kVoices; ++v)
        for (int d : kPitchInputs)
            pool.voice(v).setRouteAmount(S::kPitchBend, semitones, d);
}

void DovrelSynth::setPolyModRoutes(int v, bool pulseWidth, bool filter, bool pitch,
                                   float envelopeAmount, float oscillatorAmount) noexcept
{
    // Works in two passes: the first makes or removes routes where the wanted state differs from
    // the flag, the second sets the amounts of the routes that are on.
    if (!validVoice(v))
        return;
    DovrelRouteState& rs = routeState;
    DovrelVoice& voice = pool.voice(v);
    const bool perDestination[3] = {pitch, pulseWidth, filter};
    const float amounts[2] = {envelopeAmount, oscillatorAmount};
    rs.polyEnvelope[v] = envelopeAmount;
    rs.polyOscB[v] = oscillatorAmount;

    for (int s = 0; s < 2; ++s)
    {
        const int source = kPolySources[s];
        // The separate tag keeps these routes apart from the plain ones. The filter envelope may
        // also drive the cutoff under the plain key with its own amount, and neither may overwrite
        // or remove the other.
        const int key = source + S::kTagModulation;
        for (int d = 0; d < 3; ++d)
        {
            // An amount of zero counts as off, so the route is taken down and its source released.
            // A negative amount keeps it.
            const int on = (perDestination[d] && amounts[s] != 0.0f) ? 1 : 0;
            // Flags 0 to 2 belong to the envelope, 3 to 5 to oscillator B. Oscillator B to the
            // cutoff is 3 * 1 + 2 = 5.
            int& flag = rs.polyFlag[v][3 * s + d];
            if (on == flag)
                continue;
            flag = on;
            const int destination = kPolyDestinations[d];
            if (on != 0)
            {
                ModuleOutput* slot = voice.acquireOutput(source);
                // This one pairing is handed to the oscillator's own pitch route list instead of
                // the general connect. The key is the same, and the amount is set below like the
                // others.
                if (source == S::kOscBMix && destination == S::kOscAPitch)
                    voice.analogOscs[0].addPitchRoute(key, slot, 1);
                else
                    voice.connect(key, destination, slot);
            }
            else
            {
                // Disconnect before release, so that the destination no longer refers to the
                // output when its user count drops.
                voice.disconnect(destination, key);
                voice.releaseOutput(source);
            }
        }
    }
    // A separate pass, because the first one skips routes whose flag did not change, and these
    // need a new amount too when just the knob moved.
    for (int s = 0; s < 2; ++s)
        for (int d = 0; d < 3; ++d)
            if (rs.polyFlag[v][3 * s + d] != 0)
                voice.setRouteAmount(kPolySources[s] + S::kTagModulation,
                                     kPolyScale[s][d] * amounts[s], kPolyDestinations[d]);
}

void DovrelSynth::setWheelModRoutesOfVoice(int v, const bool switches[5], float mix,
                                           float amount) noexcept
{
    if (!validVoice(v))
        return;
    DovrelRouteState& rs = routeState;
    DovrelVoice& voice = pool.voice(v);
    // A switch governs two routes, one from the LFO and one from the noise; flags 0 to 4 are the
    // LFO's and 5 to 9 the noise's. Unlike the poly routes, a route stays connected when its
    // amount is zero.
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 5; ++i)
        {
            const int on = switches[i] ? 1 : 0;
            int& flag = rs.wheelFlag[v][5 * s + i];
            if (on == flag)
                continue;
            flag = on;
            if (on != 0)
                addRoute(voice, kWheelSources[s], kWheelDestinations[i]);
            else
                removeRoute(voice, kWheelSources[s], kWheelDestinations[i]);
        }
    // Last, since new routes were connected without an amount, and applyWheelModAmount sets
    // amounts just for routes whose flag is on.
    applyWheelModAmount(v, mix, amount);
}

void DovrelSynth::applyWheelModAmount(int v, float mix, float amount) noexcept
{
    if (!validVoice(v))
        return;
    DovrelRouteState& rs = routeState;
    DovrelVoice& voice = pool.voice(v);
    rs.wheelMix[v] = mix;
    rs.wheelAmount[v] = amount;
    // A crossfade between LFO and noise. With amount 0.5 and mix 0.25 the weights are 0.375 and
    // 0.125, so the cutoff gets 108 * 0.375 = 40.5 from the LFO and 108 * 0.125 = 13.5 from the
    // noise.
    const float weight[2] = {amount * (1.0f - mix), amount * mix};
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 5; ++i)
            if (rs.wheelFlag[v][5 * s + i] != 0)
                voice.setRouteAmount(kWheelSources[s], kWheelScale[s][i] * weight[s],
                                     kWheelDestinations[i]);
}

// =============================================================================================
// Routing switches

void DovrelSynth::setRouteSlot(int v, int& slot, int source, int destination) noexcept
{
    // The slot holds the source now connected to the destination, or -1 for none. An unchanged
    // source keeps its route, and with it the amount, so a caller that wants another level has to
    // set it.
    if (slot == source)
        return;
    DovrelVoice& voice = pool.voice(v);
    // The old route goes first, so the destination does not have both sources connected through
    // this slot. The new one is made without an amount.
    if (slot >= 0 && destination >= 0)
        removeRoute(voice, slot, destination);
    slot = source;
    if (source >= 0 && destination >= 0)
        addRoute(voice, source, destination);
}

void DovrelSynth::applyFilterEnvelopeAmount(int v, float amount) noexcept
{
    // The copy serves the next model build. A value that arrives in route set 1, where this route
    // is not made, takes effect when set 0 or 2 is built.
    routeState.filterEnvAmount[v] = amount;
    pool.voice(v).setRouteAmount(S::kFilterEnvelope, amount, S::kFilter0Cutoff);
}

void DovrelSynth::applyFilterKeyboardTracking(int v, float value) noexcept
{
    DovrelVoice& voice = pool.voice(v);
    int& present = routeState.filterKeyboard[v];
    // Zero removes the route instead of leaving it connected at zero. The flag guards against
    // removing a route that is not there, as two zeros in a row would otherwise do.
    if (value == 0.0f)
    {
        if (present != 0)
            removeRoute(voice, S::kKeyTracking, S::kFilter0Cutoff);
        present = 0;
        return;
    }
    if (present == 0)
    {
        addRoute(voice, S::kKeyTracking, S::kFilter0Cutoff);
        present = 1;
    }
    // Runs for new and existing routes alike; the route itself is made once, when the value leaves
    // zero.
    voice.setRouteAmount(S::kKeyTracking, value, S::kFilter0Cutoff);
}

void DovrelSynth::applyOscASync(int v, bool on) noexcept
{
    int& state = routeState.oscASync[v];
    // Repeating the present state must do nothing: a second acquire would leave the source with
    // one user too many after a single removal.
    if ((state != 0) == on)
        return;
    state = on ? 1 : 0;
    DovrelVoice& voice = pool.voice(v);
    if (on)
        addRoute(voice, S::kOscBSyncOut, S::kOscASync);
    else
        removeRoute(voice, S::kOscBSyncOut, S::kOscASync);
}

void DovrelSynth::applyOscBKeyboardTracking(int v, bool on) noexcept
{
    int& state = routeState.oscBKeyboard[v];
    // Same guard as in applyOscASync. The amount is fixed, so there is nothing to update when the
    // state stays the same.
    if ((state != 0) == on)
        return;
    state = on ? 1 : 0;
    DovrelVoice& voice = pool.voice(v);
    if (on)
        addRoute(voice, S::kKeyTracking, S::kOscBPitch, kKeyTrackingAmount);
    else
        removeRoute(voice, S::kKeyTracking, S::kOscBPitch);
}

void DovrelSynth::applyQxFilterToDov3Filter(int v, bool on, bool store) noexcept
{
    DovrelRouteState& rs = routeState;
    // The switch records the wish, qxToDov3 the route that exists. They differ before the first
    // model is built and after a teardown, and applySynthMode uses the switch to bring the route
    // back.
    if (store)
        rs.qxToDov3Switch[v] = on ? 1 : 0;
    if (rs.model[v] < 0)
        return; // nothing is wired before the first model
    DovrelVoice& voice = pool.voice(v);
    if (on && rs.qxToDov3[v] < 0)
    {
        addRoute(voice, S::kFilter1, S::kFilter0Audio, 1.0f);
        rs.qxToDov3[v] = S::kFilter1;
    }
    else if (!on && rs.qxToDov3[v] >= 0)
    {
        removeRoute(voice, S::kFilter1, S::kFilter0Audio);
        rs.qxToDov3[v] = -1;
    }
    // This route counts as an input of the model 3 filter, so turning it on or off may be what
    // connects or drops that filter's amplifier feed.
    if (rs.model[v] == 2)
        refreshAmpFeeds(v);
}

void DovrelSynth::applyPadMixerRouting(int v, const int codes[4], bool toDov3Filter,
                                       bool toQxFilter, bool store) noexcept
{
    DovrelRouteState& rs = routeState;
    if (store)
    {
        for (int i = 0; i < 4; ++i)
            rs.padCode[v][i] = codes[i];
        rs.padToDov3Switch[v] = toDov3Filter ? 1 : 0;
        rs.padToQxSwitch[v] = toQxFilter ? 1 : 0;
        // Route set 0 has no pad routes and route set 1 uses its own fixed codes, so for them
        // remembering is enough. Calls from applySynthMode have store off and go on to the wiring.
        if (rs.model[v] != 2)
            return;
    }
    DovrelVoice& voice = pool.voice(v);

    // Corner sources: A takes oscillator A (code 0) or wave A (2), B oscillator B (1) or wave B
    // (3), C wave C (4), D wave D (5); the model 3 oscillators come at their mixer levels.
    const int sourceA = codes[0] == 0 ? S::kOscAMerged : (codes[0] == 2 ? S::kWaveOsc0 : -1);
    // A code that does not fit its corner gives -1, which leaves the corner unconnected. Code 0 on
    // corner B is such a case.
    const int sourceB = codes[1] == 1 ? S::kOscBMerged : (codes[1] == 3 ? S::kWaveOsc0 + 1 : -1);
    const int sourceC = codes[2] == 4 ? S::kWaveOsc0 + 2 : -1;
    const int sourceD = codes[3] == 5 ? S::kWaveOsc0 + 3 : -1;
    const int sources[4] = {sourceA, sourceB, sourceC, sourceD};
    // Wave oscillators enter at 1, the model 3 oscillators at their remembered mixer level. With
    // codes 0, 3, 4, 5 and an oscillator A level of 0.6 the levels are 0.6, 1, 1, 1.
    const float levels[4] = {codes[0] == 0 ? rs.mixerAmount[v][0] : 1.0f,
                             codes[1] == 1 ? rs.mixerAmount[v][1] : 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        // Set apart from the level, because setRouteSlot returns early for an unchanged source and
        // connects a new one without an amount.
        setRouteSlot(v, rs.padSource[v][i], sources[i], S::kPadWave0 + i);
        if (sources[i] >= 0)
            voice.setRouteAmount(sources[i], levels[i], S::kPadWave0 + i);
    }

    // These three arrays run in step: index 0 is the model 3 filter, index 1 the QX filter. The
    // states point into the route state, so writing through them updates the record that
    // tearDownModel reads.
    const bool wanted[2] = {toDov3Filter, toQxFilter};
    int* states[2] = {&rs.padToDov3[v], &rs.padToQx[v]};
    const int destinations[2] = {S::kFilter0Audio, S::kFilter1Audio};
    for (int i = 0; i < 2; ++i)
    {
        if (!wanted[i] && *states[i] >= 0)
        {
            removeRoute(voice, *states[i], destinations[i]);
            *states[i] = -1;
        }
        else if (wanted[i] && *states[i] < 0)
        {
            addRoute(voice, S::kPadMixer, destinations[i], 1.0f);
            *states[i] = S::kPadMixer;
        }
    }
    if (rs.model[v] == 2)
        refreshAmpFeeds(v);
}

void DovrelSynth::applyFilterRouting(int v, bool noiseToQxFilter, bool noiseToDov3Filter,
                                     bool store) noexcept
{
    DovrelRouteState& rs = routeState;
    if (store)
    {
        rs.noiseToQxSwitch[v] = noiseToQxFilter ? 1 : 0;
        rs.noiseToDov3Switch[v] = noiseToDov3Filter ? 1 : 0;
    }
    // The switches are remembered in any model, but noise routes of this kind exist in route set 2
    // alone. Route set 0 feeds its noise through mixerSource.
    if (rs.model[v] != 2)
        return;
    DovrelVoice& voice = pool.voice(v);
    // The model 3 filter comes first here, while the parameters name the QX filter first. The
    // order has to match states and destinations below.
    const bool wanted[2] = {noiseToDov3Filter, noiseToQxFilter};
    int* states[2] = {&rs.noiseToDov3[v], &rs.noiseToQx[v]};
    const int destinations[2] = {S::kFilter0Audio, S::kFilter1Audio};
    for (int i = 0; i < 2; ++i)
    {
        if (!wanted[i] && *states[i] >= 0)
        {
            removeRoute(voice, *states[i], destinations[i]);
            *states[i] = -1;
        }
        else if (wanted[i] && *states[i] < 0)
        {
            addRoute(voice, S::kGlobalNoise2, destinations[i], rs.mixerAmount[v][2]);
            *states[i] = S::kGlobalNoise2;
        }
    }
    // Noise by itself is enough to count a filter as fed, so a change here can add or drop an
    // amplifier feed.
    refreshAmpFeeds(v);
}

void DovrelSynth::refreshAmpFeeds(int v) noexcept
{
    DovrelRouteState& rs = routeState;
    // In route sets 0 and 1 the filter-to-amplifier route is fixed and noted in filterOut. Going
    // on here would make or remove the same route a second time.
    if (rs.model[v] != 2)
        return;
    DovrelVoice& voice = pool.voice(v);
    // A filter is joined to its amplifier only while something feeds it. With just the noise sent
    // to the QX filter, the second entry is true and the first false. The QX filter running into
    // the model 3 filter makes the first true and does not affect the second, so the QX filter
    // keeps its own way to the amplifier.
    const bool fed[2] = {rs.padToDov3[v] >= 0 || rs.qxToDov3[v] >= 0 || rs.noiseToDov3[v] >= 0,
                         rs.padToQx[v] >= 0 || rs.noiseToQx[v] >= 0};
    static constexpr int kFilters[2] = {S::kFilter0, S::kFilter1};
    static constexpr int kInputs[2] = {S::kAmp0InputA, S::kAmp1InputA};
    for (int i = 0; i < 2; ++i)
    {
        // Acts on changes alone, so it can be called after each routing step, and repeated calls
        // leave one route and one user per feed.
        if (fed[i] && rs.ampFeed[v][i] == 0)
        {
            addRoute(voice, kFilters[i], kInputs[i], 1.0f);
            rs.ampFeed[v][i] = 1;
        }
        else if (!fed[i] && rs.ampFeed[v][i] != 0)
        {
            removeRoute(voice, kFilters[i], kInputs[i]);
            rs.ampFeed[v][i] = 0;
        }
    }
}

// Removes the feeds whatever the model and whatever still feeds the filters, which the teardown
// relies on.
void DovrelSynth::dropAmpFeeds(int v) noexcept
{
    DovrelRouteState& rs = routeState;
    DovrelVoice& voice = pool.voice(v);
    if (rs.ampFeed[v][0] != 0)
        removeRoute(voice, S::kFilter0, S::kAmp0InputA);
    if (rs.ampFeed[v][1] != 0)
        removeRoute(voice, S::kFilter1, S::kAmp1InputA);
    // Cleared so that refreshAmpFeeds connects the feeds anew when route set 2 is built again.
    rs.ampFeed[v][0] = rs.ampFeed[v][1] = 0;
}
} // namespace dovrel
