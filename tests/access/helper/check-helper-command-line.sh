#!/bin/sh
# check-helper-command-line.sh HELPER: --help prints the usage on standard output and exits 0;
# an option it does not know prints it on standard error and exits 2. Neither starts serving.
set -u
helper=$1
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for switch in --help -h; do
    timeout -k 5 20 "$helper" "$switch" >"$scratch/out" 2>"$scratch/err"
    status=$?
    [ $status -eq 0 ] || fail "$switch exited with $status"
    head -n 1 "$scratch/out" | grep -q '^Usage: quillmere-helper ' || fail "$switch printed: $(cat "$scratch/out")"
    [ -s "$scratch/err" ] && fail "$switch wrote to standard error: $(cat "$scratch/err")"
done
timeout -k 5 20 "$helper" --bogus >"$scratch/out" 2>"$scratch/err"
status=$?
[ $status -eq 2 ] || fail "--bogus exited with $status"
head -n 1 "$scratch/err" | grep -q '^Usage: quillmere-helper ' || fail "--bogus printed no usage on standard error"
[ -s "$scratch/out" ] && fail "--bogus wrote to standard output: $(cat "$scratch/out")"
exit $failures
