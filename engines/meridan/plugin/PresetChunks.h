#pragma once

// The chunk streams of a program (one part) and of a multi (the global modules and
// settings), and the chunk objects through which the preset files and the state chunk
// reach them.
//
//   program: 'info' (the text "version", its zero byte, int32 2), 'prog' (the program
//            mirror's part record), 'cach' (the part's parameter values), 'end '
//   multi:   'info', 'mult' (the mirror's global modules), 'cmul' (the global parameter
//            values), 'end '
//
// Targets as the mirror numbers them: 1 the upper part, 2 the lower part (parameter part
// target - 1), 0 the multi's global modules.
//
// Reading never writes a file. It feeds the program mirror (which posts every edit to the
// kernel), then reports parameters 0 to 210 to the host under the filter's loading flag,
// so the values the host echoes back change nothing. A reader stops right after the
// 'end ' chunk: a stream embedded in a longer one leaves what follows it unread.
//
// Threads: engine F's message thread only, like the mirror and the parameter table.

#include "engines/meridan/plugin/VelmoraPresetChunkInterface.h"

#include <juce_core/juce_core.h>

namespace meridan
{
class MeridanAudioFilter;

// Nothing happens while the filter has no program mirror or parameter table (before its
// initialise).
void writeProgramChunks(MeridanAudioFilter& filter, int target, juce::OutputStream& destination);
void readProgramChunks(MeridanAudioFilter& filter, int target, juce::InputStream& source);
void writeMultiChunks(MeridanAudioFilter& filter, juce::OutputStream& destination);
void readMultiChunks(MeridanAudioFilter& filter, juce::InputStream& source);

// The program chunk stream of the upper part (target 1).
class PresetUpperChunk final : public VelmoraPresetChunkInterface
{
public:
    explicit PresetUpperChunk(MeridanAudioFilter& f)
        : filter(&f)
    {
    }
    void read(juce::InputStream& input) override { readProgramChunks(*filter, 1, input); }
    void write(juce::OutputStream& output) override { writeProgramChunks(*filter, 1, output); }

private:
    MeridanAudioFilter* filter;
};

// The program chunk stream of the lower part (target 2).
class PresetLowerChunk final : public VelmoraPresetChunkInterface
{
public:
    explicit PresetLowerChunk(MeridanAudioFilter& f)
        : filter(&f)
    {
    }
    void read(juce::InputStream& input) override { readProgramChunks(*filter, 2, input); }
    void write(juce::OutputStream& output) override { writeProgramChunks(*filter, 2, output); }

private:
    MeridanAudioFilter* filter;
};

// The multi chunk stream.
class PresetMultiChunk final : public VelmoraPresetChunkInterface
{
public:
    explicit PresetMultiChunk(MeridanAudioFilter& f)
        : filter(&f)
    {
    }
    void read(juce::InputStream& input) override { readMultiChunks(*filter, input); }
    void write(juce::OutputStream& output) override { writeMultiChunks(*filter, output); }

private:
    MeridanAudioFilter* filter;
};
} // namespace meridan
