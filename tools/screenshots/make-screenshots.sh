#!/usr/bin/env bash
# Redraws the manual's screenshots from the real program under Xvfb: the
# four colour schemes, the File and row menus and the dialogs. Run it after
# a change to the skins, the menus or the dialogs:
#   tools/screenshots/make-screenshots.sh [BUILD-FOLDER]
# The pictures go to docs/help/images (the README shows one of them).
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/setup/ensure-packages.sh
ensure_packages xvfb xauth xdotool x11-apps python3
build=${1:-build}
[ -x "$build/taktwerk" ] || build_taktwerk "$build" -DTAKTWERK_TESTS=OFF -DTAKTWERK_BENCH=OFF
if [ -z "${TAKTWERK_SHOTS_INNER:-}" ]; then
    TAKTWERK_SHOTS_INNER=1 exec xvfb-run -a -s '-screen 0 1024x768x24 -noreset' "$0" "$build"
fi

out=docs/help/images
mkdir -p "$out"
work=$(mktemp -d)
pid=
last=
cleanup() { [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 SDL_AUDIODRIVER=dummy
mkdir -p "$XDG_CONFIG_HOME/Vesker Software"

# A groove to show: kick, snare, hats and a few congas over four bars.
perl - "$work/groove.tkw" <<'PERL'
use strict;
my @res = qw(CLOSEHAT CONGA1 CONGA2 CONGA3 COWBELL DANCEKIK DANCESNARE DUMBEK FINGERSNAP HICRASH
             MELLKIK METALKIK METALSNARE RAPKIK RAPSNARE ROCKKIK ROCKSNARE ROCKTOM2 ROCKTOM3 TAMBORINE);
sub chunk { my ($id, $data) = @_; my $c = $id . pack("V", length $data) . $data;
            $c .= "\0" if length($data) & 1; return $c; }
my $body = chunk("head", pack("vvVVV", 1, 0, 250, 1, 4));
my @grid = (0) x (20 * 32);
my %hits = (0 => [map { $_ * 2 } 0 .. 15], 1 => [3, 11, 19, 27], 2 => [6, 22], 5 => [0, 8, 16, 24, 26],
            6 => [4, 12, 20, 28], 9 => [0], 19 => [14, 30]);
for my $r (keys %hits) { $grid[$r * 32 + $_] = 1 for @{$hits{$r}}; }
$body .= chunk("grid", pack("V*", @grid));
my @vol = (3, 4, 4, 4, 4, 4, 4, 4, 4, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3);
my @pan = (1, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0);
for my $r (0 .. 19) {
    $body .= chunk("LIST", "row " . chunk("rinf", pack("vCC", $r, $vol[$r], $pan[$r])) . chunk("rres", "$res[$r]\0"));
}
open(my $f, ">:raw", $ARGV[0]) or die;
print $f "RIFF" . pack("V", length($body) + 4) . "TKW " . $body;
close $f;
PERL

wait_window() { # NAME-REGEX: prints the id of the first visible window so named
    local w
    for _ in $(seq 100); do
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
    echo "no window \"$1\" appeared; there are:" >&2
    xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do echo "  $(xdotool getwindowname "$w")" >&2; done
    return 1
}
shoot_window() { # WINDOW FILE
    last=$2
    sleep 0.4
    xwd -silent -id "$1" >"$work/shot.xwd"
    python3 tools/screenshots/xwd2png.py "$work/shot.xwd" "$out/$2"
}
shoot_menu() { # FILE: the main window with the menu that is open on it
    local menu x y
    last=$1
    sleep 0.5
    menu=$(xdotool search --all --onlyvisible --pid "$pid" --name '^taktwerk$' 2>/dev/null | tail -n 1)
    [ -n "$menu" ] || { echo "no menu is open" >&2; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    x=$X y=$Y
    xwd -silent -id "$main" >"$work/main.xwd"
    xwd -silent -id "$menu" >"$work/menu.xwd"
    python3 tools/screenshots/xwd2png.py "$work/main.xwd" "$out/$1" --over "$work/menu.xwd" "$((x - wx))" "$((y - wy))" \
        --crop 0 0 "$(( x - wx + $(xwininfo -id "$menu" | sed -n 's/.*Width: //p') + 40 ))" \
        "$(( y - wy + $(xwininfo -id "$menu" | sed -n 's/.*Height: //p') + 30 ))"
}
start() { # SCHEME; the environment of the call goes to the program
    printf '[SETTINGS]\nCOLOR=%d\n' "$1" >"$XDG_CONFIG_HOME/Vesker Software/TAKTwerk.conf"
    "$build/taktwerk" "$work/groove.tkw" 2>>"$work/stderr.txt" &
    pid=$!
    main=$(wait_window "groove")
    xdotool windowfocus "$main" 2>/dev/null || true
    sleep 0.8
}
stop() {
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    [ "$status" -le 128 ] || echo "the program ended on signal $((status - 128)) after $last" >&2
    [ "$status" -eq 0 ] || [ "$status" -gt 128 ] || echo "the program ended with status $status after $last" >&2
    pid=
}

n=0
for scheme in industrial classic toy disco; do
    start $n
    shoot_window "$main" "main-$scheme.png"
    stop
    n=$((n + 1))
done

start 0
eval "$(xdotool getwindowgeometry --shell "$main")"
wx=$X wy=$Y
# The File menu, opened from the keyboard.
xdotool key --window "$main" alt+f
shoot_menu menu-file.png
xdotool key Escape
sleep 0.3
# The row menu of the fourth row, opened on its name.
menubar=$(( $(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p') - 404 ))
xdotool mousemove --window "$main" 40 $((menubar + 2 + 37 + 3 * 18 + 8)) click 3
shoot_menu menu-row.png
xdotool key Escape
sleep 0.3
# The dialogs.
xdotool windowfocus "$main" 2>/dev/null || true
sleep 0.3
# The first New after a pattern opened from the command line asks nothing.
xdotool key --window "$main" ctrl+n
sleep 0.5
xdotool search --onlyvisible --name '^New$' >/dev/null 2>&1 || xdotool key --window "$main" ctrl+n
shoot_window "$(wait_window '^New$')" dialog-new.png
xdotool key Escape
sleep 0.3
# Dialogs reached through the menus: the keys after Alt+F or Alt+H.
close_dialogs() {
    for _ in 1 2 3 4 5; do
        [ "$(xdotool search --all --onlyvisible --pid "$pid" --name . 2>/dev/null | wc -l)" -le 1 ] && return 0
        xdotool key Escape
        sleep 0.5
    done
    echo "a dialog stayed open:" >&2
    xdotool search --all --onlyvisible --pid "$pid" --name . 2>/dev/null | while read -r w; do echo "  $(xdotool getwindowname "$w")" >&2; done
}
shoot_dialog() { # MENU-KEY KEYS TITLE FILE
    local w
    xdotool windowfocus "$main" 2>/dev/null || true
    xdotool key --window "$main" "alt+$1"
    for k in $2; do sleep 0.8; xdotool key "$k"; done
    if w=$(wait_window "^$3\$"); then
        shoot_window "$w" "$4"
    else
        echo "kept the old $4" >&2
    fi
    close_dialogs
    sleep 0.3
}
shoot_dialog f "p c" "Color Scheme" dialog-scheme.png
shoot_dialog f "p d" "Select Device" dialog-device.png
shoot_dialog f "e alt+o" "Output Format" dialog-format.png
shoot_dialog h "a" "About TAKTwerk" dialog-about.png
stop

# Record Into Row with something to hear: SDL's disk driver reads its input
# from a file, here a 440 Hz tone at about half scale.
perl -e 'for (0 .. 22050 * 20) { my $v = int(16000 * sin($_ * 2 * 3.14159265 * 440 / 22050)); print pack("s<s<", $v, $v / 2); }' \
    >"$work/input.raw"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIOFILEIN="$work/input.raw" start 0
xdotool mousemove --window "$main" 40 $((menubar + 2 + 37 + 3 * 18 + 8)) click 3
sleep 0.5
xdotool key Up Return
if w=$(wait_window '^Record Into Row$'); then
    sleep 0.3
    xdotool key alt+r
    sleep 0.8
    shoot_window "$w" dialog-record.png
    sleep 1.5 # the take ends by itself at 2 seconds
    # After a take Escape no longer reaches the dialog: its Cancel button.
    xdotool mousemove --window "$w" 336 221 click 1
    sleep 0.5
else
    echo "kept the old dialog-record.png" >&2
fi
close_dialogs
stop
[ -s "$work/stderr.txt" ] && { echo "the program said:"; cat "$work/stderr.txt"; } >&2
echo "screenshots redrawn in $out"
