#!/usr/bin/env bash
# Start-up side by side: from exec to the main window mapped, the program
# (its splash answered with Return the moment it maps) against a bare wx
# frame, both with GL off, taking turns RUNS times on one X server (with a
# third program beside them: a frame after a splash, with menus). Prints
# the median of each and the ratio (goal 1.3 or less), then the program's
# own timeline: each start-up step, in ms from exec (median over the runs),
# as the program prints it with TAKTWERK_TIMELINE set.
#   bench/startup_vs_bare_frame.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${RUNS:-15}
prog="$BUILD/taktwerk"
[ -x "$prog" ] || cmake --build "$BUILD" --target taktwerk >/dev/null
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1024x768x24 -noreset' "$0" "$@"
fi
command -v wx-config >/dev/null || { echo "Needs wx-config (libwxgtk3.2-dev)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_STATE_HOME="$work/home/.local/state" XDG_RUNTIME_DIR="$work/run"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GDK_GL=disable SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
mkdir -p "$HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The peer: the least a wx program does to show a frame of our size.
cat >"$work/bare.cpp" <<'CPP'
#include <wx/wx.h>
class CBare : public wxApp
{
public:
    bool OnInit() override
    {
        (new wxFrame(nullptr, wxID_ANY, "Bare - frame", wxDefaultPosition, wxSize(646, 460)))->Show();
        return true;
    }
};
wxIMPLEMENT_APP(CBare);
CPP
# A second, fairer measure of what the start-up must cost: the same frame
# after a modal splash of the splash's size (answered the same way), with a
# menu bar of the program's six menus. Not the goal's peer; it shows how much
# of the gap is the splash and the menus, which the bare frame does not have.
cat >"$work/splash_frame.cpp" <<'CPP'
#include <wx/wx.h>
class CSplashFrame : public wxApp
{
public:
    bool OnInit() override
    {
        wxDialog splash(nullptr, wxID_ANY, "", wxDefaultPosition, wxSize(320, 200), wxBORDER_NONE);
        auto* pSurface = new wxWindow(&splash, wxID_ANY, wxPoint(0, 0), wxSize(320, 200), wxWANTS_CHARS);
        pSurface->Bind(wxEVT_PAINT, [pSurface](wxPaintEvent&) {
            wxPaintDC dc(pSurface);
            dc.SetBrush(*wxBLUE_BRUSH);
            dc.DrawRectangle(0, 0, 320, 200);
        });
        splash.Bind(wxEVT_CHAR_HOOK, [&splash](wxKeyEvent&) { splash.EndModal(wxID_OK); });
        splash.CentreOnScreen();
        splash.ShowModal();
        auto* pFrame = new wxFrame(nullptr, wxID_ANY, "Splash - frame", wxDefaultPosition, wxSize(646, 460));
        auto* pBar = new wxMenuBar;
        for (const char* pszMenu : {"&File", "&Edit", "&Pattern", "&Sounds", "&View", "&Help"}) {
            auto* pMenu = new wxMenu;
            for (int i = 0; i < 8; i++)
                pMenu->Append(wxID_ANY, wxString::Format("Item %d\tCtrl+%c", i, 'A' + i));
            pBar->Append(pMenu, pszMenu);
        }
        pFrame->SetMenuBar(pBar);
        pFrame->Show();
        return true;
    }
};
wxIMPLEMENT_APP(CSplashFrame);
CPP
# The stopwatch: watches the X server for top-level windows being mapped,
# answers a window with no title (the splash) with a Return key press, and
# stops at the first window whose title ends with PATTERN.
cat >"$work/map_watch.c" <<'C'
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static char* title_of(Display* d, Window w)
{
    char* name = NULL;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* p = NULL;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &after, &p) == Success && p && n)
        return (char*)p;
    if (p)
        XFree(p);
    return XFetchName(d, w, &name) ? name : NULL;
}

/* A real key press through XTest (libXtst comes with xdotool). */
static void press_return(Display* d)
{
    static int (*fake)(Display*, unsigned int, Bool, unsigned long);
    if (!fake) {
        void* h = dlopen("libXtst.so.6", RTLD_NOW);
        fake = h ? (int (*)(Display*, unsigned int, Bool, unsigned long))dlsym(h, "XTestFakeKeyEvent") : NULL;
    }
    if (fake) {
        unsigned int code = XKeysymToKeycode(d, XK_Return);
        fake(d, code, True, 0);
        fake(d, code, False, 0);
        XFlush(d);
    }
}

int main(int argc, char** argv)
{
    Display* d = XOpenDisplay(NULL);
    if (argc < 3 || !d)
        return 2;
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    double t0 = now_ms();
    printf("exec %.3f\n", t0);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    size_t nPattern = strlen(argv[1]);
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != MapNotify || ev.xmap.override_redirect)
            continue;
        double t = now_ms() - t0;
        char* title = title_of(d, ev.xmap.window);
        size_t n = title ? strlen(title) : 0;
        printf("map %.3f %s\n", t, title ? title : "");
        if (n >= nPattern && strcmp(title + n - nPattern, argv[1]) == 0)
            break;
        if (n == 0)
            press_return(d);
        if (title)
            XFree(title);
    }
    fflush(stdout);
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    return 0;
}
C
cc -O2 -o "$work/map_watch" "$work/map_watch.c" -lX11 -ldl
# shellcheck disable=SC2046
g++ -O2 -o "$work/bare" "$work/bare.cpp" $(wx-config --cxxflags --libs core,base)
# shellcheck disable=SC2046
g++ -O2 -o "$work/splash_frame" "$work/splash_frame.cpp" $(wx-config --cxxflags --libs core,base)

# One run: the map time of the window, and for ours the timeline marks.
run() { # name pattern program...
    local name=$1 pattern=$2
    shift 2
    TAKTWERK_TIMELINE=1 "$work/map_watch" "$pattern" "$@" >"$work/watch.txt" 2>"$work/stderr.txt"
    local t0 mapped
    t0=$(awk '$1 == "exec" {print $2}' "$work/watch.txt")
    mapped=$(awk -v p="$pattern" '$1 == "map" && index($0, p) {print $2}' "$work/watch.txt" | tail -n 1)
    [ -n "$mapped" ] || { echo "$name: no window: $(cat "$work/stderr.txt")" >&2; return 1; }
    echo "$name mapped $mapped" >>"$work/results.txt"
    awk -v t0="$t0" -v n="$name" '$1 == "timeline" {t = $2; $1 = $2 = ""; sub(/^ +/, ""); printf "%s step %.3f %s\n", n, t - t0, $0}' \
        "$work/stderr.txt" >>"$work/results.txt"
}

: >"$work/results.txt"
run warm-up " - frame" "$work/bare"
run warm-up "Splash - frame" "$work/splash_frame"
run warm-up " - TAKTwerk" "$prog"
: >"$work/results.txt"
for _ in $(seq "$RUNS"); do
    run bare " - frame" "$work/bare"
    run splash "Splash - frame" "$work/splash_frame"
    run ours " - TAKTwerk" "$prog"
done

median() { sort -n | awk '{v[NR]=$1} END {printf "%.1f", v[int((NR+1)/2)]}'; }
bare=$(awk '$1 == "bare" && $2 == "mapped" {print $3}' "$work/results.txt" | median)
splash=$(awk '$1 == "splash" && $2 == "mapped" {print $3}' "$work/results.txt" | median)
ours=$(awk '$1 == "ours" && $2 == "mapped" {print $3}' "$work/results.txt" | median)
echo "exec to the main window mapped, $RUNS runs each, taking turns; ms (median)"
printf "%-34s %8s\n" "bare wx frame (GL off)" "$bare"
printf "%-34s %8s\n" "frame after a splash, with menus" "$splash"
printf "%-34s %8s\n" "taktwerk (splash answered at once)" "$ours"
awk -v a="$ours" -v b="$bare" 'BEGIN {printf "ratio ours / bare frame: %.2f   goal <= 1.3\n", a / b}'
awk -v a="$ours" -v b="$splash" 'BEGIN {printf "ratio ours / frame after a splash: %.2f\n", a / b}'
echo
echo "taktwerk's timeline: ms from exec at the end of each step (median)"
awk '$1 == "ours" && $2 == "step" {$1 = $2 = $3 = ""; sub(/^ +/, ""); print}' "$work/results.txt" | awk '!seen[$0]++' |
    while IFS= read -r step; do
        printf "  %-28s %8s\n" "$step" "$(awk -v s="$step" '$1 == "ours" && $2 == "step" {t = $3; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == s) print t}' "$work/results.txt" | median)"
    done
printf "  %-28s %8s\n" "(main window mapped)" "$ours"
