#!/usr/bin/env bash
# Installs what is missing, builds, stages and registers the installation, and starts the
# standalone player.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh build
scripts/register-install.sh build

app=build/install/WavoriumApp
if [[ ! -x "$app" ]]; then
    echo "The standalone program was not built." >&2
    exit 1
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display is available. Run the player under a virtual display instead:"
    echo "    xvfb-run -a $app"
    exit 0
fi
exec "$app"
