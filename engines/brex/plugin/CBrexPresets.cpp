// CBrex's preset texts, the default preset, the load of the current preset, selection
// over the shared bank tree, and the parameter names and display texts. Message thread.

#include "engine_framework/BankTree.h"
#include "engine_framework/CCPFileIO.h"
#include "engine_framework/ParameterValue.h"
#include "engine_framework/PresetPath.h"
#include "engine_framework/PresetText.h"
#include "engines/brex/plugin/BrexConversions.h"
#include "engines/brex/plugin/BrexParameterNames.h"
#include "engines/brex/plugin/CBrex.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace brex
{
namespace
{
using T = BrexParameterTable;

constexpr size_t kNameCapacity = 1024;

// Fills the program from a preset text: number keys, cords by source name; the keys a text
// cannot set, and words that are no keys, take their value and drop it.
class BrexTextSink final : public PresetTextSink
{
public:
    explicit BrexTextSink(CBrex& owner)
        : engine(owner)
    {
    }
    bool isValueKey(const std::string& word) const override
    {
        return T::indexOfKey(word.c_str()) >= 0 && !isCordKey(word);
    }
    void setValue(const std::string& key, float value) override
    {
        engine.setProgramValueByKey(key.c_str(), value);
    }
    void setMatrixLine(int32_t, int32_t) override {}
    bool isCordKey(const std::string& word) const override
    {
        return T::isCord(T::indexOfKey(word.c_str()));
    }
    void setCord(const std::string& key, const std::string& sourceName) override
    {
        engine.setProgramValueByKey(
            key.c_str(),
            static_cast<float>(BrexConversions::patchSourceOfName(sourceName.c_str())));
    }
    bool unknownWordsTakeAValue() const override { return true; }
    // An attribute word holds a key and a value of 119 characters each and the "=".
    size_t maxWordLength() const override { return 239; }

private:
    CBrex& engine;
};

std::string cut(const std::string& text)
{
    return text.size() < kNameCapacity ? text : text.substr(0, kNameCapacity - 1);
}
} // namespace

void CBrex::setProgramValueByKey(const char* key, float value) noexcept
{
    const int32_t index = T::indexOfKey(key);
    // A text may hold any number; it is taken as the parameter entry takes it.
    if (index < 0 || !ParameterValue::admit(value, T::isNormalised(index)))
        return;
    const int32_t at = T::info(index).textFloat;
    if (at > 0)
        program.values[at] = value;
}

void CBrex::loadDefaultPreset()
{
    for (int32_t p = T::kFirstSlice; p <= T::kLastSlice; ++p)
        setParameter(p, -1.0f);
    std::snprintf(program.name, sizeof program.name, "%s", "defaut");
    for (int32_t p = 0; p < T::kIndexCount; ++p)
    {
        const auto& row = T::info(p);
        if (!std::isnan(row.defaultValue) && row.textFloat > 0)
            program.values[row.textFloat] = row.defaultValue;
    }
    // Floats no preset text reaches.
    program.values[0] = BrexProgram::kMarker;
    const struct
    {
        int32_t at;
        float value;
    } fixed[] = {{702, 0.5f}, {703, 0.0f}, {709, 1.0f}, {85, 0.5f},
                 {102, 0.5f}, {119, 0.5f}, {561, 0.2f}, {776, 0.0f}};
    for (const auto& v : fixed)
        program.values[v.at] = v.value;
    for (const int32_t p : {358, 359, 368, 369, 370, 371, 372, 373, 374, 375, 376, 377, 378})
        program.values[T::programFloatOf(p)] = 0.0f;
    for (int32_t at = 685; at <= 694; ++at)
        program.values[at] = 0.0f;
    for (int32_t at = 698; at <= 700; ++at)
        program.values[at] = 0.0f;
}

void CBrex::refreshCounts() noexcept
{
    presetPosition.refresh(tree);
}

int32_t CBrex::loadCurrentPreset()
{
    // The selection state is read by the render (MIDI program and bank changes): it is
    // written only with the render kept out.
    const ExclusiveSection section(guard);
    refreshCounts();
    if (tree == nullptr)
        return 1;
    auto& at = presetPosition;
    // The text is opened first: when it is missing, the program and the core both keep the
    // previous preset, rather than a record of defaults the core never heard of.
    int32_t b = at.bank, s = at.subBank, p = at.preset;
    PresetNode* entry = tree->toHomePosition(b, s, p);
    auto file = tree->openParameterFileForLoad(b, s, p, entry);
    if (file == nullptr)
        return 1;

    silence();
    loadDefaultPreset();
    at.bankName = cut(tree->getBankName(at.bank));
    at.subBankName = cut(tree->getSubBankName(at.bank, at.subBank));
    at.presetName = cut(tree->getPresetName(at.bank, at.subBank, at.preset));
    at.rememberNames();
    writeProgramPath();
    BrexTextSink sink(*this);
    PresetText::readAndClose(std::move(file), sink, entry);
    setProgram(0);
    updateDisplay();
    return 0;
}

int32_t CBrex::selectPreset(int32_t bank, int32_t subBank, int32_t preset)
{
    const ExclusiveSection section(guard);
    auto& at = presetPosition;
    at.moveTo(tree, bank, subBank, preset);
    program.values[695] = PresetPosition::fraction(at.bank, at.bankCount);
    program.values[696] = PresetPosition::fraction(at.subBank, at.subBankCount);
    program.values[697] = PresetPosition::fraction(at.preset, at.presetCount);
    return loadCurrentPreset();
}

void CBrex::writeProgramPath()
{
    const auto& at = presetPosition;
    const auto path = PresetPath::join(at.bankName, at.subBankName, at.presetName);
    std::snprintf(program.path, sizeof program.path, "%s", path.c_str());
}

void CBrex::splitProgramPath()
{
    const auto parts = PresetPath::split(program.path, kNameCapacity);
    presetPosition.bankName = parts.bank;
    presetPosition.subBankName = parts.subBank;
    presetPosition.presetName = parts.preset;
}

void CBrex::relocateByNames()
{
    // The first bank, sub-bank and preset with the remembered names; a name not found
    // leaves that level at 0. The render reads the selection: it changes with the render
    // kept out.
    const ExclusiveSection section(guard);
    presetPosition.relocate(tree);
}

// ---------------------------------------------------------------------------------------
// Names and display texts

void CBrex::getParameterName(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    // The caller's buffer holds 14 bytes at least.
    if (index >= 0 && index < BrexParameterNames::kShortNameCount)
        std::snprintf(text, 14, "%s", BrexParameterNames::shortNames[index]);
    else
        std::snprintf(text, 14, "param %d", static_cast<int>(index));
}

const char* CBrex::getParameterLongName(int index)
{
    textBuffer[0] = 0;
    if (index >= 0 && index < BrexParameterNames::kLongNameCount &&
        BrexParameterNames::longNames[index] != nullptr)
        std::snprintf(textBuffer, sizeof textBuffer, "%s", BrexParameterNames::longNames[index]);
    return textBuffer;
}

void CBrex::getParameterDisplay(VstInt32 index, char* text)
{
    if (text != nullptr)
        std::snprintf(text, kVstMaxParamStrLen + 1, "%.4f",
                      static_cast<double>(getParameter(index)));
}

} // namespace brex
