#!/usr/bin/env bash
# Times whole-process conversions through our codec service against sox and
# ffmpeg on the same files: a 60 s 44.1 kHz 16-bit stereo input (8 kHz mono
# for GSM). Each runs RUNS times; prints the median in milliseconds and our
# time over the faster peer's (below 1.00 is faster).
#   bench/acm_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${RUNS:-7}

missing=()
command -v sox >/dev/null || missing+=(sox)
command -v ffmpeg >/dev/null || missing+=(ffmpeg)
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
sx() { sox -V1 "$@"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
sox -n -r 44100 -c 2 -b 16 in.wav synth 60 sine 100-4000 pinknoise gain -4
sox in.wav -r 8000 -c 1 in8k.wav rate -v
sox in.wav -b 8 in8.wav
sox in.wav -e ima-adpcm ima.wav
sox in.wav -e ms-adpcm ms.wav
sox in.wav -e a-law alaw.wav
sox in.wav -e u-law ulaw.wav
sox in8k.wav -e gsm-full-rate gsm.wav
gsm_ff=libgsm_ms
ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libgsm_ms || gsm_ff=

# Median wall time of a command line, run in this shell (no wrapper process).
median_ms() {
    local cmd=$1 t0 t1
    for _ in $(seq "$RUNS"); do
        t0=$EPOCHREALTIME
        eval "$cmd" >/dev/null 2>&1 || { echo "failed: $cmd" >&2; return 1; }
        t1=$EPOCHREALTIME
        echo "$t0 $t1"
    done | awk '{print ($2 - $1) * 1000}' | sort -n | awk '{v[NR]=$1} END {printf "%.1f", v[int((NR+1)/2)]}'
}

row() {
    local name=$1 a b c=""
    a=$(median_ms "$2")
    b=$(median_ms "$3")
    [ -z "$4" ] || c=$(median_ms "$4")
    awk -v n="$name" -v a="$a" -v b="$b" -v c="$c" 'BEGIN {
        best = b; if (c != "" && c + 0 < best + 0) best = c
        printf "%-22s %9.1f %9.1f %9s %7.2f\n", n, a, b, (c == "" ? "-" : sprintf("%.1f", c)), a / best }'
}

echo "ours: $ours_name; $RUNS runs each; milliseconds (median)"
printf "%-22s %9s %9s %9s %7s\n" conversion ours sox ffmpeg ratio
row "resample to 22050" "ours in.wav o.wav --rate 22050" "sx in.wav o.wav rate -v 22050" "ff -i in.wav -ar 22050 o.wav"
row "IMA ADPCM encode" "ours in.wav o.wav --tag ima-adpcm" "sx in.wav -e ima-adpcm o.wav" "ff -i in.wav -c:a adpcm_ima_wav o.wav"
row "IMA ADPCM decode" "ours ima.wav o.wav" "sx ima.wav -e signed -b 16 o.wav" "ff -i ima.wav -c:a pcm_s16le o.wav"
row "MS ADPCM encode" "ours in.wav o.wav --tag ms-adpcm" "sx in.wav -e ms-adpcm o.wav" "ff -i in.wav -c:a adpcm_ms o.wav"
row "MS ADPCM decode" "ours ms.wav o.wav" "sx ms.wav -e signed -b 16 o.wav" "ff -i ms.wav -c:a pcm_s16le o.wav"
row "A-law encode" "ours in.wav o.wav --tag alaw" "sx in.wav -e a-law o.wav" "ff -i in.wav -c:a pcm_alaw o.wav"
row "A-law decode" "ours alaw.wav o.wav" "sx alaw.wav -e signed -b 16 o.wav" "ff -i alaw.wav -c:a pcm_s16le o.wav"
row "mu-law encode" "ours in.wav o.wav --tag mulaw" "sx in.wav -e u-law o.wav" "ff -i in.wav -c:a pcm_mulaw o.wav"
row "mu-law decode" "ours ulaw.wav o.wav" "sx ulaw.wav -e signed -b 16 o.wav" "ff -i ulaw.wav -c:a pcm_s16le o.wav"
row "GSM 6.10 encode (8k)" "ours in8k.wav o.wav --tag gsm" "sx in8k.wav -e gsm-full-rate o.wav" \
    "${gsm_ff:+ff -i in8k.wav -c:a $gsm_ff o.wav}"
row "GSM 6.10 decode (8k)" "ours gsm.wav o.wav" "sx gsm.wav -e signed -b 16 o.wav" "ff -i gsm.wav -c:a pcm_s16le o.wav"
row "8 to 16-bit" "ours in8.wav o.wav --bits 16" "sx in8.wav -b 16 o.wav" "ff -i in8.wav -c:a pcm_s16le o.wav"
