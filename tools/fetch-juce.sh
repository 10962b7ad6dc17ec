#!/usr/bin/env bash
# Fetches JUCE 8's module sources from Debian 13's architecture-independent package
# `juce-modules-source-data`, unpacks them into DEST (default build/_deps/juce) and applies our
# fixes to them (tools/juce-patches, each saying what it mends). The package is kept beside DEST,
# so that a changed set of fixes is applied to fresh sources without fetching again.
#
# apt runs with a private state folder, so the machine's own apt lists are left alone; it reuses
# the Debian mirror the machine is already configured with, and checks the package against the
# archive's signed index like any other install.
set -euo pipefail

dest=${1:-build/_deps/juce}
stamp="$dest/.version"
patches=("$(cd "$(dirname "$0")" && pwd)"/juce-patches/*.patch)
patched="$dest/.patches"
fixes=$(cat "${patches[@]}" | sha256sum | cut -d' ' -f1)
if [[ -s $stamp && -d $dest/usr/share/juce/modules/juce_core && $(cat "$patched" 2>/dev/null) == "$fixes" ]]; then
  exit 0
fi
kept="$dest.deb"

# Unpacks the kept package into DEST and applies the fixes; the stamps are written last, so an
# interrupted run starts again from the package.
unpack() {
  rm -rf "$dest"
  mkdir -p "$dest"
  dpkg-deb -x "$kept" "$dest"
  # The package's own file times are older than any build: a source that a changed set of fixes
  # sets back to the package's text would look unchanged to the build.
  find "$dest" -type f -exec touch {} +
  local p
  for p in "${patches[@]}"; do
    patch -s -p1 -d "$dest/usr/share/juce/modules" <"$p" \
      || { echo "fetch-juce: $(basename "$p") does not apply to this JUCE" >&2; exit 1; }
  done
  dpkg-deb -f "$kept" Version >"$stamp"
  echo "$fixes" >"$patched"
  echo "fetch-juce: JUCE modules $(cat "$stamp") unpacked into $dest, with ${#patches[@]} fixes" >&2
}

if [[ -s $kept ]]; then
  unpack
  exit 0
fi

# The first plain (non-security) Debian archive URI the machine's sources name.
mirror_uri() {
  local f uri
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e $f ]] || continue
    uri=$(awk '
      /^[[:space:]]*$/ { if (u != "" && s !~ /security/) { print u; exit } u = ""; s = ""; next }
      /^URIs:/ { u = $2 } /^Suites:/ { s = $0 }
      END { if (u != "" && s !~ /security/) print u }' "$f" | grep -m1 -E '/debian/?$' || true)
    [[ -n $uri ]] && { echo "${uri%/}"; return; }
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -e $f ]] || continue
    uri=$(awk '$1 == "deb" && $3 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' "$f" \
          | grep -m1 -E '/debian/?$' || true)
    [[ -n $uri ]] && { echo "${uri%/}"; return; }
  done
  return 1
}

uri=$(mirror_uri) || { echo "fetch-juce: no Debian archive found in the apt sources" >&2; exit 1; }
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/dl"
# apt downloads as its unprivileged user where it can.
chmod 755 "$state" && chmod 777 "$state/dl"
cat >"$state/trixie.sources" <<SRC
Types: deb
URIs: $uri
Suites: trixie
Components: main
Signed-By: $keyring
SRC

apt_opts=(-o "Dir::Etc::sourcelist=$state/trixie.sources" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
          -o "Dir::State::status=/var/lib/dpkg/status" -o "APT::Get::List-Cleanup=0")

echo "fetch-juce: reading Debian 13's package index from the configured mirror" >&2
apt-get "${apt_opts[@]}" -q update >"$state/update.log" 2>&1 || { cat "$state/update.log" >&2; exit 1; }
( cd "$state/dl" && apt-get "${apt_opts[@]}" -q download juce-modules-source-data ) >&2
mkdir -p "$(dirname "$kept")"
mv "$(ls "$state"/dl/juce-modules-source-data_*.deb)" "$kept.part"
mv "$kept.part" "$kept"
unpack
