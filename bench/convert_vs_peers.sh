#!/usr/bin/env bash
# Times taktwerk-wave convert against sox and ffmpeg as whole processes on the
# same 60-second files, and prints the medians and our time over the faster
# peer's. Usage: bench/convert_vs_peers.sh [path/to/taktwerk-wave] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/setup/ensure-packages.sh
ensure_packages sox ffmpeg

tool=${1:-}
runs=${2:-7}
if [ -z "$tool" ]; then
    build_taktwerk build-bench >/dev/null
    tool=build-bench/src/cli/taktwerk-wave
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tone with some noise, so no codec gets an easy ride.
sox -n -r 44100 -b 16 -c 2 "$work/in.wav" synth 60 sine 440 sine 660 synth 60 pinknoise mix vol 0.5
sox -n -r 8000 -b 16 -c 1 "$work/in8k.wav" synth 60 sine 440 synth 60 pinknoise mix vol 0.5
sox "$work/in.wav" -e ima-adpcm "$work/ima.wav"
sox "$work/in.wav" -e ms-adpcm "$work/ms.wav"
sox "$work/in.wav" -e a-law "$work/alaw.wav"
sox "$work/in.wav" -e u-law "$work/ulaw.wav"
sox "$work/in8k.wav" -e gsm-full-rate "$work/gsm.wav"
sox "$work/in.wav" -b 8 "$work/u8.wav"

median_ms() {
    local times=() t0 t1
    for _ in $(seq "$runs"); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        times+=($(( (t1 - t0) / 1000000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

out="$work/out.wav"
ff() { ffmpeg -nostdin -v error -y -i "$@"; }
# name | ours | sox | ffmpeg
cases=(
"resample 44100 to 22050|$tool convert $work/in.wav $out --rate 22050|sox $work/in.wav $out rate -v 22050|ff $work/in.wav -ar 22050 $out"
"IMA ADPCM encode|$tool convert $work/in.wav $out --tag ima-adpcm|sox $work/in.wav -e ima-adpcm $out|ff $work/in.wav -c:a adpcm_ima_wav $out"
"IMA ADPCM decode|$tool convert $work/ima.wav $out|sox $work/ima.wav -e signed -b 16 $out|ff $work/ima.wav -c:a pcm_s16le $out"
"MS ADPCM encode|$tool convert $work/in.wav $out --tag ms-adpcm|sox $work/in.wav -e ms-adpcm $out|ff $work/in.wav -c:a adpcm_ms $out"
"MS ADPCM decode|$tool convert $work/ms.wav $out|sox $work/ms.wav -e signed -b 16 $out|ff $work/ms.wav -c:a pcm_s16le $out"
"A-law encode|$tool convert $work/in.wav $out --tag alaw|sox $work/in.wav -e a-law $out|ff $work/in.wav -c:a pcm_alaw $out"
"A-law decode|$tool convert $work/alaw.wav $out|sox $work/alaw.wav -e signed -b 16 $out|ff $work/alaw.wav -c:a pcm_s16le $out"
"mu-law encode|$tool convert $work/in.wav $out --tag mulaw|sox $work/in.wav -e u-law $out|ff $work/in.wav -c:a pcm_mulaw $out"
"mu-law decode|$tool convert $work/ulaw.wav $out|sox $work/ulaw.wav -e signed -b 16 $out|ff $work/ulaw.wav -c:a pcm_s16le $out"
"GSM 6.10 encode (8 kHz mono)|$tool convert $work/in8k.wav $out --tag gsm|sox $work/in8k.wav -e gsm-full-rate $out|ff $work/in8k.wav -c:a libgsm_ms $out"
"GSM 6.10 decode (8 kHz mono)|$tool convert $work/gsm.wav $out|sox $work/gsm.wav -e signed -b 16 $out|ff $work/gsm.wav -c:a pcm_s16le $out"
"8-bit to 16-bit|$tool convert $work/u8.wav $out --bits 16|sox $work/u8.wav -b 16 $out|ff $work/u8.wav -c:a pcm_s16le $out"
)

printf '%-30s %9s %9s %9s %8s\n' "conversion (medians of $runs)" "ours ms" "sox ms" "ffmpeg ms" "ratio"
for c in "${cases[@]}"; do
    IFS='|' read -r name ours soxcmd ffcmd <<<"$c"
    # shellcheck disable=SC2086
    t_ours=$(median_ms $ours)
    # shellcheck disable=SC2086
    t_sox=$(median_ms $soxcmd)
    # shellcheck disable=SC2086
    t_ff=$(median_ms $ffcmd)
    best=$(( t_sox < t_ff ? t_sox : t_ff ))
    ratio=$(awk -v a="$t_ours" -v b="$best" 'BEGIN { printf "%.2f", b ? a / b : 0 }')
    printf '%-30s %9s %9s %9s %8s\n' "$name" "$t_ours" "$t_sox" "$t_ff" "$ratio"
done
echo "ratio: ours over the faster peer; below 1.00 is faster."
