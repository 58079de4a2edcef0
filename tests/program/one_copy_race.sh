#!/usr/bin/env bash
# Two starts at once give one window: the first copy is held up by a delay at
# the points where its block is made (the second start comes in the gap), and
# plain double starts race each other.
set -u
prog="$1"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_STATE_HOME="$work/home/.local/state" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"
fail() { echo "FAIL: $*"; exit 1; }
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
strace -qq -o /dev/null -e trace=none true 2>/dev/null || { echo "SKIP: strace cannot trace here"; exit 77; }

windows() { xdotool search --onlyvisible --name ' - TAKTwerk$' 2>/dev/null | wc -l; }
# Ends every copy and waits until no window is left.
end_all() {
    local p c
    # Under strace the program is strace's child: the signal goes to it.
    for p in "${pids[@]}"; do
        for c in $(pgrep -P "$p"); do kill -TERM "$c" 2>/dev/null; done
        kill -0 "$p" 2>/dev/null && [ -z "$(pgrep -P "$p")" ] && kill -TERM "$p" 2>/dev/null
    done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    pids=()
    wait_gone ' - TAKTwerk$' 10 || fail "$1: a window stayed after SIGTERM"
    [ -z "$(ls -A "$XDG_RUNTIME_DIR/TAKTwerk" 2>/dev/null)" ] || fail "$1: the block stayed: $(ls -A "$XDG_RUNTIME_DIR/TAKTwerk")"
}
# Waits up to $2 s for start $1 to end; prints its status.
wait_end() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        kill -0 "$1" 2>/dev/null || { wait "$1"; echo $?; return 0; }
        sleep 0.1
    done
    echo timeout
}

# The first copy held up: before its block is filled (the third pread64 of
# the old code), before it is linked in, and just after.
for inject in pread64:delay_enter=3000000:when=3 link,linkat:delay_enter=3000000:when=1 \
              link,linkat:delay_exit=3000000:when=1 flock:delay_exit=3000000:when=1; do
    sys=${inject%%:*}
    strace -f -qq -o /dev/null -e trace="$sys" -e inject="$inject" "$prog" 2>"$work/first.err" &
    first=$!
    pids+=("$first")
    sleep 1
    "$prog" 2>"$work/second.err" &
    second=$!
    pids+=("$second")
    wait_window ' - TAKTwerk$' 30 >/dev/null || fail "$inject: no window at all"
    sleep 4
    n=$(windows)
    [ "$n" -eq 1 ] || fail "$inject: $n windows"
    alive=0
    for p in "$first" "$second"; do kill -0 "$p" 2>/dev/null && alive=$((alive + 1)); done
    [ "$alive" -eq 1 ] || fail "$inject: $alive copies still run"
    echo "$inject: one window"
    end_all "$inject"
done

# Plain double starts.
rounds=8
for ((r = 1; r <= rounds; r++)); do
    "$prog" 2>/dev/null &
    pids+=($!)
    "$prog" 2>/dev/null &
    pids+=($!)
    wait_window ' - TAKTwerk$' 30 >/dev/null || fail "double start $r: no window"
    sleep 2.5
    n=$(windows)
    [ "$n" -eq 1 ] || fail "double start $r: $n windows"
    end_all "double start $r"
done
echo "$rounds double starts: one window each"
echo "program test passed"
