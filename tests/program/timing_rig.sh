#!/usr/bin/env bash
# The program plays through a real sound server: a private PulseAudio with a
# null sink (50,000 Hz, then 44,100 Hz), the real program on it, a 4-bar
# kick/snare/hat groove at 125 ms a step started with Ctrl+P as soon as the
# window is there, and the sink's monitor recorded from before Play. Every
# hit must be there, one per step, and on its frame: each within a frame of
# 22,050 Hz (0.045 ms; the program mixes at the sink's own rate, whose frames
# are shorter) of the grid, from the first hit on, and
# the tempo exact against the sink's samples. The program is measured
# against itself in frames, which a busy machine does not move; only an
# underrun of the server does, and then only by shifting what follows, so a
# take with underruns is checked run by run between them. A last take, of
# the close hat alone, stops the program for 0.2 s in the middle: what
# follows must be on one grid again, only shifted.
# Usage: timing_rig.sh <path of the taktwerk program>
set -euo pipefail
program="$1"
. "$(dirname "$0")/rig/rig.bash"
if ! rig_have_tools; then
    echo "SKIP: pulseaudio, parec or xdotool is not installed"
    exit 77
fi
# The allowance, in ms: one frame at the built-in drums' rate.
frame_ms=$(perl -e 'printf "%.4f", 1000 / 22050')

# take RATE STALL: one recording; sets $figures.
take() {
    rig_init
    RIG_RATE=$1
    rig_pulse_start
    if [ "$2" = stall ]; then
        # The close hat alone: what rings on from a cut hit cannot be taken
        # for the next one.
        groove=""
        rig_pattern "$rig_scratch/groove.tkw" 0 250 2
    else
        groove=$(rig_groove "$rig_scratch/groove.tkw" 250 2)
    fi
    rig_program_start "$program" "$rig_scratch/groove.tkw"
    rig_record_start
    rig_play_heard
    if [ "$2" = stall ]; then
        sleep 2
        kill -STOP "$rig_program_pid"
        sleep 0.2
        kill -CONT "$rig_program_pid"
        sleep 2
    else
        sleep 3.8
    fi
    rig_play
    sleep 0.5
    rig_record_stop
    figures=$(rig_measure 125 "$groove")
    if [ "$(value hits)" = 0 ]; then
        echo "no sound: $(stat -c %s "$rig_recording") bytes recorded; the program said:"
        tail -5 "$rig_scratch/program.log"
        tail -3 "$rig_scratch/parec.log"
    fi
    rig_cleanup
    trap - EXIT
    echo "$1 Hz${2:+, $2}: $(echo "$figures" | awk '$1 != "onsets_ms" { printf "%s %s  ", $1, $2 }')"
}
value() { echo "$figures" | awk -v k="$1" '$1 == k { print $2 }'; }
# within FIGURE LIMIT: |figure| <= limit
within() { perl -e 'exit(abs($ARGV[0]) <= $ARGV[1] ? 0 : 1)' -- "$(value "$1")" "$2"; }
fail() { echo "FAIL ($RIG_RATE Hz): $*"; exit 1; }

for rate in 50000 44100; do
    take "$rate" ""
    hits=$(value hits)
    [ "$hits" -ge 24 ] && [ "$hits" -le 40 ] || fail "$hits hits in about 4 s of 125 ms steps, not 33"
    [ "$(value hits)" = "$(value steps)" ] && [ "$(value missing)" = 0 ] && [ "$(value doubled)" = 0 ] ||
        fail "not one hit per step"
    xruns=$(value underruns)
    if [ "$xruns" = 0 ]; then
        within dev_max_ms "$frame_ms" || fail "a hit is $(value dev_max_ms) ms off its frame"
        within first_second_max_ms "$frame_ms" || fail "in the first second a hit is $(value first_second_max_ms) ms off"
        within tempo_error_pct 0.001 || fail "the tempo is $(value tempo_error_pct) % off the sink's samples"
    else
        # The machine was too busy for the server: each underrun may shift
        # what follows, and cut the hit it falls in; between them every hit
        # is still on its frame.
        echo "note: $xruns underruns in this take"
        [ "$(value runs)" -le $((xruns + 1)) ] || fail "$(value runs) runs of hits for $xruns underruns"
        [ "$(value cut_hits)" -le "$xruns" ] || fail "$(value cut_hits) hits off every grid"
        within run_dev_max_ms "$frame_ms" || fail "a hit is $(value run_dev_max_ms) ms off its frame"
    fi
done
echo "every hit on its frame from the first, at both rates"

take 50000 stall
xruns=$(value underruns)
[ "$xruns" -ge 1 ] || fail "stopping the program for 0.2 s made no underrun"
# The server may drop what it could not play in time, hits included, and a
# shift near half a step leaves the steps around it in doubt.
[ "$(value missing)" -le 2 ] && [ "$(value doubled)" -le 1 ] || fail "hits lost or doubled beyond the gap"
[ "$(value runs)" -le $((xruns + 1)) ] || fail "$(value runs) runs of hits for $xruns underruns"
[ "$(value cut_hits)" -le $((2 * xruns)) ] || fail "$(value cut_hits) hits off every grid"
# The program stood still too: the step or two whose ticks the stop held up
# came after their frames had gone out and played at once.
within run_dev_third_ms "$frame_ms" || fail "after the gap a hit is $(value run_dev_third_ms) ms off its frame"
echo "after a stall the hits are shifted by the gap and on their frames again"
