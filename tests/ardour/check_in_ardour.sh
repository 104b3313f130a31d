#!/bin/bash
# Loads Aurelin and Aurelin Conductor, in VST3 and LV2, into Debian's Ardour 7 without a
# sound card or a display (its headless luasession, Dummy backend) and checks, through
# Ardour's own objects, what Ardour makes of them: the parameter descriptors, a stepped
# Root automation lane played back with the transport rolling, the default interpolation
# of a new lane, the Conductor republishing after it is switched off and on, the
# Conductor following what is played at the session's tempo, and a Conductor saved
# switched off staying silent while its project opens again.
#
# Usage:
#   tests/ardour/check_in_ardour.sh [BUILD_DIR]          the four bundles of a build (default: ./build)
#   tests/ardour/check_in_ardour.sh BUNDLE...            only these bundles (Aurelin.vst3,
#                                                        "Aurelin Conductor.lv2", ...)
# Options:
#   --publish PATH   the aurelin-publish tool (default: BUILD_DIR/tools/aurelin-publish,
#                    then aurelin-publish on PATH); needed for the Conductor,
#                    optional for Aurelin (item (e))
#   --keep           keep the temporary HOME (sessions, logs) for a look afterwards
#
# Ardour runs with a private HOME (its config, caches and ~/.vst3, ~/.lv2 holding copies
# of the bundles), LV2_PATH set to that ~/.lv2, and a private /dev/shm so that the shared
# scale record of the machine is never touched. Needs `apt-get install ardour` (7.x) and
# root or unprivileged user namespaces (for the private /dev/shm).
# Exit status: 0 all checks passed, 1 a check failed, 2 cannot run here.

set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SELF="$HERE/$(basename "${BASH_SOURCE[0]}")"
REPO="$(cd "$HERE/../.." && pwd)"
ARDOUR_LIB=/usr/lib/ardour7
LUASESSION="$ARDOUR_LIB/luasession"
VST3_SCANNER="$ARDOUR_LIB/ardour-vst3-scanner"
ACTION_SCRIPT="$REPO/tools/ardour/aurelin_stepped_lanes.lua"
RUN_TIMEOUT=300

die () { echo "check_in_ardour: $*" >&2; exit 2; }

# ---------------------------------------------------------------- arguments
PUBLISH=""
KEEP=0
positional=()
while [ $# -gt 0 ]; do
    case "$1" in
        --publish) [ $# -ge 2 ] || die "--publish needs a path"; PUBLISH="$2"; shift 2 ;;
        --keep) KEEP=1; shift ;;
        -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --) shift; positional+=("$@"); break ;;
        -*) die "unknown option $1 (see --help)" ;;
        *) positional+=("$1"); shift ;;
    esac
done
set -- "${positional[@]}"

declare -A BUNDLES=()   # "Aurelin VST3" -> path
add_bundle () {
    local path="${1%/}" base format plugin
    base="$(basename "$path")"
    case "$base" in
        *.vst3) format=VST3 ;;
        *.lv2) format=LV2 ;;
        *) die "not a VST3 or LV2 bundle: $path" ;;
    esac
    plugin="${base%.*}"
    [ -d "$path" ] || die "no such bundle: $path"
    [ "$plugin" = "Aurelin" ] || [ "$plugin" = "Aurelin Conductor" ] || die "not one of our bundles: $path"
    BUNDLES["$plugin $format"]="$(cd "$path" && pwd)"
}

BUILD_DIR=""
if [ $# -eq 0 ]; then
    BUILD_DIR="$REPO/build"
elif [ $# -eq 1 ] && [ -d "$1/Aurelin_artefacts" ]; then
    BUILD_DIR="$(cd "$1" && pwd)"
fi
if [ -n "$BUILD_DIR" ]; then
    for plugin in "Aurelin" "Aurelin Conductor"; do
        artefacts="$BUILD_DIR/${plugin// /}_artefacts/Release"
        add_bundle "$artefacts/VST3/$plugin.vst3"
        add_bundle "$artefacts/LV2/$plugin.lv2"
    done
else
    for arg in "$@"; do add_bundle "$arg"; done
fi

# ---------------------------------------------------------------- what it needs
[ -x "$LUASESSION" ] || die "Ardour 7's luasession is missing ($LUASESSION): apt-get install ardour"
[ -x "$VST3_SCANNER" ] || die "Ardour 7's VST3 scanner is missing ($VST3_SCANNER)"
[ -f "$ACTION_SCRIPT" ] || die "the action script is missing: $ACTION_SCRIPT"
if [ -z "$PUBLISH" ]; then
    if [ -n "$BUILD_DIR" ] && [ -x "$BUILD_DIR/tools/aurelin-publish" ]; then
        PUBLISH="$BUILD_DIR/tools/aurelin-publish"
    else
        PUBLISH="$(command -v aurelin-publish || true)"
    fi
fi
if [ -n "$PUBLISH" ]; then
    [ -x "$PUBLISH" ] || die "aurelin-publish is not executable: $PUBLISH"
    PUBLISH="$(cd "$(dirname "$PUBLISH")" && pwd)/$(basename "$PUBLISH")"
elif [ -n "${BUNDLES[Aurelin Conductor VST3]:-}${BUNDLES[Aurelin Conductor LV2]:-}" ]; then
    die "aurelin-publish not found (give --publish PATH); the Conductor check reads the record with it"
fi

# ---------------------------------------------------------------- a private /dev/shm
# Everything below runs in a mount namespace of its own with an empty tmpfs on /dev/shm:
# the Conductor's publishing stays inside, and no other publisher reaches the check.
if [ "${AURELIN_ARDOUR_CHECK_PRIVATE_SHM:-}" != 1 ]; then
    export AURELIN_ARDOUR_CHECK_PRIVATE_SHM=1
    # shellcheck disable=SC2016 # "$0" and "$@" belong to the inner shell
    inner=(bash -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$0" "$@"' "$SELF")
    args=()
    [ -n "$PUBLISH" ] && args+=(--publish "$PUBLISH")
    [ "$KEEP" = 1 ] && args+=(--keep)
    args+=(--)
    for key in "Aurelin VST3" "Aurelin LV2" "Aurelin Conductor VST3" "Aurelin Conductor LV2"; do
        [ -n "${BUNDLES[$key]:-}" ] && args+=("${BUNDLES[$key]}")
    done
    if [ "$(id -u)" = 0 ]; then
        exec unshare -m --propagation private "${inner[@]}" "${args[@]}"
    elif unshare -r -m true 2>/dev/null; then
        exec unshare -r -m --propagation private "${inner[@]}" "${args[@]}"
    else
        die "cannot make a private /dev/shm (needs root or unprivileged user namespaces); the check would publish into the machine's shared record"
    fi
fi

# ---------------------------------------------------------------- a private HOME
STARTED=$SECONDS
WORK="$(mktemp -d /tmp/aurelin-ardour-check.XXXXXX)" || die "mktemp failed"
# shellcheck disable=SC2317 # called by the trap
cleanup () {
    if [ "$KEEP" = 1 ]; then echo "kept: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export HOME="$WORK/home"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.config/ardour7/scripts"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME DISPLAY WAYLAND_DISPLAY
export LV2_PATH="$HOME/.lv2"

# Ardour hides its Dummy backend unless told otherwise.
cat > "$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF
cp "$HERE/held_keys.lua" "$HERE/output_probe.lua" "$HOME/.config/ardour7/scripts/"

# Copies, not links: a rebuild in place during the check must not change what Ardour loads.
for key in "${!BUNDLES[@]}"; do
    case "$key" in
        *VST3) cp -rL "${BUNDLES[$key]}" "$HOME/.vst3/" ;;
        *LV2) cp -rL "${BUNDLES[$key]}" "$HOME/.lv2/" ;;
    esac
done

# Ardour reads VST3 plug-ins from its scan cache; its own scanner fills it, as a
# "Plugin Manager > Scan" in the GUI does. Ardour takes a cache entry only when it is
# newer than the module, to the second: the copies get a time in the past.
find "$HOME/.vst3" "$HOME/.lv2" -exec touch -h -d "@$(( $(date +%s) - 60 ))" {} +
export LD_LIBRARY_PATH="$ARDOUR_LIB${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
for bundle in "$HOME"/.vst3/*.vst3; do
    [ -e "$bundle" ] || continue
    if ! timeout 60 "$VST3_SCANNER" -q -f "$bundle" > "$WORK/scan.log" 2>&1; then
        cat "$WORK/scan.log" >&2
        echo "FAIL Ardour's VST3 scanner could not scan $(basename "$bundle")"
        exit 1
    fi
done

export ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH="$ARDOUR_LIB"

echo "Ardour: $("$LUASESSION" --version 2>/dev/null | head -n 1)"
echo "private HOME $HOME, LV2_PATH=$LV2_PATH, private /dev/shm"

# ---------------------------------------------------------------- one Ardour per plug-in and format
declare -A RESULT=()
status=0
n=0
for key in "Aurelin VST3" "Aurelin LV2" "Aurelin Conductor VST3" "Aurelin Conductor LV2"; do
    [ -n "${BUNDLES[$key]:-}" ] || continue
    n=$((n + 1))
    plugin="${key% *}"; format="${key##* }"
    if [ "$format" = VST3 ]; then bundle="$HOME/.vst3/$plugin.vst3"; else bundle="$HOME/.lv2/$plugin.lv2"; fi
    log="$WORK/run-$n.log"
    rm -f /dev/shm/CorvaneSharedState   # each run starts without a record (private tmpfs)
    started=$SECONDS
    ( cd "$WORK" && \
      AURELIN_CHECK_PLUGIN="$plugin" AURELIN_CHECK_FORMAT="$format" AURELIN_CHECK_BUNDLE="$bundle" \
      AURELIN_CHECK_SESSION="$WORK/session-$n" AURELIN_CHECK_ACTION="$ACTION_SCRIPT" \
      AURELIN_CHECK_PUBLISH="$PUBLISH" \
      timeout -k 10 "$RUN_TIMEOUT" "$LUASESSION" "$HERE/check_in_ardour.lua" ) > "$log" 2>&1
    rc=$?
    # Our lines only; Ardour's own chatter stays in the log.
    grep -E '^(==|\([a-g]\)|  (PASS|FAIL|NOTE)|Aurelin Stepped Automation:)' "$log"
    failed="$(grep -c '^  FAIL' "$log")"
    if grep -q '^RESULT 0$' "$log" && [ "$rc" = 0 ]; then
        RESULT["$key"]="pass ($((SECONDS - started)) s)"
    else
        status=1
        if ! grep -q '^RESULT' "$log"; then
            case "$rc" in
                124|137) why="timed out after ${RUN_TIMEOUT} s" ;;
                139) why="Ardour crashed (segmentation fault)" ;;
                *) why="Ardour stopped before the end (exit status $rc)" ;;
            esac
            echo "  FAIL $why; the end of its output:"
            tail -n 15 "$log" | sed 's/^/    | /'
            RESULT["$key"]="FAIL: $why"
        else
            RESULT["$key"]="FAIL: $failed check(s)"
        fi
    fi
done

echo
echo "Summary ($((SECONDS - STARTED)) s):"
for key in "Aurelin VST3" "Aurelin LV2" "Aurelin Conductor VST3" "Aurelin Conductor LV2"; do
    [ -n "${RESULT[$key]:-}" ] && printf '  %-24s %s\n' "$key" "${RESULT[$key]}"
done
exit $status
