#!/bin/sh
# Runs a test in a network namespace of its own with only loopback up: a real manager in it can announce on
# every interface it sees without anything reaching the machine's own network.
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: this test starts a real LAN manager and runs only in a private network namespace, which needs root"
    exit 77
fi
if ! unshare -n true 2>/dev/null; then
    echo "SKIP: cannot make a private network namespace here (unshare -n failed)"
    exit 77
fi
exec unshare -n -- sh -c 'ip link set lo up && exec "$@"' in-private-network "$@"
