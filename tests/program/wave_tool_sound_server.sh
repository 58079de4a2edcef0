#!/usr/bin/env bash
# The wave tool and the program on a real sound server (the private
# PulseAudio of the timing rig): the names the server shows, a recording
# ended by Ctrl+C that keeps all it took, and a server that dies under a
# recording and under playback.
# Usage: wave_tool_sound_server.sh <path of the taktwerk program>
set -euo pipefail
program="$1"
tool="$(dirname "$program")/src/cli/taktwerk-wave"
. "$(dirname "$0")/rig/rig.bash"
if ! rig_have_tools || ! command -v soxi >/dev/null; then
    echo "SKIP: pulseaudio, parec, xdotool or sox is not installed"
    exit 77
fi
fail() { echo "FAIL: $*"; exit 1; }
rig_init
rig_pulse_start
s="$rig_scratch"

# pactl's properties of the one stream of a kind (sink-inputs or source-outputs).
stream_names() {
    pactl list "$1" | awk -F' = ' '/application.name|media.name/ { gsub(/"/, "", $2); printf "%s;", $2 }'
}
seconds_of() { soxi -D "$1"; }

# Ctrl+C after N seconds: the file holds N seconds, less at most one buffer
# (40 ms) and the tool's own start.
for n in 1.5 3; do
    "$tool" record "$s/take.wav" --seconds 30 --rate 22050 2>"$s/record.log" &
    pid=$!
    sleep "$n"
    [ "$n" = 1.5 ] && names=$(stream_names source-outputs)
    kill -INT "$pid"
    wait "$pid" || fail "record ended with $? after Ctrl+C: $(cat "$s/record.log")"
    got=$(seconds_of "$s/take.wav")
    echo "interrupted after $n s: the take holds $got s"
    perl -e 'exit !($ARGV[1] <= $ARGV[0] + 0.05 && $ARGV[1] >= $ARGV[0] - 0.2)' "$n" "$got" ||
        fail "interrupted after $n s, the take holds $got s"
done
echo "recording stream: $names"
case "$names" in *"TAKTwerk;"*"Recording;"* | *"Recording;"*"TAKTwerk;"*) ;; *) fail "recording stream named $names" ;; esac

# A short sound plays under the name "Preview" and the tool returns once it
# has played, not seconds later. The monitor is recorded meanwhile: an idle
# null sink holds a new stream up to 2 s before it runs, a running one (as
# a real card is) does not.
sox -n -r 22050 -b 16 -c 1 "$s/tone.wav" synth 1.5 sine 440 2>/dev/null
rig_record_start
sleep 1
start=$(date +%s.%N)
"$tool" play "$s/tone.wav" &
pid=$!
sleep 0.8
names=$(stream_names sink-inputs)
wait "$pid" || fail "play ended with $?"
took=$(perl -e 'printf "%.2f", $ARGV[1] - $ARGV[0]' "$start" "$(date +%s.%N)")
echo "a 1.5 s sound: play returned after $took s; stream: $names"
case "$names" in *"TAKTwerk;"*"Preview;"* | *"Preview;"*"TAKTwerk;"*) ;; *) fail "preview stream named $names" ;; esac
rig_record_stop
perl -e 'exit !($ARGV[0] >= 1.5 && $ARGV[0] < 2.3)' "$took" || fail "play of 1.5 s took $took s"

# The program's own output is "Playback".
rig_pattern "$s/hat.tkw" 0 250 2
rig_program_start "$program" "$s/hat.tkw"
sleep 1
names=$(stream_names sink-inputs)
echo "program stream: $names"
case "$names" in *"TAKTwerk;"*"Playback;"* | *"Playback;"*"TAKTwerk;"*) ;; *) fail "program stream named $names" ;; esac
kill "$rig_program_pid"
wait "$rig_program_pid" 2>/dev/null || true

# The server dies 2.5 s into a 4 s recording: the tool says so, exits 1 and
# keeps what came before.
"$tool" record "$s/lost.wav" --seconds 4 --rate 22050 2>"$s/lost.log" &
pid=$!
sleep 2.5
kill -KILL "$rig_pulse_pid"
wait "$rig_pulse_pid" 2>/dev/null || true
start=$(date +%s.%N)
rc=0
wait "$pid" || rc=$?
took=$(perl -e 'printf "%.2f", $ARGV[1] - $ARGV[0]' "$start" "$(date +%s.%N)")
echo "server killed under record: exit $rc after $took s: $(cat "$s/lost.log")"
[ "$rc" = 1 ] || fail "record went on past the server's end (exit $rc)"
grep -q "stopped delivering sound" "$s/lost.log" || fail "record did not say what happened"
got=$(seconds_of "$s/lost.wav")
grep -q "holds the $(printf '%.2f' "$got") s" "$s/lost.log" || fail "the message does not give the kept $got s"
perl -e 'exit !($ARGV[0] <= 2.6)' "$got" || fail "the take holds $got s, more than came before the server died"

# The server dies under playback: play stops and exits 1 at once.
rig_pulse_start
sox -n -r 22050 -b 16 -c 1 "$s/long.wav" synth 8 sine 440 2>/dev/null
"$tool" play "$s/long.wav" 2>"$s/play.log" &
pid=$!
sleep 1.5
kill -KILL "$rig_pulse_pid"
start=$(date +%s.%N)
rc=0
wait "$pid" || rc=$?
took=$(perl -e 'printf "%.2f", $ARGV[1] - $ARGV[0]' "$start" "$(date +%s.%N)")
echo "server killed under play: exit $rc after $took s: $(cat "$s/play.log")"
[ "$rc" = 1 ] || fail "play went on past the server's end (exit $rc)"
perl -e 'exit !($ARGV[0] < 3)' "$took" || fail "play took $took s to notice"
grep -q "stopped taking sound" "$s/play.log" || fail "play did not say what happened"
echo "PASS"
