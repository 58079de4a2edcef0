#!/usr/bin/env bash
# The tempo is the output device's, not the system clock's: SDL's disk
# driver writes what it is given to a file on a clock of its own that runs
# well off the system's (it sleeps in whole milliseconds), and the groove
# played into it must still land every hit on its frame of the file, one
# step of 125 ms every 5512.5 frames at 44,100 Hz (the rate of a device that
# states none), rounded once per step.
# And playback and export agree to the frame: the same groove rendered by
# the wave tool has its hits at the same distances from the first.
# Usage: device_clock.sh <path of the taktwerk program>
set -euo pipefail
program="$1"
. "$(dirname "$0")/rig/rig.bash"
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }
rig_init
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$rig_scratch/output.raw"
groove=$(rig_groove "$rig_scratch/groove.tkw" 250 2)
rig_program_start "$program" "$rig_scratch/groove.tkw"
rig_play
sleep 4.1
rig_play
sleep 0.5
kill "$rig_program_pid"
wait "$rig_program_pid" 2>/dev/null || true
# The left channel of the 16-bit stereo output.
perl -e 'local $/; my @s = unpack("s<*", <STDIN>); print pack("s<*", @s[grep { $_ % 2 == 0 } 0 .. $#s])' \
    <"$rig_scratch/output.raw" >"$rig_scratch/left.raw"
figures=$(perl "$(dirname "$0")/rig/onsets.pl" "$rig_scratch/left.raw" 44100 125 "$groove")
echo "$figures" | awk '$1 != "onsets_ms" { printf "%s %s  ", $1, $2 } END { print "" }'
value() { echo "$figures" | awk -v k="$1" '$1 == k { print $2 }'; }
hits=$(value hits)
[ "$hits" -ge 25 ] && [ "$hits" = "$(value steps)" ] && [ "$(value missing)" = 0 ] && [ "$(value doubled)" = 0 ] ||
    { echo "FAIL: $hits hits, not one per step"; exit 1; }
# Rounded once per step, a hit is at most half a frame (0.011 ms) off the
# ideal grid; the measurement adds a little.
perl -e 'exit($ARGV[0] <= 0.03 ? 0 : 1)' -- "$(value dev_max_ms)" ||
    { echo "FAIL: a hit is $(value dev_max_ms) ms off its frame"; exit 1; }
perl -e 'exit(abs($ARGV[0]) <= 0.001 ? 0 : 1)' -- "$(value tempo_error_pct)" ||
    { echo "FAIL: the tempo is $(value tempo_error_pct) % off the device's frames"; exit 1; }
echo "every hit on its frame of the device's own count"

tool="$(dirname "$program")/src/cli/taktwerk-wave"
[ -x "$tool" ] || { echo "SKIP: no wave tool beside the program to compare with"; exit 77; }
"$tool" render "$rig_scratch/groove.tkw" "$rig_scratch/export.wav" --loops 2 --rate 44100 --bits 16 >/dev/null
# The data of the 16-bit stereo file, left channel (the header is 44 bytes).
perl -e 'local $/; my $b = <STDIN>; my @s = unpack("s<*", substr($b, 44));
         print pack("s<*", @s[grep { $_ % 2 == 0 } 0 .. $#s])' <"$rig_scratch/export.wav" >"$rig_scratch/export.raw"
exported=$(perl "$(dirname "$0")/rig/onsets.pl" "$rig_scratch/export.raw" 44100 125 "$groove" | awk '$1 == "onsets_ms"')
played=$(echo "$figures" | awk '$1 == "onsets_ms"')
# Both start on step 0. The export's first hit stands at the file's first
# frame, with no quiet before it to be found by: distances count from the
# second hit.
perl -e '
    my @a = split " ", $ARGV[0]; my @b = split " ", $ARGV[1]; shift @a; shift @b;
    my $n = @a < @b ? @a : @b;
    die "FAIL: too few hits to compare ($n)\n" if $n < 24;
    for my $i (2 .. $n - 1) {
        my $d = ($a[$i] - $a[1]) - ($b[$i] - $b[1]);
        die sprintf("FAIL: hit %d is %.4f ms off where the export has it\n", $i, $d) if abs($d) > 0.005;
    }
    print "the first $n hits fall where the export has them\n";' "$played" "$exported"
