#!/usr/bin/env bash
# Builds the engine tests with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer in a
# build folder of their own (build-asan/, or $VX_ASAN_BUILD_DIR) and runs them; a leak, a bad
# access or undefined behaviour fails the run. Extra arguments go to the test program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_ASAN_BUILD_DIR:-$root/build-asan}
jobs=$(nproc 2>/dev/null || echo 2)
targets=(vx_core_tests)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVX_SANITIZE_ADDRESS=ON -DVX_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
status=0
for t in "${targets[@]}"; do
  echo "== $t (AddressSanitizer, LeakSanitizer, UBSan)"
  ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 ${ASAN_OPTIONS:-}" \
  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}" \
    "$build/tests/$t" "$@" || status=1
done
exit $status
