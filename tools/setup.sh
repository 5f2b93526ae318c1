#!/bin/bash
# Shared set-up of tools/run and tools/test: installs the Debian packages that
# are missing and provides quorvel_build. Quick when nothing changed.
# Sourced; sets QUORVEL_ROOT, QUORVEL_BUILD and QUORVEL_JOBS (the number of
# build and test jobs: as given, else one per core).
set -euo pipefail

QUORVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QUORVEL_BUILD=${QUORVEL_BUILD:-$QUORVEL_ROOT/build}
QUORVEL_JOBS=${QUORVEL_JOBS:-$(nproc)}
case "$QUORVEL_JOBS" in
    '' | *[!0-9]* | 0) echo "QUORVEL_JOBS must be a positive whole number, not '$QUORVEL_JOBS'" >&2; exit 1 ;;
esac

QUORVEL_PACKAGES=(
    g++ cmake ninja-build pkg-config python3
    git clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
    qml6-module-qt-labs-folderlistmodel qml6-module-qt-labs-platform qml6-module-qtcore
    qt6-image-formats-plugins
    libqt6svg6
    yt-dlp ffmpeg
    openssl
    xdg-utils file
    xvfb xauth trayer
    # the platform themes whose palettes the desktop tests draw under
    qt6ct qt6-gtk-platformtheme
    desktop-file-utils shared-mime-info libglib2.0-bin
    dbus-daemon
)

quorvel_install_packages() {
    local missing=()
    for pkg in "${QUORVEL_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "Run as root: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
            exit 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures the build folder DIR once, with the CMake options (-DNAME=VALUE)
# given after it; again when the folder holds other values for them.
quorvel_configure() {
    local dir=$1
    shift
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$QUORVEL_ROOT" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    else
        local option
        for option in "$@"; do
            option=${option#-D}
            if ! grep -q "^${option%%=*}:[A-Z]*=${option#*=}\$" "$dir/CMakeCache.txt"; then
                cmake -S "$QUORVEL_ROOT" -B "$dir" "$@" >/dev/null
                break
            fi
        done
    fi
    # QUORVEL_WARNINGS_AS_ERRORS=ON (CI sets it) makes any warning fail the build.
    if [ -n "${QUORVEL_WARNINGS_AS_ERRORS:-}" ]; then
        cmake -S "$QUORVEL_ROOT" -B "$dir" -DQUORVEL_WARNINGS_AS_ERRORS="$QUORVEL_WARNINGS_AS_ERRORS" >/dev/null
    fi
}

# Configures once, then builds the targets named (everything when none is).
quorvel_build() {
    quorvel_configure "$QUORVEL_BUILD"
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$QUORVEL_BUILD" --parallel "$QUORVEL_JOBS" "${targets[@]}"
}

quorvel_install_packages
