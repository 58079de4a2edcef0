#!/usr/bin/env bash
# Drives the real program with $XDG_STATE_HOME on a path all users share,
# with a second user made for the test: a state folder that user made, open
# to everyone, with a link planted at the recovery file's name, is refused
# (one line on stderr) and the file the link names stays as it was; so does
# a state folder that is that user's link to a folder of ours. A folder the
# program makes itself there is 0700 and keeps the recovery file.
set -u
prog="$1"
if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v setpriv >/dev/null; then
    echo "SKIP: a second user can only be made by root with useradd and setpriv"
    exit 77
fi
other="tw-other-$$"
useradd --system --no-create-home --shell /usr/sbin/nologin "$other" 2>/dev/null || {
    echo "SKIP: useradd could not make a second user"
    exit 77
}
. "$(dirname "${BASH_SOURCE[0]}")/lib/program.bash"
scratch_home
# The shared path lies where the second user can reach it (the test's own
# temporary folder may be private).
shared=$(mktemp -d /tmp/taktwerk-shared-XXXXXX)
chmod 1777 "$shared"
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work" "$shared"; userdel "$other" 2>/dev/null; }
as_other() { setpriv --reuid="$other" --regid="$other" --clear-groups -- "$@"; }

fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/windows.bash"
# run_changed STATE_HOME: starts the program, changes a cell, waits past the
# quiet pause in which the recovery file is written, and ends it by SIGTERM.
run_changed() {
    XDG_STATE_HOME="$1" "$prog" 2>"$work/stderr" &
    pid=$!
    local main
    main=$(wait_window '^Untitled - TAKTwerk$' 30) || fail "the program did not start with the state folder $1"
    click_cell "$main" 2 2
    sleep 3
    kill -TERM "$pid"
    wait_exit 5 || fail "the program did not end on SIGTERM"
}

victim="$work/home/precious.txt"
echo "the user's own file" >"$victim"
cp "$victim" "$work/precious.orig"

# --- another user's folder, mode 0777, with a planted link --------------------
as_other mkdir -m 0777 "$shared/a" "$shared/a/TAKTwerk" || fail "the second user could not make its folder"
as_other chmod 0777 "$shared/a/TAKTwerk"
as_other ln -s "$victim" "$shared/a/TAKTwerk/recovery.tkw"
run_changed "$shared/a"
cmp -s "$victim" "$work/precious.orig" || fail "the link planted by another user was written through"
[ -L "$shared/a/TAKTwerk/recovery.tkw" ] || fail "the planted link was replaced in another user's folder"
[ "$(ls -A "$shared/a/TAKTwerk" | wc -l)" -eq 1 ] || fail "something was written into another user's folder"
[ "$(grep -c 'state folder' "$work/stderr")" -eq 1 ] || fail "not one line on stderr: $(cat "$work/stderr")"
grep -q 'belongs to another user' "$work/stderr" || fail "stderr does not say why: $(cat "$work/stderr")"
echo "stderr: $(grep 'state folder' "$work/stderr")"

# --- the state folder is another user's link to a folder of ours --------------
mkdir -m 0700 "$work/home/mine"
ln -s "$victim" "$work/home/mine/recovery.tkw"
as_other mkdir -m 0777 "$shared/b"
as_other ln -s "$work/home/mine" "$shared/b/TAKTwerk"
run_changed "$shared/b"
cmp -s "$victim" "$work/precious.orig" || fail "a link to our own folder let the link in it be written through"
[ "$(ls -A "$work/home/mine" | wc -l)" -eq 1 ] || fail "something was written into the folder the link names"
grep -q 'is a link' "$work/stderr" || fail "stderr does not say the folder is a link: $(cat "$work/stderr")"

# --- a folder the program makes itself on the shared path ---------------------
as_other mkdir -m 0777 "$shared/c"
run_changed "$shared/c"
[ "$(stat -c '%U %a' "$shared/c/TAKTwerk")" = "root 700" ] || fail "the state folder made is $(stat -c '%U %a' "$shared/c/TAKTwerk")"
[ -f "$shared/c/TAKTwerk/recovery.tkw" ] && [ ! -L "$shared/c/TAKTwerk/recovery.tkw" ] \
    || fail "no recovery file in the program's own folder"
[ "$(stat -c '%a' "$shared/c/TAKTwerk/recovery.tkw")" = 600 ] || fail "the recovery file is not 0600"
grep -q 'state folder' "$work/stderr" && fail "a good folder was complained about: $(cat "$work/stderr")"
echo "program test passed"
