#pragma once
// A temporary installation holding a copy of the staged engine E factory store of one model,
// with the model's registry key pointing at it, and a render helper for its presets.
#include "engine_framework/SessionPaths.h"
#include "engines/dovrel/plugin/dovrelLib.h"
#include "factory/FactoryList.h"
#include "tests/support/PrivateTestStore.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

struct FactoryModel
{
    dovrel::DovrelModel model;
    const char* stagedFolder; // "Dovrel3" or "DovrelQX"
    const char* sourceFolder; // factory/<folder> in the tree
    const char* database;     // "5.wvdtb" or "4.wvdtb"
    const char* instrumentName;
};

inline const FactoryModel factoryModels[] = {
    {dovrel::DovrelModel::model3, "Dovrel3", "dovrel3", "5.wvdtb", "DOVREL"},
    {dovrel::DovrelModel::modelQX, "DovrelQX", "dovrelqx", "4.wvdtb", "DOVREL QX"},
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

// Stereo render of one held note and its release through the engine interface.
struct NoteRender
{
    std::vector<float> left, right;
    size_t releaseStart = 0;
};
NoteRender renderNote(IVelmoraPlugin& lib, double sampleRate, int note, double heldSeconds,
                      double afterSeconds);
