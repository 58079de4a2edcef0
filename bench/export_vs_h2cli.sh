#!/usr/bin/env bash
# Export side by side: 60 s of the same 32-step pattern with 8 rows busy,
# written as 16-bit PCM at one rate, by `taktwerk-wave render` and by the
# command-line exporter of Debian's `hydrogen` package (h2cli, ALSA driver)
# when that is installed; this script installs no other drum machine, and
# without it only our side is measured. Whole processes, RUNS times each;
# prints the median wall time, each file's length against the length the
# pattern asks for (a row whose length differs did other work and gets no
# ratio), our peak RSS (goal 15 MiB or less), and what each extra pass of
# the pattern costs us: a render that made one pass and repeated it would
# make length almost free.
# The peer plays its own kit's sounds (the song is its demo song with our
# grid), not our drums: the ratio compares the same grid and length, not the
# same sounds.
#   bench/export_vs_h2cli.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${RUNS:-5}

have_peer=
demo=/usr/share/hydrogen/data/demo_songs/GM_kit_demo1.h2song
if command -v h2cli >/dev/null && [ -r "$demo" ]; then
    have_peer=1
else
    echo "h2cli is not installed: only our side is measured (this script installs no peer)" >&2
fi
command -v soxi >/dev/null || { echo "Needs sox" >&2; exit 1; }
[ -x "$BUILD/src/cli/taktwerk-wave" ] || cmake --build "$BUILD" --target taktwerk-wave >/dev/null
[ -x "$BUILD/bench/export_pattern_tool" ] || cmake --build "$BUILD" --target export_pattern_tool >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# The pattern, and the same grid as a song for the peer: one 2-bar pattern
# of sixteenths (12 ticks) at 120 BPM, i.e. 125 ms a step, played 15 times.
"$BUILD/bench/export_pattern_tool" "$work/bench.tkw" > "$work/grid.txt"
[ -z "$have_peer" ] || python3 - "$demo" "$work/grid.txt" "$work/bench.h2song" <<'PY'
import re, sys
demo, grid, out = sys.argv[1:]
text = open(demo).read()
head = text[:text.index('<patternList>')]
head = re.sub(r'<bpm>[^<]*</bpm>', '<bpm>120</bpm>', head)
head = re.sub(r'<humanize_(time|velocity)>[^<]*<', r'<humanize_\1>0<', head)
head = re.sub(r'<swing_factor>[^<]*<', '<swing_factor>0<', head)
tail = text[text.index('</patternSequence>') + len('</patternSequence>'):]
notes = []
for line in open(grid):
    inst, step = map(int, line.split())
    notes.append(f'''    <note>
     <position>{step * 12}</position>
     <leadlag>0</leadlag>
     <velocity>0.8</velocity>
     <pan>0</pan>
     <pitch>0</pitch>
     <probability>1</probability>
     <key>C0</key>
     <length>-1</length>
     <instrument>{inst}</instrument>
     <note_off>false</note_off>
    </note>''')
pattern = ('<patternList>\n  <pattern>\n   <name>bench</name>\n   <category></category>\n   <size>384</size>\n'
           '   <denominator>4</denominator>\n   <info></info>\n   <noteList>\n' + '\n'.join(notes) +
           '\n   </noteList>\n  </pattern>\n </patternList>\n <virtualPatternList/>\n <patternSequence>\n' +
           ''.join('  <group>\n   <patternID>bench</patternID>\n  </group>\n' for _ in range(15)) +
           ' </patternSequence>')
open(out, 'w').write(head + pattern + tail)
PY

# Both write 16-bit stereo at RATE (44,100 Hz unless given), and the peer
# mixes at that rate too; ours mixes at the engine's rate and writes RATE.
RATE=${RATE:-44100}
LOOPS=15
PASS_SECONDS=4 # 32 steps of 125 ms
peer=(sh -c 'exec h2cli -d alsa -s "$1" -o "$2" -b 16 -r "$3" >/dev/null 2>&1 </dev/null' h2cli
      "$work/bench.h2song" "$work/peer.wav" "$RATE")

# Median wall time in ms (1 ms resolution, the shell's clock) and the peak
# RSS in KiB over RUNS runs; each run writes a new file.
measure_fine() {
    local times=() rss=0 i
    for i in $(seq "$RUNS"); do
        local t0 t1 kib
        rm -f "$work/out.wav"
        t0=$(date +%s%N)
        /usr/bin/time -f "%M" -o "$work/time.txt" "$@"
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000000)))
        kib=$(cat "$work/time.txt")
        [ "$kib" -gt "$rss" ] && rss=$kib
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    echo "$median $rss"
}
# Ours for N passes: the median and peak as measure_fine, the file kept as ours-N.wav.
ours_passes() {
    measure_fine "$BUILD/src/cli/taktwerk-wave" render "$work/bench.tkw" "$work/out.wav" --loops "$1" --bits 16 --rate "$RATE"
    cp "$work/out.wav" "$work/ours-$1.wav"
}

want=$((LOOPS * PASS_SECONDS))
length_note() { # file
    awk -v got="$(soxi -D "$1")" -v want="$want" 'BEGIN {
        d = got - want; if (d < 0) d = -d
        printf "%8.3f s%s", got, (d > 0.001 ? "  (not the " want " s asked for)" : "") }'
}
read -r ours_ms ours_kib < <(ours_passes "$LOOPS")
printf '%-28s %8s %10s %12s   (%s Hz 16-bit stereo, %d passes of %d s)\n' "exporter" "ms" "peak RSS" "file" \
    "$RATE" "$LOOPS" "$PASS_SECONDS"
printf '%-28s %8d %7.1f MiB %s\n' "taktwerk-wave render" "$ours_ms" "$(echo "$ours_kib / 1024" | bc -l)" \
    "$(length_note "$work/ours-$LOOPS.wav")"
[ "$(soxi -r "$work/ours-$LOOPS.wav")" = "$RATE" ] || echo "ours wrote $(soxi -r "$work/ours-$LOOPS.wav") Hz, not $RATE" >&2
if [ -n "$have_peer" ]; then
    read -r peer_ms peer_kib < <(measure_fine "${peer[@]}")
    if [ -s "$work/peer.wav" ]; then
        printf '%-28s %8d %7.1f MiB %s\n' "h2cli -d alsa (its own kit)" "$peer_ms" "$(echo "$peer_kib / 1024" | bc -l)" \
            "$(length_note "$work/peer.wav")"
        if awk -v a="$(soxi -D "$work/peer.wav")" -v b="$want" 'BEGIN {d = a - b; exit !(d < 0.001 && d > -0.001)}'; then
            printf 'ratio (ours / h2cli): %.3f   goal <= 0.1\n' "$(echo "$ours_ms / $peer_ms" | bc -l)"
        else
            echo "ratio: none, the peer's file is not the length asked for"
        fi
    else
        echo "h2cli wrote no file" >&2
    fi
fi
printf 'peak RSS: %.1f MiB   goal <= 15 MiB\n' "$(echo "$ours_kib / 1024" | bc -l)"

# What length costs: 1, LOOPS and 4 x LOOPS passes. Each pass is mixed, so
# the cost should grow with the passes.
read -r one_ms _ < <(ours_passes 1)
read -r many_ms _ < <(ours_passes $((LOOPS * 4)))
echo
printf 'ours, %3d pass:  %6d ms  %s\n' 1 "$one_ms" "$(soxi -D "$work/ours-1.wav") s"
printf 'ours, %3d passes: %6d ms  %s\n' "$LOOPS" "$ours_ms" "$(soxi -D "$work/ours-$LOOPS.wav") s"
printf 'ours, %3d passes: %6d ms  %s\n' $((LOOPS * 4)) "$many_ms" "$(soxi -D "$work/ours-$((LOOPS * 4)).wav") s"
awk -v a="$one_ms" -v b="$many_ms" -v n=$((LOOPS * 4 - 1)) -v p="$PASS_SECONDS" 'BEGIN {
    printf "cost of each extra pass: %.2f ms (%.2f ms per second of sound)\n", (b - a) / n, (b - a) / n / p }'
