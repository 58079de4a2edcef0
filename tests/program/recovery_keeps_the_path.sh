#!/usr/bin/env bash
# Drives the real program from outside: a first start given a file name
# that is not UTF-8 (Latin-1 bytes) opens that file; a change to it is kept
# with its path on SIGTERM and after a crash, and the restore brings the
# pattern back under its own name, changed, so that Save writes to that file
# without asking where. A missing file of such a name is reported in a
# message box.
set -u
prog="$1"
. "$(dirname "${BASH_SOURCE[0]}")/lib/program.bash"
scratch_home
recovery="$XDG_STATE_HOME/TAKTwerk/recovery.tkw"
fixtures="$(dirname "${BASH_SOURCE[0]}")/../fixtures/pattern"

fail() { echo "FAIL: $*"; xwininfo -root -children 2>/dev/null | grep '"' | sed 's/^/  /'; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"
# xdotool does not match a title that holds U+FFFD (how the desktop shows a
# byte that is not UTF-8), so the window tree is read instead.
wait_titled() {
    local i w
    for ((i = 0; i < $1 * 10; i++)); do
        w=$(xwininfo -root -children 2>/dev/null | LC_ALL=C grep -a ' "caf.*\.tkw - TAKTwerk":' | awk '{print $1}' | head -n 1)
        [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable' && { printf '%d\n' "$w"; return 0; }
        sleep 0.1
    done
    return 1
}
keys() { xdotool windowfocus --sync "$1" 2>/dev/null; sleep 0.2; shift; xdotool key --clearmodifiers "$@"; }

# "café.tkw" in Latin-1: the é is the single byte 0xE9.
name=$(printf 'caf\351.tkw')
mkdir -p "$work/m$(printf '\374')sic"
file="$work/m$(printf '\374')sic/$name"
cp "$fixtures/builtin-rows.tkw" "$file"
cp "$file" "$work/original.tkw"

# --- a first start with the Latin-1 name, relative to the current folder ----
(cd "$(dirname "$file")" && exec "$prog" "$name") 2>"$work/stderr" &
pid=$!
main=$(wait_titled 30) || fail "the file named in Latin-1 was not opened at start-up"
xdotool search --onlyvisible --name '^Untitled - TAKTwerk$' >/dev/null 2>&1 && fail "an Untitled window is shown"

# --- a change, then SIGTERM: the recovery file says where the pattern lives --
click_cell "$main" 0 0
sleep 0.3
kill -TERM "$pid"
wait_exit 5 || fail "the program did not end on SIGTERM"
[ -s "$recovery" ] || fail "no recovery file after SIGTERM with a changed pattern"
LC_ALL=C grep -qaF "$file" "$recovery" || fail "the recovery file does not hold the pattern's path as bytes"
cmp -s "$file" "$work/original.tkw" || fail "SIGTERM changed the pattern's own file"

# --- a crash: the copy kept after the quiet pause says where it belongs too --
"$prog" &
pid=$!
ask=$(wait_window '^TAKTwerk$' 30) || fail "the next start did not offer the recovery"
keys "$ask" Return
main=$(wait_titled 10) || fail "the restored pattern did not come back under its name"
rm -f "$recovery"
click_cell "$main" 1 1
sleep 3
kill -KILL "$pid"
wait "$pid" 2>/dev/null
pid=
LC_ALL=C grep -qaF "$file" "$recovery" || fail "the copy kept before the crash does not hold the pattern's path"

# --- the restore: its name, changed, and Save writes to the file -------------
"$prog" &
pid=$!
ask=$(wait_window '^TAKTwerk$' 30) || fail "the start after the crash did not offer the recovery"
keys "$ask" Return
main=$(wait_titled 10) || fail "the restored pattern did not come back under its name"
keys "$main" ctrl+s
wait_window '^Save' 3 >/dev/null && fail "Save asked where, although the pattern has its file"
for ((i = 0; i < 50; i++)); do cmp -s "$file" "$work/original.tkw" || break; sleep 0.1; done
cmp -s "$file" "$work/original.tkw" && fail "Save did not write the restored pattern to its file"
ls -A "$(dirname "$file")" | grep -q 'taktwerk-' && fail "the save left a temporary beside the file"
[ "$(ls -A "$(dirname "$file")" | wc -l)" -eq 1 ] || fail "Save wrote somewhere else beside the file"

# Saved, it is no longer changed: Exit asks nothing and the kept copy goes.
keys "$main" alt+f
sleep 0.5
xdotool key x
wait_exit 20 || fail "File > Exit did not end the program (did it ask about changes?)"
[ -e "$recovery" ] && fail "the recovery file stayed after the pattern was saved"
# --- a Latin-1 name that cannot be opened is said so in the window -----------
"$prog" "$work/$(printf 'gon\351.tkw')" &
pid=$!
box=$(wait_window '^TAKTwerk$' 30) || fail "a missing file named in Latin-1 brought no message"
keys "$box" Return
wait_window '^Untitled - TAKTwerk$' 10 >/dev/null || fail "after the message the program is not on an Untitled pattern"
kill -TERM "$pid"
wait_exit 5 || fail "the program did not end"
echo "program test passed"
