#!/usr/bin/env bash
# Undo and redo in the real program, driven from outside: a cell clicked,
# Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z, each followed by Ctrl+S, and the saved file
# compared byte for byte; Exit asks about changes only away from the save.
set -u
prog="$1"
. "$(dirname "${BASH_SOURCE[0]}")/lib/program.bash"
scratch_home

fail() { echo "FAIL: $*"; xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do echo "  window: $(xdotool getwindowname "$w")"; done; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"
keys() { xdotool windowfocus --sync "$main" 2>/dev/null; sleep 0.3; xdotool key --clearmodifiers "$@"; sleep 0.5; }
save_as() { keys ctrl+s; sleep 0.5; cp "$work/a.tkw" "$work/$1"; }

# An empty pattern of four bars: a header and a grid of zeros.
perl -e 'print "RIFF", pack("V", 4 + 24 + 2568), "TKW ", "head", pack("V", 16),
         pack("vvVVV", 1, 0, 250, 1, 4), "grid", pack("V", 2560), "\0" x 2560' > "$work/a.tkw"

"$prog" "$work/a.tkw" &
pid=$!
main=$(wait_window '^a.tkw - TAKTwerk$' 30) || fail "the pattern did not open"
# No window manager: the window is the menu bar over the 644 x 404 client.
eval "$(xdotool getwindowgeometry --shell "$main")"
menubar=$((HEIGHT - 404))
[ "$menubar" -ge 0 ] && [ "$menubar" -lt 100 ] || fail "unexpected window height $HEIGHT"

# Row 3, step 5: the cell's centre on the view, which sits 2 pixels in.
click_cell() { xdotool mousemove --window "$main" $((2 + 102 + 15 * 5 + 3)) $((menubar + 2 + 39 + 18 * 3 + 7)) click 1; sleep 0.5; }
# The cell on, then off again: the program's own file of each state (a save
# of an unchanged pattern writes nothing).
click_cell
save_as on.tkw
click_cell
save_as off.tkw
cmp -s "$work/on.tkw" "$work/off.tkw" && fail "the click changed nothing"

keys ctrl+z
save_as undo1.tkw
cmp -s "$work/undo1.tkw" "$work/on.tkw" || fail "after Ctrl+Z the file is not the one of the step before"
keys ctrl+z
save_as undo2.tkw
cmp -s "$work/undo2.tkw" "$work/off.tkw" || fail "after a second Ctrl+Z the file is not the first one"
keys ctrl+y
save_as redo1.tkw
cmp -s "$work/redo1.tkw" "$work/on.tkw" || fail "after Ctrl+Y the file is not the one of the click"
keys ctrl+shift+z
save_as redo2.tkw
cmp -s "$work/redo2.tkw" "$work/off.tkw" || fail "Ctrl+Shift+Z did not redo"

# Away from the saved state Exit asks; back at it, it does not.
keys ctrl+z
keys alt+f
xdotool key x
wait_window '^TAKTwerk$' 10 >/dev/null || fail "Exit with an undone change did not ask about saving"
xdotool key Escape
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "cancelling the question ended the program"
keys ctrl+y
keys alt+f
xdotool key x
wait_exit 20 || fail "Exit at the saved state did not end the program (or asked)"
echo "program test passed"
