#!/usr/bin/env bash
# The Debian package as a user meets it: built by CPack from a release build,
# checked by lintian, installed with apt, both plug-ins (Aurelin and Aurelin Conductor)
# loaded and played from the system folders in both formats through our own host, and
# removed again without leaving anything behind.
#
#   tests/package/check_package.sh BUILD_DIR
#
# It changes the machine (/usr/lib/vst3, /usr/lib/lv2, /usr/bin), so ./test.sh runs it
# last. An aurelin package installed before it ran is removed first, so that what is
# checked is this build's package and nothing else. One check runs at a time on the
# machine, and its plug-ins publish and follow a shared record of its own (a private
# /dev/shm), never the machine's.
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD_DIR=${1:?usage: check_package.sh BUILD_DIR}
BUILD_DIR=$(realpath "$BUILD_DIR")
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
APT=($SUDO apt-get -o DPkg::Lock::Timeout=300 -y -qq)

fail() { echo "package: $*" >&2; exit 1; }

if [ "${AURELIN_PACKAGE_CHECK_PRIVATE_SHM:-}" != 1 ]; then
    export AURELIN_PACKAGE_CHECK_PRIVATE_SHM=1
    # shellcheck disable=SC2016 # "$0" and "$@" belong to the inner shell
    inner=(bash -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$0" "$@"' "$(realpath "$0")" "$BUILD_DIR")
    if [ "$(id -u)" = 0 ]; then
        exec unshare -m --propagation private "${inner[@]}"
    fi
    exec $SUDO unshare -m --propagation private "${inner[@]}"
fi

exec 9> /tmp/aurelin-package-check.lock
flock 9

status=$(dpkg-query -W -f='${Status}' aurelin 2>/dev/null || true)
if [[ "$status" == *"install ok installed"* ]]; then
    echo "== an aurelin package ($(dpkg-query -W -f='${Version}' aurelin)) was installed already: removing it first"
    DEBIAN_FRONTEND=noninteractive "${APT[@]}" purge aurelin >/dev/null || fail "cannot remove the aurelin package installed before"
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
            "usr/lib/vst3/Aurelin Conductor.vst3/Contents/x86_64-linux/Aurelin Conductor.so" \
            "usr/lib/lv2/Aurelin Conductor.lv2/manifest.ttl" \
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

# Each bundle loaded by name, then played: Aurelin corrects F to E in D diatonic, the
# Conductor lets its notes through as they are.
host() { HOME=$home "$BUILD_DIR/tools/aurelin-host" "$@"; }
for plugin in Aurelin "Aurelin Conductor"; do
    for bundle in "/usr/lib/vst3/$plugin.vst3" "/usr/lib/lv2/$plugin.lv2"; do
        echo "== $bundle through our host"
        info=$(host info "$bundle" 2>&1) || fail "our host cannot load $bundle: $info"
        grep -q "^  name: *$plugin$" <<< "$info" || fail "our host does not see $plugin in $bundle: $info"
        if [ "$plugin" = Aurelin ]; then
            out=$(host play "$bundle" --set ROOT=D --note 65@0+100 2>/dev/null)
            [[ "$out" == *"note-on   ch 1  note 64"* ]] || fail "$bundle does not correct F to E in D: $out"
        else
            out=$(host play "$bundle" --note 65@0+100 2>/dev/null)
            [[ "$out" == *"note-on   ch 1  note 65"* ]] || fail "$bundle does not pass F through: $out"
        fi
    done
done

usage=$(/usr/bin/aurelin-publish --help 2>&1 || true)
grep -q "usage: aurelin-publish" <<< "$usage" || fail "/usr/bin/aurelin-publish does not run: $usage"
usage=$(/usr/bin/aurelin-live --help 2>&1 || true)
grep -q "usage: aurelin-live" <<< "$usage" || fail "/usr/bin/aurelin-live does not run: $usage"

page=$(MANWIDTH=200 man -P cat aurelin-live 2>/dev/null || true)
grep -q "keep every MIDI note in key" <<< "$page" || fail "man aurelin-live shows no page"

echo "== apt purge aurelin"
remove
for path in /usr/lib/vst3/Aurelin.vst3 /usr/lib/lv2/Aurelin.lv2 "/usr/lib/vst3/Aurelin Conductor.vst3" \
            "/usr/lib/lv2/Aurelin Conductor.lv2" /usr/bin/aurelin-publish /usr/bin/aurelin \
            /usr/bin/aurelin-live /usr/bin/aurelin-host /usr/share/man/man1/aurelin-live.1.gz \
            /usr/share/applications/aurelin.desktop /usr/share/doc/aurelin; do
    [ ! -e "$path" ] || fail "$path is left behind after removal"
done
echo "package: built, lintian clean, installed, both plug-ins loaded and played in both formats, removed"
