#!/usr/bin/env bash
# Sets up what TAKTwerk and its tests need, builds everything and runs every
# test; the GUI tests run under Xvfb. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
. tools/setup/ensure-packages.sh
# shellcheck disable=SC2086
ensure_packages $TAKTWERK_BUILD_PACKAGES $TAKTWERK_TEST_PACKAGES
[ -f tools/setup/extra-test-packages.txt ] && ensure_packages $(grep -v '^#' tools/setup/extra-test-packages.txt)
build_taktwerk build-test

# Tests never touch the user's own settings, recent files or sound.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_STATE_HOME="$scratch/home/.local/state"
export TMPDIR="$scratch/tmp" GSETTINGS_BACKEND=memory SDL_AUDIODRIVER=dummy NO_AT_BRIDGE=1
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"

xvfb-run -a -s '-screen 0 1024x768x24' \
    ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@"
