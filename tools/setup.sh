#!/usr/bin/env bash
# Brings a Debian 12 machine to the point where the project builds: the Debian packages that are
# missing, JUCE's module sources, and a configured build tree. Each step is skipped when done.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${KX_BUILD_DIR:-build}

packages=(
  g++ cmake ninja-build ccache pkg-config patch        # toolchain; patch applies our fixes to JUCE
  clang-14 libclang-rt-14-dev                          # the checked builds: sanitizers, libFuzzer
  libgtest-dev libbenchmark-dev                        # tests and benchmarks
  libasound2-dev libfreetype-dev libfontconfig1-dev    # JUCE: audio devices, fonts
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev        # JUCE: images, compression, FLAC files
  libwebkit2gtk-4.1-dev libgtk-3-dev                   # JUCE: the web view (loaded at run time)
  libsndfile1-dev sox                                  # the render tool reads audio files; sox: its tests' peer
  chromium                                             # the page's browser tests
  emscripten                                           # the preview's engine: the board's C++ as WebAssembly
                                                       # (works offline: its library cache comes built)
  xvfb xauth libxtst-dev xdotool                       # the editor's end-to-end tests on a virtual display; xdotool
                                                       # drags a host's window to other shapes and moves knobs
  openbox x11-utils                                    # a window manager to minimise the editor with; xprop sees it
                                                       # start
  xsettingsd                                           # says the display's scale is 2, for the HiDPI test
  lilv-utils lv2-dev sordi jalv jackd2 ardour          # hosts the plug-ins are tested in; sordi reads their Turtle
  liblilv-dev                                          # the LV2 host test's own small host, on lilv
)
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

# Everything the checks below depend on: the package list, the machine's installed packages (dpkg's
# status file changes with every install or removal), the pinned npm packages, the fetched JUCE
# version with its fixes, whether the build tree is configured, and this script. When none of it
# changed since the checks last passed, they are skipped: a warm `./run` starts at once.
checked="$build_dir/.setup-checked"
inputs() {
  {
    printf '%s\n' "${packages[@]}"
    stat -c '%n %Y %s' /var/lib/dpkg/status package-lock.json tools/setup.sh tools/install-missing.sh \
                       tools/fetch-juce.sh tools/juce-patches/*.patch node_modules/.package-lock.json 2>&1
    cat "$build_dir/_deps/juce/.version" "$build_dir/_deps/juce/.patches" 2>&1
    [[ -f $build_dir/build.ninja ]] && echo configured
  } | md5sum
}
[[ -f $checked && $(<"$checked") == "$(inputs)" ]] && exit 0

tools/install-missing.sh "${packages[@]}"

tools/fetch-juce.sh "$build_dir/_deps/juce"
echo "setup: JUCE modules $(cat "$build_dir/_deps/juce/.version")" >&2

# The page's fonts and its browser-test driver, pinned in package-lock.json.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  echo "setup: installing the page's npm packages" >&2
  npm ci --no-audit --no-fund --loglevel=error >&2
fi
if [[ ! -f $build_dir/build.ninja ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_WERROR=ON \
        -DKX_JUCE_DIR="$PWD/$build_dir/_deps/juce" >/dev/null
fi

# Written last, once every step has passed.
inputs >"$checked"
