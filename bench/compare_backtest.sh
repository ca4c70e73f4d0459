#!/bin/sh
# Compares the whole backtest of the real draws (default settings and simulations) of two builds
# of nemuralto-cli: old and new run in turn, each with two jobs and then with one, five times.
# Prints every run, the median ratio new / old of the two-job wall times, and each build's median
# gain from the second job (one-job wall time over two-job wall time).
#   bench/compare_backtest.sh OLD_NEMURALTO_CLI NEW_NEMURALTO_CLI [RESULTS_CSV]
set -eu
old=$1
new=$2
csv=${3:-$(dirname "$0")/../data/loto6-results.csv}
wall() {
    start=$(date +%s.%N)
    "$1" backtest --csv "$csv" --jobs "$2" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}
runs=$(for _ in 1 2 3 4 5; do
    echo "$(wall "$old" 2) $(wall "$new" 2) $(wall "$old" 1) $(wall "$new" 1)"
done)
echo "$runs" | awk '{ printf "run %d: two jobs old %s s, new %s s (ratio %.3f); one job old %s s, new %s s\n",
    NR, $1, $2, $2 / $1, $3, $4 }'
median() { sort -n | sed -n 3p; }
echo "median two-job wall ratio new / old: $(echo "$runs" | awk '{ printf "%.3f\n", $2 / $1 }' | median)"
echo "median gain from a second job: old $(echo "$runs" | awk '{ printf "%.2f\n", $3 / $1 }' | median), new $(echo "$runs" | awk '{ printf "%.2f\n", $4 / $2 }' | median)"
