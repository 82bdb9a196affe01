#!/bin/sh
# check-lintian.sh BUILD PREFIX: the package as Debian's lintian sees it, with no error, warning or
# informational tag left (each tag the package keeps has its reason in the overrides), and
# both programs built hardened as dpkg-buildflags asks. Skipped (status 77) without lintian
# and hardening-check, or for a build whose prefix is not /usr (Debian's own).
set -u
build=$1 prefix=$2
[ "$prefix" = /usr ] || { echo "lintian judges packages for /usr; this build installs under $prefix"; exit 77; }
cpack=${CPACK:-cpack}
for tool in lintian hardening-check dpkg-deb "$cpack"; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed (Debian: lintian, devscripts)"; exit 77; }
done
. "$(dirname "$0")/../support/check-common.sh"

if ! timeout -k 10 300 "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/log" 2>&1; then
    cat "$scratch/log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
set -- "$scratch"/out/quillmere_*.deb
deb=$1
# lintian reads its own profile and nothing of the caller's; it refuses to run when HOME is unset.
HOME="$scratch" timeout -k 10 600 lintian --no-cfg --fail-on error,warning,info --display-info "$deb" >"$scratch/lintian" 2>&1 ||
    fail "lintian:
$(grep -v '^running with root privileges' "$scratch/lintian")"

dpkg-deb -x "$deb" "$scratch/root"
# Debian 12's own programs fail the control-flow check too: its C start-up files carry no
# IBT marking, and dpkg-buildflags there does not ask for it.
for program in usr/bin/quillmere usr/libexec/quillmere/quillmere-helper; do
    timeout -k 10 120 hardening-check --nocfprotection "$scratch/root/$program" >"$scratch/hardening" 2>&1 ||
        fail "hardening-check $program:
$(cat "$scratch/hardening")"
done

finish "lintian: no tag left; both programs hardened"
