#!/usr/bin/env bash
# Installs the Debian 12 packages Vexilo needs to build, test and run; installs nothing when all
# are present. Runs as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  nlohmann-json3-dev
  qt6-base-dev qt6-tools-dev libqt6uitools6 libgl1-mesa-dev libglu1-mesa-dev libegl-dev
  libgl1-mesa-dri libegl-mesa0
  xvfb xauth
  avahi-daemon libavahi-client-dev dbus iproute2 util-linux
  fontconfig fonts-dejavu-core locales
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: needs root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Packages install without starting their services: the tests start the daemons they need in
# namespaces of their own, and an Avahi daemon started here would announce this machine on its
# network. (A policy-rc.d of the machine's own is left alone.)
policy=/usr/sbin/policy-rc.d
made_policy=""
if [[ ! -e $policy ]]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null && $sudo chmod 755 "$policy" && made_policy=1
fi
status=0
$sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || status=$?
[[ -n $made_policy ]] && $sudo rm -f "$policy"
exit $status
