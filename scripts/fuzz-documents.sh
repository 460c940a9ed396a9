#!/usr/bin/env bash
# Builds the document-load fuzz target with clang in its own folder and runs it for a while: any
# bytes loaded as a whole document (in either format) and into an open one, with every engine
# class. The seeds are the bundled examples, written in both formats by the regular build's tool.
# New inputs go to fuzz/corpus-run/document-load/ (not tracked); crashes are written to the fuzz
# build folder.
# usage: scripts/fuzz-documents.sh [seconds, default 300] [more libFuzzer options, e.g. -fork=8]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-300}
shift $(( $# > 0 ? 1 : 0 ))

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
tool=${VX_BUILD_DIR:-$root/build}/tools/vexilo-tool

env -u CI cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON -DVX_TESTS=OFF -DVX_BENCH=OFF -DVX_WERROR=OFF >/dev/null
cmake --build "$build" --target fuzz_document_load -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

seeds=$build/document-seeds
mkdir -p "$seeds"
for d in "$root"/examples/*/; do
  n=$(basename "$d")
  [[ -f "$d/$n.json" ]] || continue
  # The broadcast examples hold Data constants, which no document file keeps: they seed nothing.
  "$tool" build "$d/$n.json" -o "$seeds/$n.pft" >/dev/null 2>&1 || continue
  "$tool" build "$d/$n.json" -o "$seeds/$n.cft" --compact >/dev/null
done
corpus=$root/fuzz/corpus-run/document-load
mkdir -p "$corpus"
cd "$build"
exec "$build/fuzz/fuzz_document_load" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
  -print_final_stats=1 "$@" "$corpus" "$seeds"
