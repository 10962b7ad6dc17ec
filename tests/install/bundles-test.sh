#!/usr/bin/env bash
# ./run install and ./run uninstall (tools/install/bundles.sh) against stand-in bundles of the
# build's shape, each case in a home folder of its own under a temporary folder. As root the
# commands run as nobody, so that a folder without write access is one.
#   tests/install/bundles-test.sh PATH-OF-kx-exchange-paths
set -uo pipefail
bundles=$(cd "$(dirname "$0")/../../tools/install" && pwd)/bundles.sh
exchange=${1:?usage: bundles-test.sh PATH-OF-kx-exchange-paths}
# Both editions' bundles; a case's hand-made folder or fault lies on the one it names.
name="Lumenor Tandrel Lite"
other="Lumenor Tandrel"
names=("$name" "$other")
marker=.installed-by-run-install

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
# The command under test runs from here, where nobody may run it wherever the checkout lies.
mkdir -p "$work/tools/install"
cp "$bundles" "$work/tools/install/"
bundles=$work/tools/install/bundles.sh

# A build's four bundles, two an edition. Every file names the build and the edition it came from,
# each build has a file of its own (so a merge of old and new shows), and the libraries are larger
# than the file size limit the "disk full" case sets.
make_build() {
  local edition vst3 lv2
  mkdir -p "$1/tools"
  for edition in "${names[@]}"; do
    vst3="$1/plugins/vst3/$edition.vst3" lv2="$1/plugins/lv2/$edition.lv2"
    mkdir -p "$vst3/Contents/$(uname -m)-linux" "$vst3/Contents/Resources" "$lv2"
    for library in "$vst3/Contents/$(uname -m)-linux/$edition.so" "$lv2/$edition.so"; do
      { echo "$2 library"; echo "$edition"; head -c 262144 /dev/zero; } >"$library"
    done
    echo "{ \"build\": \"$2\", \"edition\": \"$edition\" }" >"$vst3/Contents/Resources/moduleinfo.json"
    for ttl in manifest dsp ui "$2-only"; do echo "# $2 $edition" >"$lv2/$ttl.ttl"; done
  done
  cp "$exchange" "$1/tools/kx-exchange-paths"
}
make_build "$work/new" new
make_build "$work/old" old

as_user() {
  if [[ $(id -u) -eq 0 ]]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else
    "$@"
  fi
}
bundles() { as_user env HOME="$home" KX_BUILD_DIR="$build" ${shims:+"PATH=$shims:$PATH"} "$bundles" "$@"; }

# --- what a case starts from ---------------------------------------------------------------------
old_copy() { KX_BUILD_DIR="$work/old" HOME="$home" "$bundles" install >/dev/null; }
# A host with the old LV2 library open while the new one is installed.
old_copy_loaded() { old_copy && exec 9<"$home/.lv2/$name.lv2/$name.so"; }
# A folder of the bundle's name that the user made, without our marker.
hand_made_folder() { mkdir -p "$1" && echo mine >"$1/notes.txt"; }
hand_made() { hand_made_folder "$home/.vst3/$name.vst3" && hand_made_folder "$home/.lv2/$name.lv2"; }
hand_made_lv2() { hand_made_folder "$home/.lv2/$name.lv2"; }
old_copy_and_hand_made_lv2() {
  old_copy && rm -rf "$home/.lv2/$name.lv2" && hand_made_folder "$home/.lv2/$name.lv2"
}
read_only_folders() { old_copy && chmod a-w "$home/.vst3" "$home/.lv2"; }
prefix_is_a_file() { echo data >"$case/usr"; }
lv2_library_not_built() {   # the second edition's, so that every edition's build is checked
  build=$case/build
  cp -R "$work/new" "$build"
  rm "$build/plugins/lv2/$other.lv2/$other.so"
}
disk_full() { old_copy && limit=64; }   # KiB: the copy of the first library fails midway
# An old copy whose LV2 marker holds other text, or is a symlink to a file holding our text.
marker_other_text() { old_copy && echo mine >"$home/.lv2/$name.lv2/$marker"; }
marker_symlink() {
  old_copy && cp "$home/.lv2/$name.lv2/$marker" "$case/our-text" &&
    ln -sf "$case/our-text" "$home/.lv2/$name.lv2/$marker"
}
# A build whose kx-exchange-paths lets a folder the user made take the second edition's LV2 bundle's
# place (the last one installed) just before the new copy is moved or swapped there: made while the
# copy was being written.
raced_build() {
  build=$case/build
  cp -R "$work/new" "$build"
  cat >"$build/tools/kx-exchange-paths" <<EOF
#!/bin/bash
dest=\${@: -1}
if [[ \$dest == */"$other.lv2" && ! -e $case/raced ]]; then
  touch $case/raced && rm -rf -- "\$dest" && mkdir -- "\$dest" && echo mine >"\$dest/notes.txt"
fi
exec $work/new/tools/kx-exchange-paths "\$@"
EOF
}
# mv, letting a folder the user made take the first LV2 bundle's place just before uninstall moves it.
raced_uninstall() {
  old_copy || return
  shims=$case/shims
  mkdir -p "$shims"
  cat >"$shims/mv" <<EOF
#!/bin/bash
from=\${@: -2:1}
if [[ \$from == *.lv2 && ! -e $case/raced ]]; then
  touch $case/raced && rm -rf -- "\$from" && mkdir -- "\$from" && echo mine >"\$from/notes.txt"
fi
exec $(command -v mv) "\$@"
EOF
  chmod +x "$shims/mv"
}
# An install of the new build killed (SIGKILL) by its kx-exchange-paths, which runs the script
# given.
kill_install_at() {
  cp -R "$work/new" "$case/killed"
  printf '#!/bin/bash\n%s\n' "$1" >"$case/killed/tools/kx-exchange-paths"
  (KX_BUILD_DIR=$case/killed HOME=$home setsid "$bundles" install >/dev/null 2>&1; true) 2>/dev/null
}
# An install killed as it was about to swap in the VST3 bundle, its complete copy left in a hidden
# folder; beside it, a folder of the user's whose name has the same pattern.
killed_install() {
  old_copy && kill_install_at 'kill -KILL 0' && hand_made_folder "$home/.vst3/.$name.vst3-backup" &&
    [[ $(ls -A "$home/.vst3" | wc -l) -eq 4 ]]
}

# --- what must hold afterwards -------------------------------------------------------------------
# FOLDER's BUNDLE is the copy of BUILD's, file for file with our marker.
copy_of() {   # BUILD FOLDER BUNDLE
  local kind=${3##*.}
  [[ -f $2/$3/$marker ]] && diff -r --exclude="$marker" "$1/plugins/$kind/$3" "$2/$3" >/dev/null
}
hand_made_at() { [[ $(ls -A "$1" 2>/dev/null) == notes.txt ]]; }
# FOLDER holds exactly the bundles named (no temporary copy left behind).
only() {
  local folder=$1
  shift
  [[ $(ls -A "$folder" 2>/dev/null | sort) == $(printf '%s\n' "$@" | sort) ]]
}
# FOLDER holds BUILD's copy of every edition's bundle of KIND, and nothing else.
holds() {   # FOLDER BUILD KIND
  local edition
  only "$1" "${names[@]/%/.$3}" || return
  for edition in "${names[@]}"; do copy_of "$2" "$1" "$edition.$3" || return; done
}
installed() { holds "$2" "$1" vst3 && holds "$3" "$1" lv2; }   # BUILD VST3-FOLDER LV2-FOLDER
new_at_home() { installed "$work/new" "$home/.vst3" "$home/.lv2"; }
old_at_home() { installed "$work/old" "$home/.vst3" "$home/.lv2"; }
# The host that had the old library open still reads the old one.
loaded_library_still_old() { local line; read -r line <&9 && exec 9<&- && [[ $line == "old library" ]]; }
new_under_prefix_only() {
  installed "$work/new" "$case/usr/lib/vst3" "$case/usr/lib/lv2" && [[ ! -e $home/.vst3 && ! -e $home/.lv2 ]]
}
folders_left_empty() { [[ -d $home/.vst3 && -d $home/.lv2 ]] && only "$home/.vst3" && only "$home/.lv2"; }
vst3_removed_hand_made_lv2_kept() {
  [[ -d $home/.vst3 ]] && only "$home/.vst3" && only "$home/.lv2" "$name.lv2" && hand_made_at "$home/.lv2/$name.lv2"
}
hand_made_kept() {
  hand_made_at "$home/.vst3/$name.vst3" && hand_made_at "$home/.lv2/$name.lv2" &&
    only "$home/.vst3" "$name.vst3" && only "$home/.lv2" "$name.lv2"
}
vst3_removed_lv2_kept() {
  [[ -d $home/.vst3 ]] && only "$home/.vst3" && only "$home/.lv2" "$name.lv2" &&
    [[ -L $home/.lv2/$name.lv2/$marker && -f $home/.lv2/$name.lv2/$name.so ]]
}
# All new but the second edition's LV2 bundle: the user's folder made in its place.
new_but_hand_made_last_lv2() {
  holds "$home/.vst3" "$work/new" vst3 && only "$home/.lv2" "$name.lv2" "$other.lv2" &&
    copy_of "$work/new" "$home/.lv2" "$name.lv2" && hand_made_at "$home/.lv2/$other.lv2"
}
hand_made_lv2_kept_and_no_vst3_folder() {
  [[ ! -e $home/.vst3 ]] && only "$home/.lv2" "$name.lv2" && hand_made_at "$home/.lv2/$name.lv2"
}
# The killed install's copy is gone; the user's folder of a like name is kept.
new_and_users_folder() {
  only "$home/.vst3" "$name.vst3" "$other.vst3" ".$name.vst3-backup" && hand_made_at "$home/.vst3/.$name.vst3-backup" &&
    copy_of "$work/new" "$home/.vst3" "$name.vst3" && copy_of "$work/new" "$home/.vst3" "$other.vst3" &&
    holds "$home/.lv2" "$work/new" lv2
}
prefix_file_unchanged() { [[ -f $case/usr && $(cat "$case/usr") == data ]]; }
nothing_installed() { [[ -z $(ls -A "$home") ]]; }   # not even an empty folder

# --- the cases -----------------------------------------------------------------------------------
# The line is one the command must print (on stdout when it succeeds; as its only stderr line when
# it fails); $home and $case are the case's home and own folder, and the command runs in $case.
#  case                                 | starts from               | command          | exit | line                                                                  | then
cases=(
  "fresh install                        | :                         | install          | 0 | installed VST3: \$home/.vst3/\$name.vst3                               | new_at_home"
  "reinstall over an older copy         | old_copy_loaded           | install          | 0 | installed LV2: \$home/.lv2/\$name.lv2 (replaced an older copy)         | new_at_home && loaded_library_still_old"
  "--prefix, relative to the caller     | :                         | install --prefix usr | 0 | installed LV2: \$case/usr/lib/lv2/\$name.lv2                      | new_under_prefix_only"
  "uninstall                            | old_copy                  | uninstall        | 0 | removed VST3: \$home/.vst3/\$name.vst3                                 | folders_left_empty"
  "uninstall with nothing installed     | :                         | uninstall        | 0 | nothing to remove for LV2: \$home/.lv2/\$name.lv2 does not exist      | nothing_installed"
  "uninstall keeps a hand-made folder   | old_copy_and_hand_made_lv2 | uninstall       | 1 | uninstall: \$home/.lv2/\$name.lv2 was not installed by ./run install; left as it is | vst3_removed_hand_made_lv2_kept"
  "install over a hand-made folder      | hand_made                 | install          | 1 | install: \$home/.vst3/\$name.vst3 was not installed by ./run install; move it away first | hand_made_kept"
  "refused install makes no folder      | hand_made_lv2             | install          | 1 | install: \$home/.lv2/\$name.lv2 was not installed by ./run install; move it away first | hand_made_lv2_kept_and_no_vst3_folder"
  "a marker with other text             | marker_other_text         | install          | 1 | install: \$home/.lv2/\$name.lv2 was not installed by ./run install; move it away first | old_at_home"
  "a marker that is a symlink           | marker_symlink            | uninstall        | 1 | uninstall: \$home/.lv2/\$name.lv2 was not installed by ./run install; left as it is | vst3_removed_lv2_kept"
  "a folder made there during the copy  | raced_build               | install          | 1 | install: \$home/.lv2/\$other.lv2 was not installed by ./run install; move it away first | new_but_hand_made_last_lv2"
  "a folder made during the copy, over an older copy | old_copy && raced_build | install | 1 | install: \$home/.lv2/\$other.lv2 was not installed by ./run install; move it away first | new_but_hand_made_last_lv2"
  "a folder made during uninstall       | raced_uninstall           | uninstall        | 1 | uninstall: \$home/.lv2/\$name.lv2 was not installed by ./run install; left as it is | vst3_removed_hand_made_lv2_kept"
  "install after a killed install       | killed_install            | install          | 0 | installed VST3: \$home/.vst3/\$name.vst3 (replaced an older copy) | new_and_users_folder"
  "target folder without write access   | read_only_folders         | install          | 1 | install: no write access to \$home/.vst3                               | old_at_home"
  "prefix that is a file                | prefix_is_a_file          | install --prefix usr | 1 | install: --prefix \$case/usr is not a folder                      | prefix_file_unchanged && nothing_installed"
  "missing build output                 | lv2_library_not_built     | install          | 1 | install: missing build output: \$build/plugins/lv2/\$other.lv2/\$other.so (cmake --build build --target kx_plugins) | nothing_installed"
  "disk full while copying              | disk_full                 | install          | 1 | install: cannot copy to \$home/.vst3/\$name.vst3: File too large     | old_at_home"
  "--prefix without a folder            | :                         | install --prefix | 2 | usage: ./run install|uninstall [--prefix DIR | --system]             | nothing_installed"
)

trim() { local s=${1#"${1%%[![:space:]]*}"}; echo "${s%"${s##*[![:space:]]}"}"; }

failures=0
number=0
for row in "${cases[@]}"; do
  # The usage line holds "|" itself, so the line is what lies between the fourth and the last.
  IFS='|' read -r title before command status _ <<<"$row"
  line=${row#*|*|*|*|}
  line=$(trim "${line%|*}")
  after=$(trim "${row##*|}")
  title=$(trim "$title")
  number=$((number + 1))
  case=$work/case-$number
  home=$case/home
  build=$work/new
  limit=""
  shims=""
  mkdir -p "$home"
  if ! eval "$(trim "$before")"; then
    echo "FAIL $title: its starting point could not be made"
    failures=$((failures + 1))
    continue
  fi
  [[ $(id -u) -ne 0 ]] || chown -R nobody:nogroup "$case"

  read -ra words <<<"$(trim "$command")"
  (
    cd "$case" || exit
    if [[ -n $limit ]]; then ulimit -f "$limit"; trap '' XFSZ; fi
    bundles "${words[@]}" >"$case/out" 2>"$case/err"
  )
  got=$?
  eval "expected=\"$line\""
  why=""
  if [[ $got -ne $(trim "$status") ]]; then
    why="exit status $got, expected $(trim "$status")"
  elif [[ $got -eq 0 ]] && ! grep -qxF -- "$expected" "$case/out"; then
    why="no line \"$expected\""
  elif [[ $got -eq 0 && -s $case/err ]]; then
    why="wrote to stderr"
  elif [[ $got -ne 0 && $(cat "$case/err") != "$expected" ]]; then
    why="stderr is not the one line \"$expected\""
  elif ! eval "$after"; then
    why="afterwards not: $after"
  fi
  if [[ -n $why ]]; then
    echo "FAIL $title: $why"
    sed 's/^/    out: /' "$case/out"
    sed 's/^/    err: /' "$case/err"
    failures=$((failures + 1))
  else
    echo "ok   $title"
  fi
done

# An install killed between swapping out a folder the user made under the LV2 bundle's name and
# checking it: the next install keeps that folder where the killed one left it, and says where.
number=$((number + 1))
case=$work/case-$number
home=$case/home
mkdir -p "$home"
old_copy
kill_install_at "dest=\${*: -1}
if [[ \$dest == *.lv2 ]]; then
  rm -rf -- \"\$dest\" && mkdir -- \"\$dest\" && echo mine >\"\$dest/notes.txt\"
  $work/new/tools/kx-exchange-paths \"\$@\"
  kill -KILL 0
fi
exec $work/new/tools/kx-exchange-paths \"\$@\""
left=$(echo "$home/.lv2/.$name.lv2-"??????)
KX_BUILD_DIR=$work/new HOME=$home "$bundles" install >"$case/out" 2>"$case/err"
got=$?
expected="install: $left/bundle was not installed by ./run install; left as it is (a run cut short moved it there)"
if [[ $got -eq 0 && $(cat "$case/err") == "$expected" && $(ls -A "$left/bundle" 2>/dev/null) == notes.txt ]] &&
  holds "$home/.vst3" "$work/new" vst3 && copy_of "$work/new" "$home/.lv2" "$name.lv2" &&
  copy_of "$work/new" "$home/.lv2" "$other.lv2"; then
  echo "ok   a folder swapped out by an install killed before its check"
else
  echo "FAIL a folder swapped out by an install killed before its check: exit status $got"
  sed 's/^/    err: /' "$case/err"
  failures=$((failures + 1))
fi
exit $((failures > 0))
