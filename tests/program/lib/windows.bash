# Sourced by the whole-program tests: waiting for windows under Xvfb.

# wait_window REGEX SECONDS: prints the id of a visible window whose name
# matches.
wait_window() {
    local i w
    for ((i = 0; i < $2 * 10; i++)); do
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}

# wait_gone REGEX SECONDS: returns once no visible window's name matches.
wait_gone() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# wait_window_of PID REGEX SECONDS [STEP_MS]: like wait_window, but only a
# window of process PID: another copy's window of the same name is not taken
# for it. --all makes process and name both match (xdotool ORs them
# otherwise). It looks every STEP_MS milliseconds (100 unless given).
wait_window_of() {
    local i w step=${4:-100}
    for ((i = 0; i < $3 * 1000 / step; i++)); do
        w=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep "$(printf '%d.%03d' $((step / 1000)) $((step % 1000)))"
    done
    return 1
}
