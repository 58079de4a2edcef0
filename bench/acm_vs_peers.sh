#!/usr/bin/env bash
# Times whole-process conversions through our codec service against sox and
# ffmpeg on the same files: a 60 s 44.1 kHz 16-bit stereo input (8 kHz mono
# for GSM). Every run of every side writes a new file, removed after it is
# timed; replacing a file that is there (ours syncs the new one before the
# rename, on purpose, so a crash never leaves half a file) is a row of its
# own. Ours never dithers, so sox runs with -D. Each runs RUNS times; prints
# the median wall and CPU (user + system) time in milliseconds and our wall
# time over the faster peer's (below 1.00 is faster).
#   bench/acm_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${RUNS:-9}

missing=()
command -v sox >/dev/null || missing+=(sox)
command -v ffmpeg >/dev/null || missing+=(ffmpeg)
sox -h 2>/dev/null | grep -q 'AUDIO FILE FORMATS:.* mp3' || missing+=(libsox-fmt-mp3)
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Needs ${missing[*]}: sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi

# Ours: the wave tool when it is built, else the codec service's own driver.
if [ -x "$BUILD/src/cli/taktwerk-wave" ]; then
    ours() { "$BUILD/src/cli/taktwerk-wave" convert "$@"; }
    ours_name="taktwerk-wave convert"
else
    [ -x "$BUILD/bench/acm_convert_tool" ] || cmake --build "$BUILD" --target acm_convert_tool >/dev/null
    ours() { "$BUILD/bench/acm_convert_tool" "$@"; }
    ours_name="bench/acm_convert_tool"
fi
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
sx() { sox -V1 -D "$@"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
sox -n -r 44100 -c 2 -b 16 in.wav synth 60 sine 100-4000 pinknoise gain -4
sox in.wav -r 8000 -c 1 in8k.wav rate -v
sox in.wav -b 8 in8.wav
sox in.wav -e floating-point -b 32 float.wav
sox in.wav -e ima-adpcm ima.wav
sox in.wav -e ms-adpcm ms.wav
sox in.wav -e a-law alaw.wav
sox in.wav -e u-law ulaw.wav
sox in8k.wav -e gsm-full-rate gsm.wav
ffmpeg -hide_banner -loglevel error -nostdin -i in.wav -c:a libmp3lame -b:a 192k in.mp3
# The list is read whole first: grep -q stopping early would end ffmpeg
# with SIGPIPE, which pipefail takes for a failure.
encoders=$(ffmpeg -hide_banner -encoders 2>/dev/null)
gsm_ff=libgsm_ms
grep -q libgsm_ms <<<"$encoders" || gsm_ff=

# Median wall and CPU time of a command line, run in this shell (no wrapper
# process): the wall time from the shell's microsecond clock, the CPU time
# (user + system, 1 ms steps) from bash's time keyword. OUT in
# the command is a new file name each run (OUT.wav, OUT.flac); with "replace" the file is made
# before each run, so the command replaces it.
TIMEFORMAT='%R %U %S'
measure() {
    local cmd=$1 mode=${2:-new} i out
    for i in $(seq "$RUNS"); do
        out="o$i"
        [ "$mode" = replace ] && cp in.wav "$out.wav"
        local t0=$EPOCHREALTIME cpu
        cpu=$({ time eval "${cmd//OUT/$out}" >/dev/null 2>&1; } 2>&1) || { echo "failed: $cmd" >&2; return 1; }
        echo "$t0 $EPOCHREALTIME $cpu"
        ls "$out".* >/dev/null 2>&1 || { echo "wrote nothing: $cmd" >&2; return 1; }
        rm -f "$out".*
    done | awk '{print ($2 - $1) * 1000, ($4 + $5) * 1000}' | sort -n -k1 |
        awk '{w[NR]=$1; c[NR]=$2} END {m=int((NR+1)/2); printf "%.1f %.1f", w[m], c[m]}'
}

row() {
    local name=$1 mode=${5:-new} a b c="- -"
    a=$(measure "$2" "$mode")
    b=$(measure "$3" "$mode")
    [ -z "$4" ] || c=$(measure "$4" "$mode")
    awk -v n="$name" -v a="$a" -v b="$b" -v c="$c" 'BEGIN {
        split(a, A, " "); split(b, B, " "); split(c, C, " ")
        best = B[1]; if (C[1] != "-" && C[1] + 0 < best + 0) best = C[1]
        printf "%-30s %8.1f %7.1f | %8.1f %7.1f | %8s %7s | %6.2f\n", n, A[1], A[2], B[1], B[2], C[1], C[2], A[1] / best }'
}

echo "ours: $ours_name; $RUNS runs each; milliseconds (median); a new output file every run"
printf "%-30s %8s %7s | %8s %7s | %8s %7s | %6s\n" conversion "ours" "cpu" "sox" "cpu" "ffmpeg" "cpu" "ratio"
row "resample to 22050" "ours in.wav OUT.wav --rate 22050" "sx in.wav OUT.wav rate -v 22050" "ff -i in.wav -ar 22050 OUT.wav"
row "IMA ADPCM encode" "ours in.wav OUT.wav --tag ima-adpcm" "sx in.wav -e ima-adpcm OUT.wav" "ff -i in.wav -c:a adpcm_ima_wav OUT.wav"
row "IMA ADPCM decode" "ours ima.wav OUT.wav" "sx ima.wav -e signed -b 16 OUT.wav" "ff -i ima.wav -c:a pcm_s16le OUT.wav"
row "MS ADPCM encode" "ours in.wav OUT.wav --tag ms-adpcm" "sx in.wav -e ms-adpcm OUT.wav" "ff -i in.wav -c:a adpcm_ms OUT.wav"
row "MS ADPCM decode" "ours ms.wav OUT.wav" "sx ms.wav -e signed -b 16 OUT.wav" "ff -i ms.wav -c:a pcm_s16le OUT.wav"
row "A-law encode" "ours in.wav OUT.wav --tag alaw" "sx in.wav -e a-law OUT.wav" "ff -i in.wav -c:a pcm_alaw OUT.wav"
row "A-law decode" "ours alaw.wav OUT.wav" "sx alaw.wav -e signed -b 16 OUT.wav" "ff -i alaw.wav -c:a pcm_s16le OUT.wav"
row "mu-law encode" "ours in.wav OUT.wav --tag mulaw" "sx in.wav -e u-law OUT.wav" "ff -i in.wav -c:a pcm_mulaw OUT.wav"
row "mu-law decode" "ours ulaw.wav OUT.wav" "sx ulaw.wav -e signed -b 16 OUT.wav" "ff -i ulaw.wav -c:a pcm_s16le OUT.wav"
row "GSM 6.10 encode (8k)" "ours in8k.wav OUT.wav --tag gsm" "sx in8k.wav -e gsm-full-rate OUT.wav" \
    "${gsm_ff:+ff -i in8k.wav -c:a $gsm_ff OUT.wav}"
row "GSM 6.10 decode (8k)" "ours gsm.wav OUT.wav" "sx gsm.wav -e signed -b 16 OUT.wav" "ff -i gsm.wav -c:a pcm_s16le OUT.wav"
row "8 to 16-bit" "ours in8.wav OUT.wav --bits 16" "sx in8.wav -b 16 OUT.wav" "ff -i in8.wav -c:a pcm_s16le OUT.wav"
row "float to 16-bit" "ours float.wav OUT.wav --tag pcm --bits 16" "sx float.wav -e signed -b 16 OUT.wav" \
    "ff -i float.wav -c:a pcm_s16le OUT.wav"
row "MP3 decode (192k)" "ours in.mp3 OUT.wav" "sx in.mp3 -e signed -b 16 OUT.wav" "ff -i in.mp3 -c:a pcm_s16le OUT.wav"
echo
echo "replacing a file that is there (ours writes beside it, syncs, renames; the peers write over it)"
row "A-law encode, replacing" "ours in.wav OUT.wav --tag alaw" "sx in.wav -e a-law OUT.wav" "ff -i in.wav -c:a pcm_alaw OUT.wav" replace
row "IMA ADPCM decode, replacing" "ours ima.wav OUT.wav" "sx ima.wav -e signed -b 16 OUT.wav" "ff -i ima.wav -c:a pcm_s16le OUT.wav" replace
