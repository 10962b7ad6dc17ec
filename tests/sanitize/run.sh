#!/usr/bin/env bash
# The checked builds, each in a tree of its own beside `build`:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer over every native test program, the
#               editor's end-to-end test and the plug-ins in a JUCE host among them (on a virtual
#               display), and the five fuzz targets, each for a short run over its seed corpus
#               with its dictionary
#   build-tsan  ThreadSanitizer over the test that plays audio while the message thread works
# JUCE is compiled inside each tree with the same checks. Both trees use clang, for libFuzzer.
#
#   tests/sanitize/run.sh                     everything above (./test runs this)
#   tests/sanitize/run.sh fuzz NAME SECONDS   one fuzz target (state, messages, bridge, audio or input) for longer
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

# Clones share the compiler cache: paths relative to the checkout, and the build folder left out
# of the hash (line tables would otherwise put it there).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitize/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# The fuzz targets, the seconds each gets in a full run (KX_FUZZ_SECONDS sets one time for all),
# its longest input, the seconds one input may take, its dictionary and the seeds it starts from.
# The parsers' targets (state, messages) get through thousands of inputs a second and most of the
# time; the longest inputs hold the seeds that once crashed the state loader. An input file takes
# the reader and libsndfile a few milliseconds: a second is a hang.
fuzz_targets=(state messages bridge audio input)
declare -A fuzz_time=([state]=75 [messages]=60 [bridge]=40 [audio]=40 [input]=40)
# In a full run each target tries a fixed number of inputs from a fixed seed and an empty scratch
# corpus, about its seconds above on this machine, so that a run's verdict is the same on every
# machine and every run: a finding is a fault of the change, never of the day's luck. Looking
# further, with inputs of chance, is `./run fuzz NAME SECONDS`. The time bound only stops a
# machine far slower than this one.
declare -A fuzz_runs=([state]=200000 [messages]=24000 [bridge]=2000 [audio]=1200 [input]=6000)
declare -A fuzz_max_len=([state]=262144 [messages]=65536 [bridge]=65536 [audio]=16384 [input]=8192)
declare -A fuzz_timeout=([state]=20 [messages]=20 [bridge]=20 [audio]=20 [input]=5)
declare -A fuzz_dict=([state]=xml [messages]=json [bridge]=json [input]=chunks)
declare -A fuzz_seeds=([state]=state [messages]=bridge [bridge]=bridge [audio]=audio [input]=input)
asan_tests=(shell frame board edition editor render stress threads)

configure() {
  local dir=$1
  shift
  if [[ ! -f $dir/build.ninja ]]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DKX_WERROR=ON \
          -DKX_JUCE_DIR="$root/build/_deps/juce" "$@" >/dev/null
  fi
}

build() {
  local dir=$1
  shift
  echo "sanitize: building $* in $dir" >&2
  cmake --build "$dir" -j"$(nproc)" --target "$@" >"$dir/last-build.log" 2>&1 \
    || { tail -40 "$dir/last-build.log" >&2; return 1; }
}

# One fuzz target: for `seconds` with inputs of chance, or (`fixed`) its fixed number of inputs from
# a fixed seed. New inputs go to a scratch folder in the tree, the committed seeds are read only. A
# finding is written to the tree as crash-* (or leak-*, timeout-*).
fuzz() {
  local name=$1 seconds=$2 mode=${3:-}
  local corpus="build-asan/fuzz/$name"
  local dict=() budget=(-max_total_time="$seconds")
  [[ -n ${fuzz_dict[$name]:-} ]] && dict=(-dict="$root/tests/fuzz/${fuzz_dict[$name]}.dict")
  if [[ $mode == fixed ]]; then
    rm -rf "$corpus"
    budget=(-seed=1 -runs="${fuzz_runs[$name]}" -max_total_time=$((4 * seconds)))
    echo "sanitize: fuzzing $name, ${fuzz_runs[$name]} inputs" >&2
  else
    echo "sanitize: fuzzing $name for ${seconds}s" >&2
  fi
  mkdir -p "$corpus"
  (cd build-asan/fuzz && "$root/build-asan/tests/fuzz/kx-fuzz-$name" "${budget[@]}" \
     -timeout="${fuzz_timeout[$name]}" -rss_limit_mb=4096 -max_len="${fuzz_max_len[$name]}" "${dict[@]}" -print_final_stats=1 \
     -artifact_prefix="$name-" "$name" "$root/tests/fuzz/corpus/${fuzz_seeds[$name]}" >"$name.log" 2>&1) \
    || { tail -60 "build-asan/fuzz/$name.log" >&2; return 1; }
  grep -h "stat::number_of_executed_units\|stat::average_exec_per_sec\|stat::new_units_added" "build-asan/fuzz/$name.log" \
    | sed 's/^/  /' >&2
}

if [[ ${1:-} == fuzz ]]; then
  [[ $# -eq 3 && " ${fuzz_targets[*]} " == *" $2 "* && $3 =~ ^[1-9][0-9]*$ ]] \
    || { echo "usage: ./run fuzz {$(IFS='|'; echo "${fuzz_targets[*]}")} SECONDS" >&2; exit 2; }
  configure build-asan -DKX_SANITIZE=address,undefined -DKX_FUZZ=ON
  build build-asan "kx-fuzz-$2"
  fuzz "$2" "$3"
  exit 0
fi

status=0

configure build-asan -DKX_SANITIZE=address,undefined -DKX_FUZZ=ON
build build-asan "${asan_tests[@]/#/kx-tests-}" kx-tests-e2e kx-tests-hosts tandrel-render "${fuzz_targets[@]/#/kx-fuzz-}"
for area in "${asan_tests[@]}"; do
  echo "sanitize: address,undefined: $area" >&2
  build-asan/tests/kx-tests-"$area" --gtest_brief=1 >"build-asan/$area.log" 2>&1 \
    || { tail -60 "build-asan/$area.log" >&2; status=1; }
done

# The editor with its real web view, on a virtual display. The program also runs as the web view's
# child process, where LeakSanitizer's tracer cannot work: leaks are left to the programs above.
echo "sanitize: address,undefined: e2e" >&2
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
  xvfb-run -a -s "-screen 0 1280x800x24" build-asan/tests/e2e/kx-tests-e2e --gtest_brief=1 >build-asan/e2e.log 2>&1 \
  || { tail -60 build-asan/e2e.log >&2; status=1; }
# Both plug-ins in a JUCE host of our own, on a virtual display; LeakSanitizer stays on, as the
# host and the plug-ins are this one process.
echo "sanitize: address,undefined: hosts" >&2
xvfb-run -a -s "-screen 0 1280x800x24" build-asan/tests/hosts/juce/kx-tests-hosts --gtest_brief=1 >build-asan/hosts.log 2>&1 \
  || { tail -60 build-asan/hosts.log >&2; status=1; }
for name in "${fuzz_targets[@]}"; do
  if [[ -n ${KX_FUZZ_SECONDS:-} ]]; then
    fuzz "$name" "$KX_FUZZ_SECONDS" || status=1
  else
    fuzz "$name" "${fuzz_time[$name]}" fixed || status=1
  fi
done

configure build-tsan -DKX_SANITIZE=thread
build build-tsan kx-tests-threads
echo "sanitize: thread: threads" >&2
build-tsan/tests/kx-tests-threads --gtest_brief=1 >build-tsan/threads.log 2>&1 \
  || { tail -60 build-tsan/threads.log >&2; status=1; }

exit $status
