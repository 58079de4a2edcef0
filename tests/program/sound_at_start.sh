#!/usr/bin/env bash
# The sound device opens only after the main window is up. Drives the real
# program the moment its window appears: Play pressed at once brings up no
# message; the new pattern is not changed by its sounds arriving (New asks
# no question, SIGTERM keeps no recovery file); a pattern on the command
# line keeps its own row sound, Play pressed at once plays it, and its first
# New is a whole New. SDL's disk driver captures what is played.
# Usage: sound_at_start.sh <path of the taktwerk program>
set -u
prog="$1"
. "$(dirname "${BASH_SOURCE[0]}")/lib/program.bash"
scratch_home
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 SDL_AUDIODRIVER=disk TAKTWERK_TIMELINE=1
recovery="$XDG_STATE_HOME/TAKTwerk/recovery.tkw"

fail() {
    echo "FAIL: $*"
    xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do echo "  window: $(xdotool getwindowname "$w")"; done
    [ -f "$work/stderr.txt" ] && sed 's/^/  stderr: /' "$work/stderr.txt"
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"
# The main window of the copy started last, as soon as it is visible.
wait_main() { wait_window_of "$pid" "$1" 30 20; }
wait_sound_started() {
    local i
    for ((i = 0; i < 100; i++)); do
        grep -q ' sound started$' "$work/stderr.txt" && return 0
        sleep 0.1
    done
    return 1
}
# start OUTPUT ARGS...: the program, its output captured in OUTPUT.
start() {
    local out=$1
    shift
    SDL_DISKAUDIOFILE="$out" "$prog" "$@" 2>"$work/stderr.txt" &
    pid=$!
}
# play_as_it_appears OUTPUT TITLE SECONDS ARGS...: starts the program on
# ARGS, presses Play the moment its main window TITLE appears, and waits for
# the sound to start and SECONDS more; Play must bring up no message.
play_as_it_appears() {
    local out=$1 title=$2 settle=$3
    shift 3
    start "$out" "$@"
    main=$(wait_main "$title") || fail "the main window did not appear as '$title'"
    xdotool windowfocus "$main" 2>/dev/null
    xdotool key --clearmodifiers ctrl+p
    wait_sound_started || fail "the timeline never reached 'sound started'"
    sleep "$settle"
    xdotool search --all --pid "$pid" --onlyvisible --name '^TAKTwerk$' >/dev/null 2>&1 &&
        fail "Play pressed as the window appeared brought up a message"
}
# onsets FILE: frames (44,100 Hz stereo 16-bit) where a loud sound starts
# after a quarter second of quiet.
onsets() {
    perl -e '
        open(my $f, "<:raw", $ARGV[0]) or exit 0;
        local $/; my @s = unpack("s<*", <$f>);
        my ($quiet, @on) = (11025);
        for (my $i = 0; $i < @s; $i += 2) {
            if (abs($s[$i]) > 3000) { push @on, $i / 2 if $quiet >= 11025; $quiet = 0; } else { $quiet++; }
        }
        print join(" ", @on);' "$1"
}
# crossings FILE FRAME: sign changes of the left channel in the 0.3 s from FRAME.
crossings() {
    perl -e '
        open(my $f, "<:raw", $ARGV[0]) or exit 0;
        local $/; my @s = unpack("s<*", <$f>);
        my ($n, $last) = (0, 0);
        for (my $i = $ARGV[1]; $i < $ARGV[1] + 13230 && 2 * $i < @s; $i++) {
            my $v = $s[2 * $i];
            next if abs($v) < 500;
            $n++ if $last && ($v > 0) != ($last > 0);
            $last = $v;
        }
        print $n;' "$1" "$2"
}

# --- a new pattern: Play the moment the window appears ----------------------
play_as_it_appears "$work/new.raw" '^Untitled - TAKTwerk$' 1
[ -s "$work/new.raw" ] || fail "the sound device was never opened"
# The sounds' arrival is no edit: Undo has nothing, New asks no question.
xdotool windowfocus --sync "$main" 2>/dev/null
sleep 0.2
xdotool key --clearmodifiers ctrl+p
sleep 0.2
xdotool key --clearmodifiers ctrl+z
sleep 0.3
xdotool key --clearmodifiers ctrl+n
wait_window '^New$' 10 >/dev/null || fail "New after start-up did not go straight to its dialog: the new pattern counts as changed"
xdotool key Escape
wait_gone '^New$' 10 || fail "Escape did not close the New dialog"
kill -TERM "$pid"
wait_exit 20 || fail "the program did not end on SIGTERM"
[ -e "$recovery" ] && fail "an unchanged new pattern left a recovery file"

# --- a pattern on the command line: its own sound, Play at once --------------
# Row 5 has a wave of its own, a 1 kHz square for half a second, and a hit
# on step 0; every other row names a built-in drum.
perl - "$work/square.tkw" <<'PERL'
use strict;
my @res = qw(CLOSEHAT CONGA1 CONGA2 CONGA3 COWBELL DANCEKIK DANCESNARE DUMBEK FINGERSNAP HICRASH
             MELLKIK METALKIK METALSNARE RAPKIK RAPSNARE ROCKKIK ROCKSNARE ROCKTOM2 ROCKTOM3 TAMBORINE);
sub chunk { my ($id, $data) = @_; my $c = $id . pack("V", length $data) . $data;
            $c .= "\0" if length($data) & 1; return $c; }
my $pcm = join("", map { pack("s<", (int($_ / 11) % 2) ? 16000 : -16000) } 0 .. 11024);
my $wave = "RIFF" . pack("V", 4 + 24 + 8 + length $pcm) . "WAVE"
         . chunk("fmt ", pack("vvVVvv", 1, 1, 22050, 44100, 2, 16)) . chunk("data", $pcm);
my $body = chunk("head", pack("VVVV", 1, 250, 1, 4));
my @grid = (0) x (20 * 32);
$grid[5 * 32] = 1;
$body .= chunk("grid", pack("V*", @grid));
for my $r (0 .. 19) {
    my $sound = $r == 5 ? chunk("rwav", $wave) : chunk("rres", "$res[$r]\0");
    my $name = $r == 5 ? "Square" : $res[$r];
    $body .= chunk("LIST", "row " . chunk("rinf", pack("vCC", $r, 4, 2)) . chunk("rnam", "$name\0") . $sound);
}
open(my $f, ">:raw", $ARGV[0]) or die;
print $f "RIFF" . pack("V", length($body) + 4) . "TKW " . $body;
close $f;
PERL
play_as_it_appears "$work/square.raw" '^square.tkw - TAKTwerk$' 1.5 "$work/square.tkw"
read -r first _ <<<"$(onsets "$work/square.raw")"
[ -n "${first:-}" ] || fail "Play pressed as the window appeared played nothing"
n=$(crossings "$work/square.raw" "$first")
# 1 kHz crosses zero 600 times in 0.3 s; the built-in kick of that row
# crosses a few dozen times.
[ "$n" -ge 400 ] || fail "row 5 did not play the pattern's own sound ($n zero crossings in 0.3 s)"
kill -TERM "$pid"
wait_exit 20 || fail "the program did not end on SIGTERM"
[ -e "$recovery" ] && fail "an unchanged opened pattern left a recovery file"

# --- New after a pattern opened at start-up ------------------------------------
# It asks the length and brings the built-in sounds back, as every New does.
start "$work/again.raw" "$work/square.tkw"
main=$(wait_main '^square.tkw - TAKTwerk$') || fail "the pattern named on the command line was not opened"
wait_sound_started || fail "the timeline never reached 'sound started'"
xdotool windowfocus --sync "$main" 2>/dev/null
sleep 0.2
xdotool key --clearmodifiers ctrl+n
wait_window '^New$' 10 >/dev/null || fail "New after a pattern opened at start-up did not ask the length"
xdotool key Escape
wait_window '^Untitled - TAKTwerk$' 10 >/dev/null || fail "after New the title is not Untitled"
kill -TERM "$pid"
wait_exit 20 || fail "the program did not end on SIGTERM"
[ -e "$recovery" ] && fail "a new pattern made after an opened one left a recovery file"
echo "program test passed"
