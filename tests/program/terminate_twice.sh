#!/usr/bin/env bash
# Two requests to end at once -- timeout(1) sends its SIGTERM twice, a logout
# SIGHUP and then SIGTERM -- end the program within a second with the changed
# pattern kept, and nothing (a message, an assertion's box) holds it up; the
# same while the splash is up, before the main window exists.
set -u
prog="$1"
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 SDL_AUDIODRIVER=dummy

fail() { echo "FAIL: $*"; xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do echo "  window: $(xdotool getwindowname "$w")"; done; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"
. "$(dirname "${BASH_SOURCE[0]}")/lib/program.bash"
# A home of its own for each start, so no start finds another's copy running.
fresh_home() {
    export HOME="$work/$1" XDG_CONFIG_HOME="$work/$1/.config" XDG_DATA_HOME="$work/$1/.local/share"
    export XDG_STATE_HOME="$work/$1/.local/state"
    mkdir -p "$HOME" "$XDG_DATA_HOME"
    recovery="$XDG_STATE_HOME/TAKTwerk/recovery.tkw"
}

# --- with the main window up -------------------------------------------------
for signals in "TERM TERM" "HUP TERM"; do
    fresh_home "${signals// /-}"
    "$prog" &
    pid=$!
    main=$(wait_window_of "$pid" ' - TAKTwerk$' 30) || fail "$signals: the main window did not appear"
    sleep 0.5
    click_cell "$main" 1 3
    sleep 0.3
    for s in $signals; do kill -"$s" "$pid"; done
    wait_exit 3 || fail "$signals: the program did not end"
    [ "$rc" -eq 0 ] || fail "$signals: the program ended with status $rc"
    [ -s "$recovery" ] || fail "$signals: the changed pattern was not kept"
    echo "SIG${signals// /, SIG}: ended with status 0, pattern kept"
done

# --- timeout(1) itself ---------------------------------------------------------
fresh_home timeout
timeout 4 "$prog" &
pid=$!
child=""
for _ in $(seq 50); do
    child=$(pgrep -P "$pid" | head -n 1)
    [ -n "$child" ] && break
    sleep 0.1
done
[ -n "$child" ] || fail "timeout: its program is not running"
wait_window_of "$child" ' - TAKTwerk$' 30 >/dev/null || fail "timeout: the main window did not appear"
wait_exit 8 || fail "timeout: the program did not end"
[ "$rc" -eq 124 ] || fail "timeout: status $rc, not timeout's 124"
kill -0 "$child" 2>/dev/null && fail "timeout: the program is still running"
echo "timeout(1): ended"

# --- while the splash is up ------------------------------------------------------
fresh_home splash
"$prog" &
pid=$!
splash=""
for _ in $(seq 100); do
    splash=$(xdotool search --all --onlyvisible --pid "$pid" --name '^$' 2>/dev/null | head -n 1)
    [ -n "$splash" ] && break
    sleep 0.05
done
[ -n "$splash" ] || fail "splash: no splash"
kill -HUP "$pid"
kill -TERM "$pid"
wait_exit 3 || fail "splash: the program did not end"
echo "SIGHUP, SIGTERM during the splash: ended (status $rc)"
[ "$rc" -eq 0 ] || fail "splash: ended with status $rc, not 0"
