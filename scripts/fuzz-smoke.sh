#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own folder and runs each for a share of the time:
# the archive reader, the whole load of a document file, and descriptions through build, describe
# and build again.
# usage: scripts/fuzz-smoke.sh [seconds in all, default 120] [more libFuzzer options...]
# The seeds are in the repository (fuzz/seeds: the examples as documents in both formats and as
# descriptions, and the damaged inputs that once showed a fault), with the shared typed-archive
# fixtures when they are present. New inputs go to fuzz/corpus-run/ (not tracked); crashes are
# written to the fuzz build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-120}
shift $(( $# > 0 ? 1 : 0 ))
share=$(( seconds / 3 > 10 ? seconds / 3 : 10 ))

# Clang's warnings differ from g++'s, which the project's -Werror is kept for.
env -u CI cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON -DVX_TESTS=OFF -DVX_BENCH=OFF -DVX_WERROR=OFF >/dev/null
cmake --build "$build" --target fuzz_typed_unarchiver fuzz_document_load fuzz_description \
  -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

seeds=$root/fuzz/seeds
shared=()
for d in "$root/../shared/fixtures/typedstream/foundation" "$root/../shared/fixtures/typedstream/messages"; do
  [[ -d "$d" ]] && shared+=("$d")
done
run() {
  local target=$1 name=$2
  shift 2
  local corpus=$root/fuzz/corpus-run/$name
  mkdir -p "$corpus"
  echo "== fuzzing $name for ${share}s"
  (cd "$build" && "$build/fuzz/$target" -max_total_time="$share" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 "${options[@]}" "$corpus" "$@") 2>&1 | grep -v '^Document run loop did terminate$'
  return "${PIPESTATUS[0]}"
}
options=("$@")
status=0
run fuzz_typed_unarchiver typed-unarchiver "$seeds/documents" "${shared[@]}" || status=1
run fuzz_document_load document-load "$seeds/documents" || status=1
run fuzz_description description "$seeds/description" || status=1
exit $status
