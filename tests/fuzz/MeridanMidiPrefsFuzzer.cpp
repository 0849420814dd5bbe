// Engine F's MIDI assignment file ("midi.prefs"): any bytes as the file, read into a fresh
// controller manager; then every controller the file may have assigned is played once and
// its values handed to an owner, so an assignment outside the tables would be caught.

#include "engines/meridan/plugin/VelmoraMidiManager.h"
#include "tests/fuzz/FuzzScratchFile.h"

#include <cstdlib>

namespace
{
class Owner final : public meridan::MidiParameterSink
{
public:
    void controllerValue(int32_t index, float value) noexcept override
    {
        if (index < 0 || index >= meridan::VelmoraMidiManager::kNumParameters || value < 0.0f ||
            value > 1.0f)
            std::abort();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::File file(juce::String(fuzzScratchPath("meridan-midi-prefs")));
    if (!writeFuzzScratch(file.getFullPathName().toStdString(), data, size))
        return 0;
    Owner owner;
    meridan::VelmoraMidiManager manager;
    manager.setOwner(&owner);
    (void)manager.loadSettings(file);
    if (manager.getChannel() < 0 || manager.getChannel() > 16)
        std::abort();
    for (int controller = 0; controller < 128; ++controller)
        manager.applyControllerAssignments(controller, 127);
    manager.drainOnMessageThread();
    return 0;
}
