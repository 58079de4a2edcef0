#!/usr/bin/env bash
# taktwerk-wave render --stems: one file per row with hits, each the mix's
# length and format, read by sox; the folder is made when missing; a path
# that is a file is refused with a message.
# Usage: render_stems.sh <path of the taktwerk program>
set -u
prog="$1"
tool="$(dirname "$prog")/src/cli/taktwerk-wave"
[ -x "$tool" ] || tool="$(dirname "$prog")/taktwerk-wave"
fixtures="$(cd "$(dirname "$0")/../fixtures/pattern" && pwd)"
command -v soxi >/dev/null || { echo "SKIP: sox is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$tool" render "$fixtures/builtin-rows.tkw" "$work/mix.wav" --stems "$work/rows" --rate 44100 --loops 2 \
    || fail "render --stems failed"
names=$(cd "$work/rows" && ls)
[ "$names" = "$(printf '01 Close Hat.wav\n04 Conga 1.wav')" ] || fail "stems: $names"
mix_samples=$(soxi -s "$work/mix.wav")
for f in "$work/rows"/*.wav; do
    [ "$(soxi -s "$f")" = "$mix_samples" ] || fail "$f is not the mix's length"
    [ "$(soxi -r "$f")" = 44100 ] || fail "$f is not at the rate asked for"
    "$tool" info "$f" | grep -q "^INAM=builtin-rows.tkw: " || fail "$f has no title naming its row"
done
# Stems alone, into a folder that is there.
"$tool" render "$fixtures/builtin-rows.tkw" --stems "$work/rows" || fail "render with stems only failed"

: >"$work/a-file"
status=0
"$tool" render "$fixtures/builtin-rows.tkw" --stems "$work/a-file" 2>"$work/err.txt" || status=$?
[ "$status" -ne 0 ] || fail "stems into a file succeeded"
grep -q "is not a folder" "$work/err.txt" || fail "unexpected message: $(cat "$work/err.txt")"
echo ok
