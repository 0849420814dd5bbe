#pragma once

// A private engine E store for one test: the model's registry key pointing at a fresh
// installation folder (or left out), helpers to lay out the numbered preset folders and
// other files, and a recorder of the notices shown meanwhile.

#include "engine_framework/SessionPaths.h"
#include "engines/dovrel/plugin/dovrelLib.h"
#include "tests/support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dovrel
{

class DovrelTestStore
{
public:
    explicit DovrelTestStore(DovrelModel model = DovrelModel::model3, bool installed = true);
    ~DovrelTestStore();

    const SessionPaths* paths() const noexcept { return sessionPaths.get(); }
    const juce::File& installFolder() const noexcept { return folder; }

    juce::File file(const juce::String& relative) const { return folder.getChildFile(relative); }
    void writeText(const juce::String& relative, const std::string& text) const;
    std::string readText(const juce::String& relative) const;

    void addBank(int b, const std::string& nameFileText) const;
    void addSubBank(int b, int s, const std::string& name) const;
    void addPreset(int b, int s, int p, const std::string& name,
                   const std::string& parameters) const;
    // An empty controller map file, so that the engine finds one.
    void addControllerMap(const std::string& text = "") const;

    static std::vector<std::pair<std::string, std::string>>& notices();

private:
    ScopedTestEnvironment environment;
    juce::File folder;
    std::unique_ptr<SessionPaths> sessionPaths;
};
} // namespace dovrel
