#!/usr/bin/env bash
# The test suite's canary: the suite runs with HOME and the XDG folders pointing into an empty
# folder that no test may write to (each test makes folders of its own), and the Trash of every
# other mounted disk is listed before and after. Anything new in either fails the run.
#   scripts/canary.sh run COMMAND [ARGS...]
set -euo pipefail
[ "${1:-}" = run ] && shift || { echo "usage: $0 run COMMAND [ARGS...]" >&2; exit 2; }
canary=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-canary-XXXXXX")
trap 'rm -rf "$canary"' EXIT
mkdir -p "$canary/home" "$canary/config" "$canary/data" "$canary/cache" "$canary/state" "$canary/runtime"
chmod 700 "$canary/runtime"
uid=$(id -u)

# What the Trash folders of the mounted disks hold: each disk is given a few seconds, so that
# one that does not answer (a stalled network or FUSE mount) is passed over, not waited on.
other_trashes() {
  local point
  while read -r point; do
    point=$(printf '%b' "$point")
    (timeout -k 2 5 find "$point/.Trash-$uid" "$point/.Trash/$uid" -mindepth 2 -maxdepth 2 \
      -path '*/files/*' -print) 2>/dev/null || true
  done < <(awk '{ print $5 }' /proc/self/mountinfo | sort -u)
}

other_trashes 2>/dev/null | sort >"$canary/trashes-before"
status=0
HOME="$canary/home" XDG_CONFIG_HOME="$canary/config" XDG_DATA_HOME="$canary/data" \
  XDG_CACHE_HOME="$canary/cache" XDG_STATE_HOME="$canary/state" XDG_RUNTIME_DIR="$canary/runtime" \
  "$@" || status=$?
other_trashes 2>/dev/null | sort >"$canary/trashes-after"

written=$(find "$canary/home" "$canary/config" "$canary/data" "$canary/cache" "$canary/state" \
  "$canary/runtime" -mindepth 1 -print | head -n 50)
if [ -n "$written" ]; then
  echo "canary: the tests wrote into the home or XDG folders they were given:" >&2
  echo "$written" >&2
  status=1
fi
moved=$(comm -13 "$canary/trashes-before" "$canary/trashes-after" | head -n 50)
if [ -n "$moved" ]; then
  echo "canary: the tests put items into the Trash of another disk:" >&2
  echo "$moved" >&2
  status=1
fi
exit "$status"
