#!/usr/bin/env bash
# The program's own options answer on stdout and end at once, with no
# display to open and no window: --help shows how to start it, --version
# the build's version.
# Usage: command_line.sh <path of the taktwerk program>
set -u
prog="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_STATE_HOME="$work/home/.local/state"
fail() { echo "FAIL: $*"; exit 1; }

for option in --help -h --version; do
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$prog" "$option" >"$work/out.txt" 2>"$work/err.txt" || status=$?
    [ "$status" -eq 0 ] || fail "$option ended with status $status: $(cat "$work/err.txt")"
    [ -s "$work/err.txt" ] && fail "$option wrote to stderr: $(cat "$work/err.txt")"
    case $option in
        --version) grep -qx 'taktwerk [0-9][0-9.]*' "$work/out.txt" || fail "--version printed: $(cat "$work/out.txt")" ;;
        *) grep -q '^Usage: taktwerk \[PATTERN.tkw\]$' "$work/out.txt" || fail "$option printed: $(cat "$work/out.txt")"
           grep -q -- '--version' "$work/out.txt" || fail "$option does not name --version" ;;
    esac
done
# Nothing was made for a session that never started.
[ -e "$XDG_CONFIG_HOME" ] && fail "the settings folder was made"
# The version is the build's, the one the wave tool and the package carry.
tool="$(dirname "$prog")/taktwerk-wave"
if [ -x "$tool" ]; then
    [ "$("$prog" --version | cut -d' ' -f2)" = "$("$tool" --version | cut -d' ' -f2)" ] || fail "the two programs disagree on the version"
fi
echo ok
