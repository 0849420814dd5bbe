#pragma once

// The filter manager of engine F's multis, bound to the two program filter managers:
// selecting a multi first selects its "Program2" in the lower and its "Program1" in the
// upper program filter manager (a program that is not listed plays the default program),
// then loads the multi's own data on top. Selecting another program in either part
// rewrites the current multi's reference and marks it modified; a part's program with
// unsaved changes marks the multi modified. Multis sort by "Mode" descending ("Whole",
// "Split", "Dual", then those without), by name within a mode, and are listed with the
// prefix "w: ", "s: " or "d: " of their mode.
//
// Its state record is three filter records back to back: the multi's, the lower
// program's, the upper program's. Listeners added here also hear both program filter
// managers.
//
// Message thread only. Created after both program filter managers, destroyed before them.

#include "engines/meridan/plugin/StateChunk.h"
#include "engines/meridan/plugin/VelmoraPresetFilterManager.h"

namespace meridan
{
// Parameter changes a user interface may forward (engine F has no editor here).
class VMParameterListener
{
public:
    virtual ~VMParameterListener() = default;
    virtual void parameterChanged(int index, float value) = 0;
    virtual void parameterGestureChanged(int, bool) {}
};

class MeridanMultiFilterManager : public VelmoraPresetFilterManager,
                                  public VelmoraPresetFilterManagerListener,
                                  public VMParameterListener,
                                  public VelmoraStateManager
{
public:
    static constexpr int kLowerFilterId = 0;
    static constexpr int kUpperFilterId = 1;
    static constexpr int kMultiFilterId = 2;
    static constexpr int kMultiModeParameter = 971;
    static constexpr int kPartSelectionParameter = 1016;

    MeridanMultiFilterManager(MeridanProgramFilterManager& lowerFilter,
                              MeridanProgramFilterManager& upperFilter);
    ~MeridanMultiFilterManager() override;

    void addListener(VelmoraPresetFilterManagerListener* listener) override;
    void removeListener(VelmoraPresetFilterManagerListener* listener) override;
    void getPresetNames(juce::StringArray& names) override;
    // force is ignored: the programs are always selected again (reverted and reloaded).
    void selectPreset(VelmoraPreset* multi, bool force) override;
    void restoreState(juce::InputStream& input) override;
    void saveState(juce::OutputStream& output) override;

    void presetFilterChanged(int code, int a, int b, VelmoraPreset* preset) override;
    // 971: the current multi's "Mode" (Whole, Dual, Split); 1016: the part chosen (posts 12).
    void parameterChanged(int index, float value) override;

    int getPartSelection() const noexcept { return partSelection; }
    MeridanProgramFilterManager& getLowerFilter() const noexcept { return lowerFilter; }
    MeridanProgramFilterManager& getUpperFilter() const noexcept { return upperFilter; }

private:
    void followProgram(MeridanProgramFilterManager& filter, VelmoraPreset*& last,
                       const char* reference);

    MeridanProgramFilterManager& lowerFilter;
    MeridanProgramFilterManager& upperFilter;
    VelmoraPreset* lastLowerProgram = nullptr;
    VelmoraPreset* lastUpperProgram = nullptr;
    int partSelection = 0;
};
} // namespace meridan
