#!/usr/bin/env bash
# Drives the real program from outside, as a user would: start-up, the New
# dialog, Save and Open through the file dialogs, Exit, and the settings file.
set -u
prog="$1"
. "$(dirname "${BASH_SOURCE[0]}")/lib/program.bash"
scratch_home
settings="$XDG_CONFIG_HOME/Vesker Software/TAKTwerk.conf"

fail() { echo "FAIL: $*"; [ -n "${TAKTWERK_SHOT:-}" ] && import -window root "$TAKTWERK_SHOT"; xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do echo "  window: $(xdotool getwindowname "$w")"; done; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"
keys() { xdotool windowfocus --sync "$main" 2>/dev/null; sleep 0.2; xdotool key --clearmodifiers "$@"; }

"$prog" &
pid=$!
main=$(wait_window '^Untitled - TAKTwerk$' 30) || fail "the main window did not appear as 'Untitled - TAKTwerk'"

# Ctrl+N shows the length dialog; Escape closes it.
keys ctrl+n
wait_window '^New$' 10 >/dev/null || fail "Ctrl+N did not show the New dialog"
xdotool key Escape
wait_gone '^New$' 10 || fail "Escape did not close the New dialog"

# Save through the file dialog.
keys ctrl+s
dlg=$(wait_window '^Save' 20) || fail "Ctrl+S did not show a save dialog"
sleep 1.5
xdotool windowfocus --sync "$dlg" 2>/dev/null
xdotool key ctrl+a
xdotool type --delay 10 "$work/song.tkw"
sleep 0.8
xdotool key Return
wait_window '^song.tkw - TAKTwerk$' 20 >/dev/null || fail "after Save the title does not name song.tkw"
head -c 12 "$work/song.tkw" | grep -q "TKW " || fail "song.tkw is not a pattern file"

# New again, then Open brings the file back.
keys ctrl+n
wait_window '^New$' 10 >/dev/null || fail "the second New did not show its dialog"
xdotool key Escape
wait_window '^Untitled - TAKTwerk$' 10 >/dev/null || fail "after New the title is not Untitled"
keys ctrl+o
dlg=$(wait_window '^Open$' 20) || fail "Ctrl+O did not show the open dialog"
sleep 1.5
xdotool windowfocus --sync "$dlg" 2>/dev/null
xdotool key ctrl+l
sleep 0.3
xdotool type --delay 10 "$work/song.tkw"
sleep 0.8
xdotool key Return
wait_window '^song.tkw - TAKTwerk$' 20 >/dev/null || fail "Open did not bring song.tkw back"

# File > Exit, through the menu's mnemonics.
keys alt+f
sleep 0.5
xdotool key x
wait_exit 20 || fail "File > Exit did not end the program"
grep -q '^DEVICE=0' "$settings" || fail "the settings file holds no DEVICE"
grep -q '^COLOR=0' "$settings" || fail "the settings file holds no COLOR"

# Stored values outside the known range are kept and written back; a pattern
# on the command line opens at start-up.
printf '[SETTINGS]\nDEVICE=7\nCOLOR=5\n' > "$settings"
"$prog" "$work/song.tkw" &
pid=$!
wait_window '^song.tkw - TAKTwerk$' 30 >/dev/null || fail "a pattern named on the command line was not opened"
kill -TERM "$pid"
wait_exit 20 || fail "the program did not end on SIGTERM"
grep -q '^DEVICE=7' "$settings" || fail "DEVICE 7 was not kept"
grep -q '^COLOR=5' "$settings" || fail "COLOR 5 was not kept"
echo "program test passed"
