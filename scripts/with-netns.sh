#!/usr/bin/env bash
# Runs a command with two network namespaces joined by a veth pair (10.231.0.1 and 10.231.0.2),
# each with its own D-Bus system bus, avahi-daemon and host name (vxhost1, vxhost2), so that two
# processes find each other by service discovery as two hosts would. The command gets
#   VX_NETNS_PID1, VX_NETNS_PID2   a process inside each (nsenter -t PID -m -n -u enters its world)
#   VX_NETNS_ADDR1, VX_NETNS_ADDR2 the addresses
# Everything started here is stopped by its process id and the namespaces are deleted when the
# command ends, fails or is interrupted. Without the privilege or the programs to make them, the
# command runs without these variables, and says why.
#
#   scripts/with-netns.sh COMMAND [ARGS...]
set -uo pipefail
tag="vx$$"
work=$(mktemp -d "${TMPDIR:-/tmp}/vexilo-netns.XXXXXX")
holders=()

cleanup() {
  # Daemons first, then the processes that hold the namespaces' mounts, then the namespaces.
  if [[ -f "$work/pids" ]]; then
    while read -r pid; do [[ -n "$pid" ]] && kill "$pid" 2>/dev/null; done <"$work/pids"
  fi
  # A holder ends by itself once it has reaped its daemons.
  for pid in "${holders[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  for n in 1 2; do ip netns del "${tag}n$n" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

without() {
  echo "with-netns: $1: the tests that need two hosts are skipped" >&2
  shift
  unset VX_NETNS_PID1 VX_NETNS_PID2 VX_NETNS_ADDR1 VX_NETNS_ADDR2
  "$@"
}

setup() {
  for tool in ip unshare nsenter mount dbus-daemon avahi-daemon; do
    command -v "$tool" >/dev/null || { echo "no $tool"; return 1; }
  done
  ip netns add "${tag}n1" 2>/dev/null && ip netns add "${tag}n2" 2>/dev/null || { echo "cannot make network namespaces"; return 1; }
  ip link add "${tag}a" type veth peer name "${tag}b" || { echo "cannot make a veth pair"; return 1; }
  ip link set "${tag}a" netns "${tag}n1" && ip link set "${tag}b" netns "${tag}n2" || return 1
  ip -n "${tag}n1" addr add 10.231.0.1/24 dev "${tag}a" && ip -n "${tag}n2" addr add 10.231.0.2/24 dev "${tag}b" || return 1
  for n in 1 2; do ip -n "${tag}n$n" link set lo up || return 1; done
  ip -n "${tag}n1" link set "${tag}a" up && ip -n "${tag}n2" link set "${tag}b" up || return 1

  for n in 1 2; do
    local dev="${tag}a"
    [[ $n == 2 ]] && dev="${tag}b"
    cat >"$work/avahi$n.conf" <<CONF
[server]
host-name=vxhost$n
use-ipv4=yes
use-ipv6=no
allow-interfaces=$dev
enable-dbus=yes
[publish]
publish-workstation=no
publish-hinfo=no
CONF
    # The shell stays as the holder and reaps the daemons when they are stopped.
    cat >"$work/start$n.sh" <<START
set -e
mount --make-rprivate /
mkdir -p /run/dbus /run/avahi-daemon
mount -t tmpfs tmpfs /run/dbus
mount -t tmpfs tmpfs /run/avahi-daemon
hostname vxhost$n
dbus-daemon --system --nofork --nopidfile &
echo \$! >>"$work/pids"
for _ in \$(seq 1 100); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.05; done
avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$work/avahi$n.conf" 2>"$work/avahi$n.log" &
echo \$! >>"$work/pids"
for _ in \$(seq 1 100); do [ -f /run/avahi-daemon/pid ] && break; sleep 0.05; done
[ -f /run/avahi-daemon/pid ]
touch "$work/ready$n"
set +e
wait
START
    ip netns exec "${tag}n$n" unshare -m -u -- bash "$work/start$n.sh" </dev/null >/dev/null 2>"$work/start$n.log" &
    holders+=($!)
  done
  for n in 1 2; do
    for _ in $(seq 1 100); do
      [[ -f "$work/ready$n" ]] && break
      kill -0 "${holders[$((n - 1))]}" 2>/dev/null || break
      sleep 0.1
    done
    [[ -f "$work/ready$n" ]] || { echo "the daemons of namespace $n did not start: $(cat "$work/start$n.log" "$work/avahi$n.log" 2>/dev/null | tail -3)"; return 1; }
  done
  export VX_NETNS_PID1=${holders[0]} VX_NETNS_PID2=${holders[1]}
  export VX_NETNS_ADDR1=10.231.0.1 VX_NETNS_ADDR2=10.231.0.2
}

[[ $# -gt 0 ]] || { echo "usage: scripts/with-netns.sh COMMAND [ARGS...]" >&2; exit 2; }
if [[ $(id -u) -ne 0 ]]; then
  without "not root" "$@"
  exit $?
fi
if ! setup >"$work/why"; then
  why=$(cat "$work/why")
  cleanup
  holders=()
  without "${why:-setting up the namespaces failed}" "$@"
  exit $?
fi
"$@"
status=$?
exit $status
