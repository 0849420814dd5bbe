/*
 * Keeps one process-wide copy of the hooks, built on first use, so static initialisers can install
 * them.
 */
#include "player/PlayerUiHooks.h"

namespace
{
PlayerUiHooks& installedHooks()
{
    static PlayerUiHooks hooks;
    return hooks;
}
} // namespace

void setPlayerUiHooks(const PlayerUiHooks& hooks)
{
    installedHooks() = hooks;
}

const PlayerUiHooks& getPlayerUiHooks()
{
    return installedHooks();
}
