# The timing rig: a private PulseAudio server with a null sink, the real
# program playing on it through SDL, and parec recording the sink's monitor.
# SDL's dummy and disk drivers keep no real clock, so timing is measured here.
# Source this file, then: rig_init; rig_pulse_start; rig_pattern ...;
# rig_program_start ...; rig_record_start; rig_play; ...; rig_record_stop.
# Everything it starts is stopped by rig_cleanup (set as the EXIT trap).

RIG_DIR_OF_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The null sink's rate: 50,000 Hz unless RIG_RATE says otherwise.
RIG_RATE=${RIG_RATE:-50000}
rig_pids=()

rig_have_tools() {
    command -v pulseaudio >/dev/null && command -v parec >/dev/null && command -v xdotool >/dev/null
}

rig_cleanup() {
    local i
    for ((i = ${#rig_pids[@]} - 1; i >= 0; i--)); do
        kill "${rig_pids[i]}" 2>/dev/null || true
    done
    for ((i = ${#rig_pids[@]} - 1; i >= 0; i--)); do
        wait "${rig_pids[i]}" 2>/dev/null || true
    done
    rig_pids=()
    [ -n "${rig_scratch:-}" ] && rm -rf "$rig_scratch"
}

rig_init() {
    rig_scratch=$(mktemp -d)
    trap rig_cleanup EXIT
    export HOME="$rig_scratch/home" XDG_CONFIG_HOME="$rig_scratch/home/.config"
    export XDG_DATA_HOME="$rig_scratch/home/.local/share" XDG_RUNTIME_DIR="$rig_scratch/run"
    # A take's own state folder: what a killed copy left for recovery must
    # not come back in the next take.
    export XDG_STATE_HOME="$rig_scratch/home/.local/state" XDG_CACHE_HOME="$rig_scratch/home/.cache"
    export PULSE_RUNTIME_PATH="$rig_scratch/run/pulse" PULSE_STATE_PATH="$rig_scratch/pulse-state"
    export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# A server of our own on a socket in the scratch folder; nothing else sees it.
# A desktop's sound server runs at real-time priority (through rtkit), so a
# busy machine does not stall the output; at normal priority it competes with
# the load and the rig would measure the server, not the program. Where it
# may (root, or rtkit) its sink thread takes SCHED_RR itself; elsewhere it
# quietly stays at normal priority.
rig_pulse_start() {
    local sock="$rig_scratch/pulse.sock" i
    # At debug level the server logs each stream's underruns, which the
    # measurement counts.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr --log-level=debug --log-time=1 \
        --high-priority=yes --realtime=yes \
        -L "module-native-protocol-unix socket=$sock auth-anonymous=1" \
        -L "module-null-sink sink_name=rig rate=$RIG_RATE channels=2" \
        >"$rig_scratch/pulse.log" 2>&1 &
    rig_pulse_pid=$!
    rig_pids+=($rig_pulse_pid)
    export PULSE_SERVER="unix:$sock" SDL_AUDIODRIVER=pulseaudio
    for ((i = 0; i < 100; i++)); do
        pactl info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "the private sound server did not start:"
    tail -5 "$rig_scratch/pulse.log"
    return 1
}

# rig_pattern FILE ROW PERIOD DIVISOR: a 4-bar pattern with every step of
# ROW on, the rows holding their built-in sounds.
rig_pattern() {
    perl - "$@" <<'PERL'
use strict;
my ($path, $row, $period, $divisor) = @ARGV;
my @res = qw(CLOSEHAT CONGA1 CONGA2 CONGA3 COWBELL DANCEKIK DANCESNARE DUMBEK FINGERSNAP HICRASH
             MELLKIK METALKIK METALSNARE RAPKIK RAPSNARE ROCKKIK ROCKSNARE ROCKTOM2 ROCKTOM3 TAMBORINE);
sub chunk { my ($id, $data) = @_; my $c = $id . pack("V", length $data) . $data;
            $c .= "\0" if length($data) & 1; return $c; }
my $body = chunk("head", pack("VVVV", 1, $period, $divisor, 4));
my @grid = (0) x (20 * 32);
$grid[$row * 32 + $_] = 1 for 0 .. 31;
$body .= chunk("grid", pack("V*", @grid));
for my $r (0 .. 19) {
    $body .= chunk("LIST", "row " . chunk("rinf", pack("vCC", $r, 4, 2)) . chunk("rnam", "$res[$r]\0")
                            . chunk("rres", "$res[$r]\0"));
}
open(my $f, ">:raw", $path) or die;
print $f "RIFF" . pack("V", length($body) + 4) . "TKW " . $body;
close $f;
PERL
}

# rig_groove FILE PERIOD DIVISOR: a 4-bar groove, the close hat on every
# step, a kick on each bar's first step and on the sixth of every other bar,
# a snare on each bar's fifth step. Prints what sounds on each step, as
# onsets.pl takes it.
rig_groove() {
    perl - "$@" <<'PERL'
use strict;
my ($path, $period, $divisor) = @ARGV;
my @res = qw(CLOSEHAT CONGA1 CONGA2 CONGA3 COWBELL DANCEKIK DANCESNARE DUMBEK FINGERSNAP HICRASH
             MELLKIK METALKIK METALSNARE RAPKIK RAPSNARE ROCKKIK ROCKSNARE ROCKTOM2 ROCKTOM3 TAMBORINE);
my ($hat, $kick, $snare) = (0, 15, 16);
sub chunk { my ($id, $data) = @_; my $c = $id . pack("V", length $data) . $data;
            $c .= "\0" if length($data) & 1; return $c; }
my $body = chunk("head", pack("VVVV", 1, $period, $divisor, 4));
my @grid = (0) x (20 * 32);
my @kinds;
for my $s (0 .. 31) {
    $grid[$hat * 32 + $s] = 1;
    my $k = $s % 8 == 0 || $s % 16 == 13;
    my $n = $s % 8 == 4;
    $grid[$kick * 32 + $s] = 1 if $k;
    $grid[$snare * 32 + $s] = 1 if $n;
    # The kick after a snare sounds over the snare's tail: a kind of its own.
    push @kinds, ($k ? "K" : "") . ($n ? "S" : "") . "H" . ($s % 16 == 13 ? "s" : "");
}
$body .= chunk("grid", pack("V*", @grid));
for my $r (0 .. 19) {
    $body .= chunk("LIST", "row " . chunk("rinf", pack("vCC", $r, 4, 2)) . chunk("rnam", "$res[$r]\0")
                            . chunk("rres", "$res[$r]\0"));
}
open(my $f, ">:raw", $path) or die;
print $f "RIFF" . pack("V", length($body) + 4) . "TKW " . $body;
close $f;
print join(",", @kinds), "\n";
PERL
}

# rig_program_start PROGRAM PATTERN: sets rig_wid to the main window.
# The splash comes first: --all makes process and title both match (xdotool
# ORs them otherwise), and the frame's own name is checked once more.
rig_program_start() {
    local i w
    "$1" "$2" 2>"$rig_scratch/program.log" &
    rig_program_pid=$!
    rig_pids+=($rig_program_pid)
    rig_wid=""
    for ((i = 0; i < 300; i++)); do
        for w in $(xdotool search --all --pid "$rig_program_pid" --onlyvisible --name " - TAKTwerk$" 2>/dev/null); do
            case "$(xdotool getwindowname "$w" 2>/dev/null)" in
                *" - TAKTwerk") rig_wid=$w ;;
            esac
        done
        [ -z "$rig_wid" ] || break
        sleep 0.1
    done
    [ -n "$rig_wid" ] || { echo "the main window did not appear"; return 1; }
    xdotool windowfocus --sync "$rig_wid" 2>/dev/null || xdotool windowfocus "$rig_wid"
}

# Ctrl+P, the Play/Stop key.
rig_play() {
    xdotool key --window "$rig_wid" ctrl+p
}

# Play, and make sure it was heard: with other windows on the display the
# key can be lost (or taken by a window that took the focus), so the window
# gets the focus first, and the key is pressed once more when no sound came
# within a second. Needs the recording running.
rig_play_heard() {
    local i
    xdotool windowfocus --sync "$rig_wid" 2>/dev/null || xdotool windowfocus "$rig_wid" 2>/dev/null || true
    rig_play
    for ((i = 0; i < 20; i++)); do
        sleep 0.05
        perl -e 'local $/; for (unpack("s<*", <STDIN>)) { exit 0 if abs($_) > 1000 } exit 1' <"$rig_recording" &&
            return 0
    done
    echo "note: no sound a second after Play; pressed again"
    xdotool windowfocus --sync "$rig_wid" 2>/dev/null || true
    rig_play
}

rig_record_start() {
    rig_recording="$rig_scratch/monitor.raw"
    # Underruns are counted from here on.
    rig_log_mark=$(wc -l <"$rig_scratch/pulse.log")
    # A short latency: by default the server hands the capture 2 s at a
    # time, and the end of a take can be missing.
    parec --device=rig.monitor --raw --format=s16le --rate=$RIG_RATE --channels=1 --latency-msec=50 \
        >"$rig_recording" 2>"$rig_scratch/parec.log" &
    rig_parec_pid=$!
    rig_pids+=($rig_parec_pid)
    # Recording has begun once samples come in.
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$rig_recording" ] && break
        sleep 0.05
    done
    rig_record_t0=$(date +%s%N)
    sleep 0.3
}

# RIG_KEEP names a file that keeps a copy of the recording.
# A null sink with nothing that asks for a short latency mixes, and so
# feeds its monitor, in chunks of up to 2 s: the take ends once it holds as
# much as the time it ran (at most 3 s later).
rig_record_stop() {
    local want i
    want=$(( ($(date +%s%N) - rig_record_t0) / 1000000 * RIG_RATE / 1000 * 2 ))
    for ((i = 0; i < 60; i++)); do
        [ "$(stat -c %s "$rig_recording")" -ge "$want" ] && break
        sleep 0.05
    done
    kill "$rig_parec_pid" 2>/dev/null || true
    wait "$rig_parec_pid" 2>/dev/null || true
    [ -z "${RIG_KEEP:-}" ] || cp "$rig_recording" "$RIG_KEEP"
}

# rig_measure PERIOD_MS [GROOVE]: the figures of the recording (see
# onsets.pl), and the underruns the server logged for the streams that play.
rig_measure() {
    perl "$RIG_DIR_OF_SCRIPTS/onsets.pl" "$rig_recording" "$RIG_RATE" "$@"
    echo "underruns $(rig_underruns)"
}

rig_underruns() {
    tail -n +"$((${rig_log_mark:-0} + 1))" "$rig_scratch/pulse.log" | grep -cE "Implicit underrun of|Underrun on " || true
}

# The latency the server settled on for each playing stream, in ms: the
# stream's buffer and the sink's, as the server sums them.
rig_stream_latency() {
    awk '/Final latency/ && /2\*/ { for (i = 1; i <= NF; i++) if ($i == "latency") { printf "%s ", $(i + 1); break } }' \
        "$rig_scratch/pulse.log"
}

# Keeps the view repainting: the window goes mostly off the screen and back,
# so every return exposes it and it is drawn again. Focus stays where it is.
rig_repaint_start() {
    (
        while :; do
            xdotool windowmove "$rig_wid" -600 0 2>/dev/null
            xdotool windowmove "$rig_wid" 0 0 2>/dev/null
        done
    ) &
    rig_repaint_pid=$!
    rig_pids+=($rig_repaint_pid)
}

# Keeps resizing the window WID (default the program's): smaller and back,
# and off the screen and back, so it is laid out and drawn again all the
# time. A window that keeps its size is still moved and exposed.
rig_resize_start() {
    local wid="${1:-$rig_wid}" geometry w h
    geometry=$(xdotool getwindowgeometry "$wid" 2>/dev/null | awk '/Geometry/ { print $2 }')
    w=${geometry%x*} h=${geometry#*x}
    (
        while :; do
            xdotool windowsize "$wid" $((w * 2 / 3)) $((h * 2 / 3)) 2>/dev/null
            xdotool windowmove "$wid" -600 0 2>/dev/null
            xdotool windowsize "$wid" "$w" "$h" 2>/dev/null
            xdotool windowmove "$wid" 0 0 2>/dev/null
        done
    ) &
    rig_repaint_pid=$!
    rig_pids+=($rig_repaint_pid)
}

rig_repaint_stop() {
    kill "$rig_repaint_pid" 2>/dev/null || true
    wait "$rig_repaint_pid" 2>/dev/null || true
}

# rig_sched PID: the threads not at plain normal priority, as
# name:class/rtprio/nice (SDL's callback thread is SDLAudioP...).
rig_sched() {
    ps -L -o cls=,rtprio=,ni=,comm= -p "$1" 2>/dev/null |
        awk '$1 != "TS" || $3 != 0 { printf "%s:%s/%s/%s ", $4, $1, $2, $3 } END { print "" }'
}
