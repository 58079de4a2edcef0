#!/usr/bin/env bash
# Drives the real program from outside: a second start hands its pattern to
# the running copy and ends with status 0; SIGTERM ends the program within a
# second with the changed pattern kept, and the next start offers it back; a
# very long $TMPDIR does not stop the program.
set -u
prog="$1"
. "$(dirname "${BASH_SOURCE[0]}")/lib/program.bash"
scratch_home
settings="$XDG_CONFIG_HOME/Vesker Software/TAKTwerk.conf"
recovery="$XDG_STATE_HOME/TAKTwerk/recovery.tkw"

fail() { echo "FAIL: $*"; xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do echo "  window: $(xdotool getwindowname "$w")"; done; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"
keys() { xdotool windowfocus --sync "$1" 2>/dev/null; sleep 0.2; shift; xdotool key --clearmodifiers "$@"; }

# --- a second start -----------------------------------------------------------
"$prog" &
pid=$!
main=$(wait_window '^Untitled - TAKTwerk$' 30) || fail "the first copy did not show its window"
first=$pid

# A pattern to hand over: made by the first copy itself (Ctrl+S).
click_cell "$main" 0 0
keys "$main" ctrl+s
dlg=$(wait_window '^Save' 20) || fail "Ctrl+S did not show a save dialog"
sleep 1.5
xdotool windowfocus --sync "$dlg" 2>/dev/null
xdotool key ctrl+a
xdotool type --delay 10 "$work/handed.tkw"
sleep 0.8
xdotool key Return
wait_window '^handed.tkw - TAKTwerk$' 20 >/dev/null || fail "the pattern to hand over was not saved"
keys "$main" ctrl+n
wait_window '^New$' 10 >/dev/null || fail "Ctrl+N did not show the New dialog"
xdotool key Escape
wait_window '^Untitled - TAKTwerk$' 10 >/dev/null || fail "after New the title is not Untitled"
[ -e "$settings" ] && fail "the settings were written before any copy ended"

# Another program's window has the focus when the second start comes.
xmessage -title cover "another program" &
cover_pid=$!
cover=$(wait_window '^cover$' 10) || fail "xmessage did not show its window"
xdotool windowfocus --sync "$cover" 2>/dev/null
[ "$(xdotool getwindowfocus)" = "$cover" ] || fail "the other window did not take the focus"

# The second start: relative path, from another folder.
start=$(date +%s%N)
(cd "$work" && "$prog" handed.tkw)
rc=$?
[ "$rc" -eq 0 ] || fail "the second start ended with status $rc"
[ $(( ($(date +%s%N) - start) / 1000000 )) -lt 10000 ] || fail "the second start took too long"
wait_window '^handed.tkw - TAKTwerk$' 10 >/dev/null || fail "the running copy did not open the handed-over pattern"
[ "$(xdotool search --onlyvisible --name 'TAKTwerk$' | wc -l)" -eq 1 ] || fail "a second window appeared"
[ "$(xdotool getwindowfocus)" = "$main" ] || fail "the running copy did not come to the front"
kill "$cover_pid" 2>/dev/null
[ -e "$settings" ] && fail "the second start wrote the settings"
kill -0 "$first" 2>/dev/null || fail "the first copy is gone"

# --- SIGTERM ------------------------------------------------------------------
click_cell "$main" 1 3
sleep 0.3
start=$(date +%s%N)
kill -TERM "$pid"
wait_exit 5 || fail "the program did not end on SIGTERM"
ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "SIGTERM to exit: ${ms} ms"
[ "$ms" -lt 1000 ] || fail "SIGTERM took ${ms} ms"
[ -s "$recovery" ] || fail "no recovery file after SIGTERM with a changed pattern"
[ "$(head -c 4 "$recovery")" = "RIFF" ] && [ "$(dd if="$recovery" bs=1 skip=8 count=4 2>/dev/null)" = "TKW " ] \
    || fail "the recovery file is not a pattern file"
[ -s "$settings" ] || fail "SIGTERM did not write the settings"
cp "$recovery" "$work/first-recovery.tkw"

# SIGHUP while a question of ours is open: the same, within a second.
"$prog" &
pid=$!
ask=$(wait_window '^TAKTwerk$' 30) || fail "the start after SIGTERM did not offer the recovery"
keys "$ask" alt+n
main=$(wait_window '^Untitled - TAKTwerk$' 10) || fail "after No the main window is not there"
sleep 0.5
click_cell "$main" 2 5
sleep 0.3
keys "$main" ctrl+n
wait_window '^TAKTwerk$' 10 >/dev/null || fail "New on a changed pattern did not ask about saving"
start=$(date +%s%N)
kill -HUP "$pid"
wait_exit 5 || fail "the program did not end on SIGHUP with a question open"
ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "SIGHUP with a question open to exit: ${ms} ms"
[ "$ms" -lt 1000 ] || fail "SIGHUP took ${ms} ms"
[ -s "$recovery" ] || fail "no recovery file after SIGHUP"
cmp -s "$recovery" "$work/first-recovery.tkw" && fail "the recovery file still holds the earlier pattern"
cp "$recovery" "$work/first-recovery.tkw"

# The next start offers the pattern back; Yes restores it.
"$prog" &
pid=$!
ask=$(wait_window '^TAKTwerk$' 30) || fail "the next start did not offer the recovery"
keys "$ask" Return
main=$(wait_window '^Untitled - TAKTwerk$' 10) || fail "after the restore the main window is not there"
sleep 0.3
kill -TERM "$pid"
wait_exit 5 || fail "the program did not end on the second SIGTERM"
cmp -s "$recovery" "$work/first-recovery.tkw" || fail "the restored pattern is not the one that was kept"

# No: the file goes, and a normal close leaves nothing behind.
"$prog" &
pid=$!
ask=$(wait_window '^TAKTwerk$' 30) || fail "the recovery was not offered a second time"
keys "$ask" alt+n
wait_gone '^TAKTwerk$' 10 || fail "No did not close the question"
main=$(wait_window '^Untitled - TAKTwerk$' 10) || fail "after No the main window is not there"
[ -e "$recovery" ] && fail "the recovery file stayed after No"
keys "$main" alt+f
sleep 0.5
xdotool key x
wait_exit 20 || fail "File > Exit did not end the program"
[ -e "$recovery" ] && fail "a normal close left a recovery file"

# --- a very long $TMPDIR -------------------------------------------------------
long="$work/t"
while [ ${#long} -lt 300 ]; do long="$long/abcdefghijklmnopqrstuvwxyz0123456789"; done
mkdir -p "$long"
TMPDIR="$long" "$prog" &
pid=$!
wait_window '^Untitled - TAKTwerk$' 30 >/dev/null || fail "with a ${#long}-character TMPDIR the program did not start"
kill -TERM "$pid"
wait_exit 5 || fail "the program did not end"
ls "$long" | grep -q '^FB' && fail "the shared block's file was left in TMPDIR"
echo "program test passed"
