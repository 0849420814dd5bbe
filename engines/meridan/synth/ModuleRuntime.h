#pragma once

// The life cycle every module kind shares, dispatched by the kind in the state's header
// word: init when a state is bound to a slot, process once per 32-sample block, port
// lookup when wiring connections, reset before the state goes back to its pool. The
// per-kind parameter routines (load the whole record, set one parameter) work on records.
//
// Kinds whose modules are not built yet run as silent stand-ins: their signal outputs are
// fresh buffers cleared every block, their control outputs 0.
//
// Audio thread (and the kernel's set-up before audio runs); allocation-free.

#include "engines/meridan/synth/ConnectionRecord.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModulePool.h"
#include "engines/meridan/synth/ModuleState.h"

namespace meridan
{
// Output ports a stand-in of the kind offers (0 for kinds without ports).
int standInPortCount(int kind) noexcept;

void initModule(ModuleState& state, int kind, ModuleRecord* record, int tag,
                KernelContext* context) noexcept;
void processModule(ModuleState& state, const ConnectionEntry* connections,
                   const ModulePort* const* sources, const int* portCounts) noexcept;
// The same module of count (up to 4) voices of one part, one connection layout (so one
// portCounts): what processModule gives for each in turn, with the kinds whose samples are
// one long chain of dependent steps (filters, plain distortions, the oscillators'
// emphasis) run side by side to use
// the time each spends waiting.
void processModuleGroup(ModuleState* const* states, const ConnectionEntry* const* connections,
                        const ModulePort* const* const* sources, int count,
                        const int* portCounts) noexcept;
// Output port index of the module, or null (kind 62, or an index beyond the module).
ModulePort* modulePort(ModuleState& state, int index) noexcept;
// pools: where a wrapped module goes back to (CEffectSlot).
void resetModule(ModuleState& state, const ModulePoolSet* pools) noexcept;

// The parameter routines of the kinds: load a whole stored record (values, count), and set
// one parameter writing the display value and unit code for the host's report. Unknown
// parameters are ignored (display 0, unit 7).
void loadParameters(ModuleRecord& record, const int16_t* values, int count) noexcept;
void setModuleParameter(ModuleRecord& record, int parameter, int16_t value, float& display,
                        int& unit) noexcept;

// CEffectSlot: returns the wrapped module to its pool and empties the slot.
void releaseWrapped(ModuleState& slot, const ModulePoolSet* pools) noexcept;
// CEffectSlot: takes a module of the inner kind from the slot's pool and initialises it
// (tag 1). False when the pool is missing or exhausted (the slot stays empty).
bool wrapModule(ModuleState& slot, int innerKind, ModuleRecord* innerRecord,
                const ModulePoolSet* pools) noexcept;
} // namespace meridan
