#pragma once

// Engine F's multi presets: every ".mdm" file (root element "MeridanMulti") under the
// installation folder. A multi plays two programs of the program manager: "Program1" the
// upper part, "Program2" the lower part, which does not sound in the "Mode" "Whole" (a
// multi without "Mode" counts as not Whole). The multi is indexed and found under the
// characteristics and program attributes of the programs that sound in it, as well as its
// own; an identifier the program manager does not list stands for its default program.
// Preferred-preset file "prefered_preset_1.prefs". Scans once, in its constructor.
// Message thread only; created after the program manager, destroyed before it.

#include "engines/meridan/plugin/MeridanProgramManager.h"

namespace meridan
{
class MeridanMultiManager : public VelmoraPresetManager
{
public:
    static constexpr int kKind = 1;
    static constexpr const char* kUpperProgram = "Program1";
    static constexpr const char* kLowerProgram = "Program2";
    static constexpr const char* kMode = "Mode";
    static constexpr const char* kWhole = "Whole";

    MeridanMultiManager(const VelmoraFindFolder& folder, MeridanProgramManager& programs);

    // Both managers' keys, the multis' first (a key both index appears twice).
    void getCategoryKeys(juce::StringArray& keys) override;
    // The multis' values, then (but for "Fact_User") the programs', without duplicates.
    void getCategoryValues(const juce::String& key, juce::StringArray& values) override;
    // "Default" playing the default program in both parts, "Whole".
    VelmoraPreset* getDefaultPreset() override;
    void rebuildIndex() override;
    // The multis with the value themselves, and (but for "Fact_User") those that play a
    // program with it in a part that sounds. Brings the program index up to date first.
    void getPresetIdsFor(const juce::String& key, const juce::String& value,
                         std::set<juce::String>& identifiers) override;

    MeridanProgramManager& getProgramManager() const noexcept { return programManager; }

private:
    MeridanProgramManager& programManager;
};
} // namespace meridan
