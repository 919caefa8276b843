#!/usr/bin/env bash
# Runs one QtTest program on the offscreen platform with a private HOME,
# XDG_CONFIG_HOME and XDG_RUNTIME_DIR, removed afterwards; a program whose
# name ends in "_dbus_tests" gets a private session bus.
set -euo pipefail
program=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/klq-qt-test.XXXXXX")
# The runtime folder holds sockets, whose paths have room for 107 bytes: it
# lies in /tmp however long TMPDIR is.
runtime=$(mktemp -d /tmp/klq-qt-run.XXXXXX)
trap 'rm -rf "$home" "$runtime"' EXIT
mkdir -p "$home/config"
chmod 700 "$runtime"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$runtime
export QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS DISPLAY
case "$program" in
  *_dbus_tests) dbus-run-session -- "$program" "$@" ;;
  *) "$program" "$@" ;;
esac
