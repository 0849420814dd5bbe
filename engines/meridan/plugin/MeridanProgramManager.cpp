/*
 * Supplies the word lists for program types and characteristics and scans the program presets with
 * a table built from them; the multi manager registers the same lists for its own keys.
 */
#include "engines/meridan/plugin/MeridanProgramManager.h"

namespace meridan
{
const std::initializer_list<const char*>& MeridanProgramManager::programTypes()
{
    // The static also keeps the array behind the list alive for the whole run. A list local to the
    // call would leave callers with a dangling reference.
    static const std::initializer_list<const char*> types = {
        "Bass",  "Brass", "Efx",        "Fm",    "Guitar",   "Lead",
        "Organ", "Pad",   "Percussive", "Piano", "Sequence", "Strings"};
    return types;
}

const std::initializer_list<const char*>& MeridanProgramManager::programCharacteristics()
{
    static const std::initializer_list<const char*> characteristics = {
        "Acid",  "Agressive", "Ambient",  "Bizarre", "Bright", "Complex",
        "Dark",  "Digital",   "Ensemble", "Funky",   "Hard",   "Long",
        "Noise", "Quiet",     "Short",    "Simple",  "Soft",   "Soundtrack"};
    return characteristics;
}

MeridanProgramManager::MeridanProgramManager(const VelmoraFindFolder& folder)
    : VelmoraPresetManager(kKind, folder)
{
    // The table has to be complete here, since the scan below receives it.
    PresetAttributeTable keys;
    keys.addKey("Type", 12, 0);
    keys.addValues("Type", programTypes());
    keys.addKey("Characteristics", 13, 1);
    keys.addValues("Characteristics", programCharacteristics());
    scanPresets("MeridanProgram", ".mdp", keys, "New_Prog");
    setValuesIgnoreCase(true);
}
} // namespace meridan
