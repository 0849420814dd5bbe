#pragma once

// Engine F's program presets: every ".mdp" file (root element "MeridanProgram") under the
// installation folder, with the program attribute table ("Type" in column 0, the
// multi-valued "Characteristics" in column 1, then "Demo" and "Fact_User") and the
// preferred-preset file "prefered_preset_0.prefs". Scans once, in its constructor.
// Message thread only.

#include "engines/meridan/plugin/VelmoraPresetManager.h"

namespace meridan
{
class MeridanProgramManager : public VelmoraPresetManager
{
public:
    static constexpr int kKind = 0;

    explicit MeridanProgramManager(const VelmoraFindFolder& folder);

    // The program types and characteristics both kinds of table offer.
    static const std::initializer_list<const char*>& programTypes();
    static const std::initializer_list<const char*>& programCharacteristics();
};
} // namespace meridan
