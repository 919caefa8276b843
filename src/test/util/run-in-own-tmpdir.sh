#!/usr/bin/env bash
# Runs one unit-test program with TMPDIR set to a new directory of its own,
# and fails a run that passes but leaves anything in there: a passing test
# takes away what it made in the temporary directory. After a failing run
# the directory, when anything is in it, is kept for the diagnosis.
set -uo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/klq-unit-tmp.XXXXXX") || exit 1
TMPDIR=$dir "$@"
rc=$?
if [ -z "$(ls -A "$dir")" ]; then
  rmdir "$dir"
  exit "$rc"
fi
if [ "$rc" -ne 0 ]; then
  echo "what the failed run left in the temporary directory is kept in $dir" >&2
  exit "$rc"
fi
echo "the tests passed but left this in the temporary directory:" >&2
(cd "$dir" && find . -mindepth 1 -maxdepth 2 | sort) >&2
rm -rf "$dir"
exit 1
