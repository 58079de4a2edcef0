#!/usr/bin/env bash
# Sets up what TAKTwerk needs, builds it and starts it. Arguments go to the
# program (a pattern file to open, for example).
set -euo pipefail
cd "$(dirname "$0")"
. tools/setup/ensure-packages.sh
# shellcheck disable=SC2086
ensure_packages $TAKTWERK_BUILD_PACKAGES
build_taktwerk build -DTAKTWERK_TESTS=OFF -DTAKTWERK_BENCH=OFF
exec ./build/taktwerk "$@"
