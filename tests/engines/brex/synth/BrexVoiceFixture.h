/*
 * Holds one core and one command record, patches them into a playable voice, and offers helpers
 * that write a few record fields and send the whole record under a command code. Fields stay set
 * between calls, so each command also carries whatever earlier helpers and tests left there. Notes
 * are sent between calls of render, which moves the core forward in time.
 */
#pragma once

// A core patched as a musician's first engine B voice: oscillator 1's saw through filter 1
// into VCA1, envelope VCA1 gated by the keyboard, keyboard follower 1 tracking semitones from
// note 60, and helpers to play notes and pull audio.

#include "engines/brex/synth/bxmCore.h"

#include <gtest/gtest.h>

#include <vector>

namespace brex_test
{

class BrexVoice
{
public:
    // The work sits in setUp because a fatal gtest assertion needs a function returning void,
    // which a constructor is not.
    explicit BrexVoice(float rate = 44100.0f) { setUp(rate); }

    void setUp(float rate)
    {
        namespace source = brex::source;
        namespace destination = brex::destination;
        record.channels = 2;
        ASSERT_EQ(core.initialise(record), 0);
        record.rate = rate;
        core.command(brex::BrexCommand::sampleRate, record);
        record.playMode = 2;
        core.command(brex::BrexCommand::playMode, record);
        core.connect(destination::kFilterFirst + 4, source::kOscFirst); // INPUT_FILTRE1 <- saw
        core.connect(destination::kInputVca1, source::kFilterFirst);    // INPUT_VCA1 <- filter 1
        core.connect(destination::kEnvelopeTriggFirst, source::kTriggClavier);
        record.index = 0;
        // Coarse 0.5 is the centre, without transposition: with footage 3, note 69 sounds at 440
        // Hz.
        record.coarse1 = record.coarse2 = 0.5f;
        record.footage = 3;
        record.amount = 1.0f;
        record.followerSelector = 1;
        record.keyboardTracking = 1;
        core.command(brex::BrexCommand::oscillator, record);
        record.breakpoint = 0;
        record.centre = 60;
        record.slope = 1.0f;
        record.triggerLow = 0;
        record.triggerHigh = 127;
        record.followMode = 0;
        record.scaling = 0;
        core.command(brex::BrexCommand::keyFollower1, record);
        setEnvelope(0.3f, 1.0f, 1.0f, 10.0f, 1.0f, 1.0f);
        record.amplifierValue = 0.0f;
        record.mixerValue3 = 0;
        core.command(brex::BrexCommand::vca1Level, record);
    }

    void setEnvelope(float attack, float slope, float decay, float release, float peak,
                     float sustain)
    {
        record.envelopeValues[0] = attack;
        record.envelopeValues[1] = slope;
        record.envelopeValues[2] = decay;
        record.envelopeValues[3] = release;
        record.envelopeValues[6] = peak;
        record.envelopeValues[7] = sustain;
        // A note event leaves 3 or 4 in value, so it is cleared before the envelope command
        // carries it.
        record.value = 0;
        core.command(brex::BrexCommand::vca1Envelope, record);
    }

    void filter(int mode, float cutoff, float resonance, float gainDb = 0.0f)
    {
        record.filterMode = mode;
        record.baseCutoff = cutoff;
        record.filterValueA = resonance;
        record.filterValueC = gainDb;
        // This stays 0 in the record: put it back to 1 before the next oscillator command if the
        // pitch is to follow the keyboard.
        record.followerSelector = 0;
        core.command(brex::BrexCommand::filter1, record);
    }

    void noteOn(int note, int velocity = 126)
    {
        record.value = 3;
        record.note = note;
        record.velocity = velocity;
        core.command(brex::BrexCommand::noteEvent, record);
    }

    void noteOff(int note)
    {
        // Code 4 releases and code 3 strikes; the velocity field keeps the last note-on's value.
        record.value = 4;
        record.note = note;
        core.command(brex::BrexCommand::noteEvent, record);
    }

    // `frames` frames of the left output, pulled in host blocks of 256.
    std::vector<float> render(int frames)
    {
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        int position = 0;
        while (position < frames)
        {
            // 441 frames, for example, go out as 256 and then 185.
            int n = std::min(256, frames - position);
            int more = 0;
            core.processReplacing(n, left.data() + position, right.data() + position, more);
            position += n;
        }
        return left;
    }

    brex::bxmCore core;
    brex::bxmCommand record;
};

} // namespace brex_test
