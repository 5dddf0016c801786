#!/bin/sh
# Installs the build into a temporary DESTDIR under /usr and checks what a
# user's system would get: the programs run, the desktop entry and the
# metainfo pass their validators (where installed), the icon, the manual
# pages and the Debian documentation files are in place.
# Usage: check-install.sh BUILD_DIR
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT INT TERM
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"
app=example.vantrel.Vantrel

for file in \
    bin/vantrel bin/vantrel-cli bin/vantrel-logger-sim \
    share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
    share/icons/hicolor/scalable/apps/vantrel.svg share/icons/hicolor/48x48/apps/vantrel.png \
    share/icons/hicolor/128x128/apps/vantrel.png share/icons/hicolor/256x256/apps/vantrel.png \
    share/man/man1/vantrel.1.gz share/man/man1/vantrel-logger-sim.1.gz share/man/man1/vantrel-cli.1.gz \
    share/bash-completion/completions/vantrel-cli \
    share/doc/vantrel/copyright share/doc/vantrel/changelog.gz; do
    [ -s "$usr/$file" ] || fail "not installed: /usr/$file"
done
for program in vantrel vantrel-cli vantrel-logger-sim; do
    [ -x "$usr/bin/$program" ] || fail "not executable: /usr/bin/$program"
done
for size in 48 128 256; do
    file "$usr/share/icons/hicolor/${size}x${size}/apps/vantrel.png" | grep -q "PNG image data, $size x $size" ||
        fail "the ${size}x${size} icon is not a $size-pixel PNG"
done

help=$("$usr/bin/vantrel-cli" --help) || fail "vantrel-cli --help exited with $?"
echo "$help" | grep -q "download" || fail "vantrel-cli --help does not describe download: $help"
"$usr/bin/vantrel-logger-sim" --help | grep -q -- "--repower-after" || fail "vantrel-logger-sim --help"
grep -q "^Exec=vantrel$" "$usr/share/applications/$app.desktop" || fail "the desktop entry does not start vantrel"
grep -q "<release version=\"[0-9]" "$usr/share/metainfo/$app.metainfo.xml" || fail "the metainfo has no release version"

if command -v desktop-file-validate >/dev/null; then
    # Clean means not even a hint.
    hints=$(desktop-file-validate "$usr/share/applications/$app.desktop" 2>&1) && [ -z "$hints" ] ||
        fail "desktop-file-validate: $hints"
else
    echo "SKIP: desktop-file-validate is not installed"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$usr/share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"
else
    echo "SKIP: appstreamcli is not installed"
fi
if command -v man >/dev/null; then
    for page in vantrel vantrel-logger-sim; do
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
            "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man page $page: $warnings"
    done
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed and checked: $(cd "$root" && find . -type f | wc -l) files"
