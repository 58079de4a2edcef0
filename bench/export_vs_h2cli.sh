#!/usr/bin/env bash
# Export side by side: 60 s of the same 32-step pattern with 8 rows busy,
# written as 16-bit PCM, by `taktwerk-wave render` and by the command-line
# exporter of Debian's `hydrogen` package (h2cli, ALSA driver). Whole
# processes, RUNS times each; prints the median wall time, the ratio ours /
# peer (the goal is 0.1 or less) and our peak RSS (the goal is 15 MiB or
# less).
#   bench/export_vs_h2cli.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${RUNS:-5}

if ! command -v h2cli >/dev/null; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Needs h2cli: sudo apt-get install -y --no-install-recommends hydrogen" >&2
        exit 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends hydrogen >/dev/null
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
demo=/usr/share/hydrogen/data/demo_songs/GM_kit_demo1.h2song
python3 - "$demo" "$work/grid.txt" "$work/bench.h2song" <<'PY'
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

# Both write 16-bit stereo at RATE (44,100 Hz unless given; ours renders at
# 22,050 Hz and converts, so 22050 shows the render alone).
RATE=${RATE:-44100}
ours=("$BUILD/src/cli/taktwerk-wave" render "$work/bench.tkw" "$work/ours.wav" --loops 15 --bits 16 --rate "$RATE")
peer=(sh -c 'exec h2cli -d alsa -s "$1" -o "$2" -b 16 -r "$3" >/dev/null 2>&1 </dev/null' h2cli
      "$work/bench.h2song" "$work/peer.wav" "$RATE")


# Wall time in ms with 1 ms resolution, from the shell's clock.
measure_fine() {
    local times=() rss=0
    for _ in $(seq "$RUNS"); do
        local t0 t1
        t0=$(date +%s%N)
        /usr/bin/time -f "%M" -o "$work/time.txt" "$@"
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000000)))
        local kib
        kib=$(cat "$work/time.txt")
        [ "$kib" -gt "$rss" ] && rss=$kib
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    echo "$median $rss"
}

read -r ours_ms ours_kib < <(measure_fine "${ours[@]}")
read -r peer_ms peer_kib < <(measure_fine "${peer[@]}")
printf '%-28s %8s %10s %12s   (%s Hz 16-bit stereo)\n' "exporter" "ms" "peak RSS" "file" "$RATE"
printf '%-28s %8d %7.1f MiB %10.2f s\n' "taktwerk-wave render" "$ours_ms" "$(echo "$ours_kib / 1024" | bc -l)" \
    "$(soxi -D "$work/ours.wav")"
if [ -s "$work/peer.wav" ]; then
    printf '%-28s %8d %7.1f MiB %10.2f s\n' "h2cli -d alsa" "$peer_ms" "$(echo "$peer_kib / 1024" | bc -l)" \
        "$(soxi -D "$work/peer.wav")"
else
    echo "h2cli wrote no file" >&2
fi
printf 'ratio (ours / h2cli): %.3f   goal <= 0.1\n' "$(echo "$ours_ms / $peer_ms" | bc -l)"
printf 'peak RSS: %.1f MiB   goal <= 15 MiB\n' "$(echo "$ours_kib / 1024" | bc -l)"
