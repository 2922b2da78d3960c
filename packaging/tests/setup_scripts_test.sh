#!/usr/bin/env bash
# The set-up scripts as a new machine meets them, with apt-get, dpkg-query,
# sudo and cmake replaced by fakes on PATH that record how they are called:
#   - install-packages.sh, while another process holds the package manager's
#     lock (here a file of the test's own, locked with fcntl as apt locks
#     its files, for 3 s), says so and waits, updates only once the lock is
#     free, and lets apt-get install wait for it too;
#   - the package test's ledger purges the packages it installed, not one
#     that another job installed meanwhile, nor one that was there before;
#   - run.sh builds the target "programs", and that target builds the three
#     programs and no test program.
#
# Usage: setup_scripts_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
fake() {  # fake FOLDER NAME BODY
    mkdir -p "$1"
    printf '#!/usr/bin/env bash\n%s\n' "$3" >"$1/$2"
    chmod +x "$1/$2"
}

# --- install-packages.sh waits for the lock.
fakes=$work/lock-fakes
lock=$work/lock
: >"$lock"
fake "$fakes" sudo 'exec "$@"'
fake "$fakes" apt-get '
echo "$*" >>"$FAKE_LOG"
if [[ " $* " == *" update "* ]] && ! /usr/bin/python3 -c "
import fcntl, sys
fcntl.lockf(open(sys.argv[1], \"a\"), fcntl.LOCK_EX | fcntl.LOCK_NB)" "$FAKE_LOCK" 2>/dev/null; then
    echo "E: Could not get lock $FAKE_LOCK. It is held by process 1 (apt-get)" >&2
    exit 100
fi'
/usr/bin/python3 -c '
import fcntl, sys, time
held = open(sys.argv[1], "a")
fcntl.lockf(held, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(3)' "$lock" "$work/held" &
holder=$!
for _ in $(seq 100); do [ -e "$work/held" ] && break; sleep 0.05; done
[ -e "$work/held" ] || fail "the test could not take its lock"
start=$(date +%s)
FAKE_LOG=$work/apt.log FAKE_LOCK=$lock APT_LOCK_FILES=$lock PATH=$fakes:$PATH \
    "$source/scripts/install-packages.sh" vadrel-test-no-such-package >"$work/out" 2>&1 ||
    fail "install-packages.sh while the lock was held: $(cat "$work/out")"
waited=$(($(date +%s) - start))
wait "$holder"
grep -q "^Waiting for the package manager: another apt-get or dpkg holds its lock" "$work/out" ||
    fail "no word of the wait: $(cat "$work/out")"
((waited >= 2)) || fail "install-packages.sh did not wait for the lock (${waited} s)"
[ "$(cat "$work/apt.log")" = "-o DPkg::Lock::Timeout=600 update -qq
-o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends vadrel-test-no-such-package" ] ||
    fail "apt-get was called: $(cat "$work/apt.log")"

# --- The ledger purges what its test installed, and only that.
fakes=$work/ledger-fakes
status=$work/status
printf 'base\npkg-b\n' >"$status"
fake "$fakes" dpkg-query '
grep -qx "${!#}" "$FAKE_STATUS" || exit 1
printf "install ok installed"'
fake "$fakes" apt-get '
case "$1 $2" in
    "install -s") printf "Inst pkg-a (1.0 fake)\nInst pkg-b (1.0 fake)\n" ;;
    "install -y") echo pkg-a >>"$FAKE_STATUS" ;;
    "purge -y")
        shift 3
        echo "purge $*" >>"$FAKE_LOG"
        for package in "$@"; do sed -i "/^$package\$/d" "$FAKE_STATUS"; done ;;
esac'
(
    export FAKE_STATUS=$status FAKE_LOG=$work/purge.log PATH=$fakes:$PATH
    # shellcheck source=apt_ledger.sh
    source "$source/packaging/tests/apt_ledger.sh"
    ledger_install "$work/ledger" "$work/install.log" ./ours.deb
    echo pkg-c >>"$status"  # another job installs it meanwhile
    ledger_purge "$work/ledger"
)
[ "$(cat "$work/purge.log")" = "purge pkg-a" ] ||
    fail "the ledger purged: $(cat "$work/purge.log" 2>/dev/null)"
[ "$(sort "$status" | tr '\n' ' ')" = "base pkg-b pkg-c " ] ||
    fail "left installed: $(sort "$status" | tr '\n' ' ')"

# --- run.sh builds the programs, not the tests.
fakes=$work/build-fakes
fake "$fakes" sudo 'exec "$@"'
fake "$fakes" apt-get 'exit 0'
fake "$fakes" cmake '
echo "$*" >>"$FAKE_LOG"
[[ " $* " != *" --build "* ]] || exit 3'
status=0
FAKE_LOG=$work/cmake.log PATH=$fakes:$PATH "$source/scripts/run.sh" >"$work/run.out" 2>&1 ||
    status=$?
((status == 3)) || fail "run.sh did not stop at its build ($status): $(cat "$work/run.out")"
grep -Eq -- "^--build build --parallel [0-9]+ --target programs$" "$work/cmake.log" ||
    fail "run.sh builds: $(cat "$work/cmake.log")"
if [ -f "$build/build.ninja" ]; then
    commands=$(ninja -C "$build" -t commands programs)
    for program in Vadrel Quillmere vadrel-map; do
        grep -q -- "-o bin/$program " <<<"$commands" || fail "programs does not link $program"
    done
    ! grep -q "_tests\|gtest\|fuzz_" <<<"$commands" || fail "programs builds a test program"
fi
echo "set-up scripts: wait for the package lock, purge their own packages, build the programs"
