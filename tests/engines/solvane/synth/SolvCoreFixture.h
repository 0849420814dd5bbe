#pragma once

// A core set up as the plug-in sets it up: prepared with a two-channel record, then the host
// rate sent as command 2; helpers to send notes and pull rendered frames.

#include "engines/solvane/synth/solvCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace solvane_test
{

class SolvCoreTest : public ::testing::Test
{
protected:
    void SetUp() override { prepareAt(44100.0f); }

    void prepareAt(float rate)
    {
        core = std::make_unique<solvane::solvCore>();
        record = solvane::SolvCommandRecord();
        record.voiceCount = 2;
        ASSERT_EQ(core->prepare(record), 0);
        record.rate = rate;
        core->command(2, record);
    }

    void noteOn(int note, int velocity = 100)
    {
        record.kind = solvane::solvCore::kNoteOn;
        record.note = note;
        record.velocity = velocity;
        core->command(1, record);
    }
    void noteOff(int note)
    {
        record.kind = solvane::solvCore::kNoteOff;
        record.note = note;
        core->command(1, record);
    }
    void setVoices(int count, int mode, int legatoValue = 0)
    {
        record.voiceCount = count;
        core->command(21, record);
        record.voiceMode = mode;
        record.legato = legatoValue;
        core->command(82, record);
    }
    // Contour values for every voice: selector 0 filter, 1 loudness.
    void setContour(int selector, float attackMs, float decayMs, float release, float sustain)
    {
        record.selector = selector;
        record.contourAttack = attackMs;
        record.contourDecay = decayMs;
        record.contourRelease = release;
        record.contourSustain = sustain;
        for (int v = 0; v < solvane::solvCore::kVoices; ++v)
        {
            record.voice = v;
            core->command(55, record);
        }
    }

    // Pulls frames in calls of at most 44, as the plug-in does; appends to left/right.
    void render(int frames)
    {
        std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
        int position = 0;
        while (position < frames)
        {
            int n = frames - position;
            int more = 0;
            core->processReplacing(n, l.data() + position, r.data() + position, more);
            ASSERT_GT(n, 0);
            position += n;
        }
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    void renderBlocks(int blocks) { render(44 * blocks); }

    std::unique_ptr<solvane::solvCore> core;
    solvane::SolvCommandRecord record;
    std::vector<float> left;
    std::vector<float> right;
};

} // namespace solvane_test
