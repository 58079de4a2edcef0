#!/usr/bin/env bash
# CPack makes the Debian package: the files where a desktop expects them and
# the runtime dependencies computed from the binaries (dpkg-shlibdeps), not a
# hand-kept list. The package is only inspected here; installing it would
# change the machine the tests run on.
# Usage: package_deb.sh <path of the taktwerk program in its build folder>
set -u
build=$(cd "$(dirname "$1")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || fail "cpack: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/taktwerk_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package: $(tail -5 "$work/cpack.log")"

[ "$(dpkg-deb -f "$deb" Package)" = taktwerk ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libsdl2-2.0-0 libwxgtk3.2-1 libsoxr0 libgsm1 libmpg123-0 libsndfile1 libflac12; do
    grep -q "$lib (>= " <<<"$depends" || fail "$lib is not among the dependencies"
done
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files"
for f in ./usr/bin/taktwerk ./usr/bin/taktwerk-wave ./usr/lib/taktwerk/taktwerk-dsound.so \
         ./usr/share/applications/taktwerk.desktop ./usr/share/mime/packages/taktwerk.xml \
         ./usr/share/icons/hicolor/256x256/apps/taktwerk.png ./usr/share/man/man1/taktwerk.1; do
    grep -qx "$f" "$work/files" || fail "$f is not in the package"
done
grep -q '^./usr/share/taktwerk/.' "$work/files" || fail "no help book in the package"
# Nothing of the build or the tests goes along.
grep -E 'tests|bench|\.a$|/include/' "$work/files" && fail "build leftovers in the package"
echo "$(basename "$deb"): $(wc -l <"$work/files") entries"
