# Shared by the commands in scripts/: packages, build, and a private session (home and X display).
# shellcheck shell=bash

GLIMRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
                libx11-dev libxcb1-dev libxcb-keysyms1-dev libxcb-shm0-dev libxcb-image0-dev
                libxkbcommon-dev libwayland-dev libwayland-bin libdeflate-dev)
RUN_PACKAGES=(qt6-qpa-plugins xvfb trayer x11-utils x11-xkb-utils xauth fonts-dejavu-core
              qt6-wayland)
TEST_PACKAGES=(xdotool xclip php-cli libglib2.0-bin x11-xserver-utils openbox clang-format git
               dbus-daemon xdg-desktop-portal python3-dbus python3-gi
               sway grim wl-clipboard wtype dbus python3)
# The accessibility bus (launcher and registry) of the tests of window parts.
TEST_PACKAGES+=(at-spi2-core)
# The private KDE Plasma and GNOME sessions of the desktop journeys: the real compositors and
# portal backends. KDE's screenshot dialog needs QML modules that only the whole Plasma workspace
# ships; the session gives it a stand-in (tests/desktops/qml).
KDE_PACKAGES=(kwin-wayland xdg-desktop-portal-kde qtwayland5 qml-module-qtquick-layouts
              qml-module-qtquick-controls2 qml-module-org-kde-kirigami2 qml-module-qtquick-window2
              plasma-wayland-protocols)
# gjs runs GNOME Shell's notification service, as on every GNOME desktop.
GNOME_PACKAGES=(gnome-shell xdg-desktop-portal-gnome pipewire gjs)
BENCH_PACKAGES=(libxcb-xtest0-dev)
# scripts/fuzz: clang with libFuzzer and the sanitizers' runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The README's picture (scripts/readme-picture): a window manager, two windows, a screen grab.
PICTURE_PACKAGES=(openbox xdotool x11-xserver-utils xterm x11-apps imagemagick)
# Installed without their recommendations (sway's would bring Xwayland, a wallpaper tool, ...;
# the desktops' would bring their whole workspaces).
LEAN_PACKAGES=(libwayland-dev libwayland-bin qt6-wayland sway grim wl-clipboard wtype dbus
               xterm x11-apps imagemagick "${KDE_PACKAGES[@]}" "${GNOME_PACKAGES[@]}")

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
    # Waits for another package manager run instead of failing at once.
    local wait=(-o DPkg::Lock::Timeout=600)
    "${sudo[@]}" apt-get "${wait[@]}" update -qq >/dev/null || return 1
    if [ ${#missing[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -qq \
            "${missing[@]}" >/dev/null || return 1
    fi
    if [ ${#lean[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -qq \
            --no-install-recommends "${lean[@]}" >/dev/null || return 1
    fi
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    cmake -S "$GLIMRA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null &&
        cmake --build "$dir" -j "$(nproc)"
}

# The measuring build of scripts/bench and scripts/soak: a release binary with the programs of
# bench/, in build-bench/.
BENCH_BUILD="$GLIMRA_ROOT/build-bench"
build_bench() {
    ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" &&
        configure_and_build "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=Release -DGLIMRA_BUILD_BENCH=ON \
            -DGLIMRA_BUILD_TESTS=OFF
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

# start_display [Xvfb options...]: a private X server with a tray, as a desktop has. Ctrl+Alt+F1..F12
# are the server's own screen-switch keys unless told otherwise, so they are handed to clients.
start_display() {
    start_xvfb "$@" || return 1
    setxkbmap -option srvrkeys:none
    start_tray
}

SESSION_DIR=

# private_home: HOME, the XDG folders and TMPDIR in a fresh folder under /tmp (short, for socket
# paths), so nothing that runs next touches the real user's files; the runtime folder is private
# (0700) as a session's is.
private_home() {
    SESSION_DIR=$(mktemp -d "/tmp/glimra-$(basename "$0" .sh).XXXXXX")
    export HOME="$SESSION_DIR/home" XDG_CONFIG_HOME="$SESSION_DIR/home/.config"
    export XDG_DATA_HOME="$SESSION_DIR/home/.local/share" XDG_CACHE_HOME="$SESSION_DIR/home/.cache"
    export XDG_RUNTIME_DIR="$SESSION_DIR/runtime" TMPDIR="$SESSION_DIR/tmp"
    mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# start_session [Xvfb options...]: a private session for what this shell runs next: a private home
# (above) and a private X display with a tray, the program's X11 platform chosen. stop_session
# ends it when the shell exits; run a session in a subshell to end it earlier.
start_session() {
    private_home
    trap stop_session EXIT
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    start_display "$@"
}

stop_session() {
    stop_display
    [ -n "$SESSION_DIR" ] && rm -rf "$SESSION_DIR"
    SESSION_DIR=
    return 0
}
