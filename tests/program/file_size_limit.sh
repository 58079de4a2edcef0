#!/usr/bin/env bash
# Saving under a file-size limit: the program must not vanish with SIGXFSZ.
# The save fails with a message, the program stays, and nothing is left in
# the folder.
set -u
prog="$1"
work=$(mktemp -d)
pid=
# The program cannot write its settings under the limit either, so it is
# not asked to exit: it is stopped.
cleanup() { [ -n "$pid" ] && { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$work/songs"

fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"

# 2 blocks of 512 bytes: less than any pattern file.
(ulimit -f 2 && exec "$prog") &
pid=$!
main=$(wait_window '^Untitled - TAKTwerk$' 30) || fail "the main window did not appear"
grep -q '^SigIgn:' "/proc/$pid/status" || fail "no signal mask to read"
mask=$(awk '/^SigIgn:/ {print $2}' "/proc/$pid/status")
(( (0x$mask >> 24) & 1 )) || fail "SIGXFSZ is not ignored (SigIgn $mask)"

xdotool windowfocus --sync "$main" 2>/dev/null
sleep 0.2
xdotool key --clearmodifiers ctrl+s
dlg=$(wait_window '^Save' 20) || fail "Ctrl+S did not show a save dialog"
sleep 1.5
xdotool windowfocus --sync "$dlg" 2>/dev/null
xdotool key ctrl+a
xdotool type --delay 10 "$work/songs/big.tkw"
sleep 0.8
xdotool key Return
wait_window '^TAKTwerk$' 20 >/dev/null || fail "no message about the failed save"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
[ -z "$(ls -A "$work/songs")" ] || fail "the folder holds $(ls -A "$work/songs")"
xdotool key Return
wait_window '^Untitled - TAKTwerk$' 10 >/dev/null || fail "the pattern is no longer Untitled after the failed save"
echo "program test passed"
