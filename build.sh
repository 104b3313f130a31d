#!/usr/bin/env bash
# Installs what is missing, builds Aurelin and Aurelin Conductor, installs their VST3s
# into ~/.vst3 and their LV2s into ~/.lv2, and runs the demo through our own headless
# host. Works as root and as a user with sudo.
#
#   ./build.sh              everything, ending with the demo
#   AURELIN_SKIP_DEMO=1 ./build.sh   the same without the demo (used by ./test.sh)
set -euo pipefail
cd "$(dirname "$0")"

# A compiler cache, where there is one, is shared between checkouts of the project.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

BUILD_DIR=${AURELIN_BUILD_DIR:-build}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(cmake ninja-build g++ pkg-config juce-modules-source juce-tools
          libgtest-dev libbenchmark-dev python3 xvfb fonts-dejavu-core fontconfig lilv-utils
          libasound2-dev dpkg-dev lintian patch libjack-jackd2-dev jackd2 man-db)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm fetches the Inter fonts; a Node.js that brings its own npm is just as good.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if command -v ccache >/dev/null 2>&1; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); else LAUNCHER=(); fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

echo "== building (${BUILD_DIR})"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR"

# Each format of each plug-in where Linux hosts look for it in the user's home.
for format in vst3 lv2; do
    folder="$HOME/.$format"
    mkdir -p "$folder"
    for plugin in "Aurelin:Aurelin" "AurelinConductor:Aurelin Conductor"; do
        bundle="$BUILD_DIR/${plugin%%:*}_artefacts/Release/${format^^}/${plugin#*:}.$format"
        rm -rf "$folder/${plugin#*:}.$format"
        cp -r "$bundle" "$folder/"
        echo "== installed $folder/${plugin#*:}.$format"
    done
done

if [ "${AURELIN_SKIP_DEMO:-0}" = "1" ]; then exit 0; fi

HOST="$BUILD_DIR/tools/aurelin-host"
PUBLISH="$BUILD_DIR/tools/aurelin-publish"
PHRASE=(--note 60@0+9000 --note 61@12000+9000 --note 65@24000+9000 --note 66@36000+9000 --note 70@48000+9000)

# The demo publishes through the machine-wide record. If this user cannot use it (exit
# code 2), the publisher has said why and what to do; the build and the install are done.
demo_publish() {
    local rc=0
    "$PUBLISH" "$@" || rc=$?
    if [ "$rc" -eq 2 ]; then
        echo "== Aurelin is built and installed; the demo stops here because it cannot publish (see above)" >&2
        exit 0
    fi
    return "$rc"
}

echo
echo "== what a DAW sees"
"$HOST" info "$HOME/.vst3/Aurelin.vst3"
echo
echo "== a phrase in C diatonic (Corrective)"
demo_publish scale C diatonic
"$HOST" play "$HOME/.vst3/Aurelin.vst3" "${PHRASE[@]}"
echo
echo "== the publisher moves every instance to D diatonic; the same phrase again"
demo_publish scale D diatonic
"$HOST" play "$HOME/.vst3/Aurelin.vst3" "${PHRASE[@]}"
demo_publish scale C diatonic >/dev/null
echo
echo "== two tracks in one block loop: the Conductor holds C E G, then D F A; Aurelin plays the"
echo "   phrase with Source = Chord and follows the chord the Conductor publishes"
"$HOST" play "$HOME/.vst3/Aurelin Conductor.vst3" \
    --note 60@0+30000 --note 64@0+30000 --note 67@0+30000 --note 62@30000 --note 65@30000 --note 69@30000 \
    --track "$HOME/.vst3/Aurelin.vst3" --set SOURCE=Chord "${PHRASE[@]}"
echo
echo "== the Conductor follows what is played (Scale Source = Follow Playing, 120 beats per minute):"
echo "   C E G, then F sharp B D, then F C; Aurelin plays F while the music is in G major, and again"
echo "   once it is back in C major"
"$HOST" play "$HOME/.vst3/Aurelin Conductor.vst3" --tempo 120 --set SCALE_SOURCE="Follow Playing" --set CHORD=Off \
    --show-record --note 60@0+24000 --note 64@24000+24000 --note 67@48000+24000 --note 66@72000+48000 \
    --note 71@120000+24000 --note 74@144000+24000 --note 65@216000+72000 --note 72@288000+24000 \
    --track "$HOME/.vst3/Aurelin.vst3" --note 65@144000+12000 --note 65@276000+12000 | grep -v "^in1\|^out1"
