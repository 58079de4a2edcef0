#!/usr/bin/env bash
# CPack makes the Debian package: the files where a desktop expects them and
# the runtime dependencies computed from the binaries (dpkg-shlibdeps), not a
# hand-kept list. The package is only inspected here; installing it would
# change the machine the tests run on. lintian finds no error and no warning
# in it, and the hardening a Debian build gets is there.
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
for f in ./usr/bin/taktwerk ./usr/bin/taktwerk-wave "./usr/lib/*/taktwerk/taktwerk-dsound.so" \
         ./usr/share/applications/taktwerk.desktop ./usr/share/mime/packages/taktwerk.xml \
         ./usr/share/metainfo/com.veskersoftware.TAKTwerk.metainfo.xml \
         ./usr/share/icons/hicolor/256x256/apps/taktwerk.png ./usr/share/icons/hicolor/scalable/apps/taktwerk.svg \
         ./usr/share/man/man1/taktwerk.1.gz ./usr/share/doc/taktwerk/copyright ./usr/share/doc/taktwerk/changelog.gz; do
    grep -qx "$f" "$work/files" || grep -q "^${f//\*/[^/]*}\$" "$work/files" || fail "$f is not in the package"
done
grep -q '^./usr/share/taktwerk/.' "$work/files" || fail "no help book in the package"
# Nothing of the build or the tests goes along.
grep -E 'tests|bench|\.a$|/include/' "$work/files" && fail "build leftovers in the package"
# A private module needs no ldconfig, so there are no maintainer scripts.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    [ -e "$work/control/$script" ] && fail "the package has a $script: $(cat "$work/control/$script")"
done
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$(sed -n 's/^TAKTWERK_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")" ] ||
    fail "Maintainer is not the build's setting: $(dpkg-deb -f "$deb" Maintainer)"
[ -n "$(dpkg-deb -f "$deb" Homepage)" ] || fail "no Homepage"

# lintian: nothing at E or W; of the I tags, none about hardening or the
# compiler's notes.
if command -v lintian >/dev/null; then
    lintian -I --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>"$work/lintian.err"
    cat "$work/lintian.txt"
    grep -E '^[EW]: ' "$work/lintian.txt" && fail "lintian reports errors or warnings"
    grep -E 'hardening-no-|binary-has-unneeded-section' "$work/lintian.txt" && fail "lintian: hardening or .comment sections"
    grep -q . "$work/lintian.err" && grep -v 'running with root privileges' "$work/lintian.err" | grep . && fail "lintian failed"
else
    fail "lintian is not installed"
fi

# The maintainer and the home page are settings of the build: a build
# configured with others puts them in the package, the changelog and the
# software centre's entry.
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
cmake -S "$src" -B "$work/other" -DTAKTWERK_TESTS=OFF -DTAKTWERK_BENCH=OFF \
    "-DTAKTWERK_MAINTAINER=Jo Packer <jo@packer.example.org>" -DTAKTWERK_HOMEPAGE=https://packer.example.org/tw/ \
    >"$work/other.log" 2>&1 || fail "configure with a maintainer: $(tail -5 "$work/other.log")"
grep -q 'CPACK_DEBIAN_PACKAGE_MAINTAINER "Jo Packer <jo@packer.example.org>"' "$work/other/CPackConfig.cmake" ||
    fail "the maintainer setting is not the package's"
grep -q 'CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://packer.example.org/tw/"' "$work/other/CPackConfig.cmake" ||
    fail "the home page setting is not the package's"
grep -q '^ -- Jo Packer <jo@packer.example.org>  ' "$work/other/data/changelog" || fail "the changelog is not signed by the maintainer"
grep -q '<url type="homepage">https://packer.example.org/tw/</url>' "$work/other/data/com.veskersoftware.TAKTwerk.metainfo.xml" ||
    fail "the software centre's entry has another home page"
echo "$(basename "$deb"): $(wc -l <"$work/files") entries"
