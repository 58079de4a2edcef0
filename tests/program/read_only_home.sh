#!/usr/bin/env bash
# A home the program cannot write to: it starts, runs and ends without a box
# about it (the settings folder, the desktop's file type, the settings at
# exit), and says once on stderr that the settings were not written.
# Root writes through any permission, so for root the home becomes a
# read-only mount in a mount namespace of its own; anyone else gets folders
# without write permission.
# Usage: read_only_home.sh <path of the taktwerk program>
set -u
prog="$1"

if [ -z "${TAKTWERK_RO_HOME:-}" ]; then
    work=$(mktemp -d)
    trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
    export XDG_STATE_HOME="$work/home/.local/state" TAKTWERK_RO_HOME="$work/home" TAKTWERK_RO_WORK="$work"
    mkdir -p "$XDG_CONFIG_HOME/Vesker Software"
    printf '[SETTINGS]\nCOLOR=2\n' >"$XDG_CONFIG_HOME/Vesker Software/TAKTwerk.conf"
    if [ "$(id -u)" = 0 ]; then
        unshare -m true 2>/dev/null || { echo "SKIP: no mount namespace for a read-only home"; exit 77; }
        unshare -m bash -c 'mount --bind "$HOME" "$HOME" && mount -o remount,bind,ro "$HOME" && exec bash "$0" "$1"' \
            "$0" "$prog"
        exit $?
    fi
    chmod -R a-w "$HOME"
    bash "$0" "$prog"
    exit $?
fi

work=$TAKTWERK_RO_WORK
settings="$XDG_CONFIG_HOME/Vesker Software/TAKTwerk.conf"
touch "$HOME/probe" 2>/dev/null && { rm -f "$HOME/probe"; echo "FAIL: the home can still be written"; exit 1; }
cp "$settings" "$work/settings.before"
pid=
fail() {
    echo "FAIL: $*"
    xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do echo "  window: $(xdotool getwindowname "$w")"; done
    echo "  the keys go to: $(xdotool getwindowfocus getwindowname 2>/dev/null)"
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    echo "the program said:"; cat "$work/stderr.txt"
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"
# Every visible window of the program but the main one.
others() { xdotool search --all --onlyvisible --pid "$pid" --name . 2>/dev/null | grep -vx "$main"; }

"$prog" 2>"$work/stderr.txt" &
pid=$!
main=$(wait_window_of "$pid" '^Untitled - TAKTwerk$' 30) || fail "the main window did not appear"
sleep 2
[ -z "$(others)" ] || fail "a box came up at start-up"

# File > Exit, through the menu's mnemonics; the settings are written then.
xdotool windowfocus --sync "$main" 2>/dev/null
sleep 0.2
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key x
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    [ -z "$(others)" ] || fail "a box came up at exit"
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "File > Exit did not end the program"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
cmp -s "$settings" "$work/settings.before" || fail "the settings file changed"
# One line for the settings; whatever else is said is the program's own
# word (the state folder has one too), not the toolkit's.
lines=$(grep -c "the settings cannot be written to $settings" "$work/stderr.txt")
[ "$lines" -eq 1 ] || fail "$lines lines on stderr about the settings, not one"
grep -v '^TAKTwerk: ' "$work/stderr.txt" | grep -q . && fail "stderr holds more than the program's own words"
echo "ok: $(cat "$work/stderr.txt")"
