#!/bin/sh
# Starts rtsp_peer.py in a network namespace of its own, joined to the
# caller's namespace by a veth pair, so that a client on the same machine can
# bind the multicast ports the peer itself holds. Run as root inside a network
# namespace the test made (never on the host's own network).
#
# Usage: peer_in_netns.sh CLIENT_ADDR PEER_ADDR [rtsp_peer.py arguments...]
# Link-local addresses of the pair (e.g. 169.254.77.1 and 169.254.77.2).
# The first line on standard output is the peer's port.
set -eu
client=$1
peer=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
ip link add vtc type veth peer name vts
ip addr add "$client/24" dev vtc
ip link set vtc up
ip route add 224.0.0.0/4 dev vtc
unshare -n sleep 150 </dev/null >/dev/null 2>&1 &
holder=$!
sleep 0.2
ip link set vts netns "$holder"
exec nsenter -t "$holder" -n sh -c "
  ip link set lo up
  ip addr add $peer/24 dev vts
  ip link set vts up
  ip route add 224.0.0.0/4 dev vts
  exec /usr/bin/python3 '$here/rtsp_peer.py' --address $peer $*"
