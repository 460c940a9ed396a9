#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the layer check (no include points up),
# the unit and integration tests (those
# that need a display under one Xvfb server for the whole run), a ThreadSanitizer build of the
# engine tests, and a fuzzing smoke of the archive reader, the document load and descriptions.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
"$root/scripts/install-deps.sh" || exit 1
"$root/scripts/build.sh" || exit 1

status=0
step() {
  echo "== $*"
  "$@" || { echo "== FAILED: $*"; status=1; }
}
step "$root/scripts/check-layers.sh"
step "$root/scripts/with-xvfb.sh" ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
[[ -x "$root/scripts/tsan.sh" ]] && step "$root/scripts/tsan.sh"
step "$root/scripts/fuzz-smoke.sh" 120
exit $status
