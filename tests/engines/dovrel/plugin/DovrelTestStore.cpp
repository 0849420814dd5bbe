/*
 * Sets up one model's private store by handing its folder name and registry key to
 * PrivateTestStore, whose helpers then write the preset and controller map files.
 */
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"

namespace dovrel
{

namespace
{
const char* folderOf(DovrelModel model)
{
    return model == DovrelModel::model3 ? "Dovrel3" : "DovrelQX";
}
} // namespace

// The paths are made twice because the base is constructed before sessionPaths exists.
DovrelTestStore::DovrelTestStore(DovrelModel model, bool installed)
    : PrivateTestStore(folderOf(model), makeDovrelSessionPaths(model)->getRegistryKey(), installed)
    , sessionPaths(makeDovrelSessionPaths(model))
{
}

void DovrelTestStore::addPreset(int b, int s, int p, const std::string& name,
                                const std::string& parameters) const
{
    addPresetName(b, s, p, name);
    addPresetParameters(b, s, p, parameters);
}

void DovrelTestStore::addControllerMap(const std::string& text) const
{
    writeText("save/controlMidi", text);
}
} // namespace dovrel
