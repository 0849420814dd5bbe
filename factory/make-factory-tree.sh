#!/usr/bin/env bash
# Lays out one model's factory store (save/P0/B<s>/I<p>) from a compact list, so the presets
# stay editable as one text per model. Usage: make-factory-tree.sh <list> <output save folder>
# List lines: "bank <name>", "sub <name>", or "preset <Name> <type> <cats> <key value ...>".
set -euo pipefail
list="$1"
out="$2"
mkdir -p "$out"
: > "$out/controlMidi"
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
        {
            printf 'Nom %s\n' "$name"
            # shellcheck disable=SC2086
            printf '%s %s\n' $values
        } > "$dir/Parametres"
        p=$((p + 1))
        ;;
    *) ;;
    esac
done < "$list"
