#pragma once

// The forwarding half of an engine file's engine object: the engine interface's operations
// that go straight to the plug-in instance the object owns, answering as an empty engine
// once the instance is gone (never made, or closed by the host through effClose, whose
// handling in the VST 2 base deletes it). The engine's own object adds its performance
// settings, voice mode, checks and preset selection, and overrides what its engine answers
// otherwise.
//
// Instance is the engine's plug-in class: a VstInstInterface with the VST 2 operations, the
// bank tree it shares (getBankTree) and its sub-bank and preset names.
//
// Threads: as the engine interface states; the forwards add no state of their own.

#include "engine_framework/BankTree.h"
#include "engine_framework/IVelmoraPlugin.h"
#include "engine_framework/VstInstInterface.h"

#include <cstdio>
#include <string>

template <class Instance>
class ForwardingEngineObject : public IVelmoraPlugin
{
public:
    void reserved3(int, int) override {}

    VstIntPtr dispatcher(int opcode, int index, VstIntPtr value, void* ptr, float opt) override
    {
        if (instance == nullptr)
            return 0;
        const VstIntPtr result = instance->dispatcher(opcode, index, value, ptr, opt);
        if (opcode == effClose)
            instance = nullptr;
        return result;
    }

    void processReplacing(float** inputs, float** outputs, int frames) override
    {
        if (instance != nullptr)
            instance->processReplacing(inputs, outputs, frames);
    }

    void setSampleRate(float rate) override
    {
        if (instance != nullptr)
            instance->setSampleRate(rate);
    }

    void setParameter(int index, float value) override
    {
        if (instance != nullptr)
            instance->setParameter(index, value);
    }

    float getParameter(int index) override
    {
        return instance != nullptr ? instance->getParameter(index) : 0.0f;
    }

    void getParameterName(int index, char* text) override
    {
        if (instance != nullptr && text != nullptr)
            instance->getParameterName(index, text);
    }

    void getParameterLongName(int index, char* text) override
    {
        if (instance != nullptr)
            copyOut(text, static_cast<VstInstInterface*>(instance)->getParameterLongName(index));
    }

    bool isFactoryBank(int bank) override
    {
        const BankTree* tree = bankTree();
        return tree == nullptr || !tree->isUserBank(bank);
    }

    int getNumBanks() override
    {
        const BankTree* tree = bankTree();
        return tree != nullptr ? tree->getNumBanks() : 0;
    }

    int getNumSubBanks(int bank) override
    {
        const BankTree* tree = bankTree();
        return tree != nullptr ? tree->getSubBankCount(bank) : 0;
    }

    int getNumPresets(int bank, int subBank) override
    {
        const BankTree* tree = bankTree();
        return tree != nullptr ? tree->getPresetCount(bank, subBank) : -1;
    }

    void getBankName(char* text, int bank) override
    {
        const BankTree* tree = bankTree();
        copyOut(text, tree != nullptr ? tree->getBankName(bank) : std::string("Error"));
    }

    void getSubBankName(char* text, int bank, int subBank) override
    {
        copyOut(text,
                instance != nullptr ? instance->subBankName(bank, subBank) : std::string("Error"));
    }

    void getPresetName(char* text, int bank, int subBank, int preset) override
    {
        copyOut(text, instance != nullptr ? instance->presetName(bank, subBank, preset)
                                          : std::string("Error"));
    }

    void selectPresetByName(const char*) override {}
    void reserved23() override {}

    Instance* getInstance() const noexcept { return instance; }

protected:
    explicit ForwardingEngineObject(Instance* made) noexcept
        : instance(made)
    {
    }

    // Text answers go into the caller's buffer of the interface's size, always terminated.
    static void copyOut(char* text, const std::string& value)
    {
        if (text != nullptr)
            std::snprintf(text, IVelmoraPlugin::kTextBufferSize, "%s", value.c_str());
    }

    const BankTree* bankTree() const
    {
        return instance != nullptr ? instance->getBankTree() : nullptr;
    }

    Instance* instance = nullptr;
};
