#!/usr/bin/env bash
# What the stand-alone application costs with its face open: the CPU time (user + system) of the
# application and every process it started (the web view's child, the web engine's processes), as
# a share of one core, over SECONDS (default 20) of wall time, under Xvfb (software rendering).
#   idle     no sound device at all, the face open
#   playing  a sound device that takes the output at 48 kHz in real time and gives pink noise as
#            input, so the engine reports sound and the scene moves with it (the Motion setting
#            Full, the default)
#   calm, still  the same with the Motion setting Calm or Still (kept in the state the application
#            starts with)
#   minimised    playing (Full), the window minimised by the window manager (openbox)
#   instances    our JUCE host (kx-editors-host) with one instance of the VST3 and then four, each
#                editor open, sound through all; the memory (RSS, PSS) as each editor opens
# Each phase is measured RUNS times (default 3) in one run of the application; the medians are
# printed as one line: "editor idle X % playing Y % calm Z % still S % minimised M % host one O %
# four F %".
#
#   tools/bench/editor-cpu.sh [RUNS]
#   KX_EDITION=lite|full   the edition whose application is measured (default lite)
#   KX_APP=PATH   an application of that edition already built (default the edition's, built here)
#   KX_BENCH_SECONDS=N   the length of one measurement
#   KX_BENCH_THREADS=1   each window's shares per thread on standard error, not per process
#   KX_BENCH_PHASES="idle playing calm still minimised instances"   the phases to measure (all by default)
#
# The sound device is ALSA's file plugin over its null device: the output goes to a pipe read at
# the real rate by a small reader outside the application, so the audio thread runs at its real
# pace; the input comes from a file of pink noise.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
export CCACHE_BASEDIR="$root"

runs=${1:-3}
case ${KX_EDITION:-lite} in
  lite) target=lumenor-tandrel-lite product="Lumenor Tandrel Lite" board=() ;;
  full) target=lumenor-tandrel product="Lumenor Tandrel" board=(--board) ;;
  *) echo "KX_EDITION is lite or full" >&2; exit 2 ;;
esac
secs=${KX_BENCH_SECONDS:-20}
[[ $runs =~ ^[1-9][0-9]*$ && $secs =~ ^[1-9][0-9]*$ ]] || { echo "usage: tools/bench/editor-cpu.sh [RUNS]" >&2; exit 2; }

if [[ -z ${KX_BENCH_IN_XVFB:-} ]]; then
  tools/install-missing.sh xvfb xauth sox openbox x11-utils xdotool
  if [[ -z ${KX_APP:-} ]]; then
    cmake --build build -j"$(nproc)" --target "$target" >/dev/null
  fi
  cmake --build build -j"$(nproc)" --target kx-editors-host tandrel-render >/dev/null
  KX_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

app=$(realpath "${KX_APP:-build/$target}")
# A window manager, so that the window can be minimised as a user does.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
hz=$(getconf CLK_TCK)
rate=48000
work=$(mktemp -d)
pids=()
cleanup() {
  kill "$wm" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The process and all its descendants, one id a line.
tree() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { for (p in parent) { q = p; while (q != "" && q != 0 && q != root) q = parent[q]; if (q == root) print p } }'
}

# Clock ticks of user and system time used so far by the process and its descendants, one line
# each: "id name ticks". With KX_BENCH_THREADS=1 one line a thread, named "process/thread", so that
# a share can be traced to the thread that spent it (a thread that ends within a window is lost).
ticks() {
  local p f proc
  for p in $(tree "$1"); do
    proc=$(cat "/proc/$p/comm" 2>/dev/null) || continue
    [[ $p == "$1" ]] && proc=application
    for f in $([[ -n ${KX_BENCH_THREADS:-} ]] && echo /proc/$p/task/*/stat || echo /proc/$p/stat); do
      statTicks "$f" "$proc"
    done
  done
}

# One line of ticks from a stat file: for a thread's, named after the process and the thread.
statTicks() {
  local f name id
  f=$(cat "$1" 2>/dev/null) || return 0
  id=${f%% *}
  name=${f#*(}
  name=${name%%) *}
  # A thread that was never named carries the process's name: told apart by its id.
  if [[ $1 == */task/* ]]; then
    local pid=${1#/proc/}
    pid=${pid%%/*}
    [[ $id != "$pid" && $name == "$(cat "/proc/$pid/comm" 2>/dev/null)" ]] && name="$name:$id"
    name="$2/$name"
  else
    name=$2
  fi
  f=${f##*) }   # past the command's name, which may hold spaces
  read -r -a fields <<<"$f"
  echo "$id ${name// /_} $((fields[11] + fields[12]))"
}

# The application started with a home of its own; waits for the web engine and lets the face settle.
start() {
  local home=$1
  HOME=$home XDG_CONFIG_HOME=$home/.config LIBGL_ALWAYS_SOFTWARE=1 ALSA_CONFIG_PATH=$home/alsa.conf \
    "$app" >"$home/app.log" 2>&1 &
  apppid=$!
  pids+=("$apppid")
  for _ in $(seq 300); do
    tree "$apppid" | xargs -r -I{} cat /proc/{}/comm 2>/dev/null | grep -q '^WebKitWebProces' && break
    sleep 0.1
  done
  sleep 10   # the page loads, the fonts arrive, the flowers open
}

# Median over RUNS windows of the CPU share, in per cent of one core. Each window's share per
# process name goes to standard error, so that a change can be traced to the process it touched.
measure() {
  local phase=$1 i
  for ((i = 0; i < runs; i++)); do
    ticks "$2" >"$work/before"; sleep "$secs"; ticks "$2" >"$work/after"
    awk -v hz="$hz" -v s="$secs" -v phase="$phase" '
      NR == FNR { before[$1] = $3; next }
      { used = $3 - ($1 in before ? before[$1] : 0); share[$2] += used; total += used }
      END {
        line = ""
        for (n in share) if (share[n] > 0) line = line sprintf(" %s %.1f", n, 100 * share[n] / hz / s)
        printf "%s:%s\n", phase, line > "/dev/stderr"
        printf "%.1f\n", 100 * total / hz / s
      }' "$work/before" "$work/after"
  done | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

phases=" ${KX_BENCH_PHASES:-idle playing calm still minimised instances} "
idle=- playing=- calm=- still=- minimised=- one=- four=-

# The application's settings entry for a plug-in state whose face text holds a Motion choice: the
# state the render tool saves, its face text set, in the framework's own base-64 form. The block is
# the framework's: a magic, the XML's length (its closing zero not counted), the XML, a zero. The
# render tool loads the block first, so that a state the plug-in would refuse stops the bench.
motionState() {
  local input=$work/state-in.wav
  sox -n -r $rate -c 2 "$input" trim 0 0.01
  build/tools/tandrel-render "${board[@]}" --save-state "$work/state.bin" "$input" "$work/state-out.wav" >/dev/null 2>&1
  python3 - "$work/state.bin" "$1" "$work/motion.bin" <<'PY'
import struct, sys
block = open(sys.argv[1], 'rb').read()
xml = block[8:8 + struct.unpack('<I', block[4:8])[0]].decode()
xml = xml.replace('ui=""', 'ui="{&quot;motion&quot;:&quot;%s&quot;}"' % sys.argv[2], 1).encode()
open(sys.argv[3], 'wb').write(b'VC2!' + struct.pack('<I', len(xml)) + xml + b'\0')
PY
  build/tools/tandrel-render "${board[@]}" --quiet --state "$work/motion.bin" "$input" "$work/state-out.wav" >&2 \
    || { echo "the state with Motion $1 does not load" >&2; exit 1; }
  python3 - "$work/motion.bin" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
table = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'
bits = int.from_bytes(data, 'little')
chars = (len(data) * 8 + 5) // 6
print('%d.%s' % (len(data), ''.join(table[(bits >> (6 * i)) & 63] for i in range(chars))))
PY
}

# Idle: an empty sound configuration, so no device opens.
measureIdle() {
  mkdir -p "$work/idle/.config"
  : >"$work/idle/alsa.conf"
  start "$work/idle"
  idle=$(measure idle "$apppid")
  stop "$apppid"
}

# Playing: the paced device, chosen in the application's settings with its input let through.
#   measurePlaying PHASE [MOTION] [minimised]
measurePlaying() {
  local phase=$1 motion=${2:-} home=$work/$1 state=""
  mkdir -p "$home/.config"
  if [[ -n $motion ]]; then
    local encoded
    encoded=$(motionState "$motion") || exit 1
    state="<VALUE name=\"filterState\" val=\"$encoded\"/>"
  fi
  sox -n -r $rate -c 2 -b 32 -e floating-point -t raw "$home/in.raw" synth $((runs * secs + 60)) pinknoise vol 0.5
  mkfifo "$home/out.fifo"
  cat >"$home/alsa.conf" <<EOF
pcm.default {
  type asym
  playback.pcm { type file; slave.pcm { type null }; file "$home/out.fifo"; format raw }
  capture.pcm { type file; slave.pcm { type null }; file "/dev/null"; infile "$home/in.raw"; format raw }
}
EOF
  cat >"$home/.config/$product.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
  $state
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Default ALSA Output" audioInputDeviceName="Default ALSA Input"
                 audioDeviceRate="$rate.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
EOF
  # The reader: takes the output as fast as a sound card would (stereo 32-bit float), reopening
  # the pipe whenever the application closes and opens its device again.
  node -e '
    const fs = require("fs"), [fifo, bytesPerSecond] = [process.argv[1], Number(process.argv[2])];
    const buf = Buffer.alloc(1 << 16);
    for (;;) {
      const fd = fs.openSync(fifo, "r"), t0 = Date.now();
      let got = 0, n = 1;
      while (n > 0) {
        const ahead = got - (Date.now() - t0) / 1000 * bytesPerSecond;
        if (ahead > 0) Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, Math.ceil(1000 * ahead / bytesPerSecond));
        n = fs.readSync(fd, buf, 0, 8192);
        got += n;
      }
      fs.closeSync(fd);
    }' "$home/out.fifo" $((rate * 2 * 4)) &
  pids+=("$!")
  start "$home"
  if [[ ${3:-} == minimised ]]; then
    xdotool search --pid "$apppid" --onlyvisible --name . windowminimize >/dev/null 2>&1 || echo "could not minimise the window" >&2
    sleep 1
  fi
  printf -v "$phase" '%s' "$(measure "$phase" "$apppid")"
  grep -qi "error\|fail" "$home/app.log" && sed 's/^/app: /' "$home/app.log" >&2
  stop "$apppid"
  kill "${pids[-2]}" 2>/dev/null || true   # its reader
}

# The resident memory of the process and its descendants, in MB: "RSS PSS" (PSS shares each page
# among the processes that map it, so that the libraries they share count once).
memory() {
  local p
  for p in $(tree "$1"); do cat "/proc/$p/smaps_rollup" 2>/dev/null; done |
    awk '$1 == "Rss:" { r += $2 } $1 == "Pss:" { s += $2 } END { printf "%.0f %.0f\n", r / 1024, s / 1024 }'
}

# Several instances in our JUCE host, each editor open, sound through all: the CPU share with one
# and with four, and the memory as each editor opens (to standard error: "memory: K editors ...").
measureInstances() {
  local n host=build/tests/hosts/juce/kx-editors-host out
  for n in 1 4; do
    out=$work/host-$n.out
    : >"$out"
    LIBGL_ALWAYS_SOFTWARE=1 "$host" "$n" >"$out" 2>"$work/host-$n.log" &
    local hostpid=$!
    pids+=("$hostpid")
    local seen=0
    for _ in $(seq 1200); do
      local lines
      lines=$(grep -c '^loaded \|^open ' "$out" || true)
      while ((seen < lines)); do
        seen=$((seen + 1))
        echo "memory: $(sed -n "${seen}p" "$out" | sed 's/loaded \(.*\)/\1 instances, the last without its editor/; s/open \(.*\)/\1 instances, each editor open/'): RSS and PSS (MB) $(memory "$hostpid")" >&2
      done
      grep -q '^all open' "$out" && break
      kill -0 "$hostpid" 2>/dev/null || break
      sleep 0.1
    done
    grep -q '^all open' "$out" || { sed 's/^/host: /' "$work/host-$n.log" >&2; echo "the host did not open its editors" >&2; exit 1; }
    if ((n == 1)); then one=$(measure one "$hostpid"); else four=$(measure four "$hostpid"); fi
    stop "$hostpid"
  done
}

[[ $phases == *" idle "* ]] && measureIdle
[[ $phases == *" playing "* ]] && measurePlaying playing
[[ $phases == *" calm "* ]] && measurePlaying calm calm
[[ $phases == *" still "* ]] && measurePlaying still still
[[ $phases == *" minimised "* ]] && measurePlaying minimised "" minimised
[[ $phases == *" instances "* ]] && measureInstances
echo "editor idle $idle % playing $playing % calm $calm % still $still % minimised $minimised % host one $one % four $four %"
