#!/bin/sh
# docs-state-walk-limit.sh LIMIT_HEADER README GUIDE: the README and the helper's guide give
# a walk the time limit the helper really enforces, in whole seconds.
set -u
ms=$(sed -n 's/.*WalkLimit{\([0-9][0-9'\'']*\)}.*/\1/p' "$1" | tr -d "'" | head -n 1)
[ -n "$ms" ] || { echo "no walk limit found in $1"; exit 1; }
seconds=$((ms / 1000))
status=0
grep -q "time limit of $seconds seconds" "$2" || { echo "$2 does not give a walk $seconds seconds:"; grep -n "time limit of" "$2"; status=1; }
grep -q "gives a walk $seconds seconds" "$3" || { echo "$3 does not give a walk $seconds seconds:"; grep -n "gives a walk" "$3"; status=1; }
exit $status
