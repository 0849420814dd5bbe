#!/usr/bin/env bash
# Writes the registry entries an installer writes, pointing at a staged installation.
#   register-install.sh <build-dir>
set -euo pipefail
build_dir="$(cd "${1:-build}" && pwd)"
install_dir="$build_dir/install"
reg="$build_dir/platform/velmora-reg"

"$reg" set HKLM 'SOFTWARE\Velmora\Wavorium' installdir "$install_dir/"
# Each engine keeps its own store in a folder of its own.
for engine in Dovrel3 DovrelQX Solvane Brex2 Hl70 Meridan-6; do
    mkdir -p "$install_dir/$engine"
    "$reg" set HKLM "SOFTWARE\\Velmora\\Wavorium\\$engine" installdir "$install_dir/$engine/"
done
echo "Registered the installation in $install_dir"
