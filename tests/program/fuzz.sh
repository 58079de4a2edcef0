#!/usr/bin/env bash
# Builds the wave fuzzer with clang and the sanitizers, replays the wave
# fixtures through it, then fuzzes for a short, bounded time.
# $1 is the program; its build folder holds the fuzzer's build.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="$(dirname "$1")/fuzz-build"
seconds=${TAKTWERK_FUZZ_SECONDS:-30}

CC=clang CXX=clang++ cmake -S "$top/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 >/dev/null

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$top"/tests/fixtures/wave/*.wav "$corpus"/

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
"$build/wave_fuzzer" -runs=0 "$top"/tests/fixtures/wave/*.wav
log="$build/fuzz.log"
if ! "$build/wave_fuzzer" -seed="${TAKTWERK_FUZZ_SEED:-1}" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/" "$corpus" >"$log" 2>&1; then
    grep -B2 -A30 -E "ERROR:|runtime error|SUMMARY" "$log" | head -n 80
    echo "The failing input is kept in $build (crash-*, leak-*, timeout-*)." >&2
    exit 1
fi
tail -n 6 "$log"
