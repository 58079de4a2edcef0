#!/usr/bin/env bash
# SIGTERM while a dialog of the program is open: the program ends cleanly
# (status 0) with the changed pattern in the recovery file. A dialog lives on
# the stack of the command that runs it, as a child of the frame; closing the
# frame under it used to crash the program at shut-down.
# Usage: terminate_with_dialog.sh <path of the taktwerk program>
set -euo pipefail
program="$1"
scratch=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# run_case TITLE KEYS...: edits the pattern, opens a dialog through the row
# menu (KEYS after the right-click), then sends SIGTERM.
run_case() {
    local name="$1"; shift
    export HOME="$scratch/$name" XDG_CONFIG_HOME="$scratch/$name/.config"
    export XDG_DATA_HOME="$scratch/$name/.local/share" XDG_STATE_HOME="$scratch/$name/.local/state"
    export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$scratch/$name.out" SDL_DISKAUDIOFILEIN="$scratch/in.raw"
    mkdir -p "$HOME"
    "$program" 2>"$scratch/$name.err" &
    pid=$!
    local wid="" w
    for _ in $(seq 100); do
        wid=$(xdotool search --all --pid "$pid" --onlyvisible --name " - TAKTwerk$" 2>/dev/null | head -1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "$name: the main window did not appear"
    sleep 0.5
    xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
    # A hit in the first cell of row 3 changes the pattern.
    xdotool mousemove --window "$wid" 105 95 click 1
    sleep 0.3
    xdotool mousemove --window "$wid" 60 95 click 3
    sleep 0.7
    xdotool key "$@"
    local open=""
    for _ in $(seq 30); do
        open=$(xdotool search --all --pid "$pid" --onlyvisible --name "^$name$" 2>/dev/null | head -1 || true)
        [ -n "$open" ] && break
        sleep 0.1
    done
    [ -n "$open" ] || fail "$name: the dialog did not open"
    sleep 0.3
    kill -TERM "$pid"
    local status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "$name: the program ended with status $status"
    [ -s "$XDG_STATE_HOME/TAKTwerk/recovery.tkw" ] || fail "$name: no recovery file"
    echo "$name: ended with status 0, pattern kept"
}

head -c 200000 /dev/zero > "$scratch/in.raw"
run_case "Record Into Row" Up Up Return
run_case "MIDI Note" Up Return
