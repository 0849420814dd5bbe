/*
 * Renders three per-slot gain stages in blocks: an amplifier with exponential modulation, a mixer
 * whose rows can add into an earlier row, and a scaler for modulation signals. They share one
 * pattern: init() allocates and lays out the slot buffers, setters and connect calls store targets
 * and source pointers, and process() moves the gains toward their targets and writes the outputs.
 * takeOutput() hands out a pointer into those buffers and registers a reader, which decides
 * whether a unit or row runs. When it stops, its outputs are zeroed once so that readers get
 * silence instead of the last block. The output() queries need a successful init().
 */
#include "engines/hl70/synth/hl70GainUnits.h"
#include "engines/shared/VectorClones.h"

#include <cmath>
#include <new>
#include <type_traits>

namespace hl70
{

namespace
{
// Only 16 counts as sounding. In the amplifier and the mixer a change from 16 to 18 also zeroes
// the slot's output.
constexpr int kStateSounding = 16;
constexpr int kStateFree = 18;

int clampSlot(int slot) noexcept
{
    return slot < 0 ? 0 : (slot > 31 ? 31 : slot);
}
// A row out of range acts on the nearest end row: with 16 rows, -1 gives 0 and 20 gives 15.
int clampRow(int row, int rows) noexcept
{
    return row < 0 ? 0 : (row >= rows ? rows - 1 : row);
}
} // namespace

// ---- amplifier ----

struct hl70Vca::Voice
{
    int state = kStateFree;
    float targetLevel = 1.0f;
    float level = 1.0f;
    float modulationGain = 1.0f;
    float depth7 = 0.0f;
    float depth8 = 0.0f;
    // Indexed by the kind number itself, so entries 0 to 3 stay null; kind 3 is the summing input
    // below.
    const ModSource* in[9] = {}; // kinds 4..8 at their kind
    SummingInput in3;
    const ModSource* audio = nullptr;
    SlotBuffer out;
};

int hl70Vca::init(float newRate, int blockLength, int historyLength)
{
    release();
    block = blockLength;
    history = historyLength;
    voices = own(voicesStorage, new (std::nothrow) Voice[kSlots]);
    pool =
        own(poolStorage, new (std::nothrow) float[static_cast<size_t>(kSlots * (history + block))]);
    // Scratch space for one block of gliding gain, shared by the slots because they are rendered
    // one after another.
    gain = own(gainStorage, new (std::nothrow) float[static_cast<size_t>(block)]);
    // Any failed allocation frees the rest. The null voices then turns the setters and process()
    // into no-ops.
    if (voices == nullptr || pool == nullptr || gain == nullptr)
    {
        release();
        return 1;
    }
    for (int s = 0; s < kSlots; ++s)
        layOutSlotBuffers(&voices[s].out, 1, pool + s * (history + block), history, block,
                          ModSource::kAudioRate);
    audioInputs = 0;
    outputUsers = 0;
    on = false;
    clearPending = false;
    // Needs block already set, as one coefficient is worked out per block.
    setSampleRate(newRate);
    return 0;
}

void hl70Vca::release() noexcept
{
    voicesStorage.reset(), voices = nullptr;
    poolStorage.reset(), pool = nullptr;
    gainStorage.reset(), gain = nullptr;
}

void hl70Vca::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    // The same 5 ms time constant in two step sizes: per sample for the modulation gain, per block
    // for the level. At 44100 Hz with 44 samples the block step is 1 - exp(-44 / 220.5), about
    // 0.18.
    sampleCoefficient = 1.0f - std::exp(-1.0f / (0.005f * newRate));
    blockCoefficient = 1.0f - std::exp(-static_cast<float>(block) / (0.005f * newRate));
}

void hl70Vca::setState(int slot, int newState) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[clampSlot(slot)];
    // A free slot is skipped by process(), so its last block would otherwise remain readable.
    if (v.state == kStateSounding && newState == kStateFree)
        v.out.zero();
    v.state = newState;
}

void hl70Vca::setLevel(int slot, float level) noexcept
{
    // Only the target changes; process() closes the gap by a fixed share per block, which avoids a
    // step in the sound.
    if (voices != nullptr)
        voices[clampSlot(slot)].targetLevel = level;
}

void hl70Vca::setDepths(int slot, float depth8, float depth7) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[clampSlot(slot)];
    v.depth8 = depth8;
    v.depth7 = depth7;
}

int hl70Vca::connectInput(int kind, int slot, const ModSource* source, int number) noexcept
{
    if (voices == nullptr)
        return 1;
    Voice& v = voices[clampSlot(slot)];
    // Kind 3 adds a source to a sum and can refuse it; kinds 4 to 8 hold one source each, and a
    // new one replaces the old.
    if (kind == 3)
        return v.in3.connect(source, number);
    if (kind < 4 || kind > 8)
        return 1;
    v.in[kind] = source;
    return 0;
}

void hl70Vca::disconnectInput(int kind, int slot, int number) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[clampSlot(slot)];
    if (kind == 3)
        v.in3.disconnect(number);
    else if (kind >= 4 && kind <= 8)
        v.in[kind] = nullptr;
}

void hl70Vca::connectAudio(int slot, const ModSource* source) noexcept
{
    if (voices == nullptr)
        return;
    voices[clampSlot(slot)].audio = source;
    // Counts calls, not slots, so every connect needs its own disconnect, even when it replaces
    // the source of the same slot.
    ++audioInputs;
    // The amplifier turns on only with both an audio input and a reader, whichever comes second;
    // takeOutput() makes the same test from its side. The clearing is armed here and used when it
    // turns off again.
    if (outputUsers > 0 && !on)
    {
        on = true;
        clearPending = true;
    }
}

void hl70Vca::disconnectAudio(int slot) noexcept
{
    if (voices == nullptr)
        return;
    voices[clampSlot(slot)].audio = nullptr;
    if (audioInputs > 0)
        --audioInputs;
    // With the last audio input gone, the next process() zeroes the outputs instead of rendering.
    if (audioInputs == 0)
        on = false;
}

ModSource* hl70Vca::takeOutput(int slot) noexcept
{
    if (voices == nullptr)
        return nullptr;
    // The reader is counted below whether or not audio is connected yet; if not, connectAudio()
    // turns the unit on later.
    if (audioInputs > 0 && !on)
    {
        on = true;
        clearPending = true;
    }
    ++outputUsers;
    return &voices[clampSlot(slot)].out.source;
}

const ModSource& hl70Vca::output(int slot) const noexcept
{
    return voices[clampSlot(slot)].out.source;
}

// Turns the modulation sum into a gain of 10^(3c), that is 60 dB per unit. Within the limit, a sum
// of 0.1 gives 10^0.3, about 2, and -0.1 about 0.5.
float hl70Vca::modulationGain(float c) noexcept
{
    if (c == 0.0f)
        return 1.0f;
    // Written as a negated comparison because a NaN fails every comparison: it lands here and
    // becomes 0, which yields gain 1, while a low value takes the lower limit.
    if (!(c > -kModulationLimit)) // also NaN
        c = c != c ? 0.0f : -kModulationLimit;
    if (c > kModulationLimit)
        c = kModulationLimit;
    return std::pow(10.0f, 3.0f * c);
}

WAVORIUM_AVX2_CLONES void hl70Vca::process() noexcept
{
    if (voices == nullptr)
        return;
    if (!on)
    {
        if (clearPending)
        {
            clearPending = false;
            for (int s = 0; s < kSlots; ++s)
                voices[s].out.zero();
        }
        return;
    }
    for (int s = 0; s < kSlots; ++s)
    {
        Voice& v = voices[s];
        if (v.state != kStateSounding)
            continue;
        // The level moves once per block and is constant within it; the per-sample smoothness
        // comes from the modulation gain and the control input.
        v.level += (v.targetLevel - v.level) * blockCoefficient;
        // Ends the decay toward a zero level before it reaches the denormal range.
        if (std::fabs(v.level) < 1e-30f)
            v.level = 0.0f;
        // Inputs 5, 7 and 8 have depths, 5 one shared by the slots; 6 and the summing input count
        // in full. Input 4 is left out because it multiplies the audio directly, sample by sample.
        const float c = valueOf(v.in[5]) * depth5 + valueOf(v.in[7]) * v.depth7 +
                        valueOf(v.in[8]) * v.depth8 + valueOf(v.in[6]) + v.in3.sum();
        const float target = modulationGain(c);
        v.out.keepHistory();
        // One pass per sample: the control, the gliding modulation gain, the audio. Every
        // factor lives in a local, so nothing is reloaded past the stores into the output.
        const ModSource* control = v.in[4];
        const float* controlData =
            control != nullptr && control->data != nullptr ? control->data : nullptr;
        const float* a = v.audio != nullptr && v.audio->data != nullptr ? v.audio->data : nullptr;
        float* out = v.out.block();
        const float level = v.level;
        const float coefficient = sampleCoefficient;
        float m = v.modulationGain;
        // Exact comparison on purpose: the end of this function sets m to target itself once it is
        // close. A settled gain of exactly 1 needs no multiplication at all, hence the third case.
        const bool glide = m != target;
        const bool scaled = !glide && m != 1.0f;
        // The gliding gain is a running sum: worked out first into its own buffer, so the
        // per-sample products that remain have no chain between samples and run in vectors.
        const auto run = [&](auto withControl, auto gliding, auto scaling, auto withAudio) noexcept
        {
            float* const glideGains = gain;
            if (gliding)
                for (int k = 0; k < block; ++k)
                {
                    m += (target - m) * coefficient;
                    glideGains[k] = m;
                }
            for (int k = 0; k < block; ++k)
            {
                float g = withControl ? level * controlData[k] : level;
                if (gliding)
                    g *= glideGains[k];
                else if (scaling)
                    g *= m;
                // Silence for a negative gain: "not below 0" spelled so the compiler turns
                // it into a mask (a NaN gain passes, as it does through "g < 0").
                const float product = withAudio ? g * a[k] : 0.0f;
                out[k] = withAudio && (g >= 0.0f || g != g) ? product : 0.0f;
            }
        };
        // The cases are passed as types, so each call builds its own loop with the tests already
        // decided and nothing left to branch on per sample.
        constexpr std::true_type yes;
        constexpr std::false_type no;
        if (a == nullptr)
        {
            // Without audio the output is zero, but a glide still runs so that the gain is where
            // it belongs when audio arrives.
            if (glide)
                run(no, yes, no, no);
            else
                run(no, no, no, no);
        }
        else if (controlData != nullptr)
        {
            if (glide)
                run(yes, yes, no, yes);
            else if (scaled)
                run(yes, no, yes, yes);
            else
                run(yes, no, no, yes);
        }
        else if (glide)
            run(no, yes, no, yes);
        else if (scaled)
            run(no, no, yes, yes);
        else
            run(no, no, no, yes);
        // m was advanced through the lambda's reference. Within a millionth of the target it takes
        // the exact value, so that the next block with the same sum skips the glide.
        if (glide)
        {
            if (std::fabs(m - target) < 1e-6f * target)
                m = target;
            v.modulationGain = m;
        }
    }
}

// ---- mixer ----

struct hl70Mixer::Cell
{
    float baseLevel = 1.0f;
    float level = 1.0f;
    const ModSource* audio = nullptr;
    SummingInput levelInputs;
    SlotBuffer out;
};

// Cells lie row by row, so slot 3 of row 2 is at 2 * kSlots + 3. The caller must have checked that
// cells is not null.
hl70Mixer::Cell& hl70Mixer::cell(int row, int slot) noexcept
{
    return cells[clampRow(row, kRows) * kSlots + clampSlot(slot)];
}

int hl70Mixer::init(float newRate, int blockLength, int historyLength)
{
    release();
    block = blockLength;
    history = historyLength;
    cells = own(cellsStorage, new (std::nothrow) Cell[kRows * kSlots]);
    pool = poolStorage.allocate(static_cast<size_t>(kRows * kSlots * (history + block)))
               ? poolStorage.get()
               : nullptr;
    if (cells == nullptr || pool == nullptr)
    {
        release();
        return 1;
    }
    for (int i = 0; i < kRows * kSlots; ++i)
        layOutSlotBuffers(&cells[i].out, 1, pool + static_cast<long>(i) * (history + block),
                          history, block, ModSource::kAudioRate, true);
    // The sum of each slot starts in row 0, whose cells are the first kSlots of the array.
    for (int s = 0; s < kSlots; ++s)
    {
        state[s] = 18;
        current[s] = cells[s].out.block();
    }
    // Modes and reader counts are reset as well, so setMode() and takeOutput() have to be repeated
    // after every init().
    for (int r = 0; r < kRows; ++r)
    {
        mode[r] = kReplace;
        users[r] = 0;
        clearPending[r] = false;
    }
    rate = 44100.0f;
    setSampleRate(newRate);
    return 0;
}

void hl70Mixer::release() noexcept
{
    cellsStorage.reset(), cells = nullptr;
    poolStorage.release(), pool = nullptr;
}

void hl70Mixer::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    sampleCoefficient = 1.0f - std::exp(-1.0f / (0.03f * newRate));
    blockCoefficient = 1.0f - std::exp(-static_cast<float>(block) / (0.03f * newRate));
}

void hl70Mixer::setState(int slot, int newState) noexcept
{
    if (cells == nullptr)
        return;
    const int s = clampSlot(slot);
    // The slot's state covers its whole column, so each row is silenced, and the sum goes back to
    // row 0 rather than staying in some other row's block.
    if (state[s] == kStateSounding && newState == kStateFree)
    {
        for (int r = 0; r < kRows; ++r)
            cell(r, s).out.zero();
        current[s] = cell(0, s).out.block();
    }
    state[s] = newState;
}

void hl70Mixer::setLevel(int row, int slot, float level) noexcept
{
    if (cells != nullptr)
        cell(row, slot).baseLevel = level;
}

void hl70Mixer::setMode(int row, int newMode) noexcept
{
    // Unlike the cell setters, a negative row is ignored here instead of acting on row 0. No null
    // check is needed, since the modes are not part of the allocated buffers.
    if (row < 0)
        return;
    const int r = row > 15 ? 15 : row;
    // Row 0 has no earlier row to add into and therefore stays in replace mode whatever is asked.
    mode[r] = r == 0 ? kReplace : (newMode != 0 ? kAdd : kReplace);
}

void hl70Mixer::connectAudio(int row, int slot, const ModSource* source) noexcept
{
    if (cells != nullptr)
        cell(row, slot).audio = source;
}

void hl70Mixer::disconnectAudio(int row, int slot) noexcept
{
    if (cells != nullptr)
        cell(row, slot).audio = nullptr;
}

int hl70Mixer::connectLevel(int row, int slot, const ModSource* source, int number) noexcept
{
    // Level modulation is refused outside rows 0 to 3 rather than moved to the nearest row.
    if (cells == nullptr || row < 0 || row > 3)
        return 1;
    return cell(row, slot).levelInputs.connect(source, number);
}

void hl70Mixer::disconnectLevel(int row, int slot, int number) noexcept
{
    if (cells != nullptr && row >= 0 && row <= 3)
        cell(row, slot).levelInputs.disconnect(number);
}

ModSource* hl70Mixer::takeOutput(int row, int slot) noexcept
{
    if (cells == nullptr)
        return nullptr;
    const int r = clampRow(row, kRows);
    ++users[r];
    // Set on every take; it has no effect while the row runs and causes one clearing after it
    // stops.
    clearPending[r] = true;
    return &cell(r, slot).out.source;
}

void hl70Mixer::releaseOutput(int row) noexcept
{
    const int r = clampRow(row, kRows);
    if (users[r] > 0)
        --users[r];
}

const ModSource& hl70Mixer::output(int row, int slot) const noexcept
{
    return cells[clampRow(row, kRows) * kSlots + clampSlot(slot)].out.source;
}

void hl70Mixer::process() noexcept
{
    if (cells == nullptr)
        return;
    for (int r = 0; r < kRows; ++r)
    {
        // An adding row without readers of its own still runs while the row just before it has
        // some, since its signal is part of what they hear.
        const bool runs = users[r] > 0 || (mode[r] == kAdd && r > 0 && users[r - 1] > 0);
        if (!runs)
        {
            if (clearPending[r])
            {
                clearPending[r] = false;
                for (int s = 0; s < kSlots; ++s)
                {
                    cell(r, s).out.zero();
                    current[s] = cell(r, s).out.block();
                }
            }
            continue;
        }
        for (int s = 0; s < kSlots; ++s)
        {
            // A slot that is not sounding keeps its buffer untouched; setState() has already
            // zeroed it if it went free.
            if (state[s] != kStateSounding)
                continue;
            Cell& c = cell(r, s);
            c.out.keepHistory();
            float* out = c.out.block();
            if (c.audio != nullptr && c.audio->data != nullptr)
            {
                c.out.source.runMode = c.audio->runMode;
                // Four units of modulation span the whole level range: a base of 0.6 with a sum of
                // 0.8 gives 0.8, and with a sum of 2 the 1.1 is cut to 1.
                float target = c.baseLevel + 0.25f * c.levelInputs.sum();
                target = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
                float level = c.level;
                // Differences up to 0.0001 are taken in one step, which ends the glide and leaves
                // a constant level for the block.
                const bool glide = std::fabs(level - target) > 0.0001f;
                if (!glide)
                    level = target;
                for (int k = 0; k < block; ++k)
                {
                    if (glide)
                        level += (target - level) * sampleCoefficient;
                    out[k] = level * c.audio->at(k);
                }
                c.level = level;
                // The collector can be this row's own block, for instance after a change from
                // replace to add; adding it to itself would double the signal.
                if (mode[r] == kAdd && current[s] != out)
                {
                    float* sum = current[s];
                    for (int k = 0; k < block; ++k)
                        sum[k] += out[k];
                }
                else if (mode[r] == kReplace)
                    current[s] = out;
            }
            else
            {
                for (int k = 0; k < block; ++k)
                    out[k] = 0.0f;
                // A silent replacing row still takes over the collector, so that later adding rows
                // do not end up in the row before it.
                if (mode[r] == kReplace)
                    current[s] = out;
            }
        }
    }
}

// ---- modulation amount ----

struct hl70ModAmount::Cell
{
    int state = kStateFree;
    float target = 0.0f;
    float amount = 1.0f;
    const ModSource* input = nullptr;
    SlotBuffer out;
};

hl70ModAmount::Cell& hl70ModAmount::cell(int row, int slot) noexcept
{
    return cells[clampRow(row, kRows) * kSlots + clampSlot(slot)];
}

int hl70ModAmount::init(float newRate, int blockLength, int historyLength)
{
    release();
    block = blockLength;
    history = historyLength;
    cells = own(cellsStorage, new (std::nothrow) Cell[kRows * kSlots]);
    pool = poolStorage.allocate(static_cast<size_t>(kRows * kSlots * (history + block)))
               ? poolStorage.get()
               : nullptr;
    if (cells == nullptr || pool == nullptr)
    {
        release();
        return 1;
    }
    for (int i = 0; i < kRows * kSlots; ++i)
        layOutSlotBuffers(&cells[i].out, 1, pool + static_cast<long>(i) * (history + block),
                          history, block, ModSource::kControlRate, true);
    for (int r = 0; r < kRows; ++r)
    {
        users[r] = 0;
        clearPending[r] = false;
    }
    // The time constant is 3 microseconds, far shorter than a block: 44 samples at 44100 Hz give
    // an exponent of about -333, so the coefficient is 1 in float and an amount reaches its target
    // within one block.
    coefficient = 1.0f - std::exp(-static_cast<float>(block) / (3e-6f * newRate));
    setSampleRate(newRate);
    return 0;
}

void hl70ModAmount::release() noexcept
{
    cellsStorage.reset(), cells = nullptr;
    poolStorage.release(), pool = nullptr;
}

void hl70ModAmount::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    inverseRate = 1.0f / newRate;
}

void hl70ModAmount::setAmount(int row, int slot, float amount) noexcept
{
    if (cells != nullptr)
        cell(row, slot).target = amount;
}

void hl70ModAmount::setState(int slot, int newState) noexcept
{
    if (cells == nullptr)
        return;
    // The state is stored in each row's cell, so a slot change is written to the whole column. The
    // outputs are not zeroed here.
    for (int r = 0; r < 16; ++r)
        cell(r, slot).state = newState;
}

void hl70ModAmount::connectInput(int row, int slot, const ModSource* source) noexcept
{
    if (cells != nullptr)
        cell(row, slot).input = source;
}

void hl70ModAmount::disconnectInput(int row, int slot) noexcept
{
    if (cells != nullptr)
        cell(row, slot).input = nullptr;
}

ModSource* hl70ModAmount::takeOutput(int row, int slot) noexcept
{
    if (cells == nullptr)
        return nullptr;
    const int r = clampRow(row, kRows);
    ++users[r];
    // Armed on each take, so that process() zeroes the row once after its last reader has left.
    clearPending[r] = true;
    return &cell(r, slot).out.source;
}

void hl70ModAmount::releaseOutput(int row) noexcept
{
    const int r = clampRow(row, kRows);
    // Never below 0: process() compares the count with 0 exactly, and a negative one would keep
    // the row running.
    if (users[r] > 0)
        --users[r];
}

const ModSource& hl70ModAmount::output(int row, int slot) const noexcept
{
    return cells[clampRow(row, kRows) * kSlots + clampSlot(slot)].out.source;
}

void hl70ModAmount::process() noexcept
{
    if (cells == nullptr)
        return;
    for (int r = 0; r < kRows; ++r)
    {
        // A row without readers is skipped entirely, so its amounts also stand still until it is
        // read again.
        if (users[r] == 0)
        {
            if (clearPending[r])
            {
                clearPending[r] = false;
                for (int s = 0; s < kSlots; ++s)
                    cell(r, s).out.zero();
            }
            continue;
        }
        for (int s = 0; s < kSlots; ++s)
        {
            Cell& c = cell(r, s);
            // Slot 0 is worked in every state, the others only while sounding; a skipped slot
            // keeps its last output.
            if (c.state != kStateSounding && s != 0)
                continue;
            c.amount += (c.target - c.amount) * coefficient;
            float* out = c.out.block();
            if (c.input != nullptr && c.input->data != nullptr)
            {
                // The output takes over the input's run mode, so that its readers know whether to
                // expect one value or a full block.
                c.out.source.runMode = c.input->runMode;
                if (c.input->runMode == ModSource::kControlRate)
                {
                    const float y = c.input->value() * c.amount;
                    // A control-rate signal is one value per block. The sample before the block
                    // gets the same value; without history that place would lie outside the slot's
                    // buffer, hence the test.
                    out[0] = y;
                    if (history > 0)
                        out[-1] = y;
                }
                else
                {
                    // The history has to be saved before the loop overwrites the block. The amount
                    // is constant over the block, so audio-rate input is scaled without a ramp.
                    c.out.keepHistory();
                    for (int k = 0; k < block; ++k)
                        out[k] = c.input->data[k] * c.amount;
                }
            }
            else
            {
                out[0] = 0.0f;
                if (history > 0)
                    out[-1] = 0.0f;
            }
        }
    }
}
// These stand at the end of the file because the unique_ptr members need Voice and Cell complete,
// which they are only here.
hl70Vca::hl70Vca() = default;
hl70Vca::~hl70Vca() = default;
hl70Mixer::hl70Mixer() = default;
hl70Mixer::~hl70Mixer() = default;
hl70ModAmount::hl70ModAmount() = default;
hl70ModAmount::~hl70ModAmount() = default;
} // namespace hl70
