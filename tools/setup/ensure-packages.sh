# Sourced by run.sh and test.sh: installs the Debian packages named in
# $TAKTWERK_PACKAGES that are missing, or says how to.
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
    if ! apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
        apt-get update -q >/dev/null
        apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

TAKTWERK_BUILD_PACKAGES="cmake g++ make pkg-config libwxgtk3.2-dev libsdl2-dev libsoxr-dev libgsm1-dev libmpg123-dev libgtest-dev libbenchmark-dev"
TAKTWERK_TEST_PACKAGES="xvfb xauth xdotool sox x11-utils"

build_taktwerk() {
    local dir="$1"; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}
