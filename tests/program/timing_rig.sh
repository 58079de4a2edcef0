#!/usr/bin/env bash
# The program plays through a real sound server: a private PulseAudio with a
# null sink, the real program on it, a pattern with the close hat on every
# step at 125 ms started and stopped with Ctrl+P, and the sink's monitor
# recorded. The hits must all be there, one per step, in order. How evenly
# they fall is the timing benchmark's business (bench/timing_rig.sh); this
# stays loose enough for a small, busy machine.
# Usage: timing_rig.sh <path of the taktwerk program>
set -euo pipefail
program="$1"
. "$(dirname "$0")/rig/rig.bash"
if ! rig_have_tools; then
    echo "SKIP: pulseaudio, parec or xdotool is not installed"
    exit 77
fi
rig_init
rig_pulse_start
rig_pattern "$rig_scratch/hat.tkw" 0 250 2
rig_program_start "$program" "$rig_scratch/hat.tkw"
# The server's stream takes a moment to settle after the program opens it.
sleep 2
rig_record_start
rig_play
sleep 3.1
rig_play
sleep 0.5
rig_record_stop

figures=$(rig_measure 125)
echo "$figures" | cut -c1-400
value() { echo "$figures" | awk -v k="$1" '$1 == k { print $2 }'; }
hits=$(value hits)
[ "$hits" -ge 20 ] && [ "$hits" -le 27 ] || { echo "FAIL: $hits hits in about 3 s of 125 ms steps, not 25"; exit 1; }
[ "$(value missing)" = 0 ] || { echo "FAIL: steps without a hit"; exit 1; }
[ "$(value doubled)" = 0 ] || { echo "FAIL: two hits on one step"; exit 1; }
# In order, each about one step after the last, however busy the machine.
perl -e '
    my @o = split " ", $ARGV[0];
    for my $i (1 .. $#o) {
        my $gap = $o[$i] - $o[$i - 1];
        die "FAIL: hits $i and " . ($i + 1) . " are $gap ms apart\n" if $gap < 105 || $gap > 145;
    }' "$(echo "$figures" | awk '$1 == "onsets_ms" { $1 = ""; print }')"
echo "all $hits hits in order, one per step"
