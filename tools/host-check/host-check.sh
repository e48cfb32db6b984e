#!/usr/bin/env bash
# The real-host check: Tavrin in Debian's Ardour 7, headless. Installs nothing; needs the `ardour`
# package. Scans the built VST3 with Ardour's own scanner, records a sung take, inserts Tavrin on a
# mono and on a stereo track, chooses a programme and then a parameter, exports each track, saves,
# reopens the session, reads the settings back and exports again; tavrin-host-check then measures
# the exports. Usage: host-check.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: host-check.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
bundle="$build/Tavrin_artefacts/Release/VST3/Tavrin.vst3"
programme="Sunday Choir"
mix=0.8

lua=$(command -v ardour7-lua || true)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -z "$lua" ] || [ ! -x "$scanner" ]; then
    echo "host-check: needs Debian's Ardour 7 (apt-get install ardour); nothing was checked" >&2
    exit 2
fi
[ -d "$bundle" ] || { echo "host-check: no plug-in at $bundle (make build first)" >&2; exit 2; }

# Ardour's settings, caches and the session live in a scratch HOME, never the user's.
work=$(mktemp -d /tmp/tavrin-host-check-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7/scripts" "$work/check"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour trusts its scan cache only when it is newer than the plug-in, at whole seconds.
find "$HOME/.vst3" -exec touch -d '5 seconds ago' {} +
cp "$here/singer.lua" "$HOME/.config/ardour7/scripts/tvr_check_singer.lua"

echo "== Ardour $("$lua" --version 2>/dev/null | head -1 | sed 's/^[^0-9]*//')"
echo "== VST3 scan"
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$HOME/.vst3/Tavrin.vst3" 2>&1 | grep -E "Found Plugin|Error|error|Skipping" | sed 's/^/   /'
if ! ls "$HOME"/.cache/ardour7/vst/*.v3i >/dev/null 2>&1; then
    echo "host-check: Ardour's scanner did not index Tavrin" >&2
    exit 1
fi

# Ardour 7.3's headless runs have died inside Ardour (heap corruption reported by glibc) when its
# realtime Lua pool was churned; the singer keeps one table now, but a phase that dies is still run
# once more before the check gives up.
phase() {
    local script=$1 log=$2 tries
    for tries in 1 2; do
        if HC_DIR="$work/check" HC_PROGRAMME="$programme" HC_MIX="$mix" timeout 600 "$lua" "$here/$script" >"$log" 2>&1 \
            && grep -q -E "^(created|reopened) ok" "$log"; then
            return 0
        fi
        echo "   (Ardour stopped in $script, try $tries: $(grep -E 'Error|munmap|free\(\)|corruption|Abort' "$log" | head -1))"
        [ "$script" = create.lua ] && rm -rf "$work/check/session" "$work/check"/*.wav
    done
    echo "host-check: $script failed twice; the last log:" >&2
    grep -v -E "^(MIDI|MTC|lua/)" "$log" | tail -20 >&2
    return 1
}

echo "== session: a sung take on a mono and a stereo track, Tavrin inserted, \"$programme\", then Mix $mix"
phase create.lua "$work/create.log" || exit 1
grep -E "^(mono|stereo)\.(pins|latency|mix|programme)" "$work/create.log" | sed 's/ table: .*//; s/^/   /'
echo "== saved, reopened"
phase reopen.lua "$work/reopen.log" || exit 1
grep -E "^(mono|stereo)\.(latency|mix|programme)" "$work/reopen.log" | sed 's/ table: .*//; s/^/   /'

status=0
echo "== settings after reopening"
for track in mono stereo; do
    got_mix=$(grep "^$track.mix" "$work/reopen.log" | awk '{print $2}')
    got_programme=$(grep "^$track.programme" "$work/reopen.log" | cut -d' ' -f2-)
    latency=$(grep "^$track.latency" "$work/reopen.log" | awk '{print $2}')
    if awk -v m="$got_mix" -v want="$mix" 'BEGIN { exit !(m - want < 0.001 && want - m < 0.001) }' \
        && [ "$got_programme" = "$programme" ]; then
        echo "  ok    $(printf %-8s $track)edits     programme \"$got_programme\", Mix $got_mix, latency $latency samples"
    else
        echo "  FAIL  $(printf %-8s $track)edits     programme \"$got_programme\", Mix $got_mix (wanted \"$programme\", $mix)"
        status=1
    fi
done
echo "== exports"
"$build/tavrin-host-check" "$work/check" || status=1
[ $status -eq 0 ] && echo "host-check: passed" || echo "host-check: FAILED"
exit $status
