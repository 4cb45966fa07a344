# Draws docs/depackers.svg from docs/chart/depackers.dat; run from the project's root
# (`make chart`).
set terminal svg size 860,760 font "sans,12" background rgb "white"
set termoption noenhanced
set output "docs/depackers.svg"
set title "Z80 depackers on the same 61 files: stream size against unpacking speed (lower left is better)"
set xlabel "stream size, % of the data"
set ylabel "T-states per output byte"
set grid
set key top right box opaque
set xrange [32.5:44]
set yrange [26:64]
plot "docs/chart/depackers.dat" using ($5==0?$2:1/0):3 with points pt 7 ps 1.4 lc rgb "#c03020" title "zxsqz (make z80-bench)", \
     ""                         using ($5==1?$2:1/0):3 with points pt 6 ps 1.4 lc rgb "#3060a0" title "other formats (../shared/peers)", \
     ""                         using ($2+$6):($3+$7):(sprintf("%s, %d B", stringcolumn(1), $4)) \
                                with labels left font "sans,10" notitle
