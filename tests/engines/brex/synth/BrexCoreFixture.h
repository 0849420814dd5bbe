#pragma once

// A core set up as the plug-in sets it up: initialised with a two-channel record, then the
// host rate sent as command 26.

#include "engines/brex/synth/bxmCore.h"

#include <gtest/gtest.h>

#include <vector>

namespace brex_test
{

class BrexCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        record.channels = 2;
        ASSERT_EQ(core.initialise(record), 0);
        record.rate = 44100.0f;
        core.command(brex::BrexCommand::sampleRate, record);
    }

    // The logistic values x_v the voice spread draws, continuing over `skip` earlier draws.
    static std::vector<double> logisticValues(int skip, int count)
    {
        double x = 0.1;
        std::vector<double> out;
        for (int i = 0; i < skip + count; ++i)
        {
            x = 4.0 * 0.9999999 * x * (1.0 - x);
            if (i >= skip)
                out.push_back(x);
        }
        return out;
    }

    brex::bxmCore core;
    brex::bxmCommand record;
};

} // namespace brex_test
