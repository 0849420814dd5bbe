#pragma once

// A private engine E store for one test: the model's registry key pointing at a fresh
// installation folder (or left out), helpers to lay out the numbered preset folders and
// other files, and a recorder of the notices shown meanwhile.

#include "engine_framework/SessionPaths.h"
#include "engines/dovrel/plugin/dovrelLib.h"
#include "tests/support/PrivateTestStore.h"

#include <memory>
#include <string>

namespace dovrel
{

class DovrelTestStore : public PrivateTestStore
{
public:
    explicit DovrelTestStore(DovrelModel model = DovrelModel::model3, bool installed = true);

    const SessionPaths* paths() const noexcept { return sessionPaths.get(); }

    // The preset's name and parameter files (an empty text still leaves the file).
    void addPreset(int b, int s, int p, const std::string& name,
                   const std::string& parameters) const;
    // An empty controller map file, so that the engine finds one.
    void addControllerMap(const std::string& text = "") const;

private:
    std::unique_ptr<SessionPaths> sessionPaths;
};
} // namespace dovrel
