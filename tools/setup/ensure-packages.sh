# Sourced by run.sh and test.sh: installs the Debian packages it is given that
# are missing, or says how to.
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "TAKTwerk needs these Debian packages. Install them with:" >&2
        echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    TAKTWERK_APT_LOG=$(mktemp)
    if ! apt_get_waiting install -y --no-install-recommends "${missing[@]}"; then
        if ! apt_get_waiting update || ! apt_get_waiting install -y --no-install-recommends "${missing[@]}"; then
            cat "$TAKTWERK_APT_LOG" >&2
            rm -f "$TAKTWERK_APT_LOG"
            exit 1
        fi
    fi
    rm -f "$TAKTWERK_APT_LOG"
}

# apt-get quietly; while another package manager holds its lock (an update
# running at login, say), it waits instead of failing. The last output is
# kept in $TAKTWERK_APT_LOG for the error message.
apt_get_waiting() {
    local i said=
    for ((i = 0; i < ${TAKTWERK_LOCK_TRIES:-360}; i++)); do
        apt-get -q -o DPkg::Lock::Timeout=10 "$@" >"$TAKTWERK_APT_LOG" 2>&1 && return 0
        grep -qiE 'could not get lock|unable to acquire|is held by process' "$TAKTWERK_APT_LOG" || return 1
        [ -n "$said" ] || echo "Waiting for another package manager to finish ..." >&2
        said=1
        sleep "${TAKTWERK_LOCK_POLL:-5}"
    done
    return 1
}

# What the program needs to build and run; the tests' own needs are apart, so
# ./run.sh installs no test libraries.
TAKTWERK_BUILD_PACKAGES="cmake g++ make pkg-config zlib1g-dev libwxgtk3.2-dev libsdl2-dev libsoxr-dev libgsm1-dev libmpg123-dev libsndfile1-dev libflac-dev libasound2-dev libjack-jackd2-dev libfontconfig-dev gettext wx3.2-i18n"
TAKTWERK_TEST_PACKAGES="libgtest-dev libbenchmark-dev xvfb xauth xdotool sox x11-utils jackd2"

build_taktwerk() {
    local dir="$1"; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}
