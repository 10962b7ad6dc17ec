#!/usr/bin/env bash
# Copies the built plug-in bundles into the folders hosts scan, or removes them again.
#   tools/install/bundles.sh install|uninstall [--prefix DIR | --system]
# Folders: ~/.vst3 and ~/.lv2; with --prefix, DIR/lib/vst3 and DIR/lib/lv2; --system is the prefix
# /usr/local. The bundles come from $KX_BUILD_DIR/plugins (default: this checkout's build/).
#
# A bundle is replaced in one step: the new copy is written complete inside a hidden folder beside
# the target, swapped with the installed one by a single rename (kx-exchange-paths), and only then
# is the old copy deleted. A host scanning the folder finds the old bundle or the new one, never
# half of one or none; a host running the old library keeps it, as its files are never rewritten.
# The hidden folder's name does not end in .vst3 and it holds no manifest, so scanners pass it by.
# Each installed bundle carries a marker file, and only a bundle carrying it is replaced or removed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${KX_BUILD_DIR:-build}
[[ $build == /* ]] || build=$repo/$build
exchange=$build/tools/kx-exchange-paths
name="Lumenor Tandrel Lite"
marker=.installed-by-run-install
marker_text="$name: installed by ./run install; ./run uninstall removes this folder."

usage() {
  echo "usage: ./run install|uninstall [--prefix DIR | --system]" >&2
  exit 2
}

action=${1:-}
[[ $action == install || $action == uninstall ]] || usage
shift
prefix=""
case "$#:${1:-}" in
  0:) ;;
  1:--system) prefix=/usr/local ;;
  2:--prefix) [[ -n $2 ]] || usage
              prefix=$2
              [[ $prefix == /* ]] || prefix=$PWD/$prefix ;;
  *) usage ;;
esac

fail() {
  echo "$action: $*" >&2
  exit 1
}

# Runs a command quietly; when it fails, ends with one line: WHAT and the command's own reason.
try() {
  local what=$1 err
  shift
  err=$("$@" 2>&1 >/dev/null) || fail "$what${err:+: ${err##*: }}"
}

if [[ -n $prefix ]]; then
  [[ ! -e $prefix || -d $prefix ]] || fail "--prefix $prefix is not a folder"
  vst3_folder=$prefix/lib/vst3
  lv2_folder=$prefix/lib/lv2
else
  [[ -n ${HOME:-} ]] || fail "HOME is not set"
  vst3_folder=$HOME/.vst3
  lv2_folder=$HOME/.lv2
fi

kinds=(VST3 LV2)
declare -A source=([VST3]="$build/plugins/vst3/$name.vst3" [LV2]="$build/plugins/lv2/$name.lv2")
declare -A target=([VST3]="$vst3_folder/$name.vst3" [LV2]="$lv2_folder/$name.lv2")
# The files without which a bundle is not a whole build.
declare -A needs=([VST3]="Contents/$(uname -m)-linux/$name.so" [LV2]="$name.so|manifest.ttl")

# The hidden folder a bundle is staged in (install) or moved to before deleting (uninstall);
# removed however the script ends.
stage=""
trap '[[ -z $stage ]] || rm -rf -- "$stage"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

make_stage() {
  local folder=${1%/*} err
  err=$(mktemp -d -- "$1-XXXXXX" 2>&1) || fail "cannot write in $folder: ${err##*: }"
  stage=$err
}

ours() {
  [[ -d $1 && ! -L $1 && -f $1/$marker && ! -L $1/$marker ]] &&
    [[ $(head -c 256 -- "$1/$marker") == "$marker_text" ]]
}

check_built() {
  local file files
  IFS='|' read -ra files <<<"${needs[$1]}"
  for file in "${files[@]}"; do
    [[ -f ${source[$1]}/$file ]] ||
      fail "missing build output: ${source[$1]}/$file (cmake --build build --target kx_plugins)"
  done
}

check_target() {
  local dest=${target[$1]} folder=${target[$1]%/*}
  try "cannot create $folder" mkdir -p -- "$folder"
  [[ -w $folder ]] || fail "no write access to $folder"
  if [[ -e $dest || -L $dest ]] && ! ours "$dest"; then
    fail "$dest was not installed by ./run install; move it away first"
  fi
}

place() {
  local dest=${target[$1]} folder=${target[$1]%/*} replaced=""
  make_stage "$folder/.${dest##*/}"
  local copy=$stage/bundle
  # -L: the installed copy stands alone even if the build links a file in from elsewhere.
  try "cannot copy to $dest" cp -RL -- "${source[$1]}" "$copy"
  try "cannot copy to $dest" tee -- "$copy/$marker" <<<"$marker_text"
  try "cannot copy to $dest" sync -f -- "$copy"
  if [[ -e $dest ]]; then
    try "cannot replace $dest" "$exchange" "$copy" "$dest"
    replaced=" (replaced an older copy)"
  else
    try "cannot move the new copy to $dest" mv -T -- "$copy" "$dest"
  fi
  echo "installed $1: $dest$replaced"
  try "installed $1, but cannot delete the old copy in $stage" rm -rf -- "$stage"
  stage=""
}

# Leaves a bundle that is not ours in place and says so; the other bundle is still removed.
remove() {
  local dest=${target[$1]} folder=${target[$1]%/*}
  if [[ ! -e $dest && ! -L $dest ]]; then
    echo "nothing to remove for $1: $dest does not exist"
    return 0
  fi
  if ! ours "$dest"; then
    echo "$action: $dest was not installed by ./run install; left as it is" >&2
    return 1
  fi
  [[ -w $folder ]] || fail "no write access to $folder"
  # Moved aside in one rename first, so that no host finds half a bundle while it is deleted.
  make_stage "$folder/.${dest##*/}"
  try "cannot remove $dest" mv -T -- "$dest" "$stage/bundle"
  echo "removed $1: $dest"
  try "removed $1, but cannot delete it from $stage" rm -rf -- "$stage"
  stage=""
}

if [[ $action == install ]]; then
  # Everything is checked before anything is copied, so a refusal changes nothing.
  [[ -x $exchange ]] || fail "missing build output: $exchange (cmake --build build --target kx-exchange-paths)"
  for kind in "${kinds[@]}"; do check_built "$kind"; done
  for kind in "${kinds[@]}"; do check_target "$kind"; done
  for kind in "${kinds[@]}"; do place "$kind"; done
else
  status=0
  for kind in "${kinds[@]}"; do remove "$kind" || status=1; done
  exit $status
fi
