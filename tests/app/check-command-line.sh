#!/bin/sh
# check-command-line.sh PROGRAM: --help, --version and a mistyped option answer on the terminal
# and exit, with a display and without one; a window that opened instead would be ended by the
# time-out and fail the check.
set -u
program=$1
. "$(dirname "$0")/../support/check-common.sh"

# run SESSION ARGUMENT...: runs the program with its own home, with or without a display.
run() {
    session=$1
    shift
    if [ "$session" = display ]; then
        set -- env QT_QPA_PLATFORM=offscreen "$@"
    else
        set -- env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"
    fi
    HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
        XDG_CACHE_HOME="$scratch/cache" timeout -k 5 20 "$@" "$program" "$switch" >"$scratch/out" 2>"$scratch/err"
    status=$?
}

for session in display none; do
    switch=--help run $session
    [ $status -eq 0 ] || fail "--help ($session) exited with $status"
    head -n 1 "$scratch/out" | grep -q '^Usage: quillmere \[options\]$' || fail "--help ($session) printed: $(cat "$scratch/out")"
    grep -q '^Development switches:$' "$scratch/out" || fail "--help ($session) has no heading for the debug switches"
    [ -s "$scratch/err" ] && fail "--help ($session) wrote to standard error: $(cat "$scratch/err")"

    switch=--version run $session
    [ $status -eq 0 ] || fail "--version ($session) exited with $status"
    grep -qE '^Quillmere [0-9]+\.[0-9]+\.[0-9]+$' "$scratch/out" || fail "--version ($session) printed: $(cat "$scratch/out")"

    switch=--frobnicate run $session
    [ $status -eq 2 ] || fail "an unknown option ($session) exited with $status"
    head -n 1 "$scratch/err" | grep -q '^Quillmere has no option “--frobnicate”\.$' ||
        fail "an unknown option ($session) said: $(cat "$scratch/err")"
    grep -q '^Usage: quillmere' "$scratch/err" || fail "an unknown option ($session) did not print the usage"
    [ -s "$scratch/out" ] && fail "an unknown option ($session) wrote to standard output"
done

finish "--help, --version and an unknown option answer with and without a display"
