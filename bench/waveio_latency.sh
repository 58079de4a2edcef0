#!/bin/bash
# Wave playback and recording latency on a private PulseAudio with a null
# sink (its monitor is the capture source), then on SDL's disk driver.
# Usage: bench/waveio_latency.sh BUILD_DIR
set -u
build=${1:-build-test}
bench="$build/bench/waveio_latency_bench"
work=$(mktemp -d)
trap 'kill $pa 2>/dev/null; wait $pa 2>/dev/null; rm -rf "$work"' EXIT

export HOME="$work" XDG_RUNTIME_DIR="$work"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  -L "module-null-sink sink_name=null rate=44100" \
  -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
  -L "module-always-sink" >"$work/pa.log" 2>&1 &
pa=$!
for _ in $(seq 50); do [ -S "$work/pulse.sock" ] && break; sleep 0.1; done
PULSE_SERVER="unix:$work/pulse.sock" pactl set-default-source null.monitor 2>/dev/null

echo "== PulseAudio (null sink, its monitor as the source)"
SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$work/pulse.sock" "$bench" 2>&1 | grep -v CRITICAL
echo "== SDL disk driver"
: >"$work/in.raw"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" SDL_DISKAUDIOFILEIN="$work/in.raw" "$bench" 2>&1 | grep -v CRITICAL
