#!/usr/bin/env bash
# The edition side by side with what a user would pick instead, all three rendering the same
# 60 s of stereo 48 kHz pink noise (32-bit float WAV in and out) through a chorus, a phaser and a
# tremolo in series:
#   ours  `./run render`, as a user types it (set-up and build checks included), the edition's
#         three effects on (chorus, phaser, tremolo)
#   sox   sox's chorus, phaser and tremolo effects in one chain
#   calf  the Calf LV2 plug-ins MultiChorus, Phaser and Pulsator, chained with lv2file (one run
#         per plug-in, as lv2file takes one)
# Each is run RUNS times (default 5); the medians of the wall time and of the CPU time (user +
# system) are printed with the ratios ours / theirs (below 1: ours is faster). Then the browser
# preview's engine, the board's WebAssembly, under Node (tools/bench/browser-engine.js) and the
# stand-alone application's CPU share with its face open, idle and playing (tools/bench/editor-cpu.sh).
#
#   tools/bench/side-by-side.sh [RUNS]
#   KX_RENDER_TOOL=PATH tools/bench/side-by-side.sh   a render tool already built, e.g. in another tree
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
export CCACHE_BASEDIR="$root"

runs=${1:-5}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: ./run bench [RUNS]" >&2; exit 2; }

tools/install-missing.sh sox calf-plugins lv2file

# The render tool, built as `./run render` builds it.
tool=${KX_RENDER_TOOL:-build/tools/tandrel-render}
[[ -n ${KX_RENDER_TOOL:-} ]] || ./run render --help >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/pink.wav" synth 60 pinknoise pinknoise

calf=http://calf.sourceforge.net/plugins
render_ours() {
  if [[ -n ${KX_RENDER_TOOL:-} ]]; then
    "$tool" --quiet --set phOn=1 --set trOn=1 "$work/pink.wav" "$work/ours.wav"
  else
    ./run render --quiet --set phOn=1 --set trOn=1 "$work/pink.wav" "$work/ours.wav"
  fi
}
render_sox() {
  sox "$work/pink.wav" -b 32 -e floating-point "$work/sox.wav" \
      chorus 0.7 0.9 55 0.4 0.25 2 -t phaser 0.8 0.74 3 0.4 0.5 -t tremolo 5 60
}
render_calf() {
  lv2file --ignore-clipping -i "$work/pink.wav" -o "$work/calf1.wav" "$calf/MultiChorus" >/dev/null
  lv2file --ignore-clipping -i "$work/calf1.wav" -o "$work/calf2.wav" "$calf/Phaser" >/dev/null
  lv2file --ignore-clipping -i "$work/calf2.wav" -o "$work/calf.wav" "$calf/Pulsator" >/dev/null
}

# "wall cpu" in seconds for one run of a render function.
measure() {
  local TIMEFORMAT='%R %U %S' line
  line=$( { time "$1" >/dev/null 2>&1; } 2>&1 )
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$line"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A wall cpu
for name in ours sox calf; do
  "render_$name"   # once unmeasured: caches warm, files in place
  samples=$(for ((i = 0; i < runs; i++)); do measure "render_$name"; done)
  wall[$name]=$(cut -d' ' -f1 <<<"$samples" | median)
  cpu[$name]=$(cut -d' ' -f2 <<<"$samples" | median)
done

echo "60 s of stereo 48 kHz pink noise, chorus + phaser + tremolo; median of $runs runs"
echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
printf '%-6s %10s %10s %14s %14s\n' "" "wall (s)" "CPU (s)" "ours/it wall" "ours/it CPU"
for name in ours sox calf; do
  printf '%-6s %10.3f %10.3f %14.2f %14.2f\n' "$name" "${wall[$name]}" "${cpu[$name]}" \
    "$(awk -v a="${wall[ours]}" -v b="${wall[$name]}" 'BEGIN { print a / b }')" \
    "$(awk -v a="${cpu[ours]}" -v b="${cpu[$name]}" 'BEGIN { print a / b }')"
done

# What `./run render` adds before the tool starts, with nothing to rebuild: set-up and build checks.
start_ms() {
  local TIMEFORMAT='%R' i
  for ((i = 0; i < 11; i++)); do { time "$@" --help >/dev/null 2>&1; } 2>&1; done | median
}
echo
awk -v a="$(start_ms ./run render)" -v b="$(start_ms "$tool")" \
  'BEGIN { printf "./run render, nothing to rebuild: %.0f ms before the tool starts (median of 11)\n", 1000 * (a - b) }'

echo
cmake --build build --target kx_web_page >/dev/null   # the board's WebAssembly
node tools/bench/browser-engine.js 20 "$runs" | sed 's/^/browser engine under Node: /'
echo
tools/bench/editor-cpu.sh 3
