#!/usr/bin/env bash
# How well the program keeps time, heard through a real sound server (the
# rig of tests/program/rig), side by side with Debian's `hydrogen` (its GUI
# with its PulseAudio driver, run as a black box and started and stopped
# over its OSC port). Both play the same groove for SECONDS (default 30):
# 32 steps of 125 ms (120 BPM in sixteenths), the closed hat on every step,
# a kick on each bar's first step and on the fourteenth of every other bar,
# a snare on each bar's fifth step; the null sink's monitor is recorded
# from before Play, so the first hit counts.
# For each null-sink rate (50,000 and 44,100 Hz), each condition and each
# program: the hits' deviation from the grid (p99, max; one frame of our
# 22,050 Hz stream is 0.045 ms), the tempo error against the sink's samples
# (+ is slow), the server's underruns while recording, the hits of the
# first second (largest deviation, mean signed one), hits/steps, and the
# stream latency the server settled on.
# Conditions: idle; resized (the window resized and moved without pause,
# xdotool); loaded (stress-ng on every core).
#   xvfb-run -a -s '-screen 0 1024x768x24' bench/timing_rig.sh BUILD_DIR [SECONDS] [CONDITIONS...]
# PROGRAMS (default "ours peer") and RATES (default "50000 44100") narrow it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
seconds="${2:-30}"
shift $(($# >= 2 ? 2 : $#))
conditions=("$@")
[ ${#conditions[@]} -gt 0 ] || conditions=(idle resized loaded)
read -r -a programs <<<"${PROGRAMS:-ours peer}"
read -r -a rates <<<"${RATES:-50000 44100}"
. tests/program/rig/rig.bash
rig_have_tools || { echo "needs pulseaudio, pulseaudio-utils and xdotool"; exit 1; }
command -v stress-ng >/dev/null || { echo "needs stress-ng"; exit 1; }
if [[ " ${programs[*]} " == *" peer "* ]] && ! command -v hydrogen >/dev/null; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Needs the peer: sudo apt-get install -y --no-install-recommends hydrogen" >&2
        exit 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends hydrogen >/dev/null
fi

keep=$(mktemp -d)
trap 'rm -rf "$keep"' EXIT

# The peer's song: its own demo song with the groove as its only pattern,
# looping, at 120 BPM, with no humanizing or swing (the kit's kick, snare
# and closed hat by name).
make_peer_song() {
    python3 - /usr/share/hydrogen/data/demo_songs/GM_kit_demo1.h2song "$1" <<'PY'
import re, sys
demo, out = sys.argv[1:]
text = open(demo).read()
ids = {name: int(i) for i, name in re.findall(r'<instrument>\s*<id>(\d+)</id>\s*<name>([^<]*)</name>', text)}
kick, snare, hat = ids['Kick'], ids['Snare'], ids['Hat Closed']
head = text[:text.index('<patternList>')]
head = re.sub(r'<bpm>[^<]*</bpm>', '<bpm>120</bpm>', head)
head = re.sub(r'<humanize_(time|velocity)>[^<]*<', r'<humanize_\1>0<', head)
head = re.sub(r'<swing_factor>[^<]*<', '<swing_factor>0<', head)
head = re.sub(r'<loopEnabled>[^<]*<', '<loopEnabled>true<', head)
tail = text[text.index('</patternSequence>') + len('</patternSequence>'):]
notes = []
for s in range(32):
    insts = [hat] + ([kick] if s % 8 == 0 or s % 16 == 13 else []) + ([snare] if s % 8 == 4 else [])
    for inst in insts:
        notes.append(f'    <note>\n     <position>{s * 12}</position>\n     <leadlag>0</leadlag>\n'
                     f'     <velocity>0.8</velocity>\n     <pan>0</pan>\n     <pitch>0</pitch>\n'
                     f'     <probability>1</probability>\n     <key>C0</key>\n     <length>-1</length>\n'
                     f'     <instrument>{inst}</instrument>\n     <note_off>false</note_off>\n    </note>')
pattern = ('<patternList>\n  <pattern>\n   <name>groove</name>\n   <category></category>\n   <size>384</size>\n'
           '   <denominator>4</denominator>\n   <info></info>\n   <noteList>\n' + '\n'.join(notes) +
           '\n   </noteList>\n  </pattern>\n </patternList>\n <virtualPatternList/>\n <patternSequence>\n'
           '  <group>\n   <patternID>groove</patternID>\n  </group>\n </patternSequence>')
open(out, 'w').write(head + pattern + tail)
PY
}

# An OSC message without arguments to the peer's port.
peer_osc() {
    python3 - "$1" <<'PY'
import socket, sys
pad = lambda b: b + b'\0' * (4 - len(b) % 4)
socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(pad(sys.argv[1].encode()) + pad(b','), ('127.0.0.1', 9000))
PY
}

# The peer writes its settings at its first start; the second start takes
# them with its OSC port open and its PulseAudio driver chosen.
peer_start() {
    local i
    make_peer_song "$rig_scratch/groove.h2song"
    if [ ! -s "$keep/hydrogen.conf" ]; then
        env -u PULSE_LATENCY_MSEC hydrogen -d pulseaudio -n >/dev/null 2>&1 &
        local first=$!
        for ((i = 0; i < 100; i++)); do
            [ -s "$HOME/.hydrogen/hydrogen.conf" ] && break
            sleep 0.2
        done
        sleep 2
        kill "$first" 2>/dev/null || true
        wait "$first" 2>/dev/null || true
        sed 's|<oscEnabled>false<|<oscEnabled>true<|; s|<audio_driver>[^<]*<|<audio_driver>PulseAudio<|' \
            "$HOME/.hydrogen/hydrogen.conf" >"$keep/hydrogen.conf"
    fi
    mkdir -p "$HOME/.hydrogen"
    cp "$keep/hydrogen.conf" "$HOME/.hydrogen/hydrogen.conf"
    # With its own buffer: no latency setting of ours reaches it.
    env -u PULSE_LATENCY_MSEC hydrogen -d pulseaudio -n -s "$rig_scratch/groove.h2song" >"$rig_scratch/program.log" 2>&1 &
    rig_program_pid=$!
    rig_pids+=($rig_program_pid)
    rig_wid=""
    for ((i = 0; i < 300; i++)); do
        rig_wid=$(xdotool search --onlyvisible --name '^Mixer$' 2>/dev/null | head -1 || true)
        [ -n "$rig_wid" ] && ss -uan 2>/dev/null | grep -q ':9000 ' && break
        sleep 0.1
    done
    [ -n "$rig_wid" ] || { echo "the peer's window did not appear"; return 1; }
}

one_run() {
    local program="$1" mode="$2" stress="" load groove threads figures
    load=$(cut -d' ' -f1 /proc/loadavg)
    rig_init
    RIG_RATE=$rate
    rig_pulse_start
    groove=$(rig_groove "$rig_scratch/groove.tkw" 250 2)
    if [ "$program" = ours ]; then
        rig_program_start "$BUILD/taktwerk" "$rig_scratch/groove.tkw"
    else
        peer_start
    fi
    sleep 2
    [ "$mode" = resized ] && rig_resize_start
    if [ "$mode" = loaded ]; then
        stress-ng --cpu 0 --timeout $((seconds + 8))s --quiet &
        stress=$!
        rig_pids+=($stress)
        sleep 1
    fi
    rig_record_start
    if [ "$program" = ours ]; then rig_play; else peer_osc /Hydrogen/PLAY; fi
    sleep 2
    # While it plays: the peer's GUI runs in a child process.
    threads="$program: $(rig_sched "$rig_program_pid")"
    for child in $(pgrep -P "$rig_program_pid" || true); do threads="$threads $(rig_sched "$child")"; done
    sleep $((seconds - 2))
    if [ "$program" = ours ]; then rig_play; else peer_osc /Hydrogen/STOP; fi
    sleep 0.5
    rig_record_stop
    [ "$mode" = resized ] && rig_repaint_stop
    [ -n "$stress" ] && { kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true; }
    figures=$(rig_measure 125 "$groove")
    value() { echo "$figures" | awk -v k="$1" '$1 == k { print $2 }'; }
    printf "%-5s %6s %-8s %5s %7s %7s %+9s %4s %7s %+7s %9s %7s  %s\n" "$program" "$rate" "$mode" "$load" \
        "$(value dev_p99_ms)" "$(value dev_max_ms)" "$(value tempo_error_pct)" "$(value underruns)" \
        "$(value first_second_max_ms)" "$(value first_second_offset_ms)" "$(value hits)/$(value steps)" \
        "$(rig_stream_latency)" "$(value kind_offsets_ms)"
    echo "        threads: $threads" >>"$keep/threads"
    rig_cleanup
    trap 'rm -rf "$keep"' EXIT
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs; $seconds s a run"
printf "%-5s %6s %-8s %5s %7s %7s %9s %4s %7s %7s %9s %7s  %s\n" prog sink cond load p99_ms max_ms tempo_% xrun \
    1st_max 1st_off hits/steps lat_ms "kind offsets (ms)"
for rate in "${rates[@]}"; do
    for mode in "${conditions[@]}"; do
        for program in "${programs[@]}"; do
            one_run "$program" "$mode"
        done
    done
done
echo "thread scheduling (class/rtprio/nice of threads not at plain normal priority), per run:"
sort -u "$keep/threads"
