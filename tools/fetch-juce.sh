#!/usr/bin/env bash
# Fetches JUCE 8's module sources from Debian 13's architecture-independent package
# `juce-modules-source-data` and unpacks them into DEST (default build/_deps/juce).
#
# apt runs with a private state folder, so the machine's own apt lists are left alone; it reuses
# the Debian mirror the machine is already configured with, and checks the package against the
# archive's signed index like any other install.
set -euo pipefail

dest=${1:-build/_deps/juce}
stamp="$dest/.version"
if [[ -s $stamp && -d $dest/usr/share/juce/modules/juce_core ]]; then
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
deb=$(ls "$state"/dl/juce-modules-source-data_*.deb)

rm -rf "$dest"
mkdir -p "$dest"
dpkg-deb -x "$deb" "$dest"
version=$(dpkg-deb -f "$deb" Version)
echo "$version" >"$stamp"
echo "fetch-juce: JUCE modules $version unpacked into $dest" >&2
