#pragma once
// A temporary installation holding a copy of the staged engine E factory store of one model,
// with the model's registry key pointing at it, and a render helper for its presets.
#include "engine_framework/SessionPaths.h"
#include "engines/dovrel/plugin/dovrelLib.h"
#include "factory/FactoryLevel.h"
#include "factory/FactoryList.h"
#include "tests/support/PrivateTestStore.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

struct FactoryModel
{
    dovrel::DovrelModel model;
    const char* stagedFolder; // "Dovrel3" or "DovrelQX"
    const char* sourceFolder; // factory/<folder> in the tree
    const char* database;     // "5.wvdtb" or "4.wvdtb"
    const char* instrumentName;
    const char* identityPrefix; // of the database ids: "D3" or "DQX"
};

inline const FactoryModel factoryModels[] = {
    {dovrel::DovrelModel::model3, "Dovrel3", "dovrel3", "5.wvdtb", "DOVREL", "D3"},
    {dovrel::DovrelModel::modelQX, "DovrelQX", "dovrelqx", "4.wvdtb", "DOVREL QX", "DQX"},
};

class FactoryInstall
{
public:
    // Copies the staged store (the test never touches the staged one, which others share).
    explicit FactoryInstall(const FactoryModel& model);

    const juce::File& folder() const noexcept { return store.installFolder(); }
    bool ready() const noexcept { return copied; }
    ScopedTestEnvironment& environment() noexcept { return store.environment(); }

private:
    PrivateTestStore store;
    bool copied = false;
};

// The model's list as kept in the tree.
FactoryList readFactoryList(const FactoryModel& model);

// The preset's database identity ("D3F0_4").
std::string databaseIdOf(const FactoryModel& model, const FactoryPreset& entry);

// The library's balance is the factory's one measure (factory/FactoryLevel.h): note 60 held
// for its span, the loudest window on the left channel, within its tolerance of the
// reference. The held level of a chord is compared between takes over the second second of
// a two-second hold, when the slowest attack has settled.
inline constexpr double kLevelHoldSeconds = factory_level::kSpanSeconds;
inline constexpr double kLevelWindowStartSeconds = 1.0;

// RMS of both channels together over samples [begin, end).
double stereoRms(const std::vector<float>& left, const std::vector<float>& right, size_t begin,
                 size_t end);
// The factory's level of a take's left channel, in dBFS.
double factoryLevelDbfs(const std::vector<float>& left, double sampleRate);

// The voicing the preset's text asks for: polyphonic unless its play mode is one of the
// single-voice priorities (mono, legato) or unison is on; absent keys take the program
// record's defaults.
bool playsPolyphonic(const FactoryPreset& entry);
// The factory gives every polyphonic sound this many voices.
inline constexpr int kFactoryPolyphony = 16;

// Stereo render of one held note and its release through the engine interface. A tenth of
// a second of silence comes first and is not kept: the engine's output gain glides (40 ms)
// from the previous preset's general volume to the new one.
struct NoteRender
{
    std::vector<float> left, right;
    size_t releaseStart = 0;
};
NoteRender renderNote(IVelmoraPlugin& lib, double sampleRate, int note, double heldSeconds,
                      double afterSeconds);
