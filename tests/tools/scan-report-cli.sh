#!/bin/sh
# scan-report as a user meets it: the usage on request, a sentence and a failing status for a
# folder it cannot read or an option it does not know, the report for a folder it can.
# Usage: scan-report-cli.sh SCAN_REPORT
tool=$1
. "$(dirname "$0")/../support/check-common.sh"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
mkdir -p "$HOME"


# Runs the tool with the arguments; leaves its status in $status and its outputs in out and err.
run() {
    timeout -k 5 60 "$@" >"$scratch/out" 2>"$scratch/err"
    status=$?
}

# The error output is one sentence: a capital after the tool's name, a full stop or a colon's
# example at the end, and nothing on standard output.
expect_refusal() {
    what=$1
    [ "$status" -ne 0 ] || fail "$what: exit status 0"
    [ "$status" -ne 124 ] || fail "$what: timed out"
    [ -s "$scratch/out" ] && fail "$what: printed on standard output: $(cat "$scratch/out")"
    [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "$what: not one line on standard error: $(cat "$scratch/err")"
    grep -Eq '^scan-report: [A-Z].*[.]$|^scan-report: [A-Z].*: scan-report /' "$scratch/err" ||
        fail "$what: not a sentence: $(cat "$scratch/err")"
}

run "$tool" --help
[ "$status" -eq 0 ] || fail "--help: status $status"
grep -q '^Usage: scan-report FOLDER' "$scratch/out" || fail "--help: no usage on standard output"
[ -s "$scratch/err" ] && fail "--help: wrote on standard error"

run "$tool" "$scratch/does/not/exist"
expect_refusal "a missing folder"
grep -q "$scratch/does/not/exist cannot be read: No such file or directory" "$scratch/err" ||
    fail "a missing folder: the sentence names neither the folder nor the cause"

run "$tool" --frobnicate "$scratch"
expect_refusal "an unknown option"
grep -q -- '--frobnicate' "$scratch/err" || fail "an unknown option: not named"

run "$tool"
expect_refusal "no folder"

echo data >"$scratch/file"
run "$tool" "$scratch/file"
expect_refusal "a file for a folder"

mkdir -p "$scratch/tree/inner" "$scratch/locked"
head -c 65536 /dev/zero >"$scratch/tree/inner/data"
run "$tool" "$scratch/tree"
[ "$status" -eq 0 ] || fail "a readable folder: status $status, $(cat "$scratch/err")"
grep -q '^Total: ' "$scratch/out" || fail "a readable folder: no total"
[ -s "$scratch/err" ] && fail "a readable folder: wrote on standard error"

# A folder its user may not read: root reads everything, so it asks as nobody.
chmod 000 "$scratch/locked"
chmod o+rx "$scratch"
if [ "$(id -u)" -ne 0 ]; then
    run "$tool" "$scratch/locked"
    expect_refusal "an unreadable folder"
elif command -v setpriv >/dev/null; then
    run setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" "$scratch/locked"
    expect_refusal "an unreadable folder"
    grep -q 'Permission denied[.]$' "$scratch/err" || fail "an unreadable folder: cause not given"
else
    echo "skipped the unreadable folder: running as root without setpriv"
fi

finish "scan-report: usage, refusals and the report as expected"
