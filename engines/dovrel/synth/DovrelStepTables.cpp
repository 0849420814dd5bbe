#include "engines/dovrel/synth/DovrelStepTables.h"

#include "engines/dovrel/synth/DovrelStepTableData.h"

namespace dovrel
{

namespace
{
// Constant data, compiled in: nothing to build at start.
const DovrelStepTables kTables = {
    {kDovrelStepSaw44, 16384, 512},
    {kDovrelStepEdge44, 16384, 512},
    {kDovrelStepEdge48, 34950, 1024},
    {kDovrelStepAny96, 52688, 2048},
};
} // namespace

const DovrelStepTables& dovrelStepTables()
{
    return kTables;
}
} // namespace dovrel
