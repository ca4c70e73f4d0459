#!/usr/bin/env bash
# Sets up what is missing, builds Nemuralto, then starts it (run), runs every test (test) or makes
# the Debian package (package).
#   ./build.sh run      build and start the program
#   ./build.sh test     build and run all tests, a short run of each fuzz target (clang), then all tests again
#                       with address and undefined-behaviour sanitizers
#   ./build.sh package  build and make build/nemuralto_<version>_amd64.deb, then check it with lintian
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
case "$mode" in run|test|package) ;; *) echo "usage: $0 run|test|package" >&2; exit 2 ;; esac

packages=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev fonts-ipafont-gothic
          libbenchmark-dev ccache xvfb xauth xdotool qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev
          libqt6sql6-sqlite dpkg-dev file)
[ "$mode" = package ] && packages+=(lintian)
# clang and its libFuzzer runtime build the fuzz targets.
[ "$mode" = test ] && packages+=(clang-format git clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Reuse compiled files across clones of the project, precompiled headers included.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

configure_and_build() { # dir, extra cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" -DNEMU_WERROR=$werror "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

if [ "$mode" = run ]; then
  configure_and_build build
  cd build/bin
  # Without a display the program runs on a virtual one.
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting on a virtual X display (xvfb-run)."
    exec xvfb-run -a ./nemuralto
  fi
  exec ./nemuralto
fi

if [ "$mode" = package ]; then
  configure_and_build build
  cd build
  cpack -G DEB
  # An error fails the command; warnings and notes are only shown.
  lintian --display-info nemuralto_*_amd64.deb
  exit
fi

# Every C++ file of the tree is formatted by .clang-format: a changed file that is not stops the
# tests before anything is built (clang-format -i FILE formats it).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
  if ! clang-format --dry-run -Werror "${sources[@]}" 2>/tmp/nemu-format.$$; then
    echo "Not formatted (clang-format -i FILE):" >&2
    grep -o '^[^:]*\.\(cpp\|h\):' /tmp/nemu-format.$$ | sort -u | tr -d ':' >&2
    rm -f /tmp/nemu-format.$$
    exit 1
  fi
  rm -f /tmp/nemu-format.$$
fi

configure_and_build build
(cd build && QT_QPA_PLATFORM=offscreen ctest -j"$jobs" --output-on-failure -LE fuzz)

# The fuzz targets, built with clang into build-fuzz/: a short run of each (a few seconds). A target
# that cannot be built is named and fails the tests, as a target that finds a fault does.
if ! cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null; then
  echo "The fuzz targets cannot be configured with clang++." >&2
  exit 1
fi
fuzz_failed=()
for source in fuzz/*_fuzz.cpp; do
  target=$(basename "$source" _fuzz.cpp)
  if ! cmake --build build-fuzz -j"$jobs" --target "nemu_fuzz_$target"; then
    echo "The fuzz target $target cannot be built." >&2
    fuzz_failed+=("$target")
  fi
done
(cd build-fuzz && ctest -j"$jobs" --output-on-failure -L fuzz) || fuzz_failed+=(run)
if ((${#fuzz_failed[@]})); then
  echo "Fuzzing failed: ${fuzz_failed[*]}" >&2
  exit 1
fi
# Debug: the engine's assertions are on as well.
configure_and_build build-asan -DNEMU_SANITIZE=ON -DNEMU_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest -j"$jobs" --output-on-failure -LE fuzz)
