// Build-time program: computes the analog oscillator's step tables (DovrelStepTableBuilder.h),
// the wave oscillator's waves (DovrelWaveTableBuilder.h) and the sine and exponential tables
// (DovrelSineTableBuilder.h) and writes them as a C++ source of constant float arrays to the file
// named by its only argument. Every value is written as an exact hexadecimal literal, so the
// compiled tables hold the very floats the recipe computes.

#include "engines/dovrel/synth/DovrelSineTableBuilder.h"
#include "engines/dovrel/synth/DovrelStepTableBuilder.h"
#include "engines/dovrel/synth/DovrelWaveTableBuilder.h"

#include <cstdio>
#include <vector>

namespace
{
void writeArray(std::FILE* out, const char* name, const std::vector<float>& table)
{
    std::fprintf(out, "\nalignas(64) const float %s[%zu] = {\n", name, table.size());
    for (size_t i = 0; i < table.size(); ++i)
        std::fprintf(out, "%a,%s", static_cast<double>(table[i]), i % 8 == 7 ? "\n" : " ");
    std::fprintf(out, "};\n");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated at build time by DovrelTableGenerator; do not edit.\n\n"
                      "#include \"engines/dovrel/synth/DovrelSineTableData.h\"\n"
                      "#include \"engines/dovrel/synth/DovrelStepTableData.h\"\n"
                      "#include \"engines/dovrel/synth/DovrelWaveTableData.h\"\n\n"
                      "namespace dovrel\n{\n");
    for (const auto& recipe : dovrel::kDovrelStepTableRecipes)
        writeArray(out, recipe.name, dovrel::buildDovrelStepTable(recipe));
    writeArray(out, "kDovrelWaveRows", dovrel::buildDovrelWaveTable());
    writeArray(out, "kDovrelLfoSine", dovrel::buildDovrelLfoSine());
    writeArray(out, "kDovrelChorusSine", dovrel::buildDovrelChorusSine());
    writeArray(out, "kDovrelChorusExponential", dovrel::buildDovrelChorusExponential());
    writeArray(out, "kDovrelReferenceTone", dovrel::buildDovrelReferenceTone());
    std::fprintf(out, "} // namespace dovrel\n");
    if (std::fclose(out) != 0)
    {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
