#!/bin/sh
# Runs a program with KX_EDITOR_TMPDIR naming a fresh tmpfs mounted with OPTIONS (ro, noexec), in
# a mount namespace of its own: the editors' test then takes it for their temporary folder, and
# nothing changes for the rest of the machine.
#   tmp-mount.sh OPTIONS PROGRAM [ARGS...]
# Exits 77 (a skip for ctest) where the machine makes no mount namespace for this user.
set -eu
options=$1
shift

point=$(mktemp -d)
trap 'rmdir "$point"' EXIT

if ! unshare -m mount -t tmpfs kx-probe "$point" 2>/dev/null; then
  echo "skipped: no mount namespace here (unshare -m needs root or user namespaces)" >&2
  exit 77
fi

unshare -m sh -c 'o=$1 d=$2; shift 2; mount -t tmpfs -o "$o,nosuid,nodev" kx-editor-tmp "$d" && KX_EDITOR_TMPDIR=$d exec "$@"' \
  sh "$options" "$point" "$@"
