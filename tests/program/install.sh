#!/usr/bin/env bash
# cmake --install into a scratch prefix, moved afterwards to show it is
# relocatable; the installed program and tool run from there, and the
# desktop entry and the MIME type pass the desktop's own validators.
# Usage: install.sh <path of the taktwerk program in its build folder>
set -u
build=$(cd "$(dirname "$1")" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"

cmake --install "$build" --prefix "$work/first" >"$work/install.log" 2>&1 || fail "cmake --install: $(tail -5 "$work/install.log")"
mv "$work/first" "$work/moved"
p="$work/moved"

# What a desktop expects, where it expects it.
module=$(cd "$p" && ls lib/*/taktwerk/taktwerk-dsound.so lib/taktwerk/taktwerk-dsound.so 2>/dev/null | head -n 1)
for f in bin/taktwerk bin/taktwerk-wave "$module" \
         share/applications/taktwerk.desktop share/mime/packages/taktwerk.xml \
         share/metainfo/com.veskersoftware.TAKTwerk.metainfo.xml \
         share/icons/hicolor/scalable/apps/taktwerk.svg \
         share/icons/hicolor/scalable/mimetypes/application-x-taktwerk-pattern.svg \
         share/man/man1/taktwerk.1.gz share/man/man1/taktwerk-wave.1.gz share/locale/de/LC_MESSAGES/taktwerk.mo; do
    [ -s "$p/$f" ] || fail "$f is not installed"
done
[ -x "$p/bin/taktwerk" ] && [ -x "$p/bin/taktwerk-wave" ] || fail "the programs are not executable"
ls "$p/share/taktwerk/"* >/dev/null 2>&1 || fail "no help book in share/taktwerk"
if [ -e "$build/taktwerk.htb" ]; then
    file "$p/share/taktwerk/taktwerk.htb" | grep -q 'Zip archive' || fail "the help book is not the built one"
fi
for n in 16 32 48 64 128 256; do
    for icon in apps/taktwerk mimetypes/application-x-taktwerk-pattern; do
        f="$p/share/icons/hicolor/${n}x${n}/$icon.png"
        file "$f" | grep -q "PNG image data, $n x $n, 8-bit/color RGBA" || fail "$f: $(file -b "$f")"
    done
done
for svg in apps/taktwerk mimetypes/application-x-taktwerk-pattern; do
    xmllint --noout "$p/share/icons/hicolor/scalable/$svg.svg" || fail "$svg.svg is not well-formed"
    grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$p/share/icons/hicolor/scalable/$svg.svg" || fail "$svg.svg is no SVG picture"
done
# The pages as lintian reads them: no groff warning at 80 columns, no line
# wider, the date on the title line a date, and only the sound systems
# Debian's SDL has.
for page in taktwerk taktwerk-wave; do
    f="$p/share/man/man1/$page.1.gz"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$f" 2>&1 >/dev/null | grep . && fail "man page $page has warnings"
    wide=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$f" 2>/dev/null | col -b | awk 'length > 80')
    [ -z "$wide" ] || fail "man page $page is wider than 80 columns: $wide"
    date=$(zcat "$f" | sed -n 's/^\.TH [^ ]* [0-9] "\([^"]*\)".*/\1/p')
    [ -n "$date" ] && date -d "$date" >/dev/null 2>&1 || fail "man page $page has no date on its title line: $(zcat "$f" | head -n 1)"
    zcat "$f" | grep -qi '\bjack\b' && fail "man page $page names a sound system SDL does not have here"
done

# The validators.
entry="$p/share/applications/taktwerk.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -q '^Exec=taktwerk %f$' "$entry" || fail "the entry does not open files"
grep -qx 'TryExec=taktwerk' "$entry" && grep -qx 'StartupNotify=true' "$entry" || fail "the entry lacks TryExec or StartupNotify"
# A category promises what the program does: Midi only with MIDI support.
if grep -q '^Categories=.*Midi' "$entry"; then
    [ -d "$here/src/midi" ] || fail "the entry claims Midi, and there is no MIDI support"
fi
# The software centre's entry: valid, and composed from the installed tree
# into a component with its icon.
info="$p/share/metainfo/com.veskersoftware.TAKTwerk.metainfo.xml"
appstreamcli validate --no-net --pedantic "$info" >"$work/validate.log" 2>&1 || fail "appstreamcli validate: $(cat "$work/validate.log")"
appstreamcli compose --no-net --prefix=/ --origin=taktwerk --result-root="$work/compose" "$p" >"$work/compose.log" 2>&1 ||
    fail "appstreamcli compose: $(tail -20 "$work/compose.log")"
catalog=$(ls "$work"/compose/share/swcatalog/xml/*.xml.gz "$work"/compose/share/app-info/xmls/*.xml.gz 2>/dev/null | head -n 1)
[ -n "$catalog" ] || fail "compose wrote no catalog: $(tail -20 "$work/compose.log")"
zcat "$catalog" | grep -q '<id>com.veskersoftware.TAKTwerk</id>' || fail "the catalog has no TAKTwerk component"
zcat "$catalog" | grep -q '<icon type="cached" width="64" height="64">com.veskersoftware.TAKTwerk.png</icon>' ||
    fail "the component has no icon: $(zcat "$catalog" | grep icon)"
file "$(dirname "$catalog")/../icons/taktwerk/64x64/com.veskersoftware.TAKTwerk.png" | grep -q 'PNG image data, 64 x 64' ||
    fail "compose made no 64x64 icon: $(tail -20 "$work/compose.log")"
schema=$(ls /usr/share/shared-mime-info/shared-mime-info.xsd /usr/share/xml/shared-mime-info/*.xsd 2>/dev/null | head -n 1)
if [ -n "$schema" ]; then
    xmllint --noout --schema "$schema" "$p/share/mime/packages/taktwerk.xml" || fail "MIME XML against $schema"
else
    xmllint --noout "$p/share/mime/packages/taktwerk.xml" || fail "MIME XML is not well-formed"
fi
# The desktop's own MIME database takes the type: glob and magic.
XDG_DATA_DIRS="$p/share" update-mime-database "$p/share/mime" 2>"$work/mime.log" || fail "update-mime-database: $(cat "$work/mime.log")"
[ -s "$work/mime.log" ] && fail "update-mime-database complained: $(cat "$work/mime.log")"
grep -q 'application/x-taktwerk-pattern:\*\.tkw' "$p/share/mime/globs2" || fail "no *.tkw glob in the database"
grep -q 'application/x-taktwerk-pattern' "$p/share/mime/magic" || fail "no magic for patterns in the database"

# The installed tool works from the moved prefix.
"$p/bin/taktwerk-wave" --version | grep -q '^taktwerk-wave [0-9]' || fail "taktwerk-wave --version"
fixture="$here/tests/fixtures/wave/pcm16-stereo.wav"
"$p/bin/taktwerk-wave" info "$fixture" | grep -q '^rate: 11025 Hz$' || fail "taktwerk-wave info"
"$p/bin/taktwerk-wave" convert "$fixture" "$work/out.wav" --tag=ima-adpcm || fail "taktwerk-wave convert"
"$p/bin/taktwerk-wave" info "$work/out.wav" | grep -q 'IMA ADPCM' || fail "the converted file"

# The installed program starts and takes its sound module from its own
# prefix, not from the build folder.
XDG_DATA_DIRS="$p/share:/usr/share" SDL_AUDIODRIVER=dummy "$p/bin/taktwerk" 2>"$work/stderr.txt" &
pid=$!
wid=
for _ in $(seq 100); do
    wid=$(xdotool search --all --pid "$pid" --onlyvisible --name " - TAKTwerk$" 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the installed program ended: $(cat "$work/stderr.txt")"
    sleep 0.1
done
[ -n "$wid" ] || fail "the installed program shows no window"
for _ in $(seq 50); do
    grep -q "$p/$module" "/proc/$pid/maps" && break
    sleep 0.1
done
grep -q "$p/$module" "/proc/$pid/maps" ||
    fail "the sound module was not loaded from the prefix: $(grep -o '/[^ ]*taktwerk-dsound.so' "/proc/$pid/maps" | head -n 1)"
kill -TERM "$pid"
for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
echo "installed, moved, validated and run from $p"
