#!/usr/bin/env bash
# Builds the engine tests with ThreadSanitizer in a build folder of their own (build-tsan/, or
# $VX_TSAN_BUILD_DIR) and runs them; any report fails the run. Extra arguments go to the test
# program (for example --gtest_filter=Engine*).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_TSAN_BUILD_DIR:-$root/build-tsan}
jobs=$(nproc 2>/dev/null || echo 2)
targets=(vx_core_tests vx_flow_tests vx_network_tests)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVX_SANITIZE_THREAD=ON -DVX_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}" vx_network_peer
status=0
for t in "${targets[@]}"; do
  echo "== $t (ThreadSanitizer)"
  # The network tests start their peers (built with the sanitizer too) on loopback; the two-host
  # tests skip here.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$build/tests/$t" "$@" || status=1
done
exit $status
