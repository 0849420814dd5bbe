#!/usr/bin/env bash
# Times a start of "Wavorium.dll" in tools/vsthost over hostile inputs of about 1 MB each
# (one attribute repeated, attributes without end, a host state of distinct names, a
# registry of many elements, also just written), each in a private installation of its own,
# against a start over whole files. Prints one line per input: the start's wall time, and how
# often the registry store was opened (each engine file holds a reader of its own). Not a
# test: the times depend on the machine.
#   hostile-inputs-timing.sh [BUILD_DIR]   (a Release tree, built and staged)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
host="$build/tools/vsthost/vsthost"
plugin="$build/install/Wavorium.dll"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Writes the case's hostile file: plain XML, or the player's data stream (zlib over a
# little-endian magic, the text and a terminating zero).
make_input() {
    python3 - "$@" <<'PY'
import struct, sys, zlib
kind, path = sys.argv[1], sys.argv[2]
MB = 1 << 20
def stream(text):
    return zlib.compress(struct.pack('<I', 0x45625813) + text.encode() + b'\0')
def filled(head, unit, tail, size):
    return head + unit * max(1, (size - len(head) - len(tail)) // len(unit)) + tail
if kind == 'preferred':
    data = stream(filled('<WVPreferredPresets><FavPreset', ' a="S1"', '/></WVPreferredPresets>', MB))
elif kind == 'preferred_file':  # the same attribute until the compressed file is 1 MB
    packer = zlib.compressobj()
    unit = (' a="S1"' * 65536).encode()
    parts = [packer.compress(struct.pack('<I', 0x45625813) + b'<WVPreferredPresets><FavPreset')]
    size = 0
    while size < MB:
        parts.append(packer.compress(unit))
        size = sum(len(p) for p in parts)
    parts.append(packer.compress(b'/></WVPreferredPresets>\0') + packer.flush())
    data = b''.join(parts)
elif kind == 'midi':
    data = filled('<WavoriumMidi channel="1"', ' a="1"', '/>', MB).encode()
elif kind == 'user_presets':
    data = filled('<WavoriumUserPresets><Preset><PresetId id1="0" id2="0" ids="U1"',
                  ' a="1"', '/></Preset></WavoriumUserPresets>', MB).encode()
elif kind == 'chunk':
    names, n, size = [], 0, 0
    while size < MB:  # distinct names until the compressed chunk is 1 MB
        part = ''.join(' n%d="1"' % i for i in range(n, n + 20000))
        names.append(part)
        n += 20000
        size = len(stream('<WavoriumChunk' + ''.join(names) + '/>'))
    data = stream('<WavoriumChunk' + ''.join(names) + '/>')
elif kind == 'registry':
    whole = open(path, 'rb').read().decode()
    at = whole.rindex('</registry>')
    data = (whole[:at] + '<k/>' * ((MB - len(whole)) // 4) + whole[at:]).encode()
open(path, 'wb').write(data)
PY
}

run_case() {
    local name=$1 kind=$2
    local dir="$work/$name"
    local prefs="$dir/appdata/Velmora/Wavorium"
    mkdir -p "$prefs"
    cp "$work/registry.xml" "$dir/registry.xml"
    local input="" chunk=()
    case "$kind" in
    preferred | midi | user_presets) input="$prefs/$kind.prefs" ;;
    preferred_file) input="$prefs/preferred.prefs" ;;
    chunk) input="$dir/chunk.bin"; chunk=(--chunk-in "$input") ;;
    registry | registry_fresh) input="$dir/registry.xml" ;;
    esac
    [[ -z "$input" ]] || make_input "${kind%_fresh}" "$input"
    # A store left alone since it was written: one written in the last two seconds is read
    # again at each look-up until it settles (its index is built again only when it changed).
    [[ "$kind" == *_fresh ]] || touch -d '-1 minute' "$dir/registry.xml"
    local size=0
    [[ -z "$input" ]] || size=$(stat -c %s "$input")
    local run=(env VELMORA_APPDATA="$dir/appdata" VELMORA_REGISTRY="$dir/registry.xml"
               VELMORA_NONINTERACTIVE=1)
    local start end opens
    start=$(date +%s.%N)
    "${run[@]}" "$host" "$plugin" --seconds 0.1 "${chunk[@]}" >"$dir/out" 2>&1 || true
    end=$(date +%s.%N)
    "${run[@]}" strace -f -qq -e trace=openat -o "$dir/trace" \
        "$host" "$plugin" --seconds 0.1 "${chunk[@]}" >/dev/null 2>&1 || true
    opens=$(grep -c 'openat(.*registry.xml"' "$dir/trace" || true)
    printf '%-13s %8s bytes %6.2f s  registry opened %s times\n' "$name" "$size" \
        "$(echo "$end - $start" | bc)" "$opens"
}

VELMORA_REGISTRY="$work/registry.xml" scripts/register-install.sh "$build" >/dev/null
run_case whole none
run_case preferred preferred
run_case preferred-file preferred_file
run_case midi midi
run_case user_presets user_presets
run_case chunk chunk
run_case registry registry
run_case registry-fresh registry_fresh
