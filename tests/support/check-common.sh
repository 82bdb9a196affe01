# Sourced by the shell checks: a scratch folder of the check's own, removed on exit however the
# check ends, and fail(), which reports a failure and counts it for finish().
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-check.XXXXXX") || exit 1
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# finish MESSAGE: exits 1 after any failure, else prints MESSAGE and exits 0.
finish() {
    [ $failures -eq 0 ] || exit 1
    echo "$1"
    exit 0
}
