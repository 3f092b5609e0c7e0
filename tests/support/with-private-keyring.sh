#!/bin/sh
# Runs a test against a keyring of its own: a private session bus with a gnome-keyring-daemon unlocked
# with a throwaway password (an empty one makes no login keyring), in a fresh HOME, so nothing reaches the
# keyring of whoever runs the tests.
for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is missing (scripts/install-deps installs it)"
        exit 77
    fi
done
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime" "$home/data" "$home/config" "$home/cache"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache"
unset DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- sh -c 'printf tovalen-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77
exec "$@"' with-private-keyring "$@"
