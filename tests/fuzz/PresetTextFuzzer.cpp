// Preset-text reader (and the controller map reader, which shares its word reading): any
// bytes as "Parametres" and as "save/controlMidi".

#include "engine_framework/CWinFileIO.h"
#include "engine_framework/ControllerMap.h"
#include "engine_framework/ParameterKeyTable.h"
#include "engine_framework/PresetNode.h"
#include "engine_framework/PresetText.h"
#include "engine_framework/SessionPaths.h"
#include "engine_framework/TextNumbers.h"
#include "tests/fuzz/FuzzScratchFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A fixed table of 205 keys, K0 to K204 by index, with the first two replaced by the names the
// seed texts use.
class Keys final : public ParameterKeyTable
{
public:
    Keys()
    {
        // The count must match the bound in getKey and the first number of controllerLayout.
        for (int p = 0; p < 205; ++p)
            keys.push_back("K" + std::to_string(p));
        keys[0] = "WIDTH_OSC1";
        keys[1] = "CUTOFF_FILTER";
    }
    int32_t findParameter(const char* key) const override
    {
        // An exact, case-sensitive search: "K3" gives 3, while "K0" gives -1 because index 0 was
        // renamed to WIDTH_OSC1.
        for (size_t p = 0; p < keys.size(); ++p)
            if (keys[p] == key)
                return static_cast<int32_t>(p);
        return -1;
    }
    const char* getKey(int32_t p) const override
    {
        // The pointer stays valid as long as the table lives, since keys is not changed after
        // construction.
        return p >= 0 && p < 205 ? keys[static_cast<size_t>(p)].c_str() : nullptr;
    }

private:
    std::vector<std::string> keys;
};

// The shape of engine E's controller map: parameters 0 to 204, lines for those below 156
// and for 170 to 184.
constexpr ControllerMap::Layout controllerLayout{
    205, 156, [](int32_t p) { return (p >= 0 && p < 156) || (p >= 170 && p <= 184); }};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once and shared by all inputs; it is const, so no input can alter it for the next.
    static const Keys keys;
    const auto& path = fuzzScratchPath("preset");
    if (!writeFuzzScratch(path, data, size))
        return 0;

    SessionPaths paths("Velmora:Wavorium:Fuzz", "DOVREL");
    CWinFileIO file(&paths);
    if (file.open(path.c_str(), "rt") != CCPFileIO::ok)
        return 0;
    PresetTextValues values(keys);
    PresetNode entry;
    PresetText::read(file, values, &entry);

    // The preset reader has moved the position, so the map reader needs a rewind to see the same
    // bytes from the start.
    file.seek(0);
    ControllerMap map(controllerLayout);
    map.read(file, keys);
    for (const auto c : map.controllerOfParameter)
        if (c < -1 || c > 127)
            __builtin_trap();

    // The file object's own number reads on the same bytes.
    file.seek(0);
    // At most 64 float and integer pairs, ending at the first read that is not ok; after a failed
    // float the integer is not tried.
    for (int i = 0; i < 64; ++i)
    {
        float f = 0.0f;
        int32_t n = 0;
        if (file.readFloat(&f) != CCPFileIO::ok || file.readInt(&n) != CCPFileIO::ok)
            break;
    }
    file.close();

    // The input has no terminating zero, which c_str() on this copy supplies. A zero byte inside
    // the input ends the text early for both parsers.
    const std::string text(reinterpret_cast<const char*>(data), size);
    float f = 0.0f;
    int32_t n = 0;
    TextNumbers::parseFloatPrefix(text.c_str(), f);
    TextNumbers::parseIntPrefix(text.c_str(), n);
    return 0;
}
