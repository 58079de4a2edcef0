#!/usr/bin/env bash
# Peak resident memory of taktwerk-wave convert, whole process, for inputs
# of 1, 5 and 10 minutes (44.1 kHz 16-bit stereo), beside sox doing the same
# conversion. Ours should stay flat as the input grows.
#   bench/wave_tool_rss.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
tool="$BUILD/src/cli/taktwerk-wave"
[ -x "$tool" ] || cmake --build "$BUILD" --target taktwerk-wave >/dev/null
command -v sox >/dev/null || { echo "needs sox" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Peak RSS of one command in KiB, as GNU time reports it: measured from a
# small process, so nothing of a bigger parent counts for the child.
if [ ! -x /usr/bin/time ]; then
    [ "$(id -u)" -eq 0 ] || { echo "Needs GNU time: sudo apt-get install -y --no-install-recommends time" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends time >/dev/null
fi
peak_kib() {
    /usr/bin/time -f %M -o rss.txt "$@" >/dev/null 2>&1
    cat rss.txt
}

printf "%-18s %8s %12s %12s\n" conversion minutes "ours MiB" "sox MiB"
for minutes in 1 5 10; do
    sox -n -r 44100 -c 2 -b 16 "in$minutes.wav" synth $((minutes * 60)) sine 100-4000 gain -4
done
while IFS='|' read -r name ours peer; do
    for minutes in 1 5 10; do
        a=$(peak_kib "$tool" convert "in$minutes.wav" o.wav $ours)
        # shellcheck disable=SC2086
        b=$(peak_kib sox -V1 "in$minutes.wav" $peer)
        awk -v n="$name" -v m="$minutes" -v a="$a" -v b="$b" 'BEGIN { printf "%-18s %8d %12.1f %12.1f\n", n, m, a / 1024, b / 1024 }'
    done
done <<'LIST'
copy (PCM 16-bit)||o.wav
A-law encode|--tag alaw|-e a-law o.wav
MS ADPCM encode|--tag ms-adpcm|-e ms-adpcm o.wav
resample to 22050|--rate 22050|o.wav rate -v 22050
LIST
