/*
 * Steps a pattern at block rate and turns the current step into four smoothed control signals and
 * nine gates. Commands store settings, and process does the timed work: it handles start and stop,
 * lets the clock or a next trigger call tick at most once per block, applies row picks and step
 * jumps, then smooths the targets into the output buffers. A tick picks the next step, its row and
 * its gate event. The ports need a successful construct, without which process returns at once.
 */
#include "engines/brex/synth/units/BrexSequencer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

int BrexSequencer::construct(int voiceCount, int blockLength, int historyLength)
{
    release();
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    historyLength_ = historyLength;
    const int length = blockLength + historyLength;
    pool_.allocate(static_cast<size_t>(kValueOutputs * length));
    if (!pool_)
        return 1;
    // The 32 voice ports of a value output share one buffer. Their data pointer starts after the
    // history, so samples of the previous block lie at negative indices.
    for (int o = 0; o < kValueOutputs + kGates; ++o)
        for (int v = 0; v < kVoices; ++v)
        {
            bxmPort& p = ports_[o][v];
            p = bxmPort{};
            p.constant = 1;
            p.shared = 1;
            p.historyLength = historyLength;
            p.blockLength = blockLength;
            if (o < kValueOutputs)
            {
                base_[o] = pool_.get() + o * length;
                p.data = base_[o] + historyLength;
            }
            else
            {
                gates_[o - kValueOutputs][v] = bxmGateRecord{};
                p.kind = bxmPort::kGate;
                p.gate = &gates_[o - kValueOutputs][v];
            }
        }
    for (int s = 0; s < kSteps; ++s)
    {
        for (float& x : values_[s])
            x = 0.0f;
        repeat_[s] = 1;
        successor_[s] = (s + 1) % kSteps;
        predecessor_[s] = (s + kSteps - 1) % kSteps;
        tie_[s] = 0;
        retrigger_[s] = 1;
        counter_[s] = 0;
    }
    // Entry 12 is ratio 1, entry 0 is 0.5 and entry 24 is 2.
    for (int k = 0; k < 25; ++k)
        semitones_[k] = static_cast<float>(std::pow(2.0, (k - 12) / 12.0));
    for (int k = 0; k < 4; ++k)
    {
        target_[k] = out_[k] = 0.0f;
        ratio_[k] = 1.0f;
        coefficient_[k] = 1.0f;
    }
    for (const bxmPort*& in : inputs_)
        in = nullptr;
    for (int& p : previous_)
        p = 0;
    running_ = clearPending_ = clockOn_ = startRequest_ = stopRequest_ = false;
    accumulator_ = 0.0;
    rate_ = 1.0;
    period_ = 1000.0;
    step_ = 7;
    backAndForth_ = backward_ = 0;
    gateTimer_ = event_ = fire_ = 0;
    rowMode_ = row_ = 0;
    chaos_ = 0.0001;
    setSampleRate(44100.0f);
    sustainBlocks_ = 10;
    return 0;
}

void BrexSequencer::release() noexcept
{
    pool_.release();
    for (int o = 0; o < kValueOutputs; ++o)
        for (bxmPort& p : ports_[o])
            p.data = nullptr;
}

void BrexSequencer::setSampleRate(float rate) noexcept
{
    // Needs blockLength_ set first. Command 20 converts its milliseconds with these factors, so
    // the sustain and smoothing follow a new rate once that command is sent again.
    blocksPerMs_ = rate / (1000.0 * blockLength_);
    msPerBlock_ = 1.0 / blocksPerMs_;
}

int BrexSequencer::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 16:
        startRequest_ = true;
        break;
    case 17:
        stopRequest_ = true;
        break;
    case 18:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 20:
    {
        double rate = r.rateHz;
        if (r.tempoSync)
        {
            // At tempo 120 a division of 4 gives 8 Hz, a period of 125 ms, and -2 gives 1 Hz. The
            // lower limits keep the period finite when the division or rate is 0.
            rate = r.tempo / 60.0;
            if (r.division > 0)
                rate *= r.division;
            else if (r.division < 0)
                rate /= -r.division;
            else
                rate = 0.0;
            rate = std::max(rate, 0.00001);
        }
        else
            rate = std::max(rate, 1e-6);
        rate_ = rate;
        period_ = 1000.0 / rate;
        fmAmount_ = r.fmAmount;
        sustainBlocks_ = std::max(static_cast<int>(std::lround(r.sustainMs * blocksPerMs_)), 3);
        // A one-pole coefficient per block: 10 ms at 1.002 blocks per ms gives about 0.095, and a
        // time of 0 gives 1, which jumps.
        for (int k = 0; k < 4; ++k)
            coefficient_[k] =
                r.smoothingMs[k] <= 0.0f
                    ? 1.0f
                    : static_cast<float>(1.0 - std::exp(-1.0 / (r.smoothingMs[k] * blocksPerMs_)));
        rowMode_ = r.rowMode;
        backAndForth_ = r.backAndForth;
        break;
    }
    case 21:
        if (r.index >= 0 && r.index < kSteps)
        {
            const int s = r.index;
            for (int k = 0; k < kRows; ++k)
                values_[s][k] = r.values[k];
            repeat_[s] = r.repeat;
            if (r.successor <= 8)
                successor_[s] = r.successor;
            tie_[s] = r.tie;
            retrigger_[s] = r.retrigger;
            // Backward travel needs the reverse links. When two steps share a successor the higher
            // one wins, and a step nothing leads to keeps its old predecessor.
            for (int i = 0; i < kSteps; ++i)
                if (successor_[i] >= 0 && successor_[i] < kSteps)
                    predecessor_[successor_[i]] = i;
        }
        break;
    case 22:
        if (r.index >= 0 && r.index < kSteps)
            step_ = r.index;
        break;
    case 23:
        if (r.index >= 0 && r.index < kRows)
            row_ = r.index;
        break;
    default:
        break;
    }
    return 0;
}

void BrexSequencer::setRunning(bool running) noexcept
{
    // Only the flag is set here; process clears the buffers and gate states itself, in the first
    // block it runs while stopped.
    if (running && !running_)
        clearPending_ = true;
    if (!running && running_)
        clearPending_ = true;
    running_ = running;
}

bxmPort* BrexSequencer::outputPort(int output, int voice) noexcept
{
    const int o = std::min(std::max(output, 0), kValueOutputs + kGates - 1);
    return &ports_[o][voice < 0 ? 0 : (voice >= kVoices ? kVoices - 1 : voice)];
}

void BrexSequencer::connectInput(int input, const bxmPort* port) noexcept
{
    if (input >= 0 && input < kInputs)
        inputs_[input] = port;
}

bool BrexSequencer::fires(int input) noexcept
{
    const bxmPort* p = inputs_[input];
    if (p == nullptr || p->kind != bxmPort::kGate || p->gate == nullptr)
        return false;
    const bxmGateRecord& g = *p->gate;
    // Fires on a change to 1, or on a retrigger mark while the state stays 1. Each call stores the
    // state, so asking twice in one block would lose the edge.
    const bool fire =
        g.anyVoiceState == 1 && (g.anyVoiceState != previous_[input] || g.anyVoiceRetrigger != 0);
    previous_[input] = g.anyVoiceState;
    return fire;
}

void BrexSequencer::setGate(int gate, int state) noexcept
{
    gates_[gate][0].state = state;
    if (mono_)
        for (int v = 1; v < voiceCount_; ++v)
            gates_[gate][v].state = state;
}

void BrexSequencer::startRow() noexcept
{
    // Starting rows for modes 0 to 10, chosen before the first tick applies rowRule: mode 0 starts
    // at 2, so entering step 0 wraps it to row 0. The -1 of mode 10 keeps the current row.
    static constexpr int kStart[11] = {2, 0, 1, 2, 2, 0, 2, 0, 0, 1, -1};
    if (rowMode_ >= 0 && rowMode_ <= 10 && kStart[rowMode_] >= 0)
        row_ = kStart[rowMode_];
}

void BrexSequencer::rowRule(int s) noexcept
{
    const int r = row_;
    switch (rowMode_)
    {
    case 0:
        if (s == 0)
            row_ = (r + 1) % 3;
        break;
    case 1:
        if (s == 0)
            row_ = (r + 2) % 3;
        break;
    case 2:
        if (s == 0)
            row_ = r == 0 ? 1 : 0;
        break;
    case 3:
        if (s == 0)
            row_ = r == 0 ? 2 : 0;
        break;
    case 4:
        if (s == 0)
            row_ = r == 1 ? 2 : 1;
        break;
    case 5:
        row_ = (r + 1) % 3;
        break;
    case 6:
        row_ = (r + 2) % 3;
        break;
    case 7:
        row_ = r == 0 ? 1 : 0;
        break;
    case 8:
        row_ = r == 0 ? 2 : 0;
        break;
    case 9:
        row_ = r == 1 ? 2 : 1;
        break;
    case 10:
        row_ = static_cast<int>(std::lround(2.0 * chaos_));
        break;
    default:
        break;
    }
}

void BrexSequencer::tick() noexcept
{
    // A logistic map that stays within 0 to 1. Exactly 0 would repeat for good and 1 would lead to
    // 0, so both are nudged inwards.
    chaos_ = 4.0 * chaosParameter_ * (1.0 - chaos_) * chaos_;
    if (chaos_ == 0.0)
        chaos_ = 1e-11;
    else if (chaos_ == 1.0)
        chaos_ = 1.0 - 1e-11;
    const int s = step_;
    if (retrigger_[s] == 0)
        event_ = 0;
    // With a repeat of 3 the count returns at 1 and 2 and moves on at 3, so the step lasts three
    // ticks.
    if (++counter_[s] < repeat_[s])
    {
        // A repeat tick fires the gate again unless the step waits (retrigger-on-repeat 0).
        fire_ = event_;
        return;
    }
    counter_[s] = 0;
    // The tie is read from the step being left: a tied step keeps its follower from firing the
    // main gate, on the follower's repeat ticks too.
    event_ = tie_[s] != 1 ? 1 : 0;
    fire_ = event_;
    setGate(1 + s, 0);
    int n = successor_[s];
    // Direction turns where the link wraps. In the default chain 7 leads to 0, so forward travel
    // turns to 6; backward, the predecessor of 0 is 7, so it turns to 1. Going backward, a
    // negative successor counts only at that turn.
    if (backAndForth_)
    {
        if (!backward_)
        {
            if (n < s && n >= 0)
            {
                n = predecessor_[s];
                backward_ = 1;
            }
        }
        else
        {
            n = predecessor_[s];
            if (n > s)
            {
                n = successor_[s];
                backward_ = 0;
            }
        }
    }
    if (n < 0)
    {
        clockOn_ = false;
        step_ = 7;
        // The count is already past the repeat, so the next tick leaves step 7 at once.
        counter_[7] = repeat_[7] + 1;
        for (float& t : target_)
            t = 0.0f;
        return;
    }
    // Successor 8 draws from the same value as row mode 10: 0.6 gives step 4 and row 1.
    const int next = n == 8 ? static_cast<int>(std::lround(7.0 * chaos_)) : n;
    step_ = std::min(std::max(next, 0), kSteps - 1);
    rowRule(step_);
    for (int k = 0; k < kRows; ++k)
        target_[k] = values_[step_][k];
    target_[3] = values_[step_][row_];
    setGate(1 + step_, 1);
}

void BrexSequencer::process() noexcept
{
    if (!pool_)
        return;
    const int n = blockLength_;
    if (!running_)
    {
        if (clearPending_)
        {
            clearPending_ = false;
            std::fill(pool_.get(), pool_.get() + kValueOutputs * (n + historyLength_), 0.0f);
            for (auto& g : gates_)
                for (bxmGateRecord& r : g)
                    r.state = 0;
        }
        return;
    }
    if (startRequest_ || fires(kOn))
    {
        startRequest_ = false;
        clockOn_ = true;
        // One block short of a period, so the first tick comes right at the start instead of a
        // whole period later.
        accumulator_ = period_ - msPerBlock_;
        // With the default links both starting points lead to step 0: 7 by its successor, 1 by its
        // predecessor.
        step_ = backAndForth_ ? 1 : 7;
        counter_[step_] = repeat_[step_] + 1;
        backward_ = 1;
        startRow();
        for (float& t : target_)
            t = 0.0f;
    }
    if (stopRequest_)
    {
        stopRequest_ = false;
        clockOn_ = false;
    }
    if (fires(kOff))
        clockOn_ = false;
    bool ticked = false;
    if (clockOn_)
    {
        accumulator_ += msPerBlock_;
        double period = period_;
        if (const bxmPort* fm = inputs_[kFm]; fm != nullptr && fm->data != nullptr)
            period = 1000.0 / (rate_ * std::pow(64.0, fm->data[0] * fmAmount_));
        if (accumulator_ >= period)
        {
            // The remainder carries over, which keeps the average tempo exact: a 125 ms period
            // with 0.998 ms blocks ticks after 125 or 126 blocks.
            accumulator_ -= period;
            ticked = true;
        }
    }
    // Works with the clock off as well; together with a clock tick it still advances only one
    // step.
    if (fires(kNext))
        ticked = true;
    if (ticked)
        tick();
    else if (clockOn_)
    {
        // Refreshed every block, so edited values are heard during the current step. With the
        // clock off the targets stay as they were.
        for (int k = 0; k < kRows; ++k)
            target_[k] = values_[step_][k];
        target_[3] = values_[step_][row_];
    }
    for (int i = 0; i < kRows; ++i)
        if (fires(kRowFirst + i))
        {
            row_ = i;
            rowRule(step_);
            target_[3] = values_[step_][row_];
        }
    // A jump leaves the repeat counts, the row and the main gate alone. If several inputs fire,
    // the highest step wins.
    for (int i = 0; i < kSteps; ++i)
        if (fires(kSetFirst + i))
        {
            setGate(1 + step_, 0);
            step_ = i;
            for (int k = 0; k < kRows; ++k)
                target_[k] = values_[i][k];
            target_[3] = values_[i][row_];
            setGate(1 + i, 1);
        }
    for (int k = 0; k < 4; ++k)
    {
        out_[k] += (target_[k] - out_[k]) * coefficient_[k];
        float* b = base_[k];
        // Saves the newest samples as history before the block is overwritten: with 44 and 9,
        // entries 44 to 52 move to 0 to 8. The ranges overlap when the history is longer than the
        // block.
        std::memmove(b, b + n, sizeof(float) * static_cast<size_t>(historyLength_));
        std::fill(b + historyLength_, b + historyLength_ + n, out_[k]);
        // Whole semitones over -1..1, the index kept inside the table for any value.
        const int index =
            std::min(std::max(static_cast<int>((target_[k] + 1.0f) * 0.5f * 24.0f + 0.5f), 0), 24);
        // The ratio glides between whole semitones of the target, not of the smoothed output: a
        // target of 0.5 picks entry 18, about 1.414.
        ratio_[k] += (semitones_[index] - ratio_[k]) * coefficient_[k];
    }
    // With a sustain of 10 the gate is high in the firing block and ten more; a new event restarts
    // the count.
    if (fire_)
    {
        setGate(0, 1);
        gateTimer_ = 0;
        fire_ = 0;
    }
    else if (gates_[0][0].state == 1 && ++gateTimer_ > sustainBlocks_)
    {
        setGate(0, 0);
        gateTimer_ = 0;
    }
}

} // namespace brex
