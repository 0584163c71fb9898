#!/usr/bin/env bash
# The program as a newcomer starts it: the README's run command with no X display and no settings
# builds it, starts a private X server with a tray and the reference upload server, and runs it
# there. The icon must be in the tray; the hotkey and Return must upload with the default uploader
# and put a link on the clipboard that serves the image; after a hand edit of the settings the
# hotkey must take a capture into a file; Exit from the tray menu must end everything, the upload
# server included, with exit code 0.
set -euo pipefail
root=$1
. "$root/scripts/lib/common.sh"
private_home
work=$SESSION_DIR
runpid=
cleanup() {
    [ -n "$runpid" ] && kill "$runpid" 2>/dev/null
    pkill -f "$work" 2>/dev/null || true
    stop_session
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/run.log" >&2 || true; exit 1; }
# waitfor SECONDS COMMAND...: retries the command until it succeeds.
waitfor() {
    local until=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $until ] || return 1
        sleep 0.1
    done
}

mkdir -p "$work/shots"

unset DISPLAY GLIMRA_SERVICE_URL
"$root/scripts/run" >"$work/run.log" 2>&1 &
runpid=$!
# The first run builds a release binary, which takes a while.
waitfor 900 grep -q 'DISPLAY=:' "$work/run.log" || fail "the run command started no private display"
DISPLAY=$(grep -o 'DISPLAY=:[0-9]*' "$work/run.log" | head -1 | cut -d= -f2)
export DISPLAY
waitfor 30 grep -q 'reference server at' "$work/run.log" || fail "the run command started no upload server"
service=$(grep -o 'reference server at http://127\.0\.0\.1:[0-9]*' "$work/run.log" | head -1 | cut -d' ' -f4)

# The icon is the program's window embedded in the tray's panel.
icon_line() {
    xwininfo -root -tree | awk '
        /"panel"/ { inside = 1; depth = match($0, /[^ ]/); next }
        inside && /0x/ { if (match($0, /[^ ]/) <= depth) inside = 0; else if (/"glimra"/) { print; exit } }'
}
has_icon() { [ -n "$(icon_line)" ]; }
waitfor 30 has_icon || fail "no icon in the tray"
position=$(icon_line | awk '{ print $NF }') # +X+Y of the icon on the screen
x=$(echo "$position" | cut -d+ -f2)
y=$(echo "$position" | cut -d+ -f3)

overlay_shown() {
    local id
    for id in $(xdotool search --onlyvisible --class glimra); do
        xdotool getwindowgeometry "$id" | grep -q 'Geometry: 1920x1080' && return 0
    done
    return 1
}
# capture: the hotkey, a 201x101 selection away from the drawing menu in the top-left corner, Return.
capture() {
    xdotool key ctrl+shift+Print
    waitfor 20 overlay_shown || fail "the hotkey opened no overlay"
    sleep 0.3
    xdotool mousemove 400 300 sleep 0.05 mousedown 1 sleep 0.05 mousemove 500 350 sleep 0.05 \
        mousemove 600 400 sleep 0.05 mouseup 1 sleep 0.1
    xdotool key Return
}
link_on_clipboard() { xclip -o -selection clipboard 2>/dev/null | grep -q "^$service/glimra/pp"; }

# The first capture goes to the default uploader, which the run command pointed at its server.
capture
waitfor 30 link_on_clipboard || fail "no link of $service on the clipboard"
link=$(xclip -o -selection clipboard)
curl -s -D "$work/head" -o "$work/image" "$link" || fail "the link $link does not answer"
grep -qi '^content-type: image/' "$work/head" || fail "the link $link serves no image"
size=$(php -r 'echo implode("x", array_slice(getimagesize($argv[1]), 0, 2));' "$work/image")
[ "$size" = 201x101 ] || fail "the link serves an image of $size, not the 201x101 selection"

# A hand edit of the settings takes effect at the next capture.
mkdir -p "$HOME/Application Data/Glimra"
printf '[General]\nCheckUpdates=false\nDefaultUploader=Save to file\nSaveToFilePath=%s\n' \
    "$work/shots" >"$HOME/Application Data/Glimra/glimra.ini"
waitfor 10 bash -c "! xdotool search --onlyvisible --name '^Glimra$'" || true # the popup hides
capture
waitfor 20 compgen -G "$work/shots/1.*" || fail "the capture was not saved"

xdotool mousemove $((x + 11)) $((y + 11)) click 3
sleep 0.5
# Exit is the last entry; the private X server goes away with the program, maybe under xdotool.
xdotool key Up Return 2>/dev/null || true
status=0
waitfor 20 bash -c "! kill -0 $runpid" || fail "Exit did not end the program"
wait "$runpid" || status=$?
runpid=
[ "$status" -eq 0 ] || fail "the program ended with $status"
! curl -s -o /dev/null "$link" || fail "the upload server still runs after the program ended"
echo "run command: icon in the tray, $link served the capture, capture saved as" \
    "$(basename "$work"/shots/1.*), Exit ended with 0 and stopped the server"
