# shellcheck shell=bash
# A minimal Debian root, as a new user's machine starts out, for checking what the project installs.
# Sourced by scripts/fresh-check and the package tests; needs root and debootstrap.
#
#   fresh_root_make DIR     debootstrap --variant=minbase into DIR (LITE_DEBIAN_SUITE, default bookworm;
#                           LITE_DEBIAN_MIRROR, default debootstrap's own), then mounts what a real machine
#                           has: /proc, /sys (recursively), /dev, a new /dev/pts and /dev/shm, and DIR on
#                           itself so that `ip netns` can mount its namespaces inside
#   fresh_root_exec DIR CMD...   runs CMD as root inside, with a plain environment and a login's PATH
#   fresh_root_remove DIR   takes the mounts down and deletes DIR
#
# Nothing of this machine's packages is visible inside: only what debootstrap and the commands run there
# install.

fresh_root_mount() {  # DIR
  local root=$1
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --make-rslave "$root/sys"
  mount --bind /dev "$root/dev"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
  # Names resolve inside as they do here: the name servers, and this machine's own name, which a Debian
  # install writes into /etc/hosts and MPICH's launcher needs (its helpers on the nodes connect back to it
  # by that name).
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  cp -L /etc/hosts "$root/etc/hosts"
}

fresh_root_make() {  # DIR
  local root=$1 mirror=()
  [ "$(id -u)" = 0 ] || {
    echo "a fresh root needs root (debootstrap, mounts)" >&2
    return 1
  }
  command -v debootstrap >/dev/null || {
    echo "a fresh root needs debootstrap (Debian package debootstrap)" >&2
    return 1
  }
  [ -z "${LITE_DEBIAN_MIRROR:-}" ] || mirror=("$LITE_DEBIAN_MIRROR")
  mkdir -p "$root"
  # A real machine's / is open to every user; the daemons' own users (munge, _apt) need to reach it.
  chmod 0755 "$root"
  debootstrap --variant=minbase "${LITE_DEBIAN_SUITE:-bookworm}" "$root" "${mirror[@]}" >"$root.debootstrap.log" ||
    {
      tail -n 20 "$root.debootstrap.log" >&2
      return 1
    }
  fresh_root_mount "$root"
}

fresh_root_exec() {  # DIR CMD...
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

fresh_root_mounts() {  # DIR : prints the mount points at and below DIR, the deepest first
  awk -v root="$(realpath "$1")" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo |
    sort -r
}

fresh_root_remove() {  # DIR : takes every mount at and below DIR down, then deletes DIR
  local root=$1 mount_point
  [ -d "$root" ] || return 0
  while read -r mount_point; do
    umount -l "$mount_point" 2>/dev/null || true
  done < <(fresh_root_mounts "$root")
  # Deleting with a mount left would reach into this machine's /dev or /sys.
  if [ -n "$(fresh_root_mounts "$root")" ]; then
    echo "mounts are left below $root; it is kept" >&2
    return 1
  fi
  rm -rf --one-file-system "$root" "$root.debootstrap.log"
}
