#!/usr/bin/env bash
# Installs what is missing, builds, and shows a bundled example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
example="$root/examples/archives/hello.archive"
echo "== vexilo-tool dump $example"
"$root/build/tools/vexilo-tool" dump "$example"
