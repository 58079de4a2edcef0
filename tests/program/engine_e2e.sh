#!/usr/bin/env bash
# The whole program makes sound: a pattern with the dance kick on steps 0 and
# 8 at 250 ms per step is opened and played with Ctrl+P; SDL's disk driver
# captures the output, which must hold two kicks two seconds apart. The disk
# driver states no rate, so the program mixes at 44,100 Hz.
# Usage: engine_e2e.sh <path of the taktwerk program>
set -euo pipefail
program="$1"
scratch=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$scratch/output.raw"
mkdir -p "$HOME"

# The pattern file: RIFF "TKW " with head, grid and twenty rows of built-ins.
perl - "$scratch/kick.tkw" <<'PERL'
use strict;
my @res = qw(CLOSEHAT CONGA1 CONGA2 CONGA3 COWBELL DANCEKIK DANCESNARE DUMBEK FINGERSNAP HICRASH
             MELLKIK METALKIK METALSNARE RAPKIK RAPSNARE ROCKKIK ROCKSNARE ROCKTOM2 ROCKTOM3 TAMBORINE);
sub chunk { my ($id, $data) = @_; my $c = $id . pack("V", length $data) . $data;
            $c .= "\0" if length($data) & 1; return $c; }
my $body = chunk("head", pack("VVVV", 1, 250, 1, 4));
my @grid = (0) x (20 * 32);
$grid[5 * 32 + 0] = 1;
$grid[5 * 32 + 8] = 1;
$body .= chunk("grid", pack("V*", @grid));
for my $r (0 .. 19) {
    $body .= chunk("LIST", "row " . chunk("rinf", pack("vCC", $r, 4, 2)) . chunk("rnam", "$res[$r]\0")
                            . chunk("rres", "$res[$r]\0"));
}
open(my $f, ">:raw", $ARGV[0]) or die;
print $f "RIFF" . pack("V", length($body) + 4) . "TKW " . $body;
close $f;
PERL

"$program" "$scratch/kick.tkw" 2>"$scratch/stderr.txt" &
pid=$!
wid=""
# --all: xdotool ORs its conditions by default, and the splash (no title) is
# a visible window of the same process.
for _ in $(seq 100); do
    wid=$(xdotool search --all --pid "$pid" --onlyvisible --name " - TAKTwerk$" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "the main window did not appear"; exit 1; }
sleep 0.5
# The splash comes and goes first: take the frame that is up now.
wid=$(xdotool search --all --pid "$pid" --onlyvisible --name " - TAKTwerk$" 2>/dev/null | tail -1 || true)
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
xdotool key --window "$wid" ctrl+p
sleep 3.5
kill -TERM "$pid"
# A program held by a message box does not end on TERM.
for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""

# Onsets: the first loud sample after half a second of quiet.
onsets=$(perl -e '
    open(my $f, "<:raw", $ARGV[0]) or exit 0;
    local $/; my @s = unpack("s<*", <$f>);
    my ($quiet, @on) = (22050);
    for (my $i = 0; $i < @s; $i += 2) {
        if (abs($s[$i]) > 3000) { push @on, $i / 2 if $quiet >= 22050; $quiet = 0; } else { $quiet++; }
    }
    print join(" ", @on);' "$scratch/output.raw")
echo "kick onsets at frames: ${onsets:-none}"

# A build that plays nothing fails here: silence is never a pass.
[ -n "$onsets" ] || { echo "Play made no sound"; exit 1; }
read -r -a at <<< "$onsets"
[ "${#at[@]}" -ge 2 ] || { echo "expected two kicks, heard ${#at[@]}"; exit 1; }
gap=$(( at[1] - at[0] ))
# Two seconds are 88,200 frames. SDL's disk driver paces itself with whole
# milliseconds of sleep per block, so its clock runs some 3 to 6 % fast, and
# hits placed on the system clock land that much further apart in its
# frames: this test hears that sound comes, the timing rig measures time.
# Allow 10 %.
if [ "$gap" -lt 79380 ] || [ "$gap" -gt 97020 ]; then
    echo "the kicks are $gap frames apart, not 88200"
    exit 1
fi
echo "the kicks are $gap frames apart"
