#!/usr/bin/env bash
# The Debian package as a user meets it: built by CPack from a release build,
# checked by lintian, installed with apt, its plug-ins loaded from the system folders
# through our own host, and removed again without leaving anything behind.
#
#   tests/package/check_package.sh BUILD_DIR
#
# It changes the machine (/usr/lib/vst3, /usr/lib/lv2, /usr/bin), so ./test.sh runs it
# last, and it refuses to touch an aurelin package that was installed before it ran.
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD_DIR=${1:?usage: check_package.sh BUILD_DIR}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
APT=($SUDO apt-get -o DPkg::Lock::Timeout=300 -y -qq)

fail() { echo "package: $*" >&2; exit 1; }

status=$(dpkg-query -W -f='${Status}' aurelin 2>/dev/null || true)
if [[ "$status" == *"install ok installed"* ]]; then
    echo "package: an aurelin package is installed on this machine already; leaving it alone (skipped)"
    exit 0
fi

cmake --build "$BUILD_DIR" --target package >/dev/null
DEB="$BUILD_DIR/aurelin_1.0.3_amd64.deb"
[ -f "$DEB" ] || fail "CPack wrote no $DEB"

echo "== lintian"
report=$(lintian "$DEB" 2>&1 | grep -v "running with root privileges" || true)
[ -z "$report" ] || echo "$report"
! grep -q "^E: " <<< "$report" || fail "lintian reports errors"

contents=$(dpkg-deb -c "$DEB")
for path in usr/lib/vst3/Aurelin.vst3/Contents/x86_64-linux/Aurelin.so usr/lib/lv2/Aurelin.lv2/manifest.ttl \
            usr/bin/aurelin-publish usr/bin/aurelin usr/bin/aurelin-live usr/bin/aurelin-host \
            usr/share/applications/aurelin.desktop usr/share/doc/aurelin/copyright usr/share/doc/aurelin/README.md \
            usr/share/man/man1/aurelin.1.gz usr/share/man/man1/aurelin-publish.1.gz \
            usr/share/man/man1/aurelin-live.1.gz usr/share/man/man1/aurelin-host.1.gz; do
    grep -q " \./$path\$" <<< "$contents" || fail "the package lacks /$path"
done

depends=$(dpkg-deb -f "$DEB" Depends)
[[ "$depends" == *libc6* && "$depends" == *libfreetype6* ]] || fail "dependencies not computed from the binaries: $depends"

remove() { DEBIAN_FRONTEND=noninteractive "${APT[@]}" purge aurelin >/dev/null 2>&1 || true; }
trap remove EXIT

echo "== apt install ./$(basename "$DEB")"
DEBIAN_FRONTEND=noninteractive "${APT[@]}" install "$(realpath "$DEB")" >/dev/null

home=$(mktemp -d)
trap 'remove; rm -rf "$home"' EXIT

for bundle in /usr/lib/vst3/Aurelin.vst3 /usr/lib/lv2/Aurelin.lv2; do
    echo "== $bundle through our host"
    info=$(HOME=$home "$BUILD_DIR/tools/aurelin-host" info "$bundle" 2>&1) || fail "our host cannot load $bundle: $info"
    grep -q "^  name:           Aurelin$" <<< "$info" || fail "our host does not see Aurelin in $bundle: $info"
    out=$(HOME=$home "$BUILD_DIR/tools/aurelin-host" play "$bundle" --set ROOT=D --note 65@0+100 2>/dev/null)
    [[ "$out" == *"note-on   ch 1  note 64"* ]] || fail "$bundle does not correct F to E in D: $out"
done

usage=$(/usr/bin/aurelin-publish --help 2>&1 || true)
grep -q "usage: aurelin-publish" <<< "$usage" || fail "/usr/bin/aurelin-publish does not run: $usage"
usage=$(/usr/bin/aurelin-live --help 2>&1 || true)
grep -q "usage: aurelin-live" <<< "$usage" || fail "/usr/bin/aurelin-live does not run: $usage"

page=$(MANWIDTH=200 man -P cat aurelin-live 2>/dev/null || true)
grep -q "keep every MIDI note in key" <<< "$page" || fail "man aurelin-live shows no page"

echo "== apt purge aurelin"
remove
for path in /usr/lib/vst3/Aurelin.vst3 /usr/lib/lv2/Aurelin.lv2 /usr/bin/aurelin-publish /usr/bin/aurelin \
            /usr/bin/aurelin-live /usr/bin/aurelin-host /usr/share/man/man1/aurelin-live.1.gz \
            /usr/share/applications/aurelin.desktop /usr/share/doc/aurelin; do
    [ ! -e "$path" ] || fail "$path is left behind after removal"
done
echo "package: built, lintian clean, installed, loaded, removed"
