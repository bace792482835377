#!/usr/bin/env bash
# check-debian-package.sh PACKAGE.deb VERSION: what the test command checks of the Debian package.
#   - lintian reports no error;
#   - Depends names qt6-qpa-plugins (which no shared library shows) and the Qt libraries;
#   - the desktop entry passes desktop-file-validate and the AppStream file `appstreamcli validate
#     --no-net`, both without a warning;
#   - the manual pages are compressed and made from the programs' help;
#   - the unpacked programs answer --version without a display, and an installed vornel, run by a
#     user without any XDG variable, keeps its history under ~/.local/share/vornel and writes
#     nothing beside itself.
# Everything is unpacked into a temporary folder that is removed at the end.
set -euo pipefail
deb=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-debian-package: $*" >&2; exit 1; }

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in qt6-qpa-plugins libqt6widgets6 libntfs-3g; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed"
done

dpkg-deb -x "$deb" "$work/root"
root=$work/root
id=org.velmora.ProMoxa
for file in usr/bin/vornel usr/bin/Pro_MOXA usr/lib/vornel/libVornel.so usr/share/applications/$id.desktop \
            usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/metainfo/$id.metainfo.xml \
            usr/share/doc/vornel/copyright usr/share/doc/vornel/changelog.gz usr/share/man/man1/vornel.1.gz \
            usr/share/man/man1/Pro_MOXA.1.gz; do
  [ -e "$root/$file" ] || fail "missing from the package: /$file"
done
[ ! -e "$root/usr/bin/vornel-portable.txt" ] || fail "the portable mark is installed"

echo "== desktop-file-validate"
out=$(desktop-file-validate "$root/usr/share/applications/$id.desktop" 2>&1) || fail "desktop entry: $out"
[ -z "$out" ] || fail "desktop entry: $out"
echo "== appstreamcli validate --no-net"
out=$(appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" 2>&1) || fail "metainfo: $out"
echo "$out"
! grep -Eq '^(W|E):' <<<"$out" || fail "metainfo has warnings or errors"

echo "== manual pages"
zcat "$root/usr/share/man/man1/vornel.1.gz" | grep -q 'vornel analyze' || fail "vornel(1) lacks the usage"
zcat "$root/usr/share/man/man1/Pro_MOXA.1.gz" | grep -q 'version' || fail "Pro_MOXA(1) lacks the options"

echo "== the unpacked programs"
run() { env -i PATH=/usr/bin:/bin HOME="$work/home" LC_ALL=C.UTF-8 "$@"; }
mkdir -p "$work/home"
touch "$work/before-the-runs"
[ "$(run "$root/usr/bin/vornel" --version)" = "vornel $version" ] || fail "vornel --version"
[ "$(run "$root/usr/bin/Pro_MOXA" --version)" = "Pro_MOXA $version" ] || fail "Pro_MOXA --version"
run "$root/usr/bin/Pro_MOXA" --help | grep -q -- '--version' || fail "Pro_MOXA --help"

# An installed vornel for a user without XDG variables (a login through su -).
mkfs.fat -C -n INSTALLED "$work/E.img" 2048 >/dev/null
head -c 100000 /dev/urandom >"$work/file.bin"
MTOOLS_SKIP_CHECK=1 mcopy -i "$work/E.img" "$work/file.bin" ::file.bin
volumes=$(run "$root/usr/bin/vornel" volumes)
grep -q "layout: installed" <<<"$volumes" || fail "vornel volumes: $volumes"
grep -qx "history: $work/home/.local/share/vornel/VLD_INFO.data" <<<"$volumes" || fail "vornel volumes: $volumes"
grep -qx "drives: $work/home/.local/share/vornel/drives" <<<"$volumes" || fail "vornel volumes: $volumes"
run "$root/usr/bin/vornel" defrag --mode depth --drive "E:=$work/E.img" E: >/dev/null
[ -s "$work/home/.local/share/vornel/VLD_INFO.data" ] || fail "no history in ~/.local/share/vornel"
written=$(find "$root" -newer "$work/before-the-runs")
[ -z "$written" ] || fail "the programs wrote into their own folders: $written"
fsck.fat -n "$work/E.img" >/dev/null || fail "fsck.fat after the pass"
echo "check-debian-package: all passed"
