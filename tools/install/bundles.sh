#!/usr/bin/env bash
# Copies the built plug-in bundles of both editions into the folders hosts scan, or removes them again.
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
# The marker is checked again on what a swap or a move took out, in a folder no one else may
# write in: a folder the user made under the bundle's name meanwhile goes back where it was.
# A hidden folder left by a run that was killed is deleted by the next run.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${KX_BUILD_DIR:-build}
[[ $build == /* ]] || build=$repo/$build
exchange=$build/tools/kx-exchange-paths
# The editions, each a VST3 and an LV2 bundle of its name.
names=("Lumenor Tandrel Lite" "Lumenor Tandrel")
marker=.installed-by-run-install
marker_text=""   # the text of the bundle at hand's marker (for_bundle)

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

# A bundle is KIND:NAME; all VST3 bundles go first, then the LV2 ones.
bundles=()
declare -A source target needs
for kind in VST3 LV2; do
  for name in "${names[@]}"; do
    bundle=$kind:$name
    bundles+=("$bundle")
    if [[ $kind == VST3 ]]; then
      source[$bundle]="$build/plugins/vst3/$name.vst3"
      target[$bundle]="$vst3_folder/$name.vst3"
      # The files without which a bundle is not a whole build.
      needs[$bundle]="Contents/$(uname -m)-linux/$name.so"
    else
      source[$bundle]="$build/plugins/lv2/$name.lv2"
      target[$bundle]="$lv2_folder/$name.lv2"
      needs[$bundle]="$name.so|manifest.ttl"
    fi
  done
done

# Each edition's marker names it, so that one edition's bundle is never taken for the other's.
for_bundle() {
  marker_text="${1#*:}: installed by ./run install; ./run uninstall removes this folder."
}

# A folder is ours when it carries the marker: a regular file holding exactly our text.
ours() {
  [[ -d $1 && ! -L $1 && -f $1/$marker && ! -L $1/$marker ]] &&
    cmp -s -- "$1/$marker" - <<<"$marker_text"
}

empty_folder() { [[ -d $1 && ! -L $1 && -z $(ls -A -- "$1") ]]; }

# The hidden folder a bundle is staged in (install) or moved to before deleting (uninstall):
# FOLDER/.BUNDLE-XXXXXX, carrying the marker too, locked while its run lasts. What it holds,
# "bundle", is the copy being made (the marker goes in first) or what a swap or a move took out.
stage=""
stage_lock=""
unchecked=""   # set while what a swap or a move took out is not yet known to be ours

make_stage() {
  local folder=${1%/*} err
  err=$(mktemp -d -- "$1-XXXXXX" 2>&1) || fail "cannot write in $folder: ${err##*: }"
  stage=$err
  try "cannot write in $folder" tee -- "$stage/$marker" <<<"$marker_text"
  exec {stage_lock}<"$stage/$marker"
  flock -n "$stage_lock"
}

# Whether a stage holds something that is not ours: a folder a swap or a move took out.
holds_foreign() {
  [[ -e $1/bundle || -L $1/bundle ]] && ! ours "$1/bundle" && ! empty_folder "$1/bundle"
}

# What a swap or a move took out, found not ours and not put back: the run was cut short between
# the two, or something else has taken its place since.
kept() {
  echo "$action: $1/bundle was not installed by ./run install; left as it is (a run cut short moved it there)" >&2
}

end_stage() {
  if [[ -n $stage && -e $stage ]]; then
    if [[ -n $unchecked ]] && holds_foreign "$stage"; then
      kept "$stage"
    else
      rm -rf -- "$stage"
    fi
  fi
  [[ -z $stage_lock ]] || exec {stage_lock}<&-
  stage=""
  stage_lock=""
}
# Deletes the stage once all it holds is known to be ours; the message starts with WHAT if not.
delete_stage() {
  local err left=$stage
  stage=""
  err=$(rm -rf -- "$left" 2>&1) || fail "$1 $left${err:+: ${err##*: }}"
  end_stage
}
trap end_stage EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Deletes the stages in FOLDER of the bundle named NAME that a killed run left (SIGKILL leaves the
# whole copy): only folders of the stage's own name pattern, ours, whose run has ended (its lock is
# free), and only if all they hold is ours too; one left empty by a run killed at once goes as well.
clear_leftovers() {
  local leftover fd
  for leftover in "$1/.$2-"??????; do
    [[ ${leftover: -6} =~ ^[A-Za-z0-9]{6}$ && -d $leftover && ! -L $leftover && -O $leftover ]] || continue
    if empty_folder "$leftover"; then
      rmdir -- "$leftover" 2>/dev/null || true
    elif ours "$leftover" && exec {fd}<"$leftover/$marker"; then
      if flock -n "$fd"; then
        if holds_foreign "$leftover"; then
          kept "$leftover"
        else
          rm -rf -- "$leftover" 2>/dev/null || true
        fi
      fi
      exec {fd}<&-
    fi
  done
}

check_built() {
  local file files
  IFS='|' read -ra files <<<"${needs[$1]}"
  for file in "${files[@]}"; do
    [[ -f ${source[$1]}/$file ]] ||
      fail "missing build output: ${source[$1]}/$file (cmake --build build --target kx_plugins)"
  done
}

# The folder is made only when the copying starts, so a refusal leaves nothing behind: here the
# nearest part of it that exists must be a folder we may write in.
check_target() {
  local dest=${target[$1]} folder=${target[$1]%/*} existing
  for_bundle "$1"
  existing=$folder
  while [[ ! -e $existing && ! -L $existing ]]; do existing=$(dirname -- "$existing"); done
  [[ -d $existing ]] || fail "cannot create $folder: $existing is not a folder"
  [[ -w $existing ]] || fail "no write access to $existing"
  if [[ -e $dest || -L $dest ]] && ! ours "$dest"; then
    fail "$dest was not installed by ./run install; move it away first"
  fi
}

# Moves the complete copy to DEST if nothing is there; false when something is.
move_new() {
  local err status=0
  err=$("$exchange" --new "$1" "$2" 2>&1 >/dev/null) || status=$?
  [[ $status -eq 0 || $status -eq 3 ]] || fail "cannot move the new copy to $2${err:+: ${err##*: }}"
  [[ $status -eq 0 ]]
}

place() {
  local dest=${target[$1]} folder=${target[$1]%/*} replaced="" err
  for_bundle "$1"
  try "cannot create $folder" mkdir -p -- "$folder"
  clear_leftovers "$folder" "${dest##*/}"
  make_stage "$folder/.${dest##*/}"
  local copy=$stage/bundle
  try "cannot copy to $dest" mkdir -- "$copy"
  try "cannot copy to $dest" tee -- "$copy/$marker" <<<"$marker_text"
  # -L: the installed copy stands alone even if the build links a file in from elsewhere.
  try "cannot copy to $dest" cp -RL -- "${source[$1]}/." "$copy"
  try "cannot copy to $dest" sync -f -- "$copy"
  if [[ -e $dest || -L $dest ]] || ! move_new "$copy" "$dest"; then
    unchecked=1
    try "cannot replace $dest" "$exchange" "$copy" "$dest"
    if ! ours "$copy"; then
      if ! err=$("$exchange" "$copy" "$dest" 2>&1 >/dev/null); then
        stage=""   # it holds the user's folder now: kept
        fail "$dest was not installed by ./run install, and cannot be put back from $copy: ${err##*: }"
      fi
      unchecked=""
      fail "$dest was not installed by ./run install; move it away first"
    fi
    unchecked=""
    replaced=" (replaced an older copy)"
  fi
  echo "installed ${1%%:*}: $dest$replaced"
  delete_stage "installed ${1%%:*}, but cannot delete the old copy in"
}

# Leaves a bundle that is not ours in place and says so; the other bundles are still removed.
remove() {
  local dest=${target[$1]} folder=${target[$1]%/*}
  for_bundle "$1"
  if [[ ! -e $dest && ! -L $dest ]]; then
    echo "nothing to remove for ${1%%:*}: $dest does not exist"
    return 0
  fi
  if ! ours "$dest"; then
    echo "$action: $dest was not installed by ./run install; left as it is" >&2
    return 1
  fi
  [[ -w $folder ]] || fail "no write access to $folder"
  clear_leftovers "$folder" "${dest##*/}"
  # Moved aside in one rename first, so that no host finds half a bundle while it is deleted.
  make_stage "$folder/.${dest##*/}"
  unchecked=1
  try "cannot remove $dest" mv -T -- "$dest" "$stage/bundle"
  if ! ours "$stage/bundle"; then
    # Replaced since the check above: put back, unless something else has taken its place.
    mv -n -T -- "$stage/bundle" "$dest" 2>/dev/null || true
    if [[ -e $stage/bundle || -L $stage/bundle ]]; then
      local left=$stage/bundle
      stage=""   # it holds the user's folder now: kept
      fail "$dest was not installed by ./run install, and cannot be put back from $left"
    fi
    unchecked=""
    end_stage
    echo "$action: $dest was not installed by ./run install; left as it is" >&2
    return 1
  fi
  unchecked=""
  echo "removed ${1%%:*}: $dest"
  delete_stage "removed ${1%%:*}, but cannot delete it from"
}

if [[ $action == install ]]; then
  # Everything is checked before anything is copied, so a refusal changes nothing.
  [[ -x $exchange ]] || fail "missing build output: $exchange (cmake --build build --target kx-exchange-paths)"
  for bundle in "${bundles[@]}"; do check_built "$bundle"; done
  for bundle in "${bundles[@]}"; do check_target "$bundle"; done
  for bundle in "${bundles[@]}"; do place "$bundle"; done
else
  status=0
  for bundle in "${bundles[@]}"; do remove "$bundle" || status=1; done
  exit $status
fi
