#!/usr/bin/env bash
# Runs the broadcast benchmarks between two network namespaces (as root): the benchmark is the
# sender in the first and starts its receivers and the raw TCP baseline in the second. Arguments
# go to the benchmark (--benchmark_format=json, --benchmark_filter=...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
bench="$build/bench/bench_BroadcastBench"
[[ -x "$bench" ]] || { echo "bench-broadcast: build first (scripts/build.sh): no $bench" >&2; exit 2; }
exec "$root/scripts/with-netns.sh" bash -c '
  [[ -n "${VX_NETNS_PID1:-}" ]] || { echo "bench-broadcast: the namespaces could not be made" >&2; exit 1; }
  exec nsenter -t "$VX_NETNS_PID1" -m -n -u -- "$@"' bench "$bench" "$@"
