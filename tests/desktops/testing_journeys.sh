#!/usr/bin/env bash
# The desktop journeys of one desktop (kde or gnome) on today's releases: in the root of Debian
# testing (scripts/lib/testing-root.sh), the program and the journeys built there against its Qt,
# warnings as errors, in build-testing/ of the checkout. Fails with the reason when the root cannot
# be made or used; the root's mounts and processes are gone when it ends, also on a failure or
# when it is stopped.
#   testing_journeys.sh kde|gnome [SECONDS]
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"
. "$GLIMRA_ROOT/scripts/lib/testing-root.sh"

desktop=${1:?kde or gnome}
limit=${2:-1500}
build="$GLIMRA_ROOT/build-testing"
child=

finish() {
    [ -n "$child" ] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
    # The pictures that failed journeys leave in the root's /tmp, which goes with the root's mounts.
    if [ -n "$TESTING_TMP" ] && compgen -G "$TESTING_TMP/glimra-*.png" >/dev/null; then
        mkdir -p "$build/failed" && cp "$TESTING_TMP"/glimra-*.png "$build/failed/" &&
            say "The failed journeys' pictures: $build/failed/"
    fi
    unmount_testing_root
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

make_testing_root || exit 1
mount_testing_root || exit 1
say "Debian $TESTING_SUITE root: $(in_testing_root kwin_wayland --version 2>/dev/null | head -n 1)," \
    "GNOME Shell $(in_testing_root gnome-shell --version 2>/dev/null | awk '{ print $3 }')," \
    "Qt $(in_testing_root qtpaths6 --qt-query QT_VERSION 2>/dev/null)"

# A time limit of its own, below CTest's: CTest's kill would leave the mounts behind.
timeout --kill-after=20 "$limit" chroot "$TESTING_ROOT" /usr/bin/env -i \
    PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LANG=C.UTF-8 TERM=dumb \
    GLIMRA_ROOT="$GLIMRA_ROOT" BUILD="$build" DESKTOP="$desktop" bash -c '
    set -e
    cmake -S "$GLIMRA_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DGLIMRA_WERROR=ON >/dev/null
    if ! nice -n 5 cmake --build "$BUILD" -j 2 --target tst_desktopjourneys >"$BUILD/build.log" 2>&1
    then
        grep -v "^\[" "$BUILD/build.log" | tail -n 60
        echo "the build in the testing root failed"
        exit 1
    fi
    ctest --test-dir "$BUILD" --output-on-failure --timeout 900 -R "^tst_desktopjourneys_${DESKTOP}\$"
' &
child=$!
wait "$child"
status=$?
child=
exit "$status"
