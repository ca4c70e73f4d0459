#!/bin/sh
# Builds a draw data file from the results CSV (draw,date,n1..n6,bonus).
# usage: tools/make_dat.sh data/loto6-results.csv LAST_DRAW > data/loto6.dat
set -eu
csv=$1
last=$2
awk -F, -v last="$last" '
NR == 1 { next }
{
  d = $1 + 0
  if (d < 1 || d > last || d > 999) next
  for (n = 1; n <= 43; n++) flag[d, n] = 0
  for (i = 3; i <= 8; i++) flag[d, $i + 0] = 1
  bonus[d] = $9 + 0
}
END {
  for (d = 1; d <= 999; d++) {
    line = ""
    for (n = 1; n <= 43; n++) line = line ((d in bonus) && flag[d, n] ? "1" : "0")
    printf "%s %02d\r\n", line, ((d in bonus) ? bonus[d] : 0)
  }
}' "$csv"
