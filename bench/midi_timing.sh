#!/bin/bash
# MIDI note arrival against due time (idle and with every core busy), the
# clock's tempo and MIDI in's latency, on a private JACK server with the
# dummy back end (jackd2): see midi_timing_tool.cpp.
# Usage: bench/midi_timing.sh [BUILD_DIR] [NOTES]
set -u
build=${1:-build-test}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TMPDIR="$work" "$build/bench/midi_timing_tool" "${2:-1000}"
