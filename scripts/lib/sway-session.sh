# A private headless sway session (with a session bus and a bar that hosts tray icons) for the
# commands in scripts/. The current environment is left as it is: the session's addresses are
# exported under GLIMRA_SWAY_*, and wayland_environment prints the assignments a program run
# inside the session needs.
# shellcheck shell=bash

SWAY_KEEPER_PID=
SWAY_RUNTIME=

# start_sway_session [WIDTHxHEIGHT]: starts the session; 0 once sway answers on its sockets.
start_sway_session() {
    local size=${1:-1920x1080}
    SWAY_RUNTIME=$(mktemp -d /tmp/glimra-sway.XXXXXX)
    chmod 700 "$SWAY_RUNTIME"
    cat >"$SWAY_RUNTIME/config" <<EOF
xwayland disable
output HEADLESS-1 mode $size position 0 0
focus_follows_mouse no
default_border normal 2
bar {
    position top
    status_command none
    tray_output *
}
EOF
    # The system's interpreter: a version manager's shim on PATH can take seconds to start.
    /usr/bin/python3 "$GLIMRA_ROOT/scripts/lib/sway-session.py" "$SWAY_RUNTIME" "$SWAY_RUNTIME/config" &
    SWAY_KEEPER_PID=$!
    local tries
    for tries in $(seq 200); do
        [ -e "$SWAY_RUNTIME/ready" ] && break
        kill -0 "$SWAY_KEEPER_PID" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -e "$SWAY_RUNTIME/ready" ]; then
        say "Could not start a headless sway session"
        stop_sway_session
        return 1
    fi
    # shellcheck disable=SC1091
    . "$SWAY_RUNTIME/session.env"
    export GLIMRA_SWAY_RUNTIME="$SWAY_RUNTIME"
    export GLIMRA_SWAY_WAYLAND_DISPLAY="$SWAY_SESSION_WAYLAND_DISPLAY"
    export GLIMRA_SWAY_SWAYSOCK="$SWAY_SESSION_SWAYSOCK"
    export GLIMRA_SWAY_BUS="$SWAY_SESSION_BUS"
}

# Ends the session and everything it started, and removes its runtime folder.
stop_sway_session() {
    # Safe under set -e, from an EXIT trap, and when the session has ended by itself.
    if [ -n "$SWAY_KEEPER_PID" ]; then
        kill "$SWAY_KEEPER_PID" 2>/dev/null || true
        wait "$SWAY_KEEPER_PID" 2>/dev/null || true
    fi
    [ -n "$SWAY_RUNTIME" ] && rm -rf "$SWAY_RUNTIME"
    SWAY_KEEPER_PID= SWAY_RUNTIME=
    unset GLIMRA_SWAY_RUNTIME GLIMRA_SWAY_WAYLAND_DISPLAY GLIMRA_SWAY_SWAYSOCK GLIMRA_SWAY_BUS
    return 0
}

# The environment of a program in the session, as NAME=VALUE lines for env(1).
wayland_environment() {
    printf '%s\n' "XDG_RUNTIME_DIR=$GLIMRA_SWAY_RUNTIME" "WAYLAND_DISPLAY=$GLIMRA_SWAY_WAYLAND_DISPLAY" \
        "SWAYSOCK=$GLIMRA_SWAY_SWAYSOCK" "DBUS_SESSION_BUS_ADDRESS=$GLIMRA_SWAY_BUS" \
        "QT_QPA_PLATFORM=wayland" "XDG_SESSION_TYPE=wayland" "XDG_CURRENT_DESKTOP=sway"
}
