#pragma once

// The store of an engine whose instances share one bank tree: the instance's store settings,
// built from the engine's StoreIdentity (Engine::kStore), and the engine file's one tree
// (SharedBankTree), joined with the instance's listener when the instance is made and left
// when it goes; the first instance builds the tree, the last deletes it. Engine is the
// engine's plug-in class, which derives from this after its EnginePlugin base, so that the
// listener stands for as long as the tree knows it.
//
// Threads: the message thread (instances are made and destroyed there).

#include "engine_framework/SessionPaths.h"
#include "engine_framework/SharedBankTree.h"

class BankTree;
class PresetTreeListener;

template <class Engine>
class SharedStore
{
public:
    // The one tree of this engine file (a library of its own in the player).
    static SharedBankTree& sharedTree() noexcept
    {
        static SharedBankTree shared;
        return shared;
    }

    SharedStore(const SharedStore&) = delete;
    SharedStore& operator=(const SharedStore&) = delete;

protected:
    explicit SharedStore(PresetTreeListener* instance)
        : paths(Engine::kStore)
        , tree(sharedTree().join(&paths, instance))
        , listener(instance)
    {
    }
    ~SharedStore()
    {
        sharedTree().leave(listener);
        tree = nullptr;
    }

    SessionPaths paths;
    BankTree* tree = nullptr; // null when it could not be made

private:
    PresetTreeListener* listener;
};
