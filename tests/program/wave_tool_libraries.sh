#!/usr/bin/env bash
# The wave tool maps only what a command needs: info, convert, render, midi
# and --version no audio or display library (SDL, a sound server's, X11,
# Wayland), and a wave-to-wave conversion none of the codec libraries behind
# FLAC, Ogg, Opus and MP3 either. play reaches SDL, opened on demand. The
# binaries and the mixer module name none of them to the dynamic linker.
# Usage: wave_tool_libraries.sh <path of the taktwerk program in its build folder>
set -u
build=$(cd "$(dirname "$1")" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
tool="$build/src/cli/taktwerk-wave"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
fixture="$here/tests/fixtures/wave/pcm16-stereo.wav"
pattern="$here/tests/fixtures/pattern/builtin-rows.tkw"
audio_display='libSDL2|libpulse|libasound|libpipewire|libjack|libsndio|libX11|libxcb|libwayland|libdecor|libdbus|libGL|libEGL|libgtk|libwx'
codecs='libsndfile|libFLAC|libvorbis|libogg|libopus|libmp3lame'

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
for f in "$tool" "$build/taktwerk-dsound.so"; do
    needed "$f" | grep -E "$audio_display|$codecs" && fail "$(basename "$f") names the libraries above to the dynamic linker"
done
needed "$1" | grep -E 'libSDL2|libsndfile|libFLAC' && fail "the program names the libraries above to the dynamic linker"

# Every shared object a run opened, by LD_DEBUG.
loaded() {
    local log="$work/ld.$1"; shift
    env LD_DEBUG=files LD_DEBUG_OUTPUT="$log" SDL_AUDIODRIVER=dummy "$@" >"$work/out.txt" 2>"$work/err.txt" ||
        fail "$* failed: $(cat "$work/err.txt")"
    cat "$log".* | sed -n 's/.*file=\([^ ]*\).*/\1/p' | sort -u
}

check() { # name, forbidden pattern, command...
    local name="$1" forbidden="$2"; shift 2
    local libs
    libs=$(loaded "$name" "$@")
    [ -n "$libs" ] || fail "$name: LD_DEBUG listed nothing"
    grep -E "$forbidden" <<<"$libs" && fail "$name loads the libraries above"
    echo "$name: $(wc -l <<<"$libs") libraries"
}

check version "$audio_display|$codecs" "$tool" --version
check info "$audio_display|$codecs" "$tool" info "$fixture"
check convert-wave "$audio_display|$codecs" "$tool" convert "$fixture" "$work/a.wav" --tag=ima-adpcm
check convert-flac "$audio_display" "$tool" convert "$fixture" "$work/a.flac"
check render "$audio_display" "$tool" render "$pattern" "$work/r.wav"
check midi "$audio_display|$codecs" "$tool" midi "$pattern" "$work/m.mid"
"$tool" info "$work/a.flac" | grep -qi flac || fail "the FLAC file written on demand is not one"
[ -s "$work/r.wav" ] && [ -s "$work/m.mid" ] || fail "render or midi wrote nothing"

# play opens SDL when it needs it, and plays.
libs=$(loaded play "$tool" play "$fixture")
grep -q 'libSDL2' <<<"$libs" || fail "play never opened SDL"
echo "play: SDL opened on demand"
