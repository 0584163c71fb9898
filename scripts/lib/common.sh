# Shared by the commands in scripts/: packages, build, and a private X display.
# shellcheck shell=bash

GLIMRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
                libx11-dev libxcb1-dev libxcb-keysyms1-dev libxcb-shm0-dev libxcb-image0-dev
                libxkbcommon-dev libwayland-dev libwayland-bin)
RUN_PACKAGES=(qt6-qpa-plugins xvfb trayer x11-utils x11-xkb-utils xauth fonts-dejavu-core
              qt6-wayland)
TEST_PACKAGES=(xdotool xclip php-cli libglib2.0-bin x11-xserver-utils openbox dbus-daemon
               xdg-desktop-portal python3-dbus python3-gi
               sway grim wl-clipboard wtype dbus python3)
# Installed without their recommendations (sway's would bring Xwayland, a wallpaper tool, ...).
LEAN_PACKAGES=(libwayland-dev libwayland-bin qt6-wayland sway grim wl-clipboard wtype dbus)

say() { printf '%s\n' "$*" >&2; }

# Installs the Debian packages of the arguments that are not installed yet.
ensure_packages() {
    local missing=() lean=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' &&
            continue
        if [[ " ${LEAN_PACKAGES[*]} " == *" $package "* ]]; then
            lean+=("$package")
        else
            missing+=("$package")
        fi
    done
    [ $((${#missing[@]} + ${#lean[@]})) -eq 0 ] && return 0
    say "Installing ${missing[*]} ${lean[*]} ..."
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq >/dev/null || return 1
    if [ ${#missing[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null ||
            return 1
    fi
    if [ ${#lean[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
            "${lean[@]}" >/dev/null || return 1
    fi
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    cmake -S "$GLIMRA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null &&
        cmake --build "$dir" -j "$(nproc)"
}

XVFB_PID=
TRAY_PID=

# start_xvfb [Xvfb options...]: a private X server on the first free display; exports DISPLAY.
start_xvfb() {
    local n
    for n in $(seq 90 250); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -noreset -nolisten tcp "$@" >/dev/null 2>&1 &
        XVFB_PID=$!
        local tries
        for tries in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1 && break
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.05
        done
        if kill -0 "$XVFB_PID" 2>/dev/null; then
            export DISPLAY=":$n"
            return 0
        fi
    done
    say "Could not start Xvfb"
    return 1
}

# A notification area (XEmbed system tray) on the current display.
start_tray() {
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
        --transparent false >/dev/null 2>&1 &
    TRAY_PID=$!
    local tries
    for tries in $(seq 100); do
        xwininfo -root -tree 2>/dev/null | grep -q -i 'trayer\|panel' && return 0
        sleep 0.05
    done
    return 0
}

stop_display() {
    [ -n "$TRAY_PID" ] && kill "$TRAY_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    XVFB_PID= TRAY_PID=
    return 0
}
