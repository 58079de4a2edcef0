#!/usr/bin/env bash
# What others and crashes leave where copies look for each other: another
# user's files never keep the program from starting, and the leftovers of a
# killed copy (its block and its "FB" file) are gone after the next start,
# as they are after SIGTERM with a message box open.
set -u
prog="$1"
work=$(mktemp -d)
chmod 755 "$work"
pid=
peer=taktwerk-peer
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_STATE_HOME="$work/home/.local/state" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"
fail() { echo "FAIL: $*"; [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err"; exit 1; }
blocks="$XDG_RUNTIME_DIR/TAKTwerk"

# start_copy: starts the program, waits for its window.
start_copy() {
    "$prog" "$@" 2>"$work/err" &
    pid=$!
    wait_window ' - TAKTwerk$' 30 >/dev/null || fail "the program did not show its window"
}
end_copy() {
    kill -"$1" "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    wait_gone ' - TAKTwerk$' 10 || fail "the window stayed after SIG$1"
}

# --- what a killed copy leaves -------------------------------------------------
start_copy
name=$(ls "$blocks")
[ -n "$name" ] || fail "no block in $blocks"
[ "$(stat -c %a "$blocks")" = 700 ] && [ "$(stat -c %a "$blocks/$name")" = 600 ] || fail "the block is not private"
end_copy KILL
[ -e "$blocks/$name" ] || fail "SIGKILL left no block (the test shows nothing)"
ls "$TMPDIR" | grep -q '^FB' || fail "SIGKILL left no FB file (the test shows nothing)"
start_copy
[ "$(ls "$TMPDIR" | grep -c '^FB')" -eq 1 ] || fail "the killed copy's FB file stayed: $(ls "$TMPDIR")"
end_copy TERM
[ -z "$(ls -A "$blocks")" ] || fail "the block stayed after SIGTERM: $(ls -A "$blocks")"
[ -z "$(ls "$TMPDIR" | grep '^FB')" ] || fail "the FB file stayed after SIGTERM"
echo "a killed copy's block and FB file are removed by the next start"

# --- SIGTERM while a message box is open -----------------------------------------
printf 'RIFF\0\0\0\0TKW broken' > "$work/broken.tkw"
"$prog" "$work/broken.tkw" 2>"$work/err" &
pid=$!
wait_window '^TAKTwerk$' 30 >/dev/null || fail "opening a broken pattern showed no message"
sleep 0.5
start=$(date +%s%N)
kill -TERM "$pid"
wait "$pid"
rc=$?
pid=
echo "SIGTERM with a message box open: ended in $(( ($(date +%s%N) - start) / 1000000 )) ms, status $rc"
[ -z "$(ls -A "$blocks")" ] || fail "SIGTERM with a message box open left the block"
[ -z "$(ls "$TMPDIR" | grep '^FB')" ] || fail "SIGTERM with a message box open left the FB file"

# --- a runtime folder with no room left -------------------------------------------
mkdir -m 700 "$work/full"
if unshare -m sh -c 'mount -t tmpfs -o size=16k tmpfs "$1"' _ "$work/full" 2>/dev/null; then
    unshare -m bash -c 'mount -t tmpfs -o size=16k,mode=700 tmpfs "$1" && mkdir -m 700 "$1/TAKTwerk" &&
        { dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null; XDG_RUNTIME_DIR="$1" exec "$2"; }' _ "$work/full" "$prog" \
        2>"$work/err" &
    pid=$!
    box=$(wait_window '^TAKTwerk$' 30) || fail "with a full runtime folder no message was shown"
    [ -z "$(xdotool search --onlyvisible --name ' - TAKTwerk$')" ] || fail "with a full runtime folder the program started"
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    wait "$pid"
    rc=$?
    pid=
    [ "$rc" -le 128 ] || [ "$rc" -gt 192 ] || fail "with a full runtime folder the program was ended by signal $((rc - 128))"
    [ "$rc" -ne 0 ] || fail "with a full runtime folder the program ended with status 0"
    [ -z "$(ls "$TMPDIR" | grep '^FB')" ] || fail "with a full runtime folder the FB file stayed"
    echo "a full runtime folder: a message, status $rc, nothing left"
else
    echo "SKIP (full runtime folder): no private mount namespace here"
fi

# --- another user ----------------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP (two users): not root, so no second user can be made"
    echo "program test passed"
    exit 0
fi
id -u "$peer" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$peer" \
    || { echo "SKIP (two users): useradd failed"; echo "program test passed"; exit 0; }
as_peer() { setpriv --reuid="$peer" --regid="$peer" --clear-groups "$@"; }

# The old, guessable name in /dev/shm, planted by the other user.
uid=$(id -u)
as_peer sh -c "umask 022; echo planted > /dev/shm/taktwerk-$uid-$name" || fail "the other user could not plant in /dev/shm"
start_copy
end_copy TERM
rm -f "/dev/shm/taktwerk-$uid-$name"
echo "a planted /dev/shm name does not stop a start"

# A runtime folder that is the other user's, with a block of the same name.
peer_run="$work/peer-run"
mkdir -p "$peer_run/TAKTwerk" && echo planted > "$peer_run/TAKTwerk/$name"
chmod 777 "$peer_run" "$peer_run/TAKTwerk"
chown -R "$peer:" "$peer_run"
XDG_RUNTIME_DIR="$peer_run" start_copy
grep -q 'is not a private folder of this user' "$work/err" || fail "no line on stderr about the other user's folder"
# A second start still finds the first copy.
XDG_RUNTIME_DIR="$peer_run" "$prog" 2>/dev/null
[ $? -eq 0 ] || fail "the second start beside the other user's folder failed"
sleep 1
[ "$(xdotool search --onlyvisible --name ' - TAKTwerk$' | wc -l)" -eq 1 ] || fail "a second window appeared"
end_copy TERM
[ "$(cat "$peer_run/TAKTwerk/$name")" = planted ] || fail "the other user's file was changed"
echo "another user's runtime folder is ignored, with a line on stderr"

# A file of the other user's under the block's own name.
echo planted > "$blocks/$name"
chown "$peer:" "$blocks/$name"
start_copy
grep -q 'is not a shared block of this user' "$work/err" || fail "no line on stderr about the other user's block"
[ "$(stat -c %U "$blocks/$name")" = "$(id -un)" ] || fail "the block was not made anew"
end_copy TERM
echo "another user's file under the block's name is ignored, with a line on stderr"
echo "program test passed"
