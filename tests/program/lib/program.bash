# Sourced by the whole-program tests that start the program as $pid and
# work its main window.

# scratch_home: a scratch folder $work holding the program's home (its
# settings, data and state folders inside). At exit cleanup runs: it kills a
# program still running as $pid and removes $work; a test that leaves more
# behind defines its own cleanup after this.
scratch_home() {
    work=$(mktemp -d)
    pid=
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
    export XDG_STATE_HOME="$work/home/.local/state"
    mkdir -p "$HOME" "$XDG_DATA_HOME"
    trap cleanup EXIT
}
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }

# wait_exit SECONDS: returns once the program has ended (and clears $pid,
# leaving its status in $rc); fails when it still runs after SECONDS.
wait_exit() {
    local i
    for ((i = 0; i < $1 * 10; i++)); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; rc=$?; pid=; return 0; }
        sleep 0.1
    done
    return 1
}

# click_cell WINDOW ROW STEP: clicks a grid cell of the main window; the
# client area is the window's bottom 404 pixels, and the grid starts at
# (98, 37) of the view.
click_cell() {
    local h
    h=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p')
    xdotool mousemove --window "$1" $((2 + 98 + 15 * $3 + 7)) $((h - 404 + 2 + 37 + 18 * $2 + 9)) click 1
}
