// Engine E's parameter table and the setters and displays its rows name. Each setter hands
// one parameter to the synthesis core: v is the value just stored; whatever else the core's
// setter combines is read back from the store, so it always receives the current state of
// every value. Route-changing setters of the core only post their values; the render applies
// them at its next block boundary. Each display builds the text from the stored value with
// the conversions the setter uses, so it shows what the core received.

#include "engines/dovrel/plugin/DovrelParameterTable.h"

#include "engines/dovrel/plugin/Dovrel.h"
#include "engines/dovrel/plugin/DovrelConversions.h"
#include "engines/dovrel/plugin/DovrelTextWriter.h"
#include "engines/dovrel/synth/DovrelSynth.h"

#include <algorithm>
#include <iterator>

namespace dovrel
{

namespace
{
namespace C = DovrelConversions;
namespace P = DovrelParameter;
using Row = DovrelParameterInfo;
using H = DovrelHandOver;
using W = DovrelTextWriter;

// --- Setters -----------------------------------------------------------------------------

// Model 3 oscillators A (unit 0) and B (unit 1).
void sendPulseWidth(const H& h, const Row& r, float v)
{
    // The first argument 0 selects the model 3 oscillators; the wave oscillators below use 1 with
    // the same core setters. pulseWidth falls while v rises, from 0.99 at v = 0 to 0.0 at v = 1,
    // so a larger parameter value hands over a smaller width.
    h.synth.setOscShape(0, r.unit, C::pulseWidth(v));
}
// Hands over the normalised v itself. Unlike the fine tune below, nothing is converted to
// semitones or to a factor on this side.
void sendDov3CoarseTune(const H& h, const Row& r, float v)
{
    h.synth.setOscCoarseTune(0, r.unit, v);
}
// Hands over a pitch factor, not an amount: v = 0 gives 1, which changes nothing, and v = 1 gives
// 2^(1/12), one semitone up. Fine tune therefore only raises the pitch, and lowering it takes a
// coarse step down plus some fine tune.
void sendDov3FineTune(const H& h, const Row& r, float v)
{
    h.synth.setOscFineTune(0, r.unit, C::fineFactor(v));
}

// QX wave oscillators A..D (units 0..3).
void sendWaveNumber(const H& h, const Row& r, float v)
{
    // For the wave oscillators the shape is the unconverted v, where the model 3 oscillators
    // receive a pulse width through the same setter. The first argument has to match the kind of
    // value sent.
    h.synth.setOscShape(1, r.unit, v);
}
// Uses the same factor curve as the model 3 fine tune, so equal parameter values detune both kinds
// of oscillator by the same ratio.
void sendWaveFineTune(const H& h, const Row& r, float v)
{
    h.synth.setOscFineTune(1, r.unit, C::fineFactor(v));
}
// As with model 3, the normalised v goes over unconverted. Only the text differs in its
// conversion: showWaveSemitones spreads v over 48 steps, while showCoarseSemitones uses the
// semitone ladder.
void sendWaveCoarseTune(const H& h, const Row& r, float v)
{
    h.synth.setOscCoarseTune(1, r.unit, v);
}

// Filters.
void sendFilterCutoff(const H& h, const Row&, float)
{
    // Serves both the cutoff row and the fine cutoff row, so it ignores v and multiplies the two
    // stored values; whichever one moved, the core gets the full product. A cutoff of 0.5 gives
    // trunc(60) = 60 steps, 8.3 Hz x 2^5 = 265.6 Hz, and the fine factor raises that by at most
    // one semitone. Unit 0 is this filter; the QX filter uses the same core setter with unit 1.
    h.synth.setQxFilterCutoff(0, C::filterCutoffHz(h.value(P::cutoffFilter)) *
                                     C::fineFactor(h.value(P::cutoffFineFilter)));
}
// Both resonance setters end in the same core call, but each has its own table, up to 4.15 here
// and up to 4.07 for the QX filter. The setter named in the row picks the table and the unit picks
// the filter, so the two have to be changed together.
void sendResonance(const H& h, const Row& r, float v)
{
    h.synth.setFilterResonance(r.unit, C::resonance(v));
}
// The conversion cuts the amount to whole semitones, so small moves of v can send the same number
// again.
void sendFilterEnvelopeAmount(const H& h, const Row&, float v)
{
    h.synth.setFilterEnvelopeAmount(C::filterEnvelopeAmount(v));
}
// The table runs from 0 to 48, and its end value 48 is what showKeyTracking prints as 1.00.
void sendKeyTracking(const H& h, const Row&, float v)
{
    h.synth.setFilterKeyboardTracking(C::keyTracking(v));
}
// The cutoff moves in 100 equal ratios: v = 0.5 gives 50 steps and 15.38 Hz x 1.084^50, about 868
// Hz. There is no fine parameter for this filter, so v alone is enough and nothing is read back
// from the store.
void sendQxFilterCutoff(const H& h, const Row& r, float v)
{
    h.synth.setQxFilterCutoff(r.unit, C::qxFilterCutoffHz(v));
}
void sendQxResonance(const H& h, const Row& r, float v)
{
    h.synth.setFilterResonance(r.unit, C::qxResonance(v));
}
// Here v is a choice number and not a fraction of a range. Truncation makes sure the core sees a
// whole number even if the stored value is not one: 2.9 arrives as 2.0, and NaN as 0.
void sendFilterMode(const H& h, const Row&, float v)
{
    h.synth.setFilterMode(static_cast<float>(C::truncToInt(v)));
}

// ADSR pair: unit 1 the filter envelope, unit 0 the amplifier envelope.
void sendAttack(const H& h, const Row& r, float v)
{
    // The attack time comes from its table as it is; only decay and release divide theirs by 4.
    h.synth.setEnvelopeAttack(r.unit, C::attackMs(v));
}
// The table holds four times the duration the core works with, so its range of 0.5 to 11000 ms
// reaches the core as 0.125 to 2750 ms. A changed table entry has to be entered at four times the
// wanted time.
void sendDecay(const H& h, const Row& r, float v)
{
    h.synth.setEnvelopeDecay(r.unit, C::decayTableMs(v) / 4.0f);
}
// A sustain level is already a fraction from 0 to 1, so it needs no table.
void sendSustain(const H& h, const Row& r, float v)
{
    h.synth.setEnvelopeSustain(r.unit, v);
}
// Has the same factor of 4 between table and core as the decay.
void sendRelease(const H& h, const Row& r, float v)
{
    h.synth.setEnvelopeRelease(r.unit, C::releaseTableMs(v) / 4.0f);
}

// Four-point envelopes (unit the envelope, slot the point or time) and their loops.
void sendPointLevel(const H& h, const Row& r, float v)
{
    // The slot is the point number. Envelope unit 0 has rows for the points 0 to 4, unit 1 for the
    // points 0 to 3.
    h.synth.setEnvelopePointLevel(r.unit, r.slot, v);
}
// Time slots start at 1, because time n leads to point n and point 0 has none before it. Slots 1
// to 4 are the four times, and slot 5 carries the alternate fourth time, which has its own
// parameter in both envelopes.
void sendPointTime(const H& h, const Row& r, float v)
{
    h.synth.setEnvelopePointTime(r.unit, r.slot, C::pointTimeMs(v));
}
// The loop values go over exactly as stored, with no table and no rounding. The unit says which of
// the two envelopes is meant.
void sendLoopMode(const H& h, const Row& r, float v)
{
    h.synth.setEnvelopeLoopMode(r.unit, v);
}
void sendLoopRepeat(const H& h, const Row& r, float v)
{
    h.synth.setEnvelopeLoopRepeat(r.unit, v);
}

// Global LFOs (units 0..2).
void sendLfoFrequency(const H& h, const Row& r, float v)
{
    // Sends both readings of the same v, the free rate in Hz and the tempo step. The core
    // therefore holds what it needs for either state of the sync switch, and sendLfoSync does not
    // have to send the rate again.
    h.synth.setLfoFrequency(r.unit, C::lfoRateHz(v), static_cast<float>(C::syncStep(v)));
}
// Passes the tempo along with the switch, so turning sync on comes with the tempo of this
// hand-over. The rate itself is left alone, as sendLfoFrequency has already delivered both forms
// of it.
void sendLfoSync(const H& h, const Row& r, float v)
{
    h.synth.setLfoSync(r.unit, v >= 0.5f, h.tempo);
}
// The three waveform switches share this setter. The core takes them as one set, so all three are
// read from the store and v is not needed; sending only the moved one would leave the other two
// unknown.
void sendLfoWaveform(const H& h, const Row&, float)
{
    h.synth.setLfoWaveform(h.on(P::sawLfo), h.on(P::squareLfo), h.on(P::triangleLfo));
}
// Used by the wave choice of LFO units 1 and 2. Unit 0 has no such row, as its waveform comes from
// the three switches above.
void sendModSourceMode(const H& h, const Row& r, float v)
{
    h.synth.setModSourceMode(r.unit, v);
}

// Wheel and poly modulation.
void sendWheelModAmount(const H& h, const Row&, float v)
{
    // The core setter takes the noise mix and the wheel position as a pair. The row that moved
    // supplies v, and the other half is read back from the store.
    h.synth.setWheelModAmount(v, h.value(P::modulationWheelControl));
}
// Is the counterpart of sendWheelModAmount with the roles exchanged: here the wheel moved, and the
// noise mix comes from the store.
void sendModulationWheel(const H& h, const Row&, float v)
{
    h.synth.setWheelModAmount(h.value(P::wheelLfoNoise), v);
    // The position also goes over by itself, so the core is told about the wheel twice, once
    // within the pair and once alone. Dropping either call would leave one of the two core values
    // at the old position.
    h.synth.setWheel(v);
}
// Serves the five route switches. Besides the switches the call carries the noise mix and the
// wheel position, so one call restates the whole wheel modulation.
void sendWheelModRoutes(const H& h, const Row&, float)
{
    // The order of the arguments is what tells the five booleans apart: frequency A, frequency B,
    // width A, width B, filter. The compiler would accept two of them swapped.
    h.synth.setWheelModRoutes(h.on(P::wheelFreqA), h.on(P::wheelFreqB), h.on(P::wheelPwA),
                              h.on(P::wheelPwB), h.on(P::wheelFiltre), h.value(P::wheelLfoNoise),
                              h.value(P::modulationWheelControl));
}
// Shared by the two amounts and the three route switches of the poly modulation. All five are read
// back, so it does not matter which one moved or in which order a program load stores them, as
// long as the last hand-over sees the final values.
void sendPolyMod(const H& h, const Row&, float)
{
    h.synth.setPolyModAmount(h.value(P::polyEnvFilter), h.value(P::polyOscB), h.on(P::polyFreqA),
                             h.on(P::polyPwA), h.on(P::polyFiltre));
}

// Pad mixer, model 3 mixer, QX amplifier and pans.
void sendMixerPad(const H& h, const Row&, float)
{
    // A position on the pad needs both coordinates, so a move along one axis sends the stored
    // value of the other with it.
    h.synth.setMixerPad(h.value(P::padX), h.value(P::padY));
}
void sendEnvelopeAmount(const H& h, const Row&, float v)
{
    h.synth.setEnvelopeAmount(v);
}
// The three levels of this mixer are independent, each with its own core setter. Unlike the pad,
// they need nothing from the store.
void sendMixerOscA(const H& h, const Row&, float v)
{
    h.synth.setDov3MixerOscA(v);
}
void sendMixerOscB(const H& h, const Row&, float v)
{
    h.synth.setDov3MixerOscB(v);
}
void sendMixerNoise(const H& h, const Row&, float v)
{
    h.synth.setDov3MixerNoise(v);
}
void sendQxVcaLevel(const H& h, const Row&, float v)
{
    h.synth.setQxVcaLevel(v);
}
// The unit is the voice number, counted from 0. The 32 pan rows at 64 to 95 have the units 0 to
// 31, so parameter 70 sets the pan of voice 6.
void sendVoicePan(const H& h, const Row& r, float v)
{
    h.synth.setVoicePan(r.unit, v);
}

// Chorus and delay (side 0 left, 1 right).
void sendChorus(const H& h, const Row&, float)
{
    // Type and dry-wet go over as stored, while depth and rate pass through their tables first.
    // Depth comes before rate in the call, and both are floats, so exchanging them would compile.
    h.synth.setChorus(h.value(P::chorusType), h.value(P::dryWetChorus),
                      C::chorusDepth(h.value(P::depthChorus)),
                      C::chorusRate(h.value(P::rateChorus)));
}
// Switching is kept apart from the chorus settings, so turning the effect off and on does not send
// type, mix, depth or rate again.
void sendChorusSwitch(const H& h, const Row&, float v)
{
    h.synth.setChorusSwitch(v >= 0.5f);
}
void sendDelayFeedbackLeft(const H& h, const Row&, float v)
{
    h.synth.setDelayFeedback(0, v);
}
// The cap keeps the feedback handed over at 0.99 at most. A factor of 1 would return each repeat
// at full level, and the repeats would not die away.
void sendDelayFeedbackRight(const H& h, const Row&, float v)
{
    h.synth.setDelayFeedback(1, std::min(v, 0.99f));
}
void sendDelayDryWet(const H& h, const Row&, float v)
{
    h.synth.setDelayDryWet(v);
}
// Sends the complete delay state of one side. It is kept apart from the row functions because both
// the time rows and the sync switch need it, the latter for both sides.
void sendDelaySide(const H& h, int side)
{
    // The sync state is read once and used twice below, so the flag and the kind of value sent
    // with it cannot disagree.
    const bool synchronised = h.on(P::synchroDelay);
    const float time = h.value(side == 0 ? P::timeLeftDelay : P::timeRightDelay);
    // The same stored time has two meanings. With sync on it becomes a tempo step from -8 to 9
    // sent as a float, otherwise a free time from 0 to 3000 ms. The flag goes along because the
    // number alone does not show which of the two it is.
    h.synth.setDelayTime(synchronised, side, C::delayTime(synchronised, time), h.tempo);
}
// The unit of the row is the side, 0 for the left time and 1 for the right.
void sendDelayTime(const H& h, const Row& r, float)
{
    sendDelaySide(h, r.unit);
}
// The switch changes how both stored times are to be read, so both sides are sent again. If only
// the flag changed, a side could keep a time in milliseconds where a tempo step is expected, or
// the other way round.
void sendDelaySync(const H& h, const Row&, float)
{
    sendDelaySide(h, 0);
    sendDelaySide(h, 1);
}
void sendDelayEnabled(const H& h, const Row&, float v)
{
    h.synth.setDelayEnabled(v >= 0.5f);
}

// Performance controls.
void sendGlide(const H& h, const Row&, float v)
{
    // The result is a time in milliseconds from 0 to 2000. Whether glide is used at all is a
    // separate parameter, sent by sendGlideMode.
    h.synth.setGlide(C::glideMs(v));
}
void sendPitchBend(const H& h, const Row&, float v)
{
    // The voice manager itself turns the wheel position into -1..+1.
    h.synth.setPitchBend(v);
}
void sendAftertouch(const H& h, const Row&, float v)
{
    h.synth.setAftertouch(v);
}
// The instance sets a ceiling that can be lower than the end of the gain table. With a ceiling of
// 1.0, for example, a table value of 2.4 is sent as 1.0. showOutputGain applies the same limit, so
// both have to change together.
void sendOutputGain(const H& h, const Row&, float v)
{
    h.synth.setOutputGain(std::min(C::outputGain(v), h.instance.getOutputGainCeiling()));
}
// The core gets a pitch factor between 0.97 and about 1.0324, a little over half a semitone in
// each direction, not an amount in cents.
void sendGeneralTune(const H& h, const Row&, float v)
{
    h.synth.setGeneralTune(C::generalTune(v));
}
void sendFootExpression(const H& h, const Row&, float v)
{
    h.synth.setFootExpression(v > 0.5f);
}

// Oscillator switches (the change-detecting ones only get here when their state moved, or
// during a program re-apply).
int oscBPitchMode(const H& h)
{
    // Low frequency wins over keyboard: with both on the result is 0, with the keyboard switch
    // alone it is 3, and with both off it is 1. Asking for the keyboard switch first would make
    // the low-frequency switch useless while keyboard is on.
    return h.on(P::lofreqOsc2) ? 0 : (h.on(P::keybOsc2) ? 3 : 1);
}
// Square and saw of oscillator A are sent together, so either row can call this. The last argument
// is fixed at false because oscillator A has no triangle parameter.
void sendOscAWaves(const H& h, const Row&, float)
{
    h.synth.setOscWaveSwitches(0, h.on(P::squareOsc1), h.on(P::sawOsc1), false);
}
void sendOscASync(const H& h, const Row&, float v)
{
    h.synth.setOscASync(v >= 0.5f);
}
// Does the same for oscillator B, which has three waveform switches. All three come from the store
// whichever of them moved.
void sendOscBWaves(const H& h, const Row&, float)
{
    h.synth.setOscWaveSwitches(1, h.on(P::squareOsc2), h.on(P::sawOsc2), h.on(P::triangleOsc2));
}
// The mode depends on the keyboard switch too, so it is worked out from the store and not from v.
void sendOscBPitch(const H& h, const Row&, float)
{
    h.synth.refreshOscBPitch(oscBPitchMode(h));
}
void sendOscBKeyboardTracking(const H& h, const Row&, float v)
{
    // The tracking flag is set before the pitch is refreshed, so the refresh finds the new flag in
    // place.
    h.synth.setOscBKeyboardTracking(v >= 0.5f);
    // The keyboard switch is also part of the pitch mode, so the mode has to follow. With low
    // frequency on it stays 0 and only the flag above changes.
    h.synth.refreshOscBPitch(oscBPitchMode(h));
}

// Voice manager and core switches.
void sendVoicesDetune(const H& h, const Row&, float v)
{
    h.synth.setVoicesDetune(v);
}
// This switch and those for release, legato and the reference tone use the test v >= 0.5, the same
// as showSwitch, so text and core agree at exactly 0.5.
void sendKeyboardHold(const H& h, const Row&, float v)
{
    h.synth.setKeyboardHold(v >= 0.5f);
}
void sendReleaseSwitch(const H& h, const Row&, float v)
{
    h.synth.setReleaseSwitch(v >= 0.5f);
}
// Unlike the switches around it, this one goes over as the stored float. The text still calls it
// on from 0.5 up.
void sendGlideMode(const H& h, const Row&, float v)
{
    h.synth.setGlideMode(v);
}
void sendLegato(const H& h, const Row&, float v)
{
    h.synth.setLegato(v >= 0.5f);
}
// Unison is sent as 1 or 0 through setPlayMode. sendPlayMode makes the same call, so both have to
// use the same two codes.
void sendUnison(const H& h, const Row&, float v)
{
    h.synth.setPlayMode(v >= 0.5f ? 1 : 0);
}
void sendReferenceTone(const H& h, const Row&, float v)
{
    h.synth.setReferenceTone(v >= 0.5f);
}
// The range is a whole number of semitones from 1 to 12, so it can never be 0. The default of
// 13/22 gives 11 x 13/22 = 6.5, cut to 6, and so 7 semitones. It lies in the middle of its step,
// where a small rounding error cannot change the result.
void sendPitchBendRange(const H& h, const Row&, float v)
{
    h.synth.setPitchBendRange(static_cast<float>(C::pitchBendRange(v)));
}
void sendPlayMode(const H& h, const Row&, float v)
{
    // The parameter holds a choice number, which the core's own function turns into its play mode
    // value. That keeps the mapping in one place, in the core.
    h.synth.setPlayModeValue(DovrelSynth::playModeFromChoice(C::truncToInt(v)));
    // The unison state is sent again from the store after the new mode, so a change of play mode
    // ends with the stored unison switch in force.
    h.synth.setPlayMode(h.on(P::unisson) ? 1 : 0);
}
// voiceCount goes through an index that is bounded to its list, so a value outside 0 to 1 still
// selects an existing entry.
void sendVoiceCount(const H& h, const Row&, float v)
{
    h.synth.setVoiceCount(C::voiceCount(v));
}

// Modulation matrix: amounts and route codes of lines 0..10 (the unit). Lines 0 and 1 are
// scaled by the base amplitude of LFO units 1 and 2 instead of an amount.
void sendMatrixLfoLevel(const H& h, const Row& r, float v)
{
    h.synth.setMatrixLfoLevel(r.unit, v);
}
void sendMatrixAmount(const H& h, const Row& r, float v)
{
    // The line number is also needed for the conversion, since the amount of a line depends on
    // which line it is. Their texts differ as well: some lines are shown from -1 to 1 and others
    // from 0 to 1.
    h.synth.setMatrixAmount(r.unit, h.route(P::firstMatrixLine + r.unit),
                            DovrelSynth::matrixAmountFromParameter(r.unit, v));
}
// Is the counterpart of sendMatrixAmount: the route moved, and the amount is read from the store.
// Both end in the same core call, so the last of the two to run leaves the line complete.
void sendMatrixRoute(const H& h, const Row& r, float v)
{
    const int line = r.unit;
    h.synth.setMatrixAmount(line, C::truncToInt(v),
                            line < 2 ? 1.0f
                                     : DovrelSynth::matrixAmountFromParameter(
                                           line, h.value(P::firstMatrixAmount + line)));
}

// Model and routing switches.
void sendSynthMode(const H& h, const Row&, float v)
{
    // The comparison keeps negative values from becoming negative modes: -3 gives 0. Values from
    // 0.5 up are cut to a whole number, so 0.7 still gives 0 and 1.2 gives 1.
    h.synth.setSynthMode(v < 0.5f ? 0 : C::truncToInt(v));
}
// Shared by the four corner sources and the two filter switches of the pad mixer; any of these six
// rows sends the whole routing.
void sendPadRouting(const H& h, const Row&, float)
{
    // Each corner passes its own number to padCornerCode, because the code depends on the corner
    // as well as on the source value. The last two arguments are the model 3 filter first and the
    // QX filter second, the reverse of the order in which their rows stand in the table.
    h.synth.setPadMixerRouting(DovrelSynth::padCornerCode(0, h.value(P::sourceAudio1)),
                               DovrelSynth::padCornerCode(1, h.value(P::sourceAudio2)),
                               DovrelSynth::padCornerCode(2, h.value(P::sourceAudio3)),
                               DovrelSynth::padCornerCode(3, h.value(P::sourceAudio4)),
                               h.on(P::padMixeFiltreDov3), h.on(P::padMixeFiltreQx));
}
void sendFilterRouting(const H& h, const Row&, float)
{
    // Both switches go over together, the QX filter first. The test is strict, so a stored 0.5
    // counts as off here.
    h.synth.setFilterRouting(h.value(P::noiseOnFilterQx) > 0.5f,
                             h.value(P::noiseOnFilterD3) > 0.5f);
}
void sendQxToDov3Filter(const H& h, const Row&, float v)
{
    h.synth.setQxFilterToDov3Filter(v >= 0.5f);
}

// Pad-mixer envelope: five points as x/y pairs (unit the point), five times, switch, loop.
void sendMixerEnvelopePoint(const H& h, const Row& r, float)
{
    // The ten coordinates lie one after the other as x, y, x, y. Point 3 therefore has its x 6
    // places after the first one and its y 7 places after it, which are the parameters 176 and
    // 177. This depends on the order of the indices, so the pairs must stay together.
    const int32_t x = P::firstMixerEnvelopePoint + 2 * r.unit;
    h.synth.setMixerEnvelopePoint(r.unit, h.value(x), h.value(x + 1));
}
// The units 0 to 3 are the times 1 to 4, and unit 4 is the alternate fourth time. These count from
// 0, while the time slots of the four-point envelopes count from 1.
void sendMixerEnvelopeTime(const H& h, const Row& r, float v)
{
    h.synth.setMixerEnvelopeTime(r.unit, C::mixerTimeMs(v));
}
// The test is strict, as in sendFilterRouting: exactly 0.5 leaves the envelope off.
void sendMixerEnvelopeOn(const H& h, const Row&, float v)
{
    h.synth.setMixerEnvelopeOn(v > 0.5f);
}
// The row with the key MIXER_ENV_LOOP_MODE ends here and the one with MIXER_ENV_LOOP_REPEAT in the
// setter below, so for this envelope the two values are handed over as the start and the end of
// the loop.
void sendMixerLoopStart(const H& h, const Row&, float v)
{
    h.synth.setMixerEnvelopeLoopStart(v);
}
void sendMixerLoopEnd(const H& h, const Row&, float v)
{
    h.synth.setMixerEnvelopeLoopEnd(v);
}

// --- Displays ----------------------------------------------------------------------------

// Products are taken in float, as the core computes: 100 x 0.7f is 70 there, not 69.99999.
int32_t truncOf(float product) noexcept
{
    // The product arrives as a float and has already been rounded to float precision when it is
    // widened, which keeps the result described above. Taking a double parameter would invite
    // callers to multiply in double and lose a step.
    return C::truncToInt(static_cast<double>(product));
}
// Cuts the fraction off instead of rounding: 0.999 shows as 99, and only a full 1 reaches 100.
int32_t percentOf(float v) noexcept
{
    return truncOf(100.0f * v);
}
// Maps 0, 0.5 and 1 to -100, 0 and 100. Truncation goes towards zero, so the values just below and
// just above the middle both show 0.
int32_t bipolarPercentOf(float v) noexcept
{
    return truncOf(100.0f * (2.0f * v - 1.0f));
}
// Gives the 0 to 99 scale of the panel values: v = 0.5 gives 49.5 and shows 49, v = 1 gives 99.
int32_t positionOf(float v) noexcept
{
    return truncOf(99.0f * v);
}

// Meant for rows that name a display word: the row for "square" reads "square On" or "square Off".
// Rows without a word use showSwitch.
void showWordSwitch(W& out, const H&, const Row& r, float v)
{
    out.add(r.word).add(v >= 0.5f ? " On" : " Off");
}
// Uses the same threshold as DovrelHandOver::on, so exactly 0.5 reads "On".
void showSwitch(W& out, const H&, const Row&, float v)
{
    out.add(v >= 0.5f ? "On" : "Off");
}
void showValue(W& out, const H&, const Row&, float v)
{
    out.fixed(v, 2);
}
void showPosition(W& out, const H&, const Row&, float v)
{
    out.integer("%d", positionOf(v));
}
// The value is mirrored before the conversion. Since the width falls while v rises, the mirrored
// text grows with v, from 0.00 at v = 0 to 0.99 at v = 1.
void showPulseWidth(W& out, const H&, const Row&, float v)
{
    out.fixed(C::pulseWidth(1.0f - v), 2);
}
// The "%+d" format prints a sign for every number, so the middle reads "+0 semi-tone" and not "0
// semi-tone".
void showCoarseSemitones(W& out, const H&, const Row&, float v)
{
    out.integer("%+d", C::coarseDisplaySemitones(v)).add(" semi-tone");
}
void showSignedPercent(W& out, const H&, const Row&, float v)
{
    out.integer("%+d", percentOf(v)).add(" %");
}
// Shows 96 wave numbers from 32 to 127. For v = 0.5 the product 47.5 is cut to 47, which gives 79.
void showWaveNumber(W& out, const H&, const Row&, float v)
{
    out.integer("%d", 32 + truncOf(95.0f * v));
}
// The product is cut before 24 is subtracted, so all steps are equally wide on both sides of zero:
// v = 0.49 gives 23.52, then 23, and shows -1. Cutting after the subtraction would turn -0.48 into
// 0 and make the zero step twice as wide.
void showWaveSemitones(W& out, const H&, const Row&, float v)
{
    out.integer("%+d", truncOf(48.0f * v) - 24).add(" semi-tone");
}
// Shows the coarse cutoff alone. The fine cutoff has a text of its own in percent, so moving it
// does not change this one.
void showFilterCutoff(W& out, const H&, const Row&, float v)
{
    out.fixed(C::filterCutoffHz(v), 2).add(" Hz");
}
void showBipolarPercent(W& out, const H&, const Row&, float v)
{
    out.integer("%+d", bipolarPercentOf(v)).add(" %");
}
// Shows a plain scale from 0 to 10, not the table value that goes to the core.
void showResonance(W& out, const H&, const Row&, float v)
{
    out.fixed(10.0f * v, 2);
}
// The amount is a whole number, so the two decimals are always zero, as in "100.00 semi-tone".
void showFilterEnvelopeAmount(W& out, const H&, const Row&, float v)
{
    out.fixed(C::filterEnvelopeAmount(v), 2).add(" semi-tone");
}
void showKeyTracking(W& out, const H&, const Row&, float v)
{
    // Dividing by 48, the end of the table, brings the amount to a scale on which 1 means full
    // tracking.
    const double k = static_cast<double>(C::keyTracking(v)) / 48.0;
    out.fixed(k, 2);
    // Uses a window and not a test for equality, because k comes from an interpolated table. Table
    // values above 47.52 count as tuned, so a text such as "0.99 (Tuned)" is possible. The default
    // of 1 gives 48 / 48 and reads "1.00 (Tuned)".
    if (k > 0.99 && k < 1.01)
        out.add(" (Tuned)");
}
void showAttack(W& out, const H&, const Row&, float v)
{
    out.fixed(C::attackMs(v), 2).add(" ms");
}
void showDecay(W& out, const H&, const Row&, float v)
{
    out.fixed(C::decayTableMs(v), 2).add(" ms");
}
void showRelease(W& out, const H&, const Row&, float v)
{
    out.fixed(C::releaseTableMs(v), 2).add(" ms");
}
// These times start at 11 ms and run up to 40000 ms, so the text leaves out decimals.
void showPointTime(W& out, const H&, const Row&, float v)
{
    out.fixed(C::pointTimeMs(v), 0).add(" ms");
}
// The linked parameter of the row is the sync switch of this LFO, and it decides between tempo
// step and free rate. A row that uses this display has to name that switch.
void showLfoRate(W& out, const H& h, const Row& r, float v)
{
    const int32_t step = C::syncStep(v);
    // The sign of the step is turned into a word: a negative step divides the tempo, a positive
    // one multiplies it. The "%.2d" format fills up to two digits, so -8 reads "tempo / 08 " and 3
    // reads "tempo * 03 ". The sign is removed first, or it would be printed again behind the
    // slash.
    if (h.on(r.linked))
        out.add(step < 0 ? "tempo / " : "tempo * ")
            .integer("%.2d", step < 0 ? -step : step)
            .add(" ");
    else
        out.fixed(C::lfoRateHz(v), 2).add(" Hz");
}
// Starts with the 0 to 99 position and puts the meaning in brackets. With sync on, v = 0.6 lies in
// the tenth sixteenth, which is step 3, and reads "59 (tempo * 03)".
void showQxLfoRate(W& out, const H& h, const Row& r, float v)
{
    const int32_t step = C::syncStep(v);
    out.integer("%d", positionOf(v));
    if (h.on(r.linked))
        out.add(step < 0 ? " (tempo / " : " (tempo * ")
            .integer("%.2d", step < 0 ? -step : step)
            .add(")");
    else
        out.add(" (").fixed(C::lfoRateHz(v), 2).add(" Hz)");
}
void showLfoNoise(W& out, const H&, const Row&, float v)
{
    out.integer("%3d", percentOf(1.0f - v))
        .add(" % Lfo  ")
        .integer("%3d", percentOf(v))
        .add(" % Noise");
}
// Pads the number to three places and prints no sign, unlike showSignedPercent.
void showPercent(W& out, const H&, const Row&, float v)
{
    out.integer("%3d", percentOf(v)).add(" %");
}
// Two decimals are too few for the lowest rates: the table starts at 0.0001, which reads "0.00".
void showChorusRate(W& out, const H&, const Row&, float v)
{
    out.fixed(C::chorusRate(v), 2);
}
// Keeps two decimals where showPercent cuts to a whole number: 0.305 reads "30.50 %" here.
void showFractionPercent(W& out, const H&, const Row&, float v)
{
    out.fixed(100.0f * v, 2).add(" %");
}
void showGlide(W& out, const H&, const Row&, float v)
{
    out.fixed(C::glideMs(v), 2).add(" ms");
}
// Moves the middle of the range to zero: 0.25 reads "-0.50" and 0.5 reads "0.00". It suits values
// with a rest position at 0.5, such as the pitch bend.
void showBipolar(W& out, const H&, const Row&, float v)
{
    out.fixed(2.0f * v - 1.0f, 2);
}
void showOutputGain(W& out, const H& h, const Row&, float v)
{
    // Repeats the limit of sendOutputGain, so the text stops rising where the gain does.
    out.fixed(std::min(C::outputGain(v), h.instance.getOutputGainCeiling()), 2);
}
void showChorusType(W& out, const H&, const Row&, float v)
{
    // Splits the range into thirds, and a border value belongs to the upper type: exactly 1/3
    // reads "Type 2". The setter sends the unsplit v, so the borders here concern the text alone.
    out.add(v < 1.0f / 3.0f ? "Type 1" : (v < 2.0f / 3.0f ? "Type 2" : "Type 3"));
}
void showDelayTime(W& out, const H& h, const Row& r, float v)
{
    // Both time rows link to the one delay sync switch, so switching it changes the meaning of
    // both texts at once.
    if (h.on(r.linked))
    {
        const int32_t step = C::syncStep(v);
        // The three cases follow the step ladder, which has neither 0 nor -1. Step -2 reads
        // "Tempo/2.0" and step 3 reads "Tempo*3.0", while step 1 stands for the plain tempo and
        // gets no factor.
        if (step < 0)
            out.add("Tempo/").fixed(-step, 1);
        else if (step == 1)
            out.add("Tempo");
        else
            out.add("Tempo*").fixed(step, 1);
    }
    else
    {
        // Sync is known to be off in this branch, so delayTime is called with false and gives the
        // free time in milliseconds.
        out.fixed(C::delayTime(false, v), 2).add(" ms");
    }
}
// Uses the same conversion as sendPitchBendRange, so the default of 13/22 reads "+/- 7 semi-tone".
void showPitchBendRange(W& out, const H&, const Row&, float v)
{
    out.add("+/- ").integer("%d", C::pitchBendRange(v)).add(" semi-tone");
}
void showLoopMs(W& out, const H&, const Row&, float v)
{
    out.fixed(v, 2).add(" ms");
}
// Shows the 0 to 99 position first and the time from the table in brackets, without decimals.
void showMixerTime(W& out, const H&, const Row&, float v)
{
    out.integer("%d", positionOf(v)).add(" (").fixed(C::mixerTimeMs(v), 0).add(" ms)");
}

// --- The table ---------------------------------------------------------------------------

using F = Row::FieldKind;
using S = Row::Storage;

// One row per parameter, one line per row:
// index, key, short name, long name, record field {kind, offset, default}, storage,
// setter, unit, slot, display[, display word[, linked switch]].
// clang-format off
constexpr Row rows[] = {
    {P::widthOsc1, "WIDTH_OSC1", "WidthO1", "Osc A Width", {F::resetOnLoad, 36, 0.5f}, S::plain, sendPulseWidth, 0, 0, showPulseWidth},
    {P::coarseTuneOsc1, "COARSE_TUNE_OSC1", "CoTuneO1", "Osc A Freq", {F::resetOnLoad, 40, 0.5f}, S::limited, sendDov3CoarseTune, 0, 0, showCoarseSemitones},
    {P::widthOsc2, "WIDTH_OSC2", "WidthO2", "Osc B Width ", {F::resetOnLoad, 56, 0.5f}, S::plain, sendPulseWidth, 1, 0, showPulseWidth},
    {P::fineTuneOsc2, "FINE_TUNE_OSC2", "FiTuneO2", "Osc B Fine", {F::resetOnLoad, 60, 0.0f}, S::limited, sendDov3FineTune, 1, 0, showSignedPercent},
    {P::coarseTuneOsc2, "COARSE_TUNE_OSC2", "CoTuneO2", "Osc B Freq", {F::resetOnLoad, 64, 0.5f}, S::limited, sendDov3CoarseTune, 1, 0, showCoarseSemitones},
    {P::widthOscTable1, "WIDTH_OSC_TABLE1", "WidtWav1", "WaveOsc A Num ", {F::resetOnLoad, 88, 0.5f}, S::waveNumber, sendWaveNumber, 0, 0, showWaveNumber},
    {P::fineTuneOscTable1, "FINE_TUNE_OSC_TABLE1", "FiTuWav1", "WaveOsc A Fine", {F::resetOnLoad, 92, 0.0f}, S::limited, sendWaveFineTune, 0, 0, showSignedPercent},
    {P::coarseTuneOscTable1, "COARSE_TUNE_OSC_TABLE1", "CoTuWav1", "WaveOsc A Freq", {F::resetOnLoad, 96, 0.5f}, S::limited, sendWaveCoarseTune, 0, 0, showWaveSemitones},
    {P::widthOscTable2, "WIDTH_OSC_TABLE2", "WidtWav2", "WaveOsc B Num ", {F::resetOnLoad, 100, 0.5f}, S::waveNumber, sendWaveNumber, 1, 0, showWaveNumber},
    {P::fineTuneOscTable2, "FINE_TUNE_OSC_TABLE2", "FiTuWav2", "WaveOsc B Fine", {F::resetOnLoad, 104, 0.0f}, S::limited, sendWaveFineTune, 1, 0, showSignedPercent},
    {P::coarseTuneOscTable2, "COARSE_TUNE_OSC_TABLE2", "CoTuWav2", "WaveOsc B Freq", {F::resetOnLoad, 108, 0.5f}, S::limited, sendWaveCoarseTune, 1, 0, showWaveSemitones},
    {P::widthOscTable3, "WIDTH_OSC_TABLE3", "WidtWav3", "WaveOsc C Num ", {F::resetOnLoad, 112, 0.5f}, S::waveNumber, sendWaveNumber, 2, 0, showWaveNumber},
    {P::fineTuneOscTable3, "FINE_TUNE_OSC_TABLE3", "FiTuWav3", "WaveOsc C Fine", {F::resetOnLoad, 116, 0.0f}, S::limited, sendWaveFineTune, 2, 0, showSignedPercent},
    {P::coarseTuneOscTable3, "COARSE_TUNE_OSC_TABLE3", "CoTuWav3", "WaveOsc C Freq", {F::resetOnLoad, 120, 0.5f}, S::limited, sendWaveCoarseTune, 2, 0, showWaveSemitones},
    {P::widthOscTable4, "WIDTH_OSC_TABLE4", "WidtWav4", "WaveOsc D Num ", {F::resetOnLoad, 124, 0.5f}, S::waveNumber, sendWaveNumber, 3, 0, showWaveNumber},
    {P::fineTuneOscTable4, "FINE_TUNE_OSC_TABLE4", "FiTuWav4", "WaveOsc D Fine", {F::resetOnLoad, 128, 0.0f}, S::limited, sendWaveFineTune, 3, 0, showSignedPercent},
    {P::coarseTuneOscTable4, "COARSE_TUNE_OSC_TABLE4", "CoTuWav4", "WaveOsc D Freq", {F::resetOnLoad, 132, 0.5f}, S::limited, sendWaveCoarseTune, 3, 0, showWaveSemitones},
    {P::cutoffFilter, "CUTOFF_FILTER", "CutOFilt", "Filter CutOff ", {F::resetOnLoad, 136, 0.5f}, S::limited, sendFilterCutoff, 0, 0, showFilterCutoff},
    {P::cutoffFineFilter, "CUTOFF_FINE_FILTER", "FinCFilt", "Fine Filter CutOff ", {F::resetOnLoad, 140, 0.5f}, S::limited, sendFilterCutoff, 0, 0, showBipolarPercent},
    {P::resonanceFilter, "RESONANCE_FILTER", "ResFilt", "Filter Resonance", {F::resetOnLoad, 144, 0.5f}, S::plain, sendResonance, 0, 0, showResonance},
    {P::amountEnveloppeFilter, "AMOUNT_ENVELOPPE_FILTER", "AmEvFilt", "Filter Envelope Amount", {F::resetOnLoad, 148, 0.0f}, S::plain, sendFilterEnvelopeAmount, 0, 0, showFilterEnvelopeAmount},
    {P::keybFilter, "KEYB_FILTER", "KeybFilt", "Filter Keyb", {F::resetOnLoad, 152, 1.0f}, S::plain, sendKeyTracking, 0, 0, showKeyTracking},
    {P::qxFilterCut, "QX_FILTER_CUT", "CutFiltV", "QX Filter CutOff ", {F::resetOnLoad, 156, 0.0f}, S::limited, sendQxFilterCutoff, 1, 0, showPosition},
    {P::qxFilterRez, "QX_FILTER_REZ", "RezFiltV", "QX Filter Resonance", {F::resetOnLoad, 160, 0.0f}, S::plain, sendQxResonance, 1, 0, showPosition},
    {P::attackEnvFilter, "ATTACK_ENV_FILTER", "AtEvFilt", "Envelope Filter Attack", {F::resetOnLoad, 168, 0.0f}, S::plain, sendAttack, 1, 0, showAttack},
    {P::decayEnvFilter, "DECAY_ENV_FILTER", "DcEvFilt", "Envelope Filter Decay", {F::resetOnLoad, 172, 0.0f}, S::plain, sendDecay, 1, 0, showDecay},
    {P::sustainEnvFilter, "SUSTAIN_ENV_FILTER", "SuEvFilt", "Envelope Filter Sustain", {F::resetOnLoad, 176, 1.0f}, S::limited, sendSustain, 1, 0, showValue},
    {P::releaseEnvFilter, "RELEASE_ENV_FILTER", "ReEvFilt", "Envelope Filter Release", {F::resetOnLoad, 180, 0.0f}, S::plain, sendRelease, 1, 0, showRelease},
    {P::attackEnvVca, "ATTACK_ENV_VCA", "AtEvVca", "Envelope Vca Attack", {F::resetOnLoad, 184, 0.0f}, S::plain, sendAttack, 0, 0, showAttack},
    {P::decayEnvVca, "DECAY_ENV_VCA", "DcEvVca", "Envelope Vca Decay", {F::resetOnLoad, 188, 0.0f}, S::plain, sendDecay, 0, 0, showDecay},
    {P::sustainEnvVca, "SUSTAIN_ENV_VCA", "SuEvVca", "Envelope Vca Sustain", {F::resetOnLoad, 192, 1.0f}, S::limited, sendSustain, 0, 0, showValue},
    {P::releaseEnvVca, "RELEASE_ENV_VCA", "ReEvVca", "Envelope Vca Release", {F::resetOnLoad, 196, 0.0f}, S::plain, sendRelease, 0, 0, showRelease},
    {P::niveauPoint0Env1, "NIVEAU_POINT0_ENV1", "LP0Env1", "4 points Envelope1 Level 0", {F::resetOnLoad, 200, 0.0f}, S::clamped, sendPointLevel, 0, 0, showPosition},
    {P::tempsPoint1Env1, "TEMPS_POINT1_ENV1", "TP1Env1", "4 points Envelope1 Time 1", {F::resetOnLoad, 204, 0.0f}, S::clamped, sendPointTime, 0, 1, showPointTime},
    {P::niveauPoint1Env1, "NIVEAU_POINT1_ENV1", "LP1Env1", "4 points Envelope1 Level 1", {F::resetOnLoad, 208, 1.0f}, S::clamped, sendPointLevel, 0, 1, showPosition},
    {P::tempsPoint2Env1, "TEMPS_POINT2_ENV1", "TP2Env1", "4 points Envelope1 Time 2", {F::resetOnLoad, 212, 0.3f}, S::clamped, sendPointTime, 0, 2, showPointTime},
    {P::niveauPoint2Env1, "NIVEAU_POINT2_ENV1", "LP2Env1", "4 points Envelope1 Level 2", {F::resetOnLoad, 216, 0.6f}, S::clamped, sendPointLevel, 0, 2, showPosition},
    {P::tempsPoint3Env1, "TEMPS_POINT3_ENV1", "TP3Env1", "4 points Envelope1 Time 3", {F::resetOnLoad, 220, 0.3f}, S::clamped, sendPointTime, 0, 3, showPointTime},
    {P::niveauPoint3Env1, "NIVEAU_POINT3_ENV1", "LP3Env1", "4 points Envelope1 Level 3", {F::resetOnLoad, 224, 0.6f}, S::clamped, sendPointLevel, 0, 3, showPosition},
    {P::tempsPoint4Env1, "TEMPS_POINT4_ENV1", "TP4Env1", "4 points Envelope1 Time 4", {F::resetOnLoad, 228, 0.2f}, S::clamped, sendPointTime, 0, 4, showPointTime},
    {P::niveauPoint4Env1, "NIVEAU_POINT4_ENV1", "LP4Env1", "4 points Envelope1 Level 4", {F::resetOnLoad, 236, 0.0f}, S::clamped, sendPointLevel, 0, 4, showPosition},
    {P::tempsPoint4aEnv1, "TEMPS_POINT4A_ENV1", "TP4AEnv1", "4 points Envelope1 Time 4 Alternate", {F::resetOnLoad, 232, 0.4f}, S::clamped, sendPointTime, 0, 5, showPointTime},
    {P::niveauPoint0Env2, "NIVEAU_POINT0_ENV2", "LP0Env2", "4 points Envelope2 Level 0", {F::resetOnLoad, 248, 0.0f}, S::clamped, sendPointLevel, 1, 0, showPosition},
    {P::tempsPoint1Env2, "TEMPS_POINT1_ENV2", "TP1Env2", "4 points Envelope2 Time 1", {F::resetOnLoad, 252, 0.0f}, S::clamped, sendPointTime, 1, 1, showPointTime},
    {P::niveauPoint1Env2, "NIVEAU_POINT1_ENV2", "LP1Env2", "4 points Envelope2 Level 1", {F::resetOnLoad, 256, 1.0f}, S::clamped, sendPointLevel, 1, 1, showPosition},
    {P::tempsPoint2Env2, "TEMPS_POINT2_ENV2", "TP2Env2", "4 points Envelope2 Time 2", {F::resetOnLoad, 260, 0.2f}, S::clamped, sendPointTime, 1, 2, showPointTime},
    {P::niveauPoint2Env2, "NIVEAU_POINT2_ENV2", "LP2Env2", "4 points Envelope2 Level 2", {F::resetOnLoad, 264, 1.0f}, S::clamped, sendPointLevel, 1, 2, showPosition},
    {P::tempsPoint3Env2, "TEMPS_POINT3_ENV2", "TP3Env2", "4 points Envelope2 Time 3", {F::resetOnLoad, 268, 0.2f}, S::clamped, sendPointTime, 1, 3, showPointTime},
    {P::niveauPoint3Env2, "NIVEAU_POINT3_ENV2", "LP3Env2", "4 points Envelope2 Level 3", {F::resetOnLoad, 272, 1.0f}, S::clamped, sendPointLevel, 1, 3, showPosition},
    {P::tempsPoint4Env2, "TEMPS_POINT4_ENV2", "TP4Env2", "4 points Envelope2 Time 4", {F::resetOnLoad, 276, 0.2f}, S::clamped, sendPointTime, 1, 4, showPointTime},
    {P::tempsPoint4aEnv2, "TEMPS_POINT4A_ENV2", "TP4AEnv2", "4 points Envelope2 Time 4 Alternate", {F::resetOnLoad, 280, 0.4f}, S::clamped, sendPointTime, 1, 5, showPointTime},
    {P::speedLfo, "SPEED_LFO", "SpeedLfo", "Lfo Freq", {F::resetOnLoad, 364, 0.5f}, S::plain, sendLfoFrequency, 0, 0, showLfoRate, nullptr, P::synchroLfo},
    {P::qxLfo1Rate, "QX_LFO1_RATE", "SpeedLfo1", "Lfo1 Freq", {F::resetOnLoad, 384, 0.5f}, S::plain, sendLfoFrequency, 1, 0, showQxLfoRate, nullptr, P::qxLfo1Sync},
    {P::qxLfo2Rate, "QX_LFO2_RATE", "SpeedLfo2", "Lfo2 Freq", {F::resetOnLoad, 396, 0.5f}, S::plain, sendLfoFrequency, 2, 0, showQxLfoRate, nullptr, P::qxLfo2Sync},
    {P::wheelLfoNoise, "WHEEL_LFO_NOISE", "LfoNois", "WheelMod Lfo-Noise", {F::resetOnLoad, 408, 0.0f}, S::limited, sendWheelModAmount, 0, 0, showLfoNoise},
    {P::polyEnvFilter, "POLY_ENV_FILTER", "PolyFilt", "PolyMod EnvFilter", {F::resetOnLoad, 432, 0.0f}, S::limited, sendPolyMod, 0, 0, showPercent},
    {P::polyOscB, "POLY_OSC_B", "PolyOsc", "PolyMod Osc B", {F::resetOnLoad, 436, 0.0f}, S::limited, sendPolyMod, 0, 0, showPercent},
    {P::padX, "PAD_X", "PadX", "MixerPad X ", {F::resetOnLoad, 516, 0.5f}, S::limited, sendMixerPad, 0, 0, showValue},
    {P::padY, "PAD_Y", "PadY", "MixerPad Y ", {F::resetOnLoad, 520, 0.5f}, S::limited, sendMixerPad, 0, 0, showValue},
    {P::qxFilterAmount, "QX_FILTER_AMOUNT", "FiltAmnt", "Env Filter Amount", {F::resetOnLoad, 524, 1.0f}, S::limited, sendEnvelopeAmount, 0, 0, showPosition},
    {P::mixerOsca, "MIXER_OSCA", "MixOA", "Dov3 Mixer Osc A", {F::resetOnLoad, 528, 1.0f}, S::limited, sendMixerOscA, 0, 0, showValue},
    {P::mixerOscb, "MIXER_OSCB", "MixOB", "Dov3 Mixer Osc B", {F::resetOnLoad, 532, 1.0f}, S::limited, sendMixerOscB, 0, 0, showValue},
    {P::mixerNoise, "MIXER_NOISE", "MixNo", "Dov3 Mixer Noise", {F::resetOnLoad, 536, 0.0f}, S::limited, sendMixerNoise, 0, 0, showValue},
    {P::qxVcaVol, "QX_VCA_VOL", "QxVcaVol", "Qx VCA Level", {F::resetOnLoad, 720, 1.0f}, S::limited, sendQxVcaLevel, 0, 0, showPosition},
    {P::qxVcaPan1, "QX_VCA_PAN1", "QxPan1", "Qx VCA Pan", {F::resetOnLoad, 724, 0.5f}, S::limited, sendVoicePan, 0, 0, showPosition},
    {P::qxVcaPan2, "QX_VCA_PAN2", "QxPan2", "Qx VCA Pan", {F::resetOnLoad, 728, 0.5f}, S::limited, sendVoicePan, 1, 0, showPosition},
    {P::qxVcaPan3, "QX_VCA_PAN3", "QxPan3", "Qx VCA Pan", {F::resetOnLoad, 732, 0.5f}, S::limited, sendVoicePan, 2, 0, showPosition},
    {P::qxVcaPan4, "QX_VCA_PAN4", "QxPan4", "Qx VCA Pan", {F::resetOnLoad, 736, 0.5f}, S::limited, sendVoicePan, 3, 0, showPosition},
    {P::qxVcaPan5, "QX_VCA_PAN5", "QxPan5", "Qx VCA Pan", {F::resetOnLoad, 740, 0.5f}, S::limited, sendVoicePan, 4, 0, showPosition},
    {P::qxVcaPan6, "QX_VCA_PAN6", "QxPan6", "Qx VCA Pan", {F::resetOnLoad, 744, 0.5f}, S::limited, sendVoicePan, 5, 0, showPosition},
    {P::qxVcaPan7, "QX_VCA_PAN7", "QxPan7", "Qx VCA Pan", {F::resetOnLoad, 748, 0.5f}, S::limited, sendVoicePan, 6, 0, showPosition},
    {P::qxVcaPan8, "QX_VCA_PAN8", "QxPan8", "Qx VCA Pan", {F::resetOnLoad, 752, 0.5f}, S::limited, sendVoicePan, 7, 0, showPosition},
    {P::qxVcaPan9, "QX_VCA_PAN9", "QxPan9", "Qx VCA Pan", {F::resetOnLoad, 756, 0.5f}, S::limited, sendVoicePan, 8, 0, showPosition},
    {P::qxVcaPan10, "QX_VCA_PAN10", "QxPan10", "Qx VCA Pan", {F::resetOnLoad, 760, 0.5f}, S::limited, sendVoicePan, 9, 0, showPosition},
    {P::qxVcaPan11, "QX_VCA_PAN11", "QxPan11", "Qx VCA Pan", {F::resetOnLoad, 764, 0.5f}, S::limited, sendVoicePan, 10, 0, showPosition},
    {P::qxVcaPan12, "QX_VCA_PAN12", "QxPan12", "Qx VCA Pan", {F::resetOnLoad, 768, 0.5f}, S::limited, sendVoicePan, 11, 0, showPosition},
    {P::qxVcaPan13, "QX_VCA_PAN13", "QxPan13", "Qx VCA Pan", {F::resetOnLoad, 772, 0.5f}, S::limited, sendVoicePan, 12, 0, showPosition},
    {P::qxVcaPan14, "QX_VCA_PAN14", "QxPan14", "Qx VCA Pan", {F::resetOnLoad, 776, 0.5f}, S::limited, sendVoicePan, 13, 0, showPosition},
    {P::qxVcaPan15, "QX_VCA_PAN15", "QxPan15", "Qx VCA Pan", {F::resetOnLoad, 780, 0.5f}, S::limited, sendVoicePan, 14, 0, showPosition},
    {P::qxVcaPan16, "QX_VCA_PAN16", "QxPan16", "Qx VCA Pan", {F::resetOnLoad, 784, 0.5f}, S::limited, sendVoicePan, 15, 0, showPosition},
    {P::qxVcaPan17, "QX_VCA_PAN17", "QxPan17", "Qx VCA Pan", {F::resetOnLoad, 788, 0.5f}, S::limited, sendVoicePan, 16, 0, showPosition},
    {P::qxVcaPan18, "QX_VCA_PAN18", "QxPan18", "Qx VCA Pan", {F::resetOnLoad, 792, 0.5f}, S::limited, sendVoicePan, 17, 0, showPosition},
    {P::qxVcaPan19, "QX_VCA_PAN19", "QxPan19", "Qx VCA Pan", {F::resetOnLoad, 796, 0.5f}, S::limited, sendVoicePan, 18, 0, showPosition},
    {P::qxVcaPan20, "QX_VCA_PAN20", "QxPan20", "Qx VCA Pan", {F::resetOnLoad, 800, 0.5f}, S::limited, sendVoicePan, 19, 0, showPosition},
    {P::qxVcaPan21, "QX_VCA_PAN21", "QxPan21", "Qx VCA Pan", {F::resetOnLoad, 804, 0.5f}, S::limited, sendVoicePan, 20, 0, showPosition},
    {P::qxVcaPan22, "QX_VCA_PAN22", "QxPan22", "Qx VCA Pan", {F::resetOnLoad, 808, 0.5f}, S::limited, sendVoicePan, 21, 0, showPosition},
    {P::qxVcaPan23, "QX_VCA_PAN23", "QxPan23", "Qx VCA Pan", {F::resetOnLoad, 812, 0.5f}, S::limited, sendVoicePan, 22, 0, showPosition},
    {P::qxVcaPan24, "QX_VCA_PAN24", "QxPan24", "Qx VCA Pan", {F::resetOnLoad, 816, 0.5f}, S::limited, sendVoicePan, 23, 0, showPosition},
    {P::qxVcaPan25, "QX_VCA_PAN25", "QxPan25", "Qx VCA Pan", {F::resetOnLoad, 820, 0.5f}, S::limited, sendVoicePan, 24, 0, showPosition},
    {P::qxVcaPan26, "QX_VCA_PAN26", "QxPan26", "Qx VCA Pan", {F::resetOnLoad, 824, 0.5f}, S::limited, sendVoicePan, 25, 0, showPosition},
    {P::qxVcaPan27, "QX_VCA_PAN27", "QxPan27", "Qx VCA Pan", {F::resetOnLoad, 828, 0.5f}, S::limited, sendVoicePan, 26, 0, showPosition},
    {P::qxVcaPan28, "QX_VCA_PAN28", "QxPan28", "Qx VCA Pan", {F::resetOnLoad, 832, 0.5f}, S::limited, sendVoicePan, 27, 0, showPosition},
    {P::qxVcaPan29, "QX_VCA_PAN29", "QxPan29", "Qx VCA Pan", {F::resetOnLoad, 836, 0.5f}, S::limited, sendVoicePan, 28, 0, showPosition},
    {P::qxVcaPan30, "QX_VCA_PAN30", "QxPan30", "Qx VCA Pan", {F::resetOnLoad, 840, 0.5f}, S::limited, sendVoicePan, 29, 0, showPosition},
    {P::qxVcaPan31, "QX_VCA_PAN31", "QxPan31", "Qx VCA Pan", {F::resetOnLoad, 844, 0.5f}, S::limited, sendVoicePan, 30, 0, showPosition},
    {P::qxVcaPan32, "QX_VCA_PAN32", "QxPan32", "Qx VCA Pan", {F::resetOnLoad, 848, 0.5f}, S::limited, sendVoicePan, 31, 0, showPosition},
    {P::rateChorus, "RATE_CHORUS", "RateChor", "Chorus Rate", {F::resetOnLoad, 452, 0.5f}, S::plain, sendChorus, 0, 0, showChorusRate},
    {P::depthChorus, "DEPTH_CHORUS", "DeptChor", "Chorus Depth", {F::resetOnLoad, 456, 0.5f}, S::plain, sendChorus, 0, 0, showFractionPercent},
    {P::dryWetChorus, "DRY_WET_CHORUS", "DryChor", "Chorus Dry-Wet", {F::resetOnLoad, 460, 0.0f}, S::limited, sendChorus, 0, 0, showFractionPercent},
    {P::feedbackLeftDelay, "FEEDBACK_LEFT_DELAY", "LFDelay", "Delay Left FeedBack", {F::resetOnLoad, 472, 0.5f}, S::plain, sendDelayFeedbackLeft, 0, 0, showFractionPercent},
    {P::feedbackRightDelay, "FEEDBACK_RIGHT_DELAY", "RFDelay", "Delay Right FeedBack", {F::resetOnLoad, 476, 0.5f}, S::plain, sendDelayFeedbackRight, 1, 0, showFractionPercent},
    {P::dryWetDelay, "DRY_WET_DELAY", "DryDelay", "Delay Dry-Wet", {F::resetOnLoad, 480, 0.0f}, S::limited, sendDelayDryWet, 0, 0, showFractionPercent},
    {P::portamento, "PORTAMENTO", "Portamen", "Glide", {F::resetOnLoad, 668, 0.5f}, S::plain, sendGlide, 0, 0, showGlide},
    {P::pitchWheelControl, "PITCH_WHEEL_CONTROL", "PitBend", "Pitch Bend", {F::resetOnLoad, 700, 0.5f}, S::limited, sendPitchBend, 0, 0, showBipolar},
    {P::modulationWheelControl, "MODULATION_WHEEL_CONTROL", "ModWheel", "Modulation Wheel", {F::resetOnLoad, 708, 0.0f}, S::limited, sendModulationWheel, 0, 0, showValue},
    {P::aftertouchControl, "AFTERTOUCH_CONTROL", "AftTouch", "After Touch", {F::resetOnLoad, 716, 0.0f}, S::limited, sendAftertouch, 0, 0, showValue},
    {P::volumeGeneral, "VOLUME_GENERAL", "GenVol", "General Volume", {F::resetOnLoad, 852, 0.5f}, S::plain, sendOutputGain, 0, 0, showOutputGain},
    {P::tuneGeneral, "TUNE_GENERAL", "GenTune", "General Tune", {F::resetOnLoad, 856, 0.5f}, S::limited, sendGeneralTune, 0, 0, showBipolarPercent},
    {P::squareOsc1, "SQUARE_OSC1", nullptr, "Osc A Square", {F::resetOnLoad, 44, 0.0f}, S::changeDetectingSwitch, sendOscAWaves, 0, 0, showWordSwitch, "square"},
    {P::sawOsc1, "SAW_OSC1", nullptr, "Osc A Saw", {F::resetOnLoad, 48, 1.0f}, S::changeDetectingSwitch, sendOscAWaves, 0, 0, showWordSwitch, "saw"},
    {P::synchroOsc1, "SYNCHRO_OSC1", nullptr, "Osc A Synchro", {F::resetOnLoad, 52, 0.0f}, S::changeDetectingSwitch, sendOscASync, 0, 0, showWordSwitch, "synchro"},
    {P::squareOsc2, "SQUARE_OSC2", nullptr, "Osc B Square", {F::resetOnLoad, 68, 0.0f}, S::changeDetectingSwitch, sendOscBWaves, 1, 0, showWordSwitch, "square"},
    {P::sawOsc2, "SAW_OSC2", nullptr, "Osc B Saw", {F::resetOnLoad, 72, 1.0f}, S::changeDetectingSwitch, sendOscBWaves, 1, 0, showWordSwitch, "saw"},
    {P::triangleOsc2, "TRIANGLE_OSC2", nullptr, "Osc B Triangle", {F::resetOnLoad, 76, 0.0f}, S::changeDetectingSwitch, sendOscBWaves, 1, 0, showWordSwitch, "triangle"},
    {P::lofreqOsc2, "LOFREQ_OSC2", nullptr, "Osc B LowFreq", {F::resetOnLoad, 80, 0.0f}, S::changeDetectingSwitch, sendOscBPitch, 0, 0, showWordSwitch, "lowfreq"},
    {P::keybOsc2, "KEYB_OSC2", nullptr, "Osc B Keyb", {F::resetOnLoad, 84, 1.0f}, S::changeDetectingSwitch, sendOscBKeyboardTracking, 0, 0, showWordSwitch, "keyb"},
    {P::synchroLfo, "SYNCHRO_LFO", nullptr, "Lfo Midi Synchro", {F::resetOnLoad, 368, 0.0f}, S::plain, sendLfoSync, 0, 0, showWordSwitch, "synchro"},
    {P::sawLfo, "SAW_LFO", nullptr, "Lfo Saw", {F::resetOnLoad, 372, 0.0f}, S::plain, sendLfoWaveform, 0, 0, showWordSwitch, "saw"},
    {P::squareLfo, "SQUARE_LFO", nullptr, "Lfo Square", {F::resetOnLoad, 376, 0.0f}, S::plain, sendLfoWaveform, 0, 0, showWordSwitch, "square"},
    {P::triangleLfo, "TRIANGLE_LFO", nullptr, "Lfo Triangle", {F::resetOnLoad, 380, 0.0f}, S::plain, sendLfoWaveform, 0, 0, showWordSwitch, "triangle"},
    {P::qxLfo1Sync, "QX_LFO1_SYNC", nullptr, "Lfo1 Sync", {F::resetOnLoad, 388, 0.0f}, S::plain, sendLfoSync, 1, 0, nullptr},
    {P::qxLfo2Sync, "QX_LFO2_SYNC", nullptr, "Lfo2 Sync", {F::resetOnLoad, 400, 0.0f}, S::plain, sendLfoSync, 2, 0, nullptr},
    {P::wheelFreqA, "WHEEL_FREQ_A", nullptr, "WheelMod Freq Osc A", {F::resetOnLoad, 412, 0.0f}, S::changeDetectingSwitch, sendWheelModRoutes, 0, 0, showSwitch},
    {P::wheelFreqB, "WHEEL_FREQ_B", nullptr, "WheelMod Freq Osc B", {F::resetOnLoad, 416, 0.0f}, S::changeDetectingSwitch, sendWheelModRoutes, 0, 0, showSwitch},
    {P::wheelPwA, "WHEEL_PW_A", nullptr, "WheelMod PW Osc A", {F::resetOnLoad, 420, 0.0f}, S::changeDetectingSwitch, sendWheelModRoutes, 0, 0, showSwitch},
    {P::wheelPwB, "WHEEL_PW_B", nullptr, "WheelMod PW Osc B", {F::resetOnLoad, 424, 0.0f}, S::changeDetectingSwitch, sendWheelModRoutes, 0, 0, showSwitch},
    {P::wheelFiltre, "WHEEL_FILTRE", nullptr, "WheelMod Filter", {F::resetOnLoad, 428, 0.0f}, S::changeDetectingSwitch, sendWheelModRoutes, 0, 0, showSwitch},
    {P::polyFreqA, "POLY_FREQ_A", nullptr, "PolyMod Freq Osc A", {F::resetOnLoad, 440, 0.0f}, S::changeDetectingSwitch, sendPolyMod, 0, 0, showSwitch},
    {P::polyPwA, "POLY_PW_A", nullptr, "PolyMod PW Osc A", {F::resetOnLoad, 444, 0.0f}, S::changeDetectingSwitch, sendPolyMod, 0, 0, showSwitch},
    {P::polyFiltre, "POLY_FILTRE", nullptr, "PolyMod Filter", {F::resetOnLoad, 448, 0.0f}, S::changeDetectingSwitch, sendPolyMod, 0, 0, showSwitch},
    {P::onChorus, "ON_CHORUS", nullptr, "Chorus On-Off", {F::resetOnLoad, 464, 0.0f}, S::plain, sendChorusSwitch, 0, 0, showSwitch},
    {P::chorusType, "CHORUS_TYPE", nullptr, "Chorus Type", {F::resetOnLoad, 468, 0.0f}, S::plain, sendChorus, 0, 0, showChorusType},
    {P::timeLeftDelay, "TIME_LEFT_DELAY", nullptr, "Delay Left Time", {F::resetOnLoad, 484, 0.5f}, S::plain, sendDelayTime, 0, 0, showDelayTime, nullptr, P::synchroDelay},
    {P::timeRightDelay, "TIME_RIGHT_DELAY", nullptr, "Delay Right Time", {F::resetOnLoad, 488, 0.5f}, S::plain, sendDelayTime, 1, 0, showDelayTime, nullptr, P::synchroDelay},
    {P::synchroDelay, "SYNCHRO_DELAY", nullptr, "Delay Midi Synchro", {F::resetOnLoad, 492, 0.0f}, S::plain, sendDelaySync, 0, 0, showWordSwitch, "synchro"},
    {P::onDelay, "ON_DELAY", nullptr, "Delay On-Off", {F::resetOnLoad, 496, 0.0f}, S::plain, sendDelayEnabled, 0, 0, showSwitch},
    {P::voiceDetune, "VOICE_DETUNE", nullptr, "Voices Detune", {F::resetOnLoad, 656, 0.0f}, S::limited, sendVoicesDetune, 0, 0, showFractionPercent},
    {P::keyboardHold, "KEYBOARD_HOLD", nullptr, "Keyboard Hold", {F::resetOnLoad, 660, 0.0f}, S::plain, sendKeyboardHold, 0, 0, showSwitch},
    {P::releaseOn, "RELEASE_ON", nullptr, "Release On-Off", {F::resetOnLoad, 664, 1.0f}, S::plain, sendReleaseSwitch, 0, 0, showSwitch},
    {P::portamentoOn, "PORTAMENTO_ON", nullptr, "Glide On-Off", {F::resetOnLoad, 672, 0.0f}, S::plain, sendGlideMode, 0, 0, showSwitch},
    {P::legatoOn, "LEGATO_ON", nullptr, "Legato On-Off", {F::resetOnLoad, 676, 0.0f}, S::plain, sendLegato, 0, 0, showSwitch},
    {P::unisson, "UNISSON", nullptr, "Unison On-Off", {F::resetOnLoad, 692, 0.0f}, S::plain, sendUnison, 0, 0, showSwitch},
    {P::selectA440, "SELECT_A440", nullptr, "A440", {F::resetOnLoad, 680, 0.0f}, S::plain, sendReferenceTone, 0, 0, showSwitch},
    {P::coarseBenderOsc, "COARSE_BENDER_OSC", nullptr, "Corase Pitch Bend", {F::resetOnLoad, 684, 0.0f}, S::plain, nullptr, 0, 0, nullptr},
    {P::pitchBendRange, "PITCH_BEND_RANGE", "PitRange", "Pitch Bend Range", {F::resetOnLoad, 704, 13.0f / 22.0f}, S::limited, sendPitchBendRange, 0, 0, showPitchBendRange},
    {P::matrixAmount1, "MATRIX_AMOUNT1", "MtxAmt1", "Mod Matrix Amount line 1", {F::resetOnLoad, 612, 0.0f}, S::clamped, sendMatrixLfoLevel, 0, 0, showValue},
    {P::matrixAmount2, "MATRIX_AMOUNT2", "MtxAmt2", "Mod Matrix Amount line 2", {F::resetOnLoad, 616, 0.0f}, S::clamped, sendMatrixLfoLevel, 1, 0, showValue},
    {P::matrixAmount3, "MATRIX_AMOUNT3", "MtxAmt3", "Mod Matrix Amount line 3", {F::resetOnLoad, 620, 0.5f}, S::clamped, sendMatrixAmount, 2, 0, showBipolar},
    {P::matrixAmount4, "MATRIX_AMOUNT4", "MtxAmt4", "Mod Matrix Amount line 4", {F::resetOnLoad, 624, 0.5f}, S::clamped, sendMatrixAmount, 3, 0, showBipolar},
    {P::matrixAmount5, "MATRIX_AMOUNT5", "MtxAmt5", "Mod Matrix Amount line 5", {F::resetOnLoad, 628, 1.0f}, S::clamped, sendMatrixAmount, 4, 0, showBipolar},
    {P::matrixAmount6, "MATRIX_AMOUNT6", "MtxAmt6", "Mod Matrix Amount line 6", {F::resetOnLoad, 632, 0.5f}, S::clamped, sendMatrixAmount, 5, 0, showBipolar},
    {P::matrixAmount7, "MATRIX_AMOUNT7", "MtxAmt7", "Mod Matrix Amount line 7", {F::resetOnLoad, 636, 0.0f}, S::clamped, sendMatrixAmount, 6, 0, showValue},
    {P::matrixAmount8, "MATRIX_AMOUNT8", "MtxAmt8", "Mod Matrix Amount line 8", {F::resetOnLoad, 640, 0.0f}, S::clamped, sendMatrixAmount, 7, 0, showValue},
    {P::matrixAmount9, "MATRIX_AMOUNT9", "MtxAmt9", "Mod Matrix Amount line 9", {F::resetOnLoad, 644, 0.0f}, S::clamped, sendMatrixAmount, 8, 0, showValue},
    {P::matrixAmount10, "MATRIX_AMOUNT10", "MtxAmt10", "Mod Matrix Amount line 10", {F::resetOnLoad, 648, 0.5f}, S::clamped, sendMatrixAmount, 9, 0, showBipolar},
    {P::matrixAmount11, "MATRIX_AMOUNT11", "MtxAmt11", "Mod Matrix Amount line 11", {F::resetOnLoad, 652, 0.5f}, S::clamped, sendMatrixAmount, 10, 0, showBipolar},
    {P::synthMode, nullptr, nullptr, nullptr, {F::model, 1052, 0.0f}, S::plain, sendSynthMode, 0, 0, nullptr},
    {P::sourceAudio1, "SOURCE_AUDIO1", nullptr, nullptr, {F::resetOnLoad, 500, 1.0f}, S::plain, sendPadRouting, 0, 0, nullptr},
    {P::sourceAudio2, "SOURCE_AUDIO2", nullptr, nullptr, {F::resetOnLoad, 504, 1.0f}, S::plain, sendPadRouting, 0, 0, nullptr},
    {P::sourceAudio3, "SOURCE_AUDIO3", nullptr, nullptr, {F::resetOnLoad, 508, 0.0f}, S::plain, sendPadRouting, 0, 0, nullptr},
    {P::sourceAudio4, "SOURCE_AUDIO4", nullptr, nullptr, {F::resetOnLoad, 512, 0.0f}, S::plain, sendPadRouting, 0, 0, nullptr},
    {P::padMixeFiltreQx, "PAD_MIXE_FILTRE_QX", nullptr, "Pad Mixer to Qx Filter", {F::resetOnLoad, 540, 1.0f}, S::plain, sendPadRouting, 0, 0, showValue},
    {P::padMixeFiltreDov3, "PAD_MIXE_FILTRE_DOV3", nullptr, "Pad Mixer to Dov3 Filter", {F::resetOnLoad, 544, 1.0f}, S::plain, sendPadRouting, 0, 0, showValue},
    {P::noiseOnFilterQx, "NOISE_ON_FILTER_QX", nullptr, nullptr, {F::resetOnLoad, 552, 0.0f}, S::plain, sendFilterRouting, 0, 0, nullptr},
    {P::noiseOnFilterD3, "NOISE_ON_FILTER_D3", nullptr, nullptr, {F::resetOnLoad, 556, 0.0f}, S::plain, sendFilterRouting, 0, 0, nullptr},
    {P::filtreQxFiltreDov3, "FILTRE_QX_FILTRE_DOV3", nullptr, "Qx Filter to Dov3 Filter", {F::resetOnLoad, 548, 0.0f}, S::plain, sendQxToDov3Filter, 0, 0, showValue},
    {P::qxEnv1LoopMode, "QX_ENV1_LOOP_MODE", nullptr, nullptr, {F::resetOnLoad, 240, 0.0f}, S::plain, sendLoopMode, 0, 0, showLoopMs},
    {P::qxEnv1LoopRepeat, "QX_ENV1_LOOP_REPEAT", nullptr, nullptr, {F::resetOnLoad, 244, 0.0f}, S::plain, sendLoopRepeat, 0, 0, showLoopMs},
    {P::qxEnv2LoopMode, "QX_ENV2_LOOP_MODE", nullptr, nullptr, {F::resetOnLoad, 284, 0.0f}, S::plain, sendLoopMode, 1, 0, showLoopMs},
    {P::qxEnv2LoopRepeat, "QX_ENV2_LOOP_REPEAT", nullptr, nullptr, {F::resetOnLoad, 288, 0.0f}, S::plain, sendLoopRepeat, 1, 0, showLoopMs},
    {P::mixerEnvPx0, "MIXER_ENV_PX0", "MixEnvX0", "Mixer Envelope point 0 X", {F::resetOnLoad, 292, 0.5f}, S::plain, sendMixerEnvelopePoint, 0, 0, showValue},
    {P::mixerEnvPy0, "MIXER_ENV_PY0", "MixEnvY0", "Mixer Envelope point 0 Y", {F::resetOnLoad, 296, 0.5f}, S::plain, sendMixerEnvelopePoint, 0, 0, showValue},
    {P::mixerEnvPx1, "MIXER_ENV_PX1", "MixEnvX1", "Mixer Envelope point 1 X", {F::resetOnLoad, 300, 0.5f}, S::plain, sendMixerEnvelopePoint, 1, 0, showValue},
    {P::mixerEnvPy1, "MIXER_ENV_PY1", "MixEnvY1", "Mixer Envelope point 1 Y", {F::resetOnLoad, 304, 0.5f}, S::plain, sendMixerEnvelopePoint, 1, 0, showValue},
    {P::mixerEnvPx2, "MIXER_ENV_PX2", "MixEnvX2", "Mixer Envelope point 2 X", {F::resetOnLoad, 308, 0.5f}, S::plain, sendMixerEnvelopePoint, 2, 0, showValue},
    {P::mixerEnvPy2, "MIXER_ENV_PY2", "MixEnvY2", "Mixer Envelope point 2 Y", {F::resetOnLoad, 312, 0.5f}, S::plain, sendMixerEnvelopePoint, 2, 0, showValue},
    {P::mixerEnvPx3, "MIXER_ENV_PX3", "MixEnvX3", "Mixer Envelope point 3 X", {F::resetOnLoad, 316, 0.5f}, S::plain, sendMixerEnvelopePoint, 3, 0, showValue},
    {P::mixerEnvPy3, "MIXER_ENV_PY3", "MixEnvY3", "Mixer Envelope point 3 Y", {F::resetOnLoad, 320, 0.5f}, S::plain, sendMixerEnvelopePoint, 3, 0, showValue},
    {P::mixerEnvPx4, "MIXER_ENV_PX4", "MixEnvX4", "Mixer Envelope point 4 X", {F::resetOnLoad, 324, 0.5f}, S::plain, sendMixerEnvelopePoint, 4, 0, showValue},
    {P::mixerEnvPy4, "MIXER_ENV_PY4", "MixEnvY4", "Mixer Envelope point 4 Y", {F::resetOnLoad, 328, 0.5f}, S::plain, sendMixerEnvelopePoint, 4, 0, showValue},
    {P::mixerEnvT1, "MIXER_ENV_T1", "MixEnvT1", "Mixer Envelope time 1", {F::resetOnLoad, 332, 0.2f}, S::plain, sendMixerEnvelopeTime, 0, 0, showMixerTime},
    {P::mixerEnvT2, "MIXER_ENV_T2", "MixEnvT2", "Mixer Envelope time 2", {F::resetOnLoad, 336, 0.2f}, S::plain, sendMixerEnvelopeTime, 1, 0, showMixerTime},
    {P::mixerEnvT3, "MIXER_ENV_T3", "MixEnvT3", "Mixer Envelope time 3", {F::resetOnLoad, 340, 0.2f}, S::plain, sendMixerEnvelopeTime, 2, 0, showMixerTime},
    {P::mixerEnvT4, "MIXER_ENV_T4", "MixEnvT4", "Mixer Envelope time 4", {F::resetOnLoad, 344, 0.2f}, S::plain, sendMixerEnvelopeTime, 3, 0, showMixerTime},
    {P::mixerEnvT4a, "MIXER_ENV_T4A", "MixEnvT4A", "Mixer Envelope time 4 Alternate", {F::resetOnLoad, 348, 0.2f}, S::plain, sendMixerEnvelopeTime, 4, 0, showMixerTime},
    {P::mixerEnvOn, "MIXER_ENV_ON", nullptr, nullptr, {F::resetOnLoad, 352, 0.0f}, S::plain, sendMixerEnvelopeOn, 0, 0, nullptr},
    {P::mixerEnvLoopMode, "MIXER_ENV_LOOP_MODE", nullptr, nullptr, {F::resetOnLoad, 356, 0.0f}, S::plain, sendMixerLoopStart, 0, 0, nullptr},
    {P::mixerEnvLoopRepeat, "MIXER_ENV_LOOP_REPEAT", nullptr, nullptr, {F::resetOnLoad, 360, 0.0f}, S::plain, sendMixerLoopEnd, 0, 0, nullptr},
    {P::qxLfo1Wave, "QX_LFO1_WAVE", nullptr, nullptr, {F::resetOnLoad, 392, 0.0f}, S::plain, sendModSourceMode, 1, 0, nullptr},
    {P::qxLfo2Wave, "QX_LFO2_WAVE", nullptr, nullptr, {F::resetOnLoad, 404, 0.0f}, S::plain, sendModSourceMode, 2, 0, nullptr},
    {P::qxFilterType, "QX_FILTER_TYPE", nullptr, nullptr, {F::resetOnLoad, 164, 0.0f}, S::plain, sendFilterMode, 0, 0, nullptr},
    {P::modeJeux, "MODE_JEUX", nullptr, "Play Mode", {F::resetOnLoad, 688, 1.0f}, S::plain, sendPlayMode, 0, 0, nullptr},
    {P::nbrVoices, "NBR_VOICES", nullptr, "Voices Number", {F::resetOnLoad, 696, 3.0f / 32.0f}, S::plain, sendVoiceCount, 0, 0, showValue},
    {P::midiChannel, "MIDI_CHANNEL", nullptr, "Midi Channel", {F::keptOnLoad, 1048, 0.0f}, S::midiChannel, nullptr, 0, 0, showValue},
    {P::matrixLine1, "MATRIX_LINE_1", nullptr, nullptr, {F::matrixLine, 560, 0.0f}, S::matrixLine, sendMatrixRoute, 0, 0, nullptr},
    {P::matrixLine2, "MATRIX_LINE_2", nullptr, nullptr, {F::matrixLine, 564, 0.0f}, S::matrixLine, sendMatrixRoute, 1, 0, nullptr},
    {P::matrixLine3, "MATRIX_LINE_3", nullptr, nullptr, {F::matrixLine, 568, 0.0f}, S::matrixLine, sendMatrixRoute, 2, 0, nullptr},
    {P::matrixLine4, "MATRIX_LINE_4", nullptr, nullptr, {F::matrixLine, 572, 0.0f}, S::matrixLine, sendMatrixRoute, 3, 0, nullptr},
    {P::matrixLine5, "MATRIX_LINE_5", nullptr, nullptr, {F::matrixLine, 576, 64.0f}, S::matrixLine, sendMatrixRoute, 4, 0, nullptr},
    {P::matrixLine6, "MATRIX_LINE_6", nullptr, nullptr, {F::matrixLine, 580, 0.0f}, S::matrixLine, sendMatrixRoute, 5, 0, nullptr},
    {P::matrixLine7, "MATRIX_LINE_7", nullptr, nullptr, {F::matrixLine, 584, 0.0f}, S::matrixLine, sendMatrixRoute, 6, 0, nullptr},
    {P::matrixLine8, "MATRIX_LINE_8", nullptr, nullptr, {F::matrixLine, 588, 0.0f}, S::matrixLine, sendMatrixRoute, 7, 0, nullptr},
    {P::matrixLine9, "MATRIX_LINE_9", nullptr, nullptr, {F::matrixLine, 592, 0.0f}, S::matrixLine, sendMatrixRoute, 8, 0, nullptr},
    {P::matrixLine10, "MATRIX_LINE_10", nullptr, nullptr, {F::matrixLine, 596, 0.0f}, S::matrixLine, sendMatrixRoute, 9, 0, nullptr},
    {P::matrixLine11, "MATRIX_LINE_11", nullptr, nullptr, {F::matrixLine, 600, 0.0f}, S::matrixLine, sendMatrixRoute, 10, 0, nullptr},
    {P::reserved205, nullptr, nullptr, nullptr, {F::none}, S::none, nullptr, 0, 0, nullptr},
    {P::fichierMenu, "FICHIER_MENU", nullptr, nullptr, {F::keptOnLoad, 860, 0.0f}, S::menu, nullptr, 0, 0, nullptr},
    {P::banqueMenu, "BANQUE_MENU", nullptr, nullptr, {F::keptOnLoad, 864, 0.0f}, S::menu, nullptr, 0, 0, nullptr},
    {P::instrumentMenu, "INSTRUMENT_MENU", nullptr, nullptr, {F::keptOnLoad, 868, 0.0f}, S::menu, nullptr, 0, 0, nullptr},
    {P::reserved209, nullptr, nullptr, nullptr, {F::none}, S::none, nullptr, 0, 0, nullptr},
    {P::reserved210, nullptr, nullptr, nullptr, {F::none}, S::none, nullptr, 0, 0, nullptr},
    {P::reserved211, nullptr, nullptr, nullptr, {F::none}, S::none, nullptr, 0, 0, nullptr},
    {P::reserved212, nullptr, nullptr, nullptr, {F::none}, S::none, nullptr, 0, 0, nullptr},
    {P::reserved213, nullptr, nullptr, nullptr, {F::none}, S::none, nullptr, 0, 0, nullptr},
    {P::reserved214, nullptr, nullptr, nullptr, {F::none}, S::none, nullptr, 0, 0, nullptr},
    {P::reserved215, nullptr, nullptr, nullptr, {F::none}, S::none, nullptr, 0, 0, nullptr},
    {P::footWheelControl, "FOOT_WHEEL_CONTROL", "FootExp", "Foot Expression", {F::resetOnLoad, 712, 0.0f}, S::plain, sendFootExpression, 0, 0, showValue},
    {P::optionAnimation, "ANIM_ON", nullptr, nullptr, {F::option}, S::option, nullptr, 0, 0, nullptr},
    {P::optionResize, "RESIZE_ON", nullptr, nullptr, {F::option}, S::option, nullptr, 0, 0, nullptr},
    {P::optionPopupOnClick, "POPUP_WHEN_CLIC", nullptr, nullptr, {F::option}, S::option, nullptr, 0, 0, nullptr},
    {P::optionPopupOnHover, "POPUP_WHEN_OVER", nullptr, nullptr, {F::option}, S::option, nullptr, 0, 0, nullptr},
};
// clang-format on

constexpr bool rowsAreInIndexOrder() noexcept
{
    // Runs while compiling, as part of the static_assert below, and costs nothing at run time. The
    // first row whose own index differs from its place ends the search.
    for (int32_t p = 0; p < static_cast<int32_t>(std::size(rows)); ++p)
        if (rows[p].index != p)
            return false;
    return true;
}
// Catches a forgotten or surplus row. Reserved parameters need a row as well, even though it
// carries no setter and no display, since a gap would move all rows behind it.
static_assert(std::size(rows) == DovrelParameter::count, "one row per parameter");
// Catches what the count cannot, such as two exchanged rows: with the rows 17 and 18 swapped,
// rows[17] would hold index 18 and the build would stop. The functions below depend on this when
// they use p directly as the place in the array.
static_assert(rowsAreInIndexOrder(), "row p describes parameter p");
} // namespace

// --- DovrelHandOver ----------------------------------------------------------------------

float DovrelHandOver::value(int32_t p) const noexcept
{
    // The stored value can lie outside 0 to 1, which is why the limit is applied here, when it is
    // read. p has to be a valid index, because at() does not test it.
    const float stored = instance.getParameter(p);
    // Only rows marked as limited are brought into range. Other rows return what is stored; a
    // choice number or a route code such as 64 would be ruined by a limit of 1.
    if (DovrelParameterTable::at(p).storage != S::limited)
        return stored;
    // For example, 1.3 is read as 1 and -0.2 as 0. Both comparisons are false for NaN, so NaN
    // passes through unchanged.
    return stored < 0.0f ? 0.0f : (stored > 1.0f ? 1.0f : stored);
}

// Gives the switch state of any parameter by one common rule, at or above 0.5.
bool DovrelHandOver::on(int32_t p) const noexcept
{
    // Needs no limit like the one in value(): bringing a number into 0 to 1 cannot move it across
    // 0.5, so the answer would be the same.
    return instance.getParameter(p) >= 0.5f;
}

// Reads a matrix line as an integer, since its value is a code and not an amount. sendMatrixAmount
// uses it to combine a new amount with the route already stored.
int32_t DovrelHandOver::route(int32_t p) const noexcept
{
    return instance.getParameterInt(p);
}

// --- DovrelParameterTable ----------------------------------------------------------------

const DovrelParameterInfo& DovrelParameterTable::at(int32_t p) noexcept
{
    // There is no range test here, so the caller must pass a valid index; anything else reads
    // outside the array. The two name functions below test the index themselves and can be called
    // with any number.
    return rows[p];
}

// nullptr can mean a bad index or a row without a short name, and the caller has to be ready for
// it.
const char* DovrelParameterTable::shortName(int32_t p) noexcept
{
    return isIndex(p) ? rows[p].shortName : nullptr;
}

// Turns both a bad index and a missing name into "", so the result can be used as text without a
// test.
const char* DovrelParameterTable::longName(int32_t p) noexcept
{
    // isIndex stands first, so rows[p] is not read for an index outside the table.
    return isIndex(p) && rows[p].longName != nullptr ? rows[p].longName : "";
}

// Describes to the controller map which parameters it may work with, so the map itself needs no
// knowledge of this engine's indices.
const ControllerMap::Layout& DovrelParameterTable::controllerLayout() noexcept
{
    // The object is static, so the reference stays valid after the return, and constexpr, so it is
    // complete before the first call and needs no set-up at run time. The function it contains
    // captures nothing, so it does not depend on any local state.
    static constexpr ControllerMap::Layout layout{
        P::lastMatrixLine + 1, P::synthMode, [](int32_t p) {
            // Accepts two ranges: everything below the synth mode, which is 0 to 155, and the
            // mixer envelope points and times, 170 to 184. So 155 and 170 are accepted, while 156
            // and 185 are not. The ends are taken from the parameter names, so a parameter
            // inserted inside a range is accepted without a change here.
            return (p >= 0 && p < P::synthMode) || (p >= P::mixerEnvPx0 && p <= P::mixerEnvT4a);
        }};
    return layout;
}
} // namespace dovrel
