#!/usr/bin/env bash
# How well the program keeps time, heard through a real sound server (the
# rig of tests/program/rig): the close hat on every step at 125 ms (tempo
# 120 in 1/8 notes) for SECONDS (default 26, some 208 steps), recorded from
# the null sink's monitor. For each run: the onsets' deviation from the
# ideal grid (p50, p99, max, with the grid laid at the best offset) and the
# tempo error (fitted interval against 125 ms; + is slow).
# Runs: idle; idle with the view repainting without pause; every core loaded
# (stress-ng --cpu 0) with the view repainting. Run under Xvfb:
#   xvfb-run -a -s '-screen 0 1024x768x24' bench/timing_rig.sh build/taktwerk [SECONDS] [RUNS...]
# RUNS are any of idle, repaint, loaded (default all three).
set -euo pipefail
program="$1"
seconds="${2:-26}"
shift $(($# >= 2 ? 2 : $#))
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(idle repaint loaded)
. "$(dirname "$0")/../tests/program/rig/rig.bash"
rig_have_tools || { echo "needs pulseaudio, pulseaudio-utils and xdotool"; exit 1; }

one_run() {
    local mode="$1" stress="" load
    load=$(cut -d' ' -f1 /proc/loadavg)
    rig_init
    rig_pulse_start
    rig_pattern "$rig_scratch/hat.tkw" 0 250 2
    rig_program_start "$program" "$rig_scratch/hat.tkw"
    sleep 2
    echo "$mode threads: server $(rig_sched "$rig_pulse_pid"); program $(rig_sched "$rig_program_pid")"
    if [ "$mode" != idle ]; then rig_repaint_start; fi
    if [ "$mode" = loaded ]; then
        stress-ng --cpu 0 --timeout $((seconds + 5))s --quiet &
        stress=$!
        rig_pids+=($stress)
        sleep 1
    fi
    rig_record_start
    rig_play
    sleep "$seconds"
    rig_play
    sleep 0.5
    rig_record_stop
    [ "$mode" != idle ] && rig_repaint_stop
    [ -n "$stress" ] && { kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true; }
    printf "%-8s load %s  " "$mode" "$load"
    rig_measure 125 | awk '$1 != "onsets_ms" { printf "%s %s  ", $1, $2 } END { print "" }'
    rig_cleanup
    trap - EXIT
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs"
for mode in "${runs[@]}"; do
    one_run "$mode"
done
