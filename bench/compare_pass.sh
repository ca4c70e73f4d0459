#!/bin/sh
# Compares the whole prediction pass of two builds of nemu_bench side by side: the two run in
# turn five times and the median of the five ratios new / old is printed, for the wall time and
# for the CPU time. Other work on the machine slows both alike while they take turns. Both run on
# the same processor (CPU, 0 unless set), as a virtual machine's processors may differ in speed.
#   [CPU=n] bench/compare_pass.sh OLD_NEMU_BENCH NEW_NEMU_BENCH
set -eu
old=$1
new=$2
pin=
if command -v taskset >/dev/null 2>&1; then
    pin="taskset -c ${CPU:-0}"
fi
pass() {
    $pin "$1" --benchmark_filter='^BM_WholePass$' --benchmark_format=csv --benchmark_min_time=1 2>/dev/null |
        awk -F, '/^"BM_WholePass"/ { print $3, $4, $5 }'
}
ratios=$(for _ in 1 2 3 4 5; do
    # shellcheck disable=SC2046 # the six fields are meant to split
    set -- $(pass "$old") $(pass "$new")
    # wall time, CPU time and their unit (ms or us) of each; scaled to microseconds
    echo "$1 $2 $3 $4 $5 $6" | awk '{
        so = ($3 == "ms") ? 1000 : 1; sn = ($6 == "ms") ? 1000 : 1;
        printf "%.4f %.4f %.0f %.0f\n", ($4 * sn) / ($1 * so), ($5 * sn) / ($2 * so), $1 * so, $4 * sn }'
done)
echo "$ratios" | awk '{ printf "run %d: old %s us, new %s us, wall ratio %s, CPU ratio %s\n", NR, $3, $4, $1, $2 }'
median() { sort -n | sed -n 3p; }
echo "median wall ratio: $(echo "$ratios" | awk '{ print $1 }' | median)"
echo "median CPU ratio:  $(echo "$ratios" | awk '{ print $2 }' | median)"
