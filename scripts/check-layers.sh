#!/usr/bin/env bash
# Fails when a file of src/<layer>/ includes a header of a layer above its own. Layers depend
# downward only; a lower layer that needs something of a higher one declares an interface and the
# higher layer registers the implementation.
#
# collections sits below bubbles (a bubble's aggregate container is a container) and files above
# the node layers (the document formats and the engine's class registration know every node class).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
layers=(platform core values collections bubbles flow geometry files description render interface media network system app)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
for layer in "${layers[@]}"; do
  dir="$root/src/$layer"
  [[ -d $dir ]] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    included=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([a-z]+)\/.*/\1/' <<<"$rest")
    [[ -n ${rank[$included]+x} ]] || continue
    if (( ${rank[$included]} > ${rank[$layer]} )); then
      echo "${file#$root/}:$line: $layer includes a header of $included, a layer above it"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$dir" --include='*.h' --include='*.cpp' | sed -E 's/^([^:]+):([0-9]+):/\1:\2:/')
done
for folder in "$root"/src/*/; do
  name=$(basename "$folder")
  [[ -n ${rank[$name]+x} ]] || { echo "src/$name: not a known layer (add it to scripts/check-layers.sh)"; status=1; }
done
(( status == 0 )) && echo "layers: every include points down"
exit $status
