// Solvane, its parameter path: a value goes into its program slot, then its row of the
// parameter table names the group that sends it on (runGroup): each group's sender reads the
// group's slots, fills the command record and sends the row's command to the core, for one
// voice after another where the command is per voice. Senders that serve several rows take
// the oscillator, contour, line or position from the row's unit.

#include "engine_framework/BankTree.h"
#include "engines/solvane/plugin/Solvane.h"

#include <array>
#include <cmath>

namespace solvane
{
namespace
{

// Matrix input value -> core source; output value -> core destination (-1: none).
constexpr int32_t kMatrixSources[12] = {3, 7, 8, 16, 13, 15, 17, 14, 18, 11, 26, 25};
// The index is the whole route number held in the line's slot: route 0 reaches destination 2 and
// route 31, the last, destination 58. Reordering the entries changes what stored programs route
// to.
constexpr int32_t kMatrixDestinations[32] = {2,  3,  25, 7,  6,  26, 12, 11, 27, 28, 29,
                                             15, 16, 39, 41, 37, 43, 40, 42, 38, 44, 51,
                                             52, 53, 32, 33, 34, 54, 56, 55, 57, 58};
// Each "none" value equals the size of its table, so a route below it is a valid index.
// matrixRoute also writes this value into the slot, so a table that grows must move its "none"
// with it.
constexpr int32_t kNoDestination = 32;
constexpr int32_t kNoSource = 12;
constexpr int32_t kFirstLineOutput = 19; // sources 19-24: outputs of lines 1-6
constexpr int32_t kFirstLineInput = 45;  // destinations 45-50: inputs of lines 1-6

// Mixer channel inputs of the switch cords.
constexpr int32_t kMixerOsc1 = 18;
constexpr int32_t kMixerOsc2 = 19;
constexpr int32_t kMixerOsc3 = 20;
constexpr int32_t kMixerNoise = 21;
constexpr int32_t kMixerExternal = 22;
constexpr int32_t kSourceOsc1 = 0;
constexpr int32_t kSourceOsc2 = 2;
constexpr int32_t kSourceOsc3 = 3;
constexpr int32_t kSourceNoise = 4;
constexpr int32_t kSourceVoiceOutput = 25;
constexpr int32_t kSourceExternal = 26;

// The parameters of each oscillator: range, waveform, width, coarse (-1: fixed 0.5), switch.
using T = SolvParameterTable;
// These tables are indexed by the row's unit, 0 to 2, so the three entries must stay in oscillator
// order.
constexpr int32_t kRange[3] = {T::kRangeOsc1, T::kRangeOsc2, T::kRangeOsc3};
constexpr int32_t kWave[3] = {T::kWaveOsc1, T::kWaveOsc2, T::kWaveOsc3};
constexpr int32_t kWidth[3] = {T::kWidthOsc1, T::kWidthOsc2, T::kWidthOsc3};
constexpr int32_t kCoarse[3] = {-1, T::kCoarseOsc2, T::kCoarseOsc3};
constexpr int32_t kOn[3] = {T::kOsc1On, T::kOsc2On, T::kOsc3On};
// The mixer's channels 0-4.
constexpr int32_t kMixerLevel[5] = {T::kLevelOsc1, T::kLevelOsc2, T::kLevelOsc3, T::kLevelNoise,
                                    T::kLevelExternal};
constexpr SolvCommand kWaveCommand[3] = {SolvCommand::osc1Waveform, SolvCommand::osc2Waveform,
                                         SolvCommand::osc3Waveform};
// Delay lines 0 (left) and 1 (right): time and feedback.
constexpr int32_t kDelayTime[2] = {T::kDelayTimeLeft, T::kDelayTimeRight};
constexpr int32_t kDelayFeedback[2] = {T::kDelayFeedbackLeft, T::kDelayFeedbackRight};

using Row = SolvParameterRow;
using Group = SolvParameterGroup;
using Sender = void (Solvane::*)(const SolvParameterRow&) noexcept;
constexpr size_t kGroups = static_cast<size_t>(Group::count);

struct GroupSender
{
    Group group;
    Sender sender;
};

// Turns the list of pairs into a table indexed by the group's numeric value, so the order of the
// list does not matter. A group missing from the list stays null, and one listed twice keeps the
// later sender without a complaint.
template <size_t N>
constexpr std::array<Sender, kGroups> byGroup(const GroupSender (&senders)[N]) noexcept
{
    std::array<Sender, kGroups> table{};
    for (const GroupSender& s : senders)
        table[static_cast<size_t>(s.group)] = s.sender;
    return table;
}

// Every group but none has its sender.
constexpr bool coversAllGroups(const std::array<Sender, kGroups>& table) noexcept
{
    // The check starts at 1 because group 0 stands for parameters without a sender; its entry must
    // stay null, which the return tests.
    for (size_t g = 1; g < kGroups; ++g)
        if (table[g] == nullptr)
            return false;
    return table[0] == nullptr;
}
} // namespace

// The tap, when there is one, sees the command before the core does. The record is a shared member
// that is not cleared between sends: a field the sender leaves alone still holds what an earlier
// sender wrote, so a sender must fill what its command reads.
void Solvane::send(SolvCommand code) noexcept
{
    if (tap != nullptr)
        tap->command(static_cast<int>(code), command);
    core.command(code, command);
}

// Takes the source before the destination, while disconnect takes the destination first. Both are
// plain ints, so the compiler will not notice a swapped pair.
void Solvane::connect(int voice, int source, int destination) noexcept
{
    if (tap != nullptr)
        tap->connect(voice, source, destination);
    core.connect(voice, source, destination);
}

void Solvane::disconnect(int voice, int destination, int source) noexcept
{
    if (tap != nullptr)
        tap->disconnect(voice, destination, source);
    core.disconnect(voice, destination, source);
}

// Runs step once per voice and sends right after it. The voice number is set before step, so step
// fills only the remaining fields. Afterwards the record keeps the last voice's number.
template <typename Step>
void Solvane::forEachVoice(SolvCommand code, Step&& step) noexcept
{
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        command.voice = v;
        step();
        send(code);
    }
}

// The slot is written before the group runs because the senders read the program's slots and are
// never handed the value. The value is stored as it comes, without a range check here; an index
// without a slot is ignored.
void Solvane::applyParameter(int32_t index, float value) noexcept
{
    const int32_t s = T::slotOf(index);
    if (s < 0)
        return;
    program.slots[s] = value;
    runGroup(index);
}

void Solvane::runGroup(int32_t index) noexcept
{
    // The pairs may stand in any order, since byGroup sorts them into place at compile time. A new
    // group needs a line here or the static_assert below stops the build.
    static constexpr GroupSender kSenders[] = {
        {Group::level, &Solvane::sendLevel},
        {Group::glide, &Solvane::sendGlide},
        {Group::glidePedal, &Solvane::sendGlidePedal},
        {Group::tune, &Solvane::sendTune},
        {Group::detune, &Solvane::sendDetune},
        {Group::chorus, &Solvane::sendChorus},
        {Group::delayLine, &Solvane::sendDelayLine},
        {Group::delayMix, &Solvane::sendDelayMix},
        {Group::delay, &Solvane::sendDelay},
        {Group::bendWheel, &Solvane::sendBendWheel},
        {Group::wheel, &Solvane::sendWheel},
        {Group::modulation, &Solvane::sendModulation},
        {Group::fine, &Solvane::sendFine},
        {Group::mixer, &Solvane::sendMixer},
        {Group::width, &Solvane::sendWidth},
        {Group::filter, &Solvane::sendFilter},
        {Group::contour, &Solvane::sendContour},
        {Group::lfo, &Solvane::sendLfo},
        {Group::lfoShape, &Solvane::sendLfoShape},
        {Group::releasePedal, &Solvane::sendReleasePedal},
        {Group::referenceTone, &Solvane::sendReferenceTone},
        {Group::bendRange, &Solvane::sendBendRange},
        {Group::matrixSwitch, &Solvane::sendMatrixSwitch},
        {Group::matrixAmount, &Solvane::sendMatrixAmount},
        {Group::matrixOutput, &Solvane::sendMatrixOutput},
        {Group::matrixInput, &Solvane::sendMatrixInput},
        {Group::position, &Solvane::sendPosition},
        {Group::oscillator, &Solvane::sendOscillator},
        {Group::oscillatorSync, &Solvane::sendOscillatorSync},
        {Group::noise, &Solvane::sendNoise},
        {Group::external, &Solvane::sendExternal},
        {Group::keyboardTracking, &Solvane::sendKeyboardTracking},
        {Group::voiceAssignment, &Solvane::sendVoiceAssignment},
        {Group::softDistortion, &Solvane::sendSoftDistortion},
        {Group::arpeggiator, &Solvane::sendArpeggiator},
    };
    static constexpr std::array<Sender, kGroups> kByGroup = byGroup(kSenders);
    static_assert(coversAllGroups(kByGroup), "a parameter group without its sender");

    const Row& row = T::row(index);
    // A row whose group has no sender ends here: its value is kept in the slot and nothing goes to
    // the core.
    if (const Sender sender = kByGroup[static_cast<size_t>(row.group)])
        (this->*sender)(row);
}

void Solvane::sendLevel(const Row& row) noexcept
{
    forEachVoice(row.command, [this, &row] { command.amount = volumeOf(slot(row.slot)); });
}

void Solvane::sendGlide(const Row& row) noexcept
{
    command.glideTime = SolvCurves::glide(slot(row.slot)).value;
    command.kind = isOn(T::kGlideOn) ? 1 : 0;
    // Written explicitly because the shared record may still hold an enable of 1 from another
    // sender, such as the chorus or the glide pedal.
    command.enable = 0;
    send(row.command);
}

void Solvane::sendGlidePedal(const Row& row) noexcept
{
    command.kind = isOn(T::kGlideOn) ? 1 : 0;
    command.enable = isOn(T::kPedalGlide) ? 1 : 0;
    send(row.command);
}

void Solvane::sendTune(const Row& row) noexcept
{
    command.value = SolvCurves::tune(slot(row.slot));
    send(row.command);
}

void Solvane::sendDetune(const Row&) noexcept
{
    sendVoiceDetune();
    // The chorus gets its own row rather than the detune's, because sendChorus sends the command
    // named by the row it is given.
    sendChorus(T::row(T::kChorusSpeed));
}

// Splits one detune value over two commands, depending on the voice mode. With d = 0.5, polyphony
// sends drift 0.6 and instability 0.51, unison sends instability 1.1 and drift 0.51, and plain
// mono sends drift 0.1 and instability 1.01. Polyphony wins when unison is on as well.
// sendVoiceAssignment calls this too, because a change of mode changes the formula.
void Solvane::sendVoiceDetune() noexcept
{
    const float d = valueOf(T::kDetune);
    if (isOn(T::kPolyphony))
    {
        command.value = d + 0.1f;
        send(SolvCommand::voiceDrift);
        command.value = d + 0.01f;
        send(SolvCommand::instability);
    }
    else if (isOn(T::kUnison))
    {
        command.value = 2.0f * d + 0.1f;
        send(SolvCommand::instability);
        command.value = d + 0.01f;
        send(SolvCommand::voiceDrift);
    }
    else
    {
        command.value = 0.1f;
        send(SolvCommand::voiceDrift);
        command.value = 2.0f * d + 0.01f;
        send(SolvCommand::instability);
    }
}

void Solvane::sendChorus(const Row& row) noexcept
{
    command.enable = isOn(T::kChorusOn) ? 1 : 0;
    command.waveform = SolvCurves::zone(valueOf(T::kChorusType), 3);
    command.rateHz = SolvCurves::chorusRate(valueOf(T::kChorusSpeed));
    command.amount2 = valueOf(T::kChorusDepth);
    command.mix = valueOf(T::kChorusDryWet);
    send(row.command);
}

// Fills the three tempo fields in both cases. Unsynced, they get the default tempo and a division
// of 1, so that nothing left by an earlier synced command remains in the shared record.
void Solvane::setTempoSync(bool synced, float division) noexcept
{
    command.tempoSync = synced ? 1 : 0;
    command.tempoBpm = synced ? static_cast<float>(tempo) : static_cast<float>(kDefaultTempo);
    command.division = synced ? division : 1.0f;
}

// One slot serves both readings: the same position gives a free time in milliseconds and a tempo
// division. Both go into the record, and tempoSync tells which case applies.
void Solvane::sendDelayTime(int32_t timeIndex) noexcept
{
    const float t = valueOf(timeIndex);
    command.timeMs = SolvCurves::time(t);
    setTempoSync(isOn(T::kDelaySync), SolvCurves::tempoDivision(t));
}

void Solvane::sendDelayLine(const Row& row) noexcept
{
    sendDelayTime(kDelayTime[row.unit]);
    command.amount = valueOf(kDelayFeedback[row.unit]);
    send(row.command);
}

void Solvane::sendDelayMix(const Row& row) noexcept
{
    command.enable = isOn(T::kDelayOn) ? 1 : 0;
    command.amount2 = valueOf(T::kDelayWet);
    send(row.command);
}

void Solvane::sendDelay(const Row&) noexcept
{
    // Each part is sent through its own row, since the row supplies the command and, for the
    // lines, the unit that picks left or right. The row that triggered this is not used.
    sendDelayLine(T::row(T::kDelayTimeLeft));
    sendDelayLine(T::row(T::kDelayTimeRight));
    sendDelayMix(T::row(T::kDelayWet));
}

void Solvane::sendBendWheel(const Row& row) noexcept
{
    // Maps a slot of 0 to 1 onto -1 to 1, with the wheel's rest at 0.5: 0.75 gives 0.5.
    command.bend = 2.0f * slot(row.slot) - 1.0f;
    send(row.command);
}

void Solvane::sendWheel(const Row& row) noexcept
{
    command.wheel = slot(row.slot);
    send(row.command);
}

void Solvane::sendModulation(const Row& row) noexcept
{
    forEachVoice(row.command,
                 [this]
                 {
                     command.oscillatorModulation = isOn(T::kModulationToOscillators) ? 1 : 0;
                     command.kind = isOn(T::kModulationToFilter) ? 1 : 0;
                     command.osc3KeyboardControl = isOn(T::kOsc3Keyboard) ? 1 : 0;
                     command.modulationMix = valueOf(T::kModulationMix);
                 });
}

void Solvane::sendFine(const Row& row) noexcept
{
    forEachVoice(row.command, [this, &row] { command.value = SolvCurves::fine(slot(row.slot)); });
}

// Sends the five channels for each voice, whichever level moved; the row supplies only the
// command. That lets sendSoftDistortion refresh the whole mixer with a single call through the
// first level's row.
void Solvane::sendMixer(const Row& row) noexcept
{
    const bool soft = isOn(T::kSoftDistortion);
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        command.voice = v;
        for (int32_t c = 0; c < 5; ++c)
        {
            command.selector = c;
            command.amount = SolvCurves::level(valueOf(kMixerLevel[c]), soft);
            send(row.command);
        }
    }
}

void Solvane::sendWidth(const Row& row) noexcept
{
    // The false keeps the width just set from being replaced by a waveform's reset width. A
    // waveform with a fixed shape still overwrites the slot, so moving the width has no effect
    // there.
    forEachVoice(row.command, [this, &row] { fillWaveform(row.unit, false); });
}

void Solvane::sendFilter(const Row&) noexcept
{
    // Two commands per voice share the record. They are named here instead of taken from the row,
    // so a change of cutoff, emphasis or contour amount re-sends the three values together.
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        command.voice = v;
        command.cutoff = SolvCurves::cutoff(valueOf(T::kCutoff)).value;
        command.emphasis = SolvCurves::emphasis(valueOf(T::kEmphasis)).value;
        send(SolvCommand::filterCutoff);
        command.amount2 = valueOf(T::kContourAmount);
        send(SolvCommand::filterContourAmount);
    }
}

void Solvane::sendContour(const Row& row) noexcept
{
    // Unit 1 is the loudness contour and any other unit the filter contour; the selector passes
    // the same choice on to the core. Neither has a release of its own: it is derived from the
    // decay.
    const bool loudness = row.unit == 1;
    forEachVoice(
        row.command,
        [this, loudness]
        {
            command.selector = loudness ? 1 : 0;
            command.contourFourth = 0.0f;
            command.contourFifth = 1.0f;
            if (loudness)
            {
                command.contourAttack =
                    SolvCurves::loudnessAttack(valueOf(T::kLoudnessAttack)).value;
                const float decay = SolvCurves::loudnessDecay(valueOf(T::kLoudnessDecay)).value;
                command.contourDecay = decay;
                // A decay of exactly 1 holds the note: a negative release says so.
                command.contourRelease = valueOf(T::kLoudnessDecay) == 1.0f ? -decay : decay;
                command.contourSustain = SolvCurves::sustain(valueOf(T::kLoudnessSustain)).value;
            }
            else
            {
                command.contourAttack = SolvCurves::filterAttack(valueOf(T::kFilterAttack)).value;
                // The filter contour's release is its decay unchanged. The negative hold value
                // exists only in the loudness branch.
                command.contourDecay = command.contourRelease =
                    SolvCurves::filterDecay(valueOf(T::kFilterDecay)).value;
                command.contourSustain = SolvCurves::sustain(valueOf(T::kFilterSustain)).value;
            }
        });
}

void Solvane::sendLfo(const Row& row) noexcept
{
    command.waveform = SolvSteps::lfoWaveform(valueOf(T::kLfoWave));
    command.rateHz = SolvCurves::lfoRate(valueOf(T::kLfoRate));
    setTempoSync(isOn(T::kLfoSync), SolvCurves::tempoDivision(valueOf(T::kLfoRate)));
    send(row.command);
}

void Solvane::sendLfoShape(const Row& row) noexcept
{
    sendLfo(row);
    writeText("%s", SolvSteps::lfoWaveformName(valueOf(T::kLfoWave)));
}

void Solvane::sendReleasePedal(const Row& row) noexcept
{
    command.kind = isOn(T::kReleaseOn) ? 1 : 0;
    command.enable = isOn(T::kPedalRelease) ? 1 : 0;
    send(row.command);
}

void Solvane::sendReferenceTone(const Row& row) noexcept
{
    command.kind = on(row.slot) ? 1 : 0;
    send(row.command);
}

void Solvane::sendBendRange(const Row& row) noexcept
{
    command.kind = isOn(T::kBendOn) ? 1 : 0;
    command.bend = valueOf(T::kBendRange);
    send(row.command);
}

void Solvane::sendMatrixAmount(const Row& row) noexcept
{
    forEachVoice(row.command,
                 [this, &row]
                 {
                     command.selector = row.unit;
                     command.amount = SolvCurves::modAmount(slot(row.slot));
                 });
}

void Solvane::sendArpeggiator(const Row& row) noexcept
{
    // Reorders the three zones of the hold switch into the core's numbers: zone 1 becomes 2 and
    // zone 2 becomes 1.
    static constexpr int32_t kHold[3] = {0, 2, 1};
    command.arpOn = isOn(T::kArpPlay) ? 1 : 0;
    command.arpHold = kHold[SolvCurves::zone(valueOf(T::kArpHold), 3)];
    // The mode counts backwards, so zone 0 sends 4 and zone 4 sends 0. Repeats and octaves count
    // forwards from 1 to 5.
    command.arpMode = 4 - SolvCurves::zone(valueOf(T::kArpMode), 5);
    command.arpRepeats = SolvCurves::zone(valueOf(T::kArpRepeat), 5) + 1;
    command.arpOctaves = SolvCurves::zone(valueOf(T::kArpOctave), 5) + 1;
    // A higher speed must give a shorter step, so the position is reversed first: a speed of 0.25
    // is looked up at 0.75. The division then needs the reversed variant, as it is given the
    // already reversed position.
    const float s = 1.0f - valueOf(T::kArpSpeed);
    command.timeMs = SolvCurves::time(s);
    setTempoSync(isOn(T::kArpSync), SolvCurves::reversedTempoDivision(s));
    send(row.command);
}

// Switching off removes the recorded cords but leaves the routing slots as they are. Switching on
// can therefore rebuild the cords from those slots, including routes changed while the matrix was
// off.
void Solvane::sendMatrixSwitch(const Row&) noexcept
{
    if (!isOn(T::kMatrixOn))
    {
        for (int32_t e = 0; e < T::kMatrixLines; ++e)
        {
            for (int32_t v = 0; v < solvCore::kVoices; ++v)
            {
                if (matrixOutputCord[static_cast<size_t>(e)] >= 0)
                    disconnect(v, matrixOutputCord[static_cast<size_t>(e)], kFirstLineOutput + e);
                if (matrixInputCord[static_cast<size_t>(e)] >= 0)
                    disconnect(v, kFirstLineInput + e, matrixInputCord[static_cast<size_t>(e)]);
            }
            // Cleared only after the voice loop, because each voice needs the old numbers to take
            // its own cords out. From then on -1 means no cord.
            matrixOutputCord[static_cast<size_t>(e)] = -1;
            matrixInputCord[static_cast<size_t>(e)] = -1;
        }
        return;
    }
    // Passes each routing parameter its present value again, so that its own sender makes the
    // cords. Those senders return early while the matrix is off; this works because applyParameter
    // stored the switch before this sender ran.
    for (int32_t i = T::kMatrixOutput1; i <= T::kLastMatrixRouting; ++i)
        applyParameter(i, getParameter(i));
}

// The route number in the row's slot, truncated toward zero before its range is checked (so
// -0.5 is route 0): out of range (NaN included) is the line's "none", which the slot then holds.
int32_t Solvane::matrixRoute(const Row& row, int32_t none) noexcept
{
    const float value = program.slots[row.slot];
    // Both comparisons are false for NaN, so it falls through to "none". The check also keeps the
    // cast within int's range, outside which the conversion is undefined. With none = 32, 31.9
    // gives route 31 and 32.0 gives none.
    if (value > -1.0f && value < static_cast<float>(none))
        return static_cast<int32_t>(value);
    program.slots[row.slot] = static_cast<float>(none);
    return none;
}

void Solvane::sendMatrixOutput(const Row& row) noexcept
{
    // The new route is already in its slot, so nothing is lost by returning here: switching the
    // matrix on sends it.
    if (!isOn(T::kMatrixOn))
        return;
    const int32_t e = row.unit;
    const auto line = static_cast<size_t>(e);
    const int32_t k = matrixRoute(row, kNoDestination);
    const int32_t destination = k == kNoDestination ? -1 : kMatrixDestinations[k];
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        if (matrixOutputCord[line] >= 0)
            disconnect(v, matrixOutputCord[line], kFirstLineOutput + e);
        if (destination >= 0)
            connect(v, kFirstLineOutput + e, destination);
    }
    // The recorded cord changes only after the loop, since each voice has to disconnect the
    // previous destination.
    matrixOutputCord[line] = destination;
}

void Solvane::sendMatrixInput(const Row& row) noexcept
{
    if (!isOn(T::kMatrixOn))
        return;
    const int32_t e = row.unit;
    const auto line = static_cast<size_t>(e);
    const int32_t k = matrixRoute(row, kNoSource);
    const int32_t source = k == kNoSource ? -1 : kMatrixSources[k];
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        disconnect(v, kFirstLineInput + e, matrixInputCord[line]);
        if (source >= 0)
            connect(v, source, kFirstLineInput + e);
    }
    matrixInputCord[line] = source;
}

int32_t Solvane::positionOf(float fraction, int32_t count) noexcept
{
    // The half step puts a fraction of i / count in the middle of position i, so float rounding
    // cannot tip it into a neighbour. With 8 entries, 0.5 gives 4.5 and so position 4, and 1.0
    // gives 8.5, which the upper limit below turns into 7.
    const float scaled = static_cast<float>(count) * fraction + 0.5f;
    if (!(scaled >= 0.0f))
        return 0; // negative or NaN
    // An empty list also ends here for an ordinary fraction, because 0.5 is not below 0, and
    // yields position 0 rather than -1.
    if (scaled >= static_cast<float>(count))
        return count > 0 ? count - 1 : 0;
    return static_cast<int32_t>(scaled);
}

// Unit 0 moves the bank and what lies below it, 1 the sub-bank and its preset, 2 the preset.
void Solvane::sendPosition(const Row& row) noexcept
{
    if (row.unit == 0)
    {
        // The order matters: the bank index fixes the sub-bank count, which fixes the sub-bank
        // index, which fixes the preset count. The lower slots keep their fractions and are only
        // mapped again onto the new counts. Without a tree the counts stay as they were.
        bankIndex = positionOf(slot(SolvProgram::kBankSlot), bankCount);
        if (tree != nullptr)
            subBankCount = tree->getSubBankCount(bankIndex);
    }
    if (row.unit != 2)
    {
        subBankIndex = positionOf(slot(SolvProgram::kSubBankSlot), subBankCount);
        if (tree != nullptr)
        {
            const int32_t n = tree->getPresetCount(bankIndex, subBankIndex);
            presetCount = n > 0 ? n : 0;
        }
    }
    presetIndex = positionOf(slot(SolvProgram::kPresetSlot), presetCount);
    // A MIDI program change asked for the preset at the new position: it is loaded on the
    // message thread (reading files has no place on the audio thread, where this may run).
    if (programChangePending != 0)
    {
        // handleProgramChange sets this flag before it applies the preset position. Clearing it
        // here makes one request arm the deferred change once, so later moves of the position
        // without a request do not reach it.
        programChangePending = 0;
        programChange.arm();
        programChange.positionMoved();
    }
}

// Besides filling the record this can rewrite the program's width slot. A negative resetWidth or
// fixedShape means the waveform has none.
void Solvane::fillWaveform(int32_t osc, bool widthReset) noexcept
{
    const float w = valueOf(kWave[osc]);
    const WaveStep step = osc == 2 ? SolvSteps::osc3Waveform(w) : SolvSteps::oscWaveform(w);
    const int32_t widthSlot = T::slotOf(kWidth[osc]);
    // The reset width applies only when the switch has moved to another zone since the last send,
    // so a re-send of the same waveform keeps the player's width.
    if (widthReset && step.resetWidth >= 0.0f &&
        SolvCurves::zone(lastWave[static_cast<size_t>(osc)], 6) != step.zone)
        program.slots[widthSlot] = step.resetWidth;
    // Comes after the reset so that a fixed shape wins when a waveform has both.
    if (step.fixedShape >= 0.0f)
        program.slots[widthSlot] = step.fixedShape;
    command.waveSaw = step.saw;
    command.wavePulse = step.pulse;
    command.waveTriangle = step.triangle;
    // The second value goes to a different field for the third oscillator, where it overwrites
    // enable. sendOscillator relies on having sent the range command, which uses enable too,
    // before this.
    if (osc == 2)
        command.enable = step.second;
    else
        command.waveSawTriangle = step.second;
    command.waveShape = program.slots[widthSlot];
}

// Acts only when the wanted state differs from the recorded one. Senders call this on every change
// in their group, and without the check repeated calls would connect the same cord again.
void Solvane::sendSwitchCord(int32_t& state, bool wanted, int source, int destination) noexcept
{
    if (wanted && state == 0)
    {
        for (int32_t v = 0; v < solvCore::kVoices; ++v)
            connect(v, source, destination);
        state = 1;
    }
    else if (!wanted && state == 1)
    {
        for (int32_t v = 0; v < solvCore::kVoices; ++v)
            disconnect(v, destination, source);
        state = 0;
    }
}

void Solvane::sendOscillator(const Row& row) noexcept
{
    const int32_t osc = row.unit;
    // A program re-send keeps the stored widths.
    const bool widthReset = resending == 0;
    static constexpr int32_t kSources[3] = {kSourceOsc1, kSourceOsc2, kSourceOsc3};
    static constexpr int32_t kMixerInputs[3] = {kMixerOsc1, kMixerOsc2, kMixerOsc3};
    int32_t* cords[3] = {&osc1Cord, &osc2Cord, &osc3Cord};
    sendSwitchCord(*cords[osc], isOn(kOn[osc]), kSources[osc], kMixerInputs[osc]);
    // The first oscillator has no coarse control; 0.5 stands in for it.
    const float coarse = kCoarse[osc] >= 0 ? valueOf(kCoarse[osc]) : 0.5f;
    const RangeStep range = osc == 2 ? SolvSteps::osc3Range(valueOf(kRange[osc]), coarse)
                                     : SolvSteps::oscRange(valueOf(kRange[osc]), coarse);
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        // The range fields are filled anew for each voice because fillWaveform, called at the end
        // of the pass, replaces enable for the third oscillator. Moving them ahead of the loop
        // would give later voices the wrong enable.
        command.voice = v;
        command.range = range.range;
        command.semitones = range.semitones;
        command.enable = range.enable;
        send(row.command);
        fillWaveform(osc, widthReset);
        send(kWaveCommand[osc]);
    }
    // Updated only after the loop. Updating it earlier would hide the change of zone from
    // fillWaveform and the width would not be reset.
    lastWave[static_cast<size_t>(osc)] = valueOf(kWave[osc]);
}

void Solvane::sendOscillatorSync(const Row& row) noexcept
{
    forEachVoice(row.command, [this, &row] { command.sync = on(row.slot) ? 1 : 0; });
}

void Solvane::sendNoise(const Row& row) noexcept
{
    sendSwitchCord(noiseCord, isOn(T::kNoiseOn), kSourceNoise, kMixerNoise);
    // The noise kind is sent even when the cord is out, so the choice is already in place when the
    // noise is switched on.
    command.kind = isOn(T::kPinkNoise) ? 5 : 3;
    send(row.command);
}

void Solvane::sendExternal(const Row&) noexcept
{
    const int32_t z = SolvCurves::zone(valueOf(T::kExternalSource), 3);
    // Zone 0 is no cord, zone 1 feeds the voice output back into the mixer and zone 2 takes the
    // external input. Both sources share one mixer channel, so the old cord goes before the new
    // one is made.
    const int32_t wanted = z == 0 ? 0 : z == 1 ? kExternalFeedback : kExternalInput;
    if (wanted == externalCord)
        return;
    auto sourceOf = [](int32_t state)
    { return state == kExternalFeedback ? kSourceVoiceOutput : kSourceExternal; };
    for (int32_t v = 0; v < solvCore::kVoices; ++v)
    {
        if (externalCord != 0)
            disconnect(v, kMixerExternal, sourceOf(externalCord));
        if (wanted != 0)
            connect(v, sourceOf(wanted), kMixerExternal);
    }
    externalCord = wanted;
}

void Solvane::sendKeyboardTracking(const Row& row) noexcept
{
    const bool k1 = isOn(T::kKeyboardTrack1);
    const bool k2 = isOn(T::kKeyboardTrack2);
    command.kind = k1 || k2 ? 1 : 0;
    // The two switches add up: the first alone gives 4, the second alone 8, both 12 and neither 0.
    command.amount2 = (k1 ? 4.0f : 0.0f) + (k2 ? 8.0f : 0.0f);
    send(row.command);
}

void Solvane::sendVoiceAssignment(const Row&) noexcept
{
    static constexpr int32_t kLegato[3] = {0, 2, 1};
    command.legato = kLegato[SolvCurves::zone(valueOf(T::kLegato), 3)];
    const float n = valueOf(T::kVoiceCount);
    // Voice counts 1-8, 16 and 32; anything else (negative, fractional past 8, NaN) is one.
    int32_t count = 1;
    // Slot values 0 to 7 stand for 1 to 8 voices: 0 gives 1 and 7 gives 8. A value of 7.5 becomes
    // 8.5 and is cut to 8.
    if (n >= 0.0f && n < 8.0f)
        count = static_cast<int32_t>(n + 1.0f);
    else if (n == 8.0f)
        count = 16;
    else if (n == 9.0f)
        count = 32;
    // The core has a fixed number of voices, so a choice of 16 or 32 is lowered to kVoices where
    // that is smaller.
    count = count < 1 ? 1 : count > solvCore::kVoices ? solvCore::kVoices : count;
    if (isOn(T::kPolyphony))
    {
        command.voiceMode = 1;
        command.voiceCount = count;
    }
    else
    {
        const float zoneMode = valueOf(T::kMonoMode);
        // The finite and magnitude tests keep the cast defined. Values cut to 0 give mode 4, those
        // cut to 1 give mode 5, and the rest, NaN included, mode 6.
        const auto t = std::isfinite(zoneMode) && std::fabs(zoneMode) < 4.0f
                           ? static_cast<int32_t>(zoneMode)
                           : 2;
        command.voiceMode = t == 0 ? 4 : t == 1 ? 5 : 6;
        // Without polyphony the chosen count is used only by unison; a plain mono voice sends 1,
        // whatever the slot says.
        command.voiceCount = isOn(T::kUnison) ? count : 1;
    }
    // This writes only the value field, so the voice mode, voice count and legato filled above are
    // still in the record for the two sends that follow.
    sendVoiceDetune();
    send(SolvCommand::voiceCount);
    send(SolvCommand::voiceMode);
    const float channel = valueOf(T::kMidiChannel);
    // A channel outside 0 to 16, or NaN, falls back to 0.
    midiChannel = channel >= 0.0f && channel <= 16.0f ? static_cast<int32_t>(channel) : 0;
}

void Solvane::sendSoftDistortion(const Row& row) noexcept
{
    command.enable = isOn(T::kSoftDistortion) ? 1 : 0;
    for (int32_t c = 0; c < 5; ++c)
    {
        command.selector = c;
        send(row.command);
    }
    // The mixer's levels follow the soft distortion's curve.
    sendMixer(T::row(T::kLevelOsc1));
}

} // namespace solvane
