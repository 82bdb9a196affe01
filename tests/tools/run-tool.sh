#!/bin/bash
# Runs one development tool to its end, as CI does, in a scratch folder of its own that goes
# afterwards: its own home, XDG folders and temporary folder, windows drawn offscreen, and a
# time limit after which the tool and everything it started are killed.
#
# Usage: run-tool.sh SECONDS [--pictures] COMMAND [ARGUMENT...]
# In COMMAND and its arguments @SCRATCH@ stands for the scratch folder and @OUT@ for the
# folder the tool writes into; the scratch folder holds a small tree at @SCRATCH@/tree.
# With --pictures the tool must have written at least one PNG picture into @OUT@.
set -euo pipefail

limit=$1
shift
pictures=no
if [ "${1:-}" = --pictures ]; then
  pictures=yes
  shift
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-tool.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
out="$scratch/out"
mkdir -p "$out" "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime" \
  "$scratch/tmp" "$scratch/tree/folder"
chmod 700 "$scratch/runtime"
head -c 20000 /dev/zero > "$scratch/tree/folder/zeros.bin"
printf 'text\n' > "$scratch/tree/notes.txt"

export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp" \
  QT_QPA_PLATFORM=offscreen
# The tools keep what they draw until they exit; a sanitizer build reports only real faults.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

arguments=()
for argument in "$@"; do
  argument=${argument//@SCRATCH@/$scratch}
  arguments+=("${argument//@OUT@/$out}")
done

# The tool gets its own process group, so the limit ends whatever it started too.
status=0
timeout --kill-after=5 "$limit" "${arguments[@]}" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "the tool did not finish within $limit seconds" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "the tool ended with status $status" >&2
  exit "$status"
fi
if [ "$pictures" = yes ] && ! find "$out" -name '*.png' -size +0 | grep -q .; then
  echo "the tool wrote no picture" >&2
  exit 1
fi
