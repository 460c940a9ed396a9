#!/usr/bin/env bash
# Installs what is missing, builds, and plays a bundled example (examples/NAME/NAME.json, "scene"
# by default): the description is built into a document in build/examples/ and opened in the
# player. On a machine without a display the example runs headless instead, and its values are
# printed at a few moments of document time.
#
# An example with a scene opens its scene window; without a display its frames are written as
# PNG files by vexilo-tool render.
#
#   scripts/run-example.sh [NAME]      e.g. scene, geometry, counter, arithmetic, loop, sequencer,
#                                      bubble, broadcast-sender, broadcast-receiver, iteration,
#                                      clones, lists
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
name=${1:-scene}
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
# Only the player and the tool: the tests and benchmarks are for scripts/test.sh.
VX_BUILD_TARGETS="vexilo vexilo-tool" "$root/scripts/build.sh"

tool="$build/tools/vexilo-tool"
player="$build/src/app/vexilo"
mkdir -p "$build/examples"
has_display() { [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; }

document="$build/examples/$name.pft"
echo "== vexilo-tool build $description -o $document"
built=true
"$tool" build "$description" -o "$document" || built=false
# A description holding a Data constant does not fit in a document file: it is played itself.
$built || echo "== no document was built (see above): playing the description itself"

if grep -q '"Scenic"' "$description"; then
  source=$document
  $built || source=$description
  if has_display && [[ -x "$player" ]]; then
    echo "== $player $source"
    exec "$player" "$source"
  fi
  frames="$build/examples/$name-frames"
  rm -rf "$frames"
  echo "== no display: vexilo-tool render $source --frames 25 --seconds-per-frame 0.1 --out $frames"
  if ! "$tool" render "$source" --frames 25 --seconds-per-frame 0.1 --out "$frames" >/dev/null; then
    echo "run-example: vexilo-tool render failed (see above)" >&2
    exit 1
  fi
  echo "the scene's frames (2.5 s of document time, one every 0.1 s) are in $frames:"
  ls "$frames" | sed -n '1p;$p' | sed "s|^|  $frames/|"
  exit 0
fi
# Every named node of the description, in its order; one name a line, since a name may hold spaces.
mapfile -t names < <(sed -n 's/.*"name": *"\([^"]*\)".*/\1/p' "$description" | awk '!seen[$0]++')
prints=()
for n in "${names[@]}"; do prints+=(--print "$n"); done

if ! $built; then
  echo "== vexilo-tool run $description for 30 s"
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
