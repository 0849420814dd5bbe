// Dovrel: names and display texts of the parameter set, from the parameter table. Display
// texts are built from the stored values (never from an argument) by the display function
// each row names.
//
// Message thread (the texts live in the instance's one text buffer until the next call).

#include "engines/dovrel/plugin/Dovrel.h"

#include "engines/dovrel/plugin/DovrelParameterTable.h"
#include "engines/dovrel/plugin/DovrelTextWriter.h"

#include <cstdio>

namespace dovrel
{

void Dovrel::getParameterName(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    // Hosts hand out short buffers: nine characters (and the terminator) cover every name
    // and "Param <index>" for the indices in use.
    constexpr size_t shortNameCapacity = 16;
    const char* name = DovrelParameterTable::shortName(static_cast<int32_t>(index));
    if (name != nullptr)
        std::snprintf(text, shortNameCapacity, "%s", name);
    else
        std::snprintf(text, shortNameCapacity, "Param %d", static_cast<int>(index));
}

const char* Dovrel::getParameterLongName(int index)
{
    std::snprintf(textBuffer, sizeof(textBuffer), "%s", DovrelParameterTable::longName(index));
    return textBuffer;
}

const char* Dovrel::getParameterDisplay(int index)
{
    DovrelTextWriter out(textBuffer, sizeof(textBuffer));
    if (index < 0 || index > DovrelParameterKeys::lastKeyedParameter)
        return textBuffer;
    const auto& row = DovrelParameterTable::at(index);
    if (row.display != nullptr)
        row.display(out, DovrelHandOver(*this, synth, static_cast<float>(tempo)), row,
                    getParameter(index));
    return textBuffer;
}
} // namespace dovrel
