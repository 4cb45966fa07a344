#!/bin/sh
# The trade zxsqz --fast-unpack=N makes, over the corpus files of at most 40000 bytes:
# for greedy, --best and several N, the streams' bytes and the T-states depack_fast and
# depack_small take for them, summed over the files. zxsqz --stats gives them for each
# file; its T-states are the cost models the Z80 emulator tests hold to depack_fast.asm
# and depack_small.asm.
#
#   bench/fast_unpack_curve.sh [ZXSQZ [CORPUS]]    (defaults: build/zxsqz ../shared/corpus)
ZXSQZ=${1:-build/zxsqz}
CORPUS=${2:-../shared/corpus}
for opt in "" --best --fast-unpack=0 --fast-unpack=25 --fast-unpack=50 --fast-unpack=100 \
           --fast-unpack=200 --fast-unpack=400 --fast-unpack=800 --fast-unpack=1600; do
  for f in "$CORPUS"/*; do
    case "$f" in */MANIFEST.tsv|*/README.md) continue;; esac
    [ -f "$f" ] && [ "$(stat -c %s "$f")" -le 40000 ] || continue
    # -o -: the stream goes to standard output (dropped), the report to standard error.
    "$ZXSQZ" $opt --stats -o - "$f" 2>&1 >/dev/null
  done | awk -v opt="${opt:-greedy}" '
    /^Packed lenght:/ { bytes += $3; files++ }
    /^depack_fast:/   { t += $2 }
    /^depack_small:/  { small += $2 }
    END { printf "%-18s %3d files %8d bytes %11d T-states fast %11d small\n", opt, files,
                 bytes, t, small }'
done
