#!/usr/bin/env bash
# The set-up waits while another package manager holds the lock, and shows
# apt's own words when an install fails for any other reason. apt-get is a
# stand-in here: the machine's real lock is never taken from a test.
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
n=$(cat "$STUB_COUNT" 2>/dev/null || echo 0)
echo $((n + 1)) >"$STUB_COUNT"
echo "$*" >>"$STUB_CALLS"
if [ "$n" -lt "${STUB_LOCKED:-0}" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)"
    exit 100
fi
[ -z "${STUB_FAIL:-}" ] || { echo "E: Unable to locate package $STUB_FAIL"; exit 100; }
exit 0
STUB
chmod +x "$work/bin/apt-get"
fail() { echo "FAIL: $*"; exit 1; }

run_setup() {
    rm -f "$work/count" "$work/calls"
    STUB_COUNT="$work/count" STUB_CALLS="$work/calls" PATH="$work/bin:$PATH" TAKTWERK_LOCK_POLL=0.1 \
        bash -c ". '$here/tools/setup/ensure-packages.sh'; ensure_packages taktwerk-test-no-such-package" \
        >"$work/out" 2>&1
}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: installs only as root"; exit 77; }

STUB_LOCKED=3 run_setup || fail "a busy lock made the set-up fail: $(cat "$work/out")"
grep -q "Waiting for another package manager" "$work/out" || fail "no word about waiting: $(cat "$work/out")"
[ "$(cat "$work/count")" -eq 4 ] || fail "expected four tries, saw $(cat "$work/count")"
grep -q "DPkg::Lock::Timeout" "$work/calls" || fail "apt-get is not asked to wait for the lock"

STUB_FAIL=taktwerk-test-no-such-package run_setup && fail "a failed install was reported as success"
grep -q "Unable to locate package" "$work/out" || fail "apt's reason is not shown: $(cat "$work/out")"
grep -q "Waiting" "$work/out" && fail "waited although nothing held the lock"
grep -q " update" "$work/calls" || fail "no package list update before the second try"
echo "package set-up waits for the lock and reports real failures"
