/*
 * Puts the plugin interface in front of one Dovrel instance, to which most calls are passed on.
 * Each call that needs the instance tests for it first, because closing through the dispatcher
 * deletes it while this object lives on; the call then gives a fixed answer or does nothing. The
 * performance settings go through a small table that maps setting types to parameters, and the
 * names and counts of presets come from the instance's bank tree. The functions at the end create
 * the object together with the store paths of the chosen model.
 */
#include "engines/dovrel/plugin/dovrelLib.h"

#include "engine_framework/BankTree.h"
#include "engine_framework/PerfSettings.h"
#include "engine_framework/SessionPaths.h"
#include "engines/dovrel/plugin/Dovrel.h"
#include "engines/dovrel/plugin/DovrelParameterTable.h"
#include "engines/shared/ZeroedPages.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace dovrel
{

namespace
{
namespace P = DovrelParameter;
constexpr int pitchBendRangeParameter = P::pitchBendRange;
constexpr int unisonParameter = P::unisson;
constexpr int voicesParameter = P::nbrVoices;
constexpr int playModeParameter = P::modeJeux;
constexpr int delaySyncParameter = P::synchroDelay;
constexpr int lfo1SyncParameter = P::qxLfo1Sync;
constexpr int lfo2SyncParameter = P::qxLfo2Sync;

void copyOut(char* text, const std::string& value)
{
    // A null target is ignored, and a longer value is cut to fit the terminator into
    // kTextBufferSize.
    if (text != nullptr)
        std::snprintf(text, IVelmoraPlugin::kTextBufferSize, "%s", value.c_str());
}

using S = PerfSetting::Kind;

// Pitch-bend range 1 to 12 in steps, the poly mode ("Unison" and "Poly", the object's own
// code), the voice count as a number; tempo sync reads the delay's and reads -1 when on.
constexpr PerfSettings perf{{
    {},
    {0xC01, S::steps, 11, 11, -1, {pitchBendRangeParameter}},
    {6},
    {0, S::whole, 0, 0, -1, {voicesParameter}},
    {},
    {-1, S::sync, 0, 0, -1, {delaySyncParameter, lfo1SyncParameter, lfo2SyncParameter}},
}};
} // namespace

// The paths stay the caller's property; ownedPaths remains empty.
dovrelLib::dovrelLib(audioMasterCallback hostCallback, const SessionPaths* paths)
    : instance(new Dovrel(hostCallback, paths))
{
}

// The instance is given a pointer into ownedPaths, so that member has to be declared before
// instance in the class: members are initialized in order of declaration, not in the order written
// here.
dovrelLib::dovrelLib(audioMasterCallback hostCallback, std::unique_ptr<SessionPaths> paths)
    : ownedPaths(std::move(paths))
    , instance(new Dovrel(hostCallback, ownedPaths.get()))
{
}

dovrelLib::~dovrelLib()
{
    // Deleted in the body, and so before ownedPaths is destroyed. After effClose the pointer is
    // null and the delete does nothing.
    delete instance;
    instance = nullptr;
}

int dovrelLib::getPerfParamInfo(int type)
{
    // Answered from the constant table, so it works without an instance.
    return perf.info(type);
}

int dovrelLib::getPerfParam(int type)
{
    if (instance == nullptr)
        return 0;
    // Type 2 runs against its parameter: unison on (above 0.5) reads as 0, off as 1.
    // setPerfParam() applies the same inversion, with 0 switching unison on and any other value
    // switching it off.
    if (type == 2)
        return instance->getParameter(unisonParameter) > 0.5f ? 0 : 1;
    return perf.read(type, [this](int32_t p) { return instance->getParameter(p); });
}

void dovrelLib::setPerfParam(int type, int value)
{
    if (instance == nullptr)
        return;
    if (type == 2)
        return instance->setParameter(unisonParameter, value == 0 ? 1.0f : 0.0f);
    perf.write(type, value, [this](int32_t p, float v) { instance->setParameter(p, v); });
}

VstIntPtr dovrelLib::dispatcher(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    if (instance == nullptr)
        return 0;
    // The result is taken before the pointer is cleared. Without the clearing, the destructor
    // would delete the instance a second time.
    const VstIntPtr result = instance->dispatcher(opcode, index, value, ptr, opt);
    // The VST 2 base runs its close handling and deletes the instance itself.
    if (opcode == effClose)
        instance = nullptr;
    return result;
}

void dovrelLib::processReplacing(float** inputs, float** outputs, int frames)
{
    // Without an instance the output buffers are left untouched.
    if (instance != nullptr)
        instance->processReplacing(inputs, outputs, frames);
}

void dovrelLib::setSampleRate(float rate)
{
    if (instance == nullptr)
        return;
    instance->setSampleRate(rate);
    shared_synth::ZeroedPages::populateIfPlayed();
}

void dovrelLib::setParameter(int index, float value)
{
    if (instance != nullptr)
        instance->setParameter(index, value);
}

float dovrelLib::getParameter(int index)
{
    return instance != nullptr ? instance->getParameter(index) : 0.0f;
}

void dovrelLib::getParameterName(int index, char* text)
{
    if (text == nullptr)
        return;
    *text = 0;
    if (instance != nullptr)
    {
        // The name is written to a local buffer first, and the caller's text then gets a
        // terminated copy of it.
        char name[kTextBufferSize] = {};
        instance->getParameterName(index, name);
        copyOut(text, name);
    }
}

void dovrelLib::getParameterLongName(int index, char* text)
{
    if (text == nullptr)
        return;
    *text = 0;
    if (instance != nullptr)
        copyOut(text, instance->getParameterLongName(index));
}

bool dovrelLib::isFactoryBank(int bank)
{
    if (instance == nullptr)
        return true;
    const auto& tree = instance->getBankTree();
    // The index equal to getNumBanks() is the additional entry that the instance counts in its
    // bank menu. It is reported as factory, like any index for which the tree has no bank: with 3
    // banks, 3 gives true.
    if (bank == tree.getNumBanks() || tree.getBank(bank) == nullptr)
        return true;
    return tree.isFactoryBank(bank);
}

int dovrelLib::getNumBanks()
{
    // Counts the tree's banks without the additional menu entry. Without an instance this and
    // getNumPresets() answer -1, but getNumSubBanks() answers 0.
    return instance != nullptr ? instance->getBankTree().getNumBanks() : -1;
}

int dovrelLib::getNumSubBanks(int bank)
{
    return instance != nullptr ? instance->getSubBankCount(bank) : 0;
}

int dovrelLib::getNumPresets(int bank, int subBank)
{
    return instance != nullptr ? instance->getPresetCount(bank, subBank) : -1;
}

void dovrelLib::getBankName(char* text, int bank)
{
    if (instance == nullptr)
    {
        copyOut(text, "Error");
        return;
    }
    instance->getBankName(bank, text, kTextBufferSize);
}

void dovrelLib::getSubBankName(char* text, int bank, int subBank)
{
    if (instance == nullptr)
    {
        copyOut(text, "Error");
        return;
    }
    // A negative bank means the current one.
    if (bank < 0)
        bank = instance->getCurrentBank();
    copyOut(text, instance->getBankTree().getSubBankName(bank, subBank));
}

void dovrelLib::getPresetName(char* text, int bank, int subBank, int preset)
{
    if (instance == nullptr)
    {
        copyOut(text, "Error");
        return;
    }
    // Each negative index is replaced on its own: bank -1 with sub-bank 2 means sub-bank 2 of the
    // current bank.
    if (bank < 0)
        bank = instance->getCurrentBank();
    if (subBank < 0)
        subBank = instance->getCurrentSubBank();
    copyOut(text, instance->getBankTree().getPresetName(bank, subBank, preset));
}

void dovrelLib::selectPreset(int bank, int subBank, int preset)
{
    if (instance == nullptr)
        return;
    // Before and after, as the shared engine object does.
    shared_synth::ZeroedPages::populate();
    instance->selectPresetByIndex(bank, subBank, preset);
    // Has to follow the selection, because loading rewrites the parameters. A sound that arrives
    // with a play mode of exactly 0 is given 1; other values are kept.
    if (instance->getParameter(playModeParameter) == 0.0f)
        instance->setParameter(playModeParameter, 1.0f);
    shared_synth::ZeroedPages::populate();
}

bool dovrelLib::getVoiceMode(int* voices, bool* unison)
{
    if (instance == nullptr)
        return false;
    const bool isUnison = instance->getParameter(unisonParameter) > 0.5f;
    if (voices != nullptr)
    {
        // The parameter counts from 0, and its two top steps stand for larger numbers: 0 gives 1
        // voice, 7 gives 8, 8 gives 9 and so 16, 9 gives 10 and so 32.
        int n = static_cast<int>(instance->getParameter(voicesParameter) + 1.0f);
        if (n == 9)
            n = 16;
        else if (n == 10)
            n = 32;
        *voices = n;
    }
    if (unison != nullptr)
        *unison = isUnison;
    // False means either that unison is off or that there is no instance; in the second case
    // neither output is written.
    return isUnison;
}

int dovrelLib::resetParameters()
{
    if (instance == nullptr)
        return 0;
    // Tests everything before writing anything, so a refusal leaves the parameters as they were.
    // The result is 1 after writing, 2 or 3 when something is already in use, and 0 without an
    // instance.
    auto& d = *instance;
    if (d.getParameter(P::synthMode) < 0.5f)
    {
        // Model 3: the wheel routes 122..126.
        for (int p = P::wheelFreqA; p <= P::wheelFiltre; ++p)
            if (d.getParameter(p) >= 0.5f)
                return 3;
        // Reached only when all the wheel routes were below 0.5.
        d.setParameter(P::wheelFreqA, 1.0f);
        d.setParameter(P::wheelFreqB, 1.0f);
        d.setParameter(P::wheelLfoNoise, 0.0f);
        d.setParameter(P::speedLfo, 0.7187424f); // float bits 0x3F37FF80
        d.setParameter(P::synchroLfo, 0.0f);
        d.setParameter(P::sawLfo, 0.0f);
        d.setParameter(P::squareLfo, 0.0f);
        d.setParameter(P::triangleLfo, 1.0f);
        return 1;
    }
    if (d.getParameter(P::matrixLine8) != 0.0f)
        return 3;
    if (d.getParameter(P::matrixLine2) != 0.0f)
        return 2;
    d.setParameter(P::matrixLine8, 2048.0f);
    d.setParameter(P::matrixLine2, 15.0f);
    d.setParameter(P::matrixAmount2, 0.0f);
    d.setParameter(P::matrixAmount8, 0.2f);
    d.setParameter(P::qxLfo2Rate, 0.7f);
    d.setParameter(P::qxLfo2Sync, 0.0f);
    d.setParameter(P::qxLfo2Wave, 0.0f);
    return 1;
}

int dovrelLib::checkParameters()
{
    if (instance == nullptr)
        return 0;
    auto& d = *instance;
    if (d.getParameter(P::synthMode) < 0.5f)
        return 2;
    if (d.getParameter(P::matrixLine3) != 0.0f)
        return 3;
    d.setParameter(P::matrixLine3, 64.0f);
    d.setParameter(P::matrixAmount3, 0.75f);
    return 1;
}

int dovrelLib::checkState(bool reset, bool check)
{
    // Both parts run when both are asked for, the reset first, and the higher code is returned: 1
    // from the reset and 3 from the check give 3. A part not asked for counts as 0. The codes
    // differ in meaning between the two, so a 2 does not tell which part it came from.
    const int a = reset ? resetParameters() : 0;
    const int b = check ? checkParameters() : 0;
    return a > b ? a : b;
}

std::unique_ptr<SessionPaths> makeDovrelSessionPaths(DovrelModel model)
{
    const bool qx = model == DovrelModel::modelQX;
    // The values are matched to the fields of StoreIdentity by position, so their order must
    // follow its declaration. Only the first and third texts depend on the model; the rest is
    // shared by both.
    return std::make_unique<SessionPaths>(StoreIdentity{
        qx ? "Velmora:Wavorium:DovrelQX" : "Velmora:Wavorium:Dovrel3", "DOVREL",
        qx ? "Software\\Velmora\\Wavorium\\DovrelQX" : "Software\\Velmora\\Wavorium\\Dovrel3",
        "Your Dovrel is not correcty installed", ".dovbank",
        "Dovrel Preset File (*.dovbank)|*.dovbank||",
        static_cast<uint32_t>(vstFourCC('V', 'd', 'o', 'v')),
        static_cast<uint32_t>(vstFourCC('B', 'd', 'o', 'v')),
        static_cast<uint32_t>(vstFourCC('a', 's', 'u', 'p'))});
}

IVelmoraPlugin* createDovrelLib(audioMasterCallback hostCallback,
                                std::unique_ptr<SessionPaths> paths)
{
    // The function takes over the paths in every case. The caller owns the returned object, or
    // gets null when there are no paths, the instance is not usable or memory runs out.
    if (paths == nullptr)
        return nullptr;
    try
    {
        auto* lib = new dovrelLib(hostCallback, std::move(paths));
        if (lib->getInstance() == nullptr || !lib->getInstance()->isUsable())
        {
            // Deleting the wrapper also deletes its instance and then the paths.
            delete lib;
            return nullptr;
        }
        return lib;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

IVelmoraPlugin* createDovrelLib(DovrelModel model, audioMasterCallback hostCallback)
{
    return createDovrelLib(hostCallback, makeDovrelSessionPaths(model));
}
} // namespace dovrel
