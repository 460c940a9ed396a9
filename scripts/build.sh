#!/usr/bin/env bash
# Configures and builds Vexilo into build/ (or $VX_BUILD_DIR); arguments go to the configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VX_BUILD_TYPE:-Release} "$@" >/dev/null
# VX_BUILD_TARGETS (names separated by spaces) builds only those targets and what they need.
read -r -a targets <<<"${VX_BUILD_TARGETS:-}"
cmake --build "$build" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
