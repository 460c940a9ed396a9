#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and integration tests, a
# ThreadSanitizer build of the engine tests, and a short fuzzing smoke of the archive reader.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

status=0
( cd "$root/build" && ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" ) || status=1

"$root/scripts/fuzz-smoke.sh" 30 || status=1
exit $status
