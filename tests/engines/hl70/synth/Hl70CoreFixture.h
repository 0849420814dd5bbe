#pragma once

// A core set up as the plug-in sets it up (prepared at 44100 Hz with two channels, the rate
// sent as code 2), with helpers that give voice block 0 a plain patch in zone 0 and render.

#include "engines/hl70/synth/hl70Core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace hl70_test
{

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

class Hl70CoreTest : public ::testing::Test
{
protected:
    void SetUp() override { prepareAt(44100.0f); }

    void prepareAt(float rate)
    {
        core = std::make_unique<hl70::hl70Core>();
        record = hl70::hl70CoreRecord();
        record.count = 2;
        record.rate = 44100.0f;
        ASSERT_EQ(core->prepare(record), 0);
        record.rate = rate;
        send(2);
        render(44); // the rate takes effect at a block boundary
    }

    int send(int code) { return core->command(code, record); }

    // Zone `zone` on all channels over the whole keyboard in `mode`, holding `blocks`.
    void setZone(int zone, int mode, std::initializer_list<int> blocks)
    {
        record.zone = zone;
        record.zoneChannel = 16;
        record.zoneLow = 0;
        record.zoneHigh = 127;
        record.zoneMode = mode;
        record.kind = 0;
        send(82);
        for (int b : blocks)
        {
            record.block = b;
            record.zone = zone;
            send(83);
        }
    }

    // Voice block b: layer 1 a sawtooth (or the given switches) at full level through its VCA
    // envelope (attack, release in ms), layer 2 silent; centred, full volume.
    void plainPatch(int b, int saw = 1, int pulse = 0, int triangle = 0, float attackMs = 1.0f,
                    float releaseMs = 30.0f)
    {
        record.block = b;
        record.keyFollowOff = 0;
        record.oscMode1 = saw;
        record.oscMode2 = pulse;
        record.oscMode3 = triangle;
        record.interval = 0;
        record.syncValue = 0;
        send(17);
        record.oscMode1 = record.oscMode2 = record.oscMode3 = 0;
        send(18);
        record.width = 0.5f;
        record.value = 0.0f;
        send(7);
        send(8);
        record.tune = 1.0f;
        record.interval = 0;
        send(19);
        send(20);
        record.selector = 1; // VCA envelope of layer 1
        record.attackTime = attackMs;
        record.decayTime = 10.0f;
        record.releaseTime = releaseMs;
        record.initialLevel = 0.0f;
        record.attackLevel = 1.0f;
        record.sustainLevel = 1.0f;
        send(55);
        record.selector = 3;
        send(55);
        record.value = 1.0f;
        send(39);
        record.value = 0.0f;
        send(40);
        record.value = 1.0f;
        send(68);
        send(69);
        record.pan = 0.5f;
        send(67);
    }

    void noteOn(int note, int velocity = 100, int channel = 0)
    {
        record.kind = 105;
        record.note = note;
        record.velocity = velocity;
        record.channel = channel;
        send(1);
    }
    void noteOff(int note, int channel = 0)
    {
        record.kind = 112;
        record.note = note;
        record.velocity = 0;
        record.channel = channel;
        send(1);
    }

    // `frames` frames through the render entry in host calls of 64.
    Stereo render(int frames)
    {
        Stereo out;
        out.left.assign(static_cast<size_t>(frames), 0.0f);
        out.right.assign(static_cast<size_t>(frames), 0.0f);
        float* buffers[2] = {out.left.data(), out.right.data()};
        int position = 0;
        while (position < frames)
        {
            int wanted = std::min(64, frames - position);
            int more = 0;
            core->processReplacing(wanted, buffers, position, more);
            if (wanted <= 0)
                break;
            position += wanted;
        }
        return out;
    }

    std::unique_ptr<hl70::hl70Core> core;
    hl70::hl70CoreRecord record;
};

} // namespace hl70_test
