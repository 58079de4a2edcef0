#!/usr/bin/env bash
# What a screen reader finds of the program: the accessibility bus of a
# session of its own, the program's tree read back through AT-SPI while the
# keys move about the view.
set -u
prog="$1"
py=/usr/bin/python3
if [ -z "${TAKTWERK_OWN_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null && [ -x /usr/libexec/at-spi-bus-launcher ] &&
        "$py" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no dbus-run-session, AT-SPI bus or pyatspi"; exit 77; }
    exec env TAKTWERK_OWN_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi
work=$(mktemp -d)
pid= bus=
# The program is gone before the test ends: a copy still running would take
# over the next test's start.
stop_program() {
    local i
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null
    for ((i = 0; i < 50; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}
cleanup() { stop_program; [ -n "$bus" ] && kill "$bus" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_STATE_HOME="$work/home/.local/state" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset NO_AT_BRIDGE
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"

/usr/libexec/at-spi-bus-launcher --launch-immediately 2>/dev/null &
bus=$!
# The toolkit asks for the bus at start-up and waits long for an answer:
# the bus is there first.
for ((i = 0; i < 50; i++)); do
    dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
done
"$prog" 2>"$work/stderr.txt" &
pid=$!
main=$(wait_window '^Untitled - TAKTwerk$' 30) || fail "the main window did not appear: $(cat "$work/stderr.txt"); windows: $(xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done)"
keys() { xdotool windowfocus --sync "$main" 2>/dev/null; sleep 0.2; xdotool key --clearmodifiers "$@"; sleep 0.5; }

# tree NAME...: the program's view and sliders as AT-SPI gives them, one
# "role|name|description" a line.
tree() {
    "$py" - <<'PY' 2>/dev/null
import pyatspi
def walk(o, depth=0):
    if o is None or depth > 12:
        return
    if o.getRoleName() in ("panel", "slider") and o.name:
        print("%s|%s|%s" % (o.getRoleName(), o.name, o.description))
    for i in range(o.childCount):
        walk(o.getChildAtIndex(i), depth + 1)
desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is not None and app.name == "taktwerk":
        walk(app)
PY
}
# expect LINE: the tree has that line, waiting a little for it.
expect() {
    local i
    for ((i = 0; i < 30; i++)); do
        tree >"$work/tree.txt"
        grep -qxF "$1" "$work/tree.txt" && return 0
        sleep 0.2
    done
    echo "the tree:"; head -5 "$work/tree.txt"
    fail "no \"$1\""
}

grid_help="Pattern editor: arrow keys move the cursor, Space switches a cell, Tab moves between grid, tempo, sliders and Play"
# The view with the cursor cell; every row's sliders with their names and positions.
expect "panel|Row 1, Close Hat, step 1, off|$grid_help"
expect "slider|Close Hat volume|position 5 of 5"
expect "slider|Conga 2 pan|position 3 of 5"
[ "$(grep -c '^slider|' "$work/tree.txt")" -eq 40 ] || fail "not forty sliders: $(grep -c '^slider|' "$work/tree.txt")"
# The keys move the cursor and switch the cell; the reader hears the change.
keys Down Down Right Right Right Right space
expect "panel|Row 3, Conga 2, step 5, on|$grid_help"
keys Tab
expect "panel|Tempo 120|$grid_help"
keys Up Up
expect "panel|Tempo 122|$grid_help"
keys Tab Left
expect "panel|Row 3, Conga 2, volume 4 of 5|$grid_help"
expect "slider|Conga 2 volume|position 4 of 5"
keys Tab Tab
expect "panel|Play button, stopped|$grid_help"
keys space
expect "panel|Play button, playing|$grid_help"
keys space
expect "panel|Play button, stopped|$grid_help"
stop_program
echo "PASS"
