#pragma once

// The one bank tree of an engine file, shared by all its engine instances: the first
// instance builds it over its store settings (the tree keeps its own copy of them), every
// instance registers its listener, and the last one to leave deletes it; an instance made
// after that builds a fresh tree and reads the bank file again.
//
// Each engine file holds one object of this class with static storage (engine files are
// separate libraries, so each has its own). reload builds the tree again from the store and
// then tells every listener, which finds its current preset again by the names it keeps.
//
// Threads: the message thread only (engine instances are made, destroyed and switched there);
// nothing here is touched by a render.

#include "engine_framework/BankTree.h"

#include <cstdint>
#include <memory>

class PresetTreeListener;
class SessionPaths;

class SharedBankTree
{
public:
    SharedBankTree() = default;
    SharedBankTree(const SharedBankTree&) = delete;
    SharedBankTree& operator=(const SharedBankTree&) = delete;

    // One instance joins: builds the tree when there is none, counts the instance and
    // registers its listener (null registers nothing). The tree, or null when it could not
    // be made (out of memory).
    BankTree* join(const SessionPaths* settings, PresetTreeListener* listener);
    // One instance leaves: removes its listener and, for the last instance, deletes the tree.
    void leave(PresetTreeListener* listener);

    BankTree* get() const noexcept { return tree.get(); }
    int32_t getInstanceCount() const noexcept { return instances; }

    // Builds the tree again from the store with the same settings, keeps the listeners, and
    // then calls presetTreeReloaded on each. Nothing when there is no tree.
    void reload();

private:
    std::unique_ptr<BankTree> tree;
    int32_t instances = 0;
};
