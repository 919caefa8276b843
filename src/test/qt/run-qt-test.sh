#!/usr/bin/env bash
# Runs one QtTest program on the offscreen platform with a private HOME,
# XDG_CONFIG_HOME and XDG_RUNTIME_DIR, removed afterwards; a program whose
# name ends in "_dbus_tests" gets a private session bus.
set -euo pipefail
program=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/klq-qt-test.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/runtime"
chmod 700 "$home/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime
export QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS DISPLAY
case "$program" in
  *_dbus_tests) dbus-run-session -- "$program" "$@" ;;
  *) "$program" "$@" ;;
esac
