#!/usr/bin/env bash
# Builds the fuzz targets with clang and the sanitizers, replays their
# fixtures through them, then fuzzes each for a short, bounded time with a
# fixed seed; the four targets run side by side.
# $1 is the program; its build folder holds the fuzzers' build.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="$(dirname "$1")/fuzz-build"
seconds=${TAKTWERK_FUZZ_SECONDS:-30}
fixtures="$top/tests/fixtures"

CC=clang CXX=clang++ cmake -S "$top/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions="$top/fuzz/lsan-libraries.supp"
export TMPDIR="$work"

# target, longest input, seed files
run() {
    local target=$1 max_len=$2
    shift 2
    mkdir -p "$work/$target"
    cp "$@" "$work/$target"/
    "$build/$target" -runs=0 "$@" >"$work/$target.replay" 2>&1 || { cat "$work/$target.replay"; return 1; }
    "$build/$target" -seed="${TAKTWERK_FUZZ_SEED:-1}" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/$target-" "$work/$target" \
        >"$build/$target.log" 2>&1
}

run wave_fuzzer 8192 "$fixtures"/wave/*.wav & wave=$!
run sample_load_fuzzer 8192 "$fixtures"/wave/*.wav "$fixtures"/sample/*.wav & sample=$!
run pattern_fuzzer 16384 "$fixtures"/pattern/*.tkw & pattern=$!
run sound_file_fuzzer 8192 "$fixtures"/sound/* & sound=$!

failed=0
for job in "wave_fuzzer:$wave" "sample_load_fuzzer:$sample" "pattern_fuzzer:$pattern" "sound_file_fuzzer:$sound"; do
    target=${job%%:*}
    if wait "${job#*:}"; then
        echo "$target: $(grep -E 'number_of_executed_units' "$build/$target.log" | awk '{print $2}') runs"
    else
        failed=1
        grep -B2 -A30 -E "ERROR:|runtime error|SUMMARY" "$build/$target.log" | head -n 80 || true
        echo "$target failed; the failing input is kept in $build ($target-crash-*, -leak-*, -timeout-*)." >&2
    fi
done
exit $failed
