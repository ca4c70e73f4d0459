#!/bin/sh
# Starts the real program on a virtual X display with a missing and with a damaged loto6.dat,
# answers the warning with Return and expects the process to end with status 1, leaving the file
# as it was. An offscreen run cannot show this: on X the splash's timer may run the start-up while
# the splash is still being shown, before the event loop has started.
#   startup_on_x11.sh <nemuralto executable> <shipped loto6.dat>
set -u
program=$1
shipped=$2

if [ -z "${NEMU_ON_XVFB:-}" ]; then
    for tool in xvfb-run xdotool; do
        command -v "$tool" >/dev/null || { echo "missing $tool (see build.sh)"; exit 1; }
    done
    NEMU_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

scratch=$(mktemp -d)
pid=
# Whatever happens, no program is left running.
stop() {
    if [ -n "$pid" ]; then
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        pid=
    fi
}
cleanup() {
    stop
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

export QT_QPA_PLATFORM=xcb
failures=0

fail() {
    echo "FAIL $name: $*"
    failures=$((failures + 1))
}

# try <case> : runs the program in $scratch/<case>, where loto6.dat has been prepared (or not).
try() {
    name=$1
    dir=$scratch/$name
    before=$(cat "$dir/loto6.dat" 2>/dev/null | md5sum)
    "$dir/nemuralto" &
    pid=$!
    # The warning box of this process; the search gives up after 30 s on a stuck machine.
    wid=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^警告$' | head -n 1)
    if [ -z "$wid" ]; then
        fail "no warning box"
        stop
        return
    fi
    timeout 30 xdotool windowfocus --sync "$wid" key Return
    # The process must be gone soon after OK; the bound is generous for a busy machine.
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "still running 30 s after the warning was answered"
        stop
        return
    fi
    wait "$pid"
    status=$?
    pid=
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
    # Nothing is written: the damaged file is as it was, a missing one stays missing.
    after=$(cat "$dir/loto6.dat" 2>/dev/null | md5sum)
    if [ "$before" != "$after" ] || { [ "$name" = missing ] && [ -e "$dir/loto6.dat" ]; }; then
        fail "loto6.dat was changed"
    fi
    echo "done $name"
}

for c in missing damaged; do
    mkdir "$scratch/$c"
    cp "$program" "$scratch/$c/nemuralto"
done
# Cut in the middle of a record.
head -c 4000 "$shipped" > "$scratch/damaged/loto6.dat"

try missing
try damaged
exit $((failures > 0))
