/*
 * Counts the engine instances that use one bank tree and ties the tree's life to that count; a
 * reload swaps the tree and carries its listeners over.
 */
#include "engine_framework/SharedBankTree.h"

#include "engine_framework/PresetTreeListener.h"

#include <new>
#include <vector>

BankTree* SharedBankTree::join(const SessionPaths* settings, PresetTreeListener* listener)
{
    if (tree == nullptr)
        tree.reset(new (std::nothrow) BankTree(settings));
    if (tree == nullptr)
        return nullptr;
    ++instances;
    tree->addListener(listener);
    return tree.get();
}

void SharedBankTree::leave(PresetTreeListener* listener)
{
    if (tree == nullptr)
        return;
    tree->removeListener(listener);
    if (instances > 0)
        --instances;
    if (instances == 0)
        tree.reset();
}

void SharedBankTree::reload()
{
    if (tree == nullptr)
        return;
    // Built beside the old tree, which stays in use if the allocation fails.
    std::unique_ptr<BankTree> fresh(new (std::nothrow) BankTree(tree->getSettings()));
    if (fresh == nullptr)
        return;
    // Copied first, as the move below destroys the old tree; pointers taken from join or get
    // before then must be fetched again.
    const auto listeners = tree->getListeners();
    for (auto* listener : listeners)
        fresh->addListener(listener);
    tree = std::move(fresh);
    // Told only once the new tree stands, so that each listener can query it.
    for (auto* listener : listeners)
        listener->presetTreeReloaded();
}
