# The reference upload server of server/ under PHP's built-in web server on 127.0.0.1.
# shellcheck shell=bash

SERVER_PID=
SERVER_URL=

# start_reference_server WEB_ROOT: puts the server's files into WEB_ROOT (an upload folder there is
# kept), starts PHP's server on a free port and sets SERVER_URL to http://127.0.0.1:PORT.
start_reference_server() {
    local web=$1 port tries
    mkdir -p "$web/glimra/upload"
    cp "$GLIMRA_ROOT"/server/glimra/*.php "$GLIMRA_ROOT/server/glimra/version.txt" "$web/glimra/"
    for tries in $(seq 20); do
        port=$((20000 + RANDOM % 40000))
        php -d upload_max_filesize=32M -d post_max_size=40M -S "127.0.0.1:$port" -t "$web" \
            >"$web/server.log" 2>&1 &
        SERVER_PID=$!
        # PHP says "started" once it listens, and ends at once when the port is taken.
        while kill -0 "$SERVER_PID" 2>/dev/null; do
            if grep -q 'started' "$web/server.log"; then
                SERVER_URL="http://127.0.0.1:$port"
                return 0
            fi
            sleep 0.05
        done
    done
    SERVER_PID=
    say "Could not start the reference server: $(tail -1 "$web/server.log")"
    return 1
}

stop_reference_server() {
    if [ -n "$SERVER_PID" ]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true # its status is that of the kill
    fi
    SERVER_PID=
}
