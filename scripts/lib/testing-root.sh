# A root of Debian testing (today's KWin, GNOME Shell and Qt) in which the desktop journeys run a
# second time: made with mmdebstrap, kept between runs in one cache folder, made anew when its
# package list changes. Each use binds the system's file systems and the checkout into it and
# undoes that when it ends, whatever the outcome.
# shellcheck shell=bash

TESTING_SUITE=testing
TESTING_CACHE=${GLIMRA_TESTING_CACHE:-/var/cache/glimra-testing-root}
# The build and the journeys of tests/e2e, and both desktops with their portal backends. KWin 6 and
# every Qt 6 program in a KDE session crash in Qt's KDE theme without Plasma's integration plugin,
# which a real Plasma always has; kbuildsycoca6 (libkf6service-bin) makes KWin read desktop files.
# GNOME's GlobalShortcuts portal asks the user in a dialog of GNOME Settings (gnome-control-center).
TESTING_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
                  libx11-dev libxcb1-dev libxcb-keysyms1-dev libxcb-shm0-dev libxcb-image0-dev
                  libxkbcommon-dev libwayland-dev libwayland-bin libdeflate-dev qt6-wayland
                  fonts-dejavu-core dbus dbus-daemon dbus-bin python3 php-cli wl-clipboard
                  libglib2.0-bin xdg-desktop-portal
                  kwin-wayland xdg-desktop-portal-kde plasma-integration plasma-wayland-protocols
                  libkf6service-bin
                  gnome-shell xdg-desktop-portal-gnome gnome-settings-daemon pipewire gjs
                  gnome-control-center)
# Raised when what is done to a fresh root changes, so that the cache is made anew.
TESTING_RECIPE=1

TESTING_ROOT=
TESTING_MOUNTS=()
TESTING_TMP=

# The machine's own Debian mirror, which serves testing as well.
testing_mirror() {
    local uri
    uri=$(sed -n 's/^URIs: *\(http[^ ]*\/debian\)\/\?$/\1/p' /etc/apt/sources.list.d/*.sources \
        2>/dev/null | head -n 1)
    [ -n "$uri" ] || uri=$(sed -n 's/^deb \(http[^ ]*\/debian\)\/\? .*/\1/p' \
        /etc/apt/sources.list 2>/dev/null | head -n 1)
    printf '%s\n' "${uri:-http://deb.debian.org/debian}"
}

testing_key() {
    printf '%s\n' "$TESTING_SUITE" "$TESTING_RECIPE" "${TESTING_PACKAGES[@]}" |
        sha256sum | cut -c1-16
}

# make_testing_root: sets TESTING_ROOT to the cached root of the current package list, made first
# when there is none. Another run making or using a root waits for it (lock on the cache folder).
make_testing_root() {
    [ "$(id -u)" -eq 0 ] || {
        say "The testing root needs root (mmdebstrap, bind mounts): run the tests as root"
        return 1
    }
    command -v mmdebstrap >/dev/null || ensure_packages mmdebstrap || return 1
    mkdir -p "$TESTING_CACHE" || return 1
    exec {TESTING_LOCK}>"$TESTING_CACHE/lock"
    flock -w 3600 "$TESTING_LOCK" || {
        say "The testing root stayed locked by another run for an hour"
        return 1
    }
    local root="$TESTING_CACHE/$(testing_key)"
    if [ ! -e "$root/.glimra-complete" ]; then
        say "Making a root of Debian $TESTING_SUITE in $root (a few minutes, once) ..."
        rm -rf "$root.new"
        local packages
        packages=$(IFS=,; printf '%s' "${TESTING_PACKAGES[*]}")
        # The mirror's testing Release file is kept past its Valid-Until date; apt inside the root
        # is told the same for later runs of its own.
        if ! nice -n 5 mmdebstrap --quiet --variant=apt --mode=root \
            --aptopt='Acquire::Check-Valid-Until "false"' --include="$packages" \
            "$TESTING_SUITE" "$root.new" "$(testing_mirror)" >"$TESTING_CACHE/mmdebstrap.log" 2>&1
        then
            say "mmdebstrap failed; the end of its log ($TESTING_CACHE/mmdebstrap.log):"
            tail -n 20 "$TESTING_CACHE/mmdebstrap.log" >&2
            rm -rf "$root.new"
            return 1
        fi
        touch "$root.new/.glimra-complete" && mv "$root.new" "$root" || return 1
        # Roots of earlier package lists.
        local old
        for old in "$TESTING_CACHE"/*/; do
            old=${old%/}
            [ "$old" = "$root" ] || [ ! -e "$old/.glimra-complete" ] || rm -rf --one-file-system "$old"
        done
    fi
    TESTING_ROOT=$root
}

testing_bind() {
    local source=$1 target="$TESTING_ROOT$2"
    shift 2
    mkdir -p "$target" && mount --bind "$@" "$source" "$target" || {
        say "Cannot bind $source into the testing root"
        return 1
    }
    TESTING_MOUNTS+=("$target")
}

# mount_testing_root: the system's file systems, a fresh /tmp and the checkout (at its own path)
# inside TESTING_ROOT. unmount_testing_root undoes it; call it from a trap.
mount_testing_root() {
    release_testing_root
    TESTING_TMP=$(mktemp -d /tmp/glimra-testing-tmp.XXXXXX) && chmod 1777 "$TESTING_TMP" &&
        testing_bind /proc /proc &&
        testing_bind /sys /sys &&
        testing_bind /dev /dev &&
        testing_bind /dev/pts /dev/pts &&
        testing_bind /dev/shm /dev/shm &&
        testing_bind "$TESTING_TMP" /tmp &&
        testing_bind "$GLIMRA_ROOT" "$GLIMRA_ROOT"
}

# Ends every process that still runs inside the root, by PID, then unmounts everything below the
# root (what was bound, and what its programs mounted there: the document portal's FUSE folder),
# deepest first. Also what a run killed before its end left.
release_testing_root() {
    local pid round signal
    for round in 1 2 3 4 5 6; do
        signal=TERM
        [ "$round" -gt 4 ] && signal=KILL
        local left=0
        for pid in /proc/[0-9]*; do
            pid=${pid#/proc/}
            [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$TESTING_ROOT" ] || continue
            kill "-$signal" "$pid" 2>/dev/null
            left=1
        done
        [ "$left" -eq 0 ] && break
        sleep 0.5
    done
    local mountpoint
    while read -r mountpoint; do
        umount "$mountpoint" 2>/dev/null || umount -l "$mountpoint" 2>/dev/null ||
            say "Cannot unmount $mountpoint"
    done < <(awk -v root="$TESTING_ROOT/" 'index($2, root) == 1 { print $2 }' /proc/self/mounts |
        sort -r)
    TESTING_MOUNTS=()
}

# unmount_testing_root: undoes mount_testing_root and lets other runs have the root.
unmount_testing_root() {
    [ -n "$TESTING_ROOT" ] || return 0
    release_testing_root
    [ -n "$TESTING_TMP" ] && rm -rf --one-file-system "$TESTING_TMP"
    TESTING_TMP=
    [ -n "${TESTING_LOCK:-}" ] && exec {TESTING_LOCK}>&-
    TESTING_ROOT=
    return 0
}

# in_testing_root COMMAND...: runs the command inside the root with a plain environment; its exit
# code.
in_testing_root() {
    chroot "$TESTING_ROOT" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
        HOME=/root LANG=C.UTF-8 TERM=dumb "$@"
}
