#!/usr/bin/env bash
# taktwerk-wave midi writes a file an independent strict reader (mido) takes
# as it stands: format 1, 480 ticks, the pattern's tempo and 4/4, one named
# drum track per row with hits, the loop's whole length; and it refuses bad
# arguments and damaged patterns with a message, writing nothing.
# Usage: midi_export.sh <path of the taktwerk program>
set -u
prog="$1"
tool="$(dirname "$prog")/src/cli/taktwerk-wave"
[ -x "$tool" ] || tool="$(dirname "$prog")/taktwerk-wave"
fixtures="$(cd "$(dirname "$0")/../fixtures/pattern" && pwd)"
python=/usr/bin/python3
"$python" -c 'import mido' 2>/dev/null || { echo "SKIP: python3-mido is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$tool" midi "$fixtures/builtin-rows.tkw" "$work/one.mid" || fail "midi failed"
"$tool" midi "$fixtures/builtin-rows.tkw" "$work/three.mid" --loops 3 || fail "midi --loops 3 failed"
"$python" - "$work/one.mid" "$work/three.mid" <<'PY' || fail "mido does not read the files as written"
import sys, mido
one = mido.MidiFile(sys.argv[1], clip=False)
three = mido.MidiFile(sys.argv[2], clip=False)
for m in (one, three):
    assert m.type == 1 and m.ticks_per_beat == 480, (m.type, m.ticks_per_beat)
    conductor = m.tracks[0]
    tempos = [e.tempo for e in conductor if e.type == 'set_tempo']
    meters = [(e.numerator, e.denominator) for e in conductor if e.type == 'time_signature']
    assert len(tempos) == 1 and meters == [(4, 4)], (tempos, meters)
    assert len(m.tracks) > 1, "no row tracks"
    for t in m.tracks[1:]:
        names = [e.name for e in t if e.type == 'track_name']
        assert len(names) == 1 and names[0], names
        notes = [e for e in t if e.type in ('note_on', 'note_off')]
        assert notes and all(e.channel == 9 for e in notes), names
        assert all(e.velocity == 100 for e in notes if e.type == 'note_on'), names
    ends = {sum(e.time for e in t) for t in m.tracks}
    assert len(ends) == 1, "tracks of different lengths: %s" % ends
assert abs(three.length - 3 * one.length) < 1e-9, (one.length, three.length)
assert [t.name for t in one.tracks] == [t.name for t in three.tracks]
assert sum(1 for t in three.tracks[1:] for e in t if e.type == 'note_on') == \
       3 * sum(1 for t in one.tracks[1:] for e in t if e.type == 'note_on')
PY

# Refusals: a message on stderr, a non-zero status, no file.
check_refused() {
    local want="$1"; shift
    status=0
    "$tool" midi "$@" 2>"$work/err.txt" || status=$?
    [ "$status" -ne 0 ] || fail "midi $* succeeded"
    grep -q "$want" "$work/err.txt" || fail "midi $*: expected \"$want\", got: $(cat "$work/err.txt")"
    [ -e "$work/bad.mid" ] && fail "midi $* left a file"
    return 0
}
printf 'RIFF\4\0\0\0TKW ' >"$work/cut.tkw"
check_refused "incomplete" "$work/cut.tkw" "$work/bad.mid"
check_refused "Usage" "$fixtures/builtin-rows.tkw"
check_refused "loops" "$fixtures/builtin-rows.tkw" "$work/bad.mid" --loops 0
check_refused "one too many" "$fixtures/builtin-rows.tkw" "$work/bad.mid" "$work/more.mid"
check_refused "folder" "$fixtures/builtin-rows.tkw" "$work/no/such/bad.mid"
echo ok
