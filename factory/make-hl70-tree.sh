#!/usr/bin/env bash
# Lays out engine C's factory store (save/P0/B<s>/I<p>) from its compact list. An engine C
# preset folder holds "Parametres" (the global settings) and one file per patch block; the
# factory presets play one patch block, "Patch1", with all eight voices.
# Usage: make-hl70-tree.sh <list> <common entries> <output save folder>
# List lines: "bank <name>", "sub <name>", or
#   "preset <Name> <type> <cats> <global key value ...> PATCH1 | <patch key value ...>"
# (the separator is a pair of words, so that the line keeps its key-value pairs).
# Every preset also gets the "globals" and "patch" entries of the common file.
set -euo pipefail
list="$1"
out="$3"
common="$(sed -n 's/^globals //p' "$2")"
common_patch="$(sed -n 's/^patch //p' "$2")"
mkdir -p "$out"
# The controller map: without it the engine loads nothing. The general tune sits at its
# neutral point (a factor of 1).
printf 'TUNE_HL_70_TUNE 0.536508\n' > "$out/controlMidi"
s=-1
p=0
while read -r kind name rest; do
    case "$kind" in
    bank)
        mkdir -p "$out/P0"
        printf '%s FACTORY\n' "$name" > "$out/P0/NomPreset"
        ;;
    sub)
        s=$((s + 1))
        p=0
        mkdir -p "$out/P0/B$s"
        printf '%s\n' "$name" > "$out/P0/B$s/NomBanque"
        ;;
    preset)
        dir="$out/P0/B$s/I$p"
        mkdir -p "$dir"
        printf '%s\n' "$name" > "$dir/NomInstrument"
        read -r _type _cats values <<< "$rest"
        globals="${values%%PATCH1 |*}"
        patch="${values#*PATCH1 |}"
        {
            printf 'Nom %s\n' "$name"
            # shellcheck disable=SC2086
            printf '%s %s\n' $common $globals
        } > "$dir/Parametres"
        # shellcheck disable=SC2086
        printf '%s %s\n' $common_patch $patch > "$dir/Patch1"
        p=$((p + 1))
        ;;
    *) ;;
    esac
done < "$list"
