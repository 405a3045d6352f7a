#!/usr/bin/env bash
# Renders every manual page in docs/man/ with all of groff's warnings on and
# fails when any page gives a warning or an error. Also renders each through
# man(1), as a user sees it.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
pages=(docs/man/*.[1-9])
for page in "${pages[@]}"; do
  out=$(groff -man -ww -z "$page" 2>&1) || status=1
  if [ -n "$out" ]; then
    printf '%s\n' "$out"
    status=1
  fi
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || status=1
  if [ -n "$out" ]; then
    printf '%s: %s\n' "$page" "$out"
    status=1
  fi
done
if [ $status -eq 0 ]; then
  echo "manual pages: ${#pages[@]} clean"
else
  echo "manual pages: warnings above" >&2
fi
exit $status
