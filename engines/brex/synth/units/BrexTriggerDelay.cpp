/*
 * Delays the opening of gates per voice by counting blocks, while closing passes through at once.
 * Commands and rate changes set the two block counts; step, run once per block, compares each
 * voice's counters with them and writes the output gates. The mode decides whether the second
 * output follows its own input, the first input, or the first output's opening.
 */
#include "engines/brex/synth/units/BrexTriggerDelay.h"

#include <algorithm>

namespace brex
{

void BrexTriggerDelay::construct(int voiceCount, int blockLength, int historyLength) noexcept
{
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    for (int o = 0; o < 2; ++o)
        for (int v = 0; v < kVoices; ++v)
        {
            gates_[o][v] = bxmGateRecord{};
            ports_[o][v] = bxmPort{};
            ports_[o][v].kind = bxmPort::kGate;
            ports_[o][v].gate = &gates_[o][v];
            ports_[o][v].historyLength = historyLength;
            ports_[o][v].blockLength = blockLength;
            inputs_[o][v] = nullptr;
            counter_[o][v] = 0;
        }
    time1_ = time2_ = 0.0f;
    mode_ = 0;
    inUse_ = false;
    rate_ = 44100.0f;
    recount();
}

void BrexTriggerDelay::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    recount();
}

void BrexTriggerDelay::recount() noexcept
{
    const double blocksPerMs = rate_ / (1000.0 * blockLength_);
    // A time no int counts in blocks (or NaN) waits as long as an int can count.
    const auto blocks = [blocksPerMs](double ms)
    { return ms * blocksPerMs < 2147483647.0 ? static_cast<int>(ms * blocksPerMs) : 2147483647; };
    // Fractions of a block are dropped: 10 ms at 44100 Hz with 44-sample blocks is 10.02, so 10.
    // Running counters are kept and meet the new counts in the next step.
    count1_ = blocks(time1_);
    count2_ = blocks(time2_);
}

int BrexTriggerDelay::command(int code, const Record& r) noexcept
{
    if (code == 128)
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
    else if (code == 130)
    {
        time1_ = std::max(r.time1Ms, 0.0f);
        time2_ = std::max(r.time2Ms, 0.0f);
        mode_ = r.mode;
        recount();
    }
    return 0;
}

void BrexTriggerDelay::step() noexcept
{
    if (!inUse_)
    {
        // Voices start their wait afresh when the unit is used again.
        for (auto& c : counter_)
            std::fill(c, c + kVoices, 0);
        return;
    }
    const auto follow = [](const bxmPort* in, int& counter, int count, bxmGateRecord& out)
    {
        if (in == nullptr || in->kind != bxmPort::kGate || in->gate == nullptr)
            return;
        // A low input resets the wait, so a gate shorter than the delay never reaches the output.
        if (in->gate->state == 0)
        {
            counter = 0;
            out.carried = in->gate->carried;
            return;
        }
        // Counting comes before the test: a count of 0 opens in the input's first high block, a
        // count of 10 in the eleventh.
        ++counter;
        if (counter > count)
            out.state = 1;
    };
    bool any[2] = {false, false};
    for (int v = 0; v < voiceCount_; ++v)
    {
        bxmGateRecord& o1 = gates_[0][v];
        bxmGateRecord& o2 = gates_[1][v];
        // Lowered first, because the code below only raises it; an unconnected input therefore
        // gives a low gate.
        o1.state = 0;
        follow(inputs_[0][v], counter_[0][v], count1_, o1);
        o2.state = 0;
        if (mode_ == 0)
            follow(inputs_[1][v], counter_[1][v], count2_, o2);
        else if (mode_ == 1)
            follow(inputs_[0][v], counter_[1][v], count2_, o2);
        else if (const bxmPort* in = inputs_[0][v];
                 in != nullptr && in->kind == bxmPort::kGate && in->gate != nullptr)
        {
            // The second wait starts once the first is over and relies on the first counter
            // updated above. With counts 10 and 5, output 1 opens in block 11 and output 2 in
            // block 16.
            if (in->gate->state == 0)
            {
                counter_[1][v] = 0;
                o2.carried = in->gate->carried;
            }
            else if (counter_[0][v] > count1_)
            {
                ++counter_[1][v];
                if (counter_[1][v] > count2_)
                    o2.state = 1;
            }
        }
        any[0] = any[0] || o1.state == 1;
        any[1] = any[1] || o2.state == 1;
    }
    // The summary is kept only in voice 0's record and covers the active voices, so a reader of it
    // must connect to that voice's port.
    gates_[0][0].anyVoiceState = any[0] ? 1 : 0;
    gates_[1][0].anyVoiceState = any[1] ? 1 : 0;
}

} // namespace brex
