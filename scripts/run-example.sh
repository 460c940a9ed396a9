#!/usr/bin/env bash
# Installs what is missing, builds, and plays a bundled example (examples/NAME/NAME.json, "counter"
# by default): the description is built into a document in build/examples/ and opened in the
# player. On a machine without a display the example runs headless instead, and its values are
# printed at a few moments of document time.
#
#   scripts/run-example.sh [NAME]      e.g. counter, arithmetic, loop, sequencer, bubble,
#                                      broadcast-sender, broadcast-receiver, iteration, clones,
#                                      lists
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
name=${1:-counter}
description="$root/examples/$name/$name.json"
if [[ ! -f "$description" ]]; then
  echo "run-example: no example '$name'; the examples are:" >&2
  for d in "$root"/examples/*/; do
    n=$(basename "$d")
    [[ -f "$d/$n.json" ]] && echo "  $n" >&2
  done
  exit 2
fi

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

tool="$build/tools/vexilo-tool"
player="$build/src/app/vexilo"
mkdir -p "$build/examples"
document="$build/examples/$name.pft"
# Every named node of the description, in its order.
names=$(sed -n 's/.*"name": *"\([^"]*\)".*/\1/p' "$description" | awk '!seen[$0]++')
prints=()
for n in $names; do prints+=(--print "$n"); done

echo "== vexilo-tool build $description -o $document"
if ! "$tool" build "$description" -o "$document"; then
  # The broadcast examples hold Data constants, which document files do not keep.
  echo "== the example does not fit in a document file: running its description for 30 s"
  exec "$tool" run "$description" --seconds 30 --every 1 "${prints[@]}"
fi

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && [[ -x "$player" ]]; then
  echo "== $player $document"
  exec "$player" "$document"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "== no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the example headless"
else
  echo "== the player was not built ($player): running the example headless"
fi
for seconds in 0 1.25 2.75; do
  echo "-- after $seconds s of document time"
  "$tool" run "$document" --seconds "$seconds" "${prints[@]}" 2>/dev/null
done
