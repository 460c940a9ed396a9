#!/usr/bin/env bash
# Builds the archive reader's fuzz target with clang in its own folder and runs it for a while.
# usage: scripts/fuzz-smoke.sh [seconds, default 60] [more libFuzzer options...]
# The seed corpus is the shared typed-archive fixtures when present; new inputs go to
# fuzz/corpus-run/ (not tracked). Crashes are written to the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))

# Clang's warnings differ from g++'s, which the project's -Werror is kept for.
env -u CI cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON -DVX_TESTS=OFF -DVX_BENCH=OFF -DVX_WERROR=OFF >/dev/null
cmake --build "$build" --target fuzz_typed_unarchiver -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

corpus=$root/fuzz/corpus-run/typed-unarchiver
mkdir -p "$corpus"
seeds=()
for d in "$root/../shared/fixtures/typedstream/foundation" "$root/../shared/fixtures/typedstream/messages"; do
  [[ -d "$d" ]] && seeds+=("$d")
done
cd "$build"
exec "$build/fuzz/fuzz_typed_unarchiver" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$@" "$corpus" "${seeds[@]}"
