# Resident memory at start and after ten openings, from memory.dat (program,
# then both figures in MiB).
#   gnuplot -e "data='memory.dat'; output='memory.png'" memory.gp
set terminal pngcairo size 800,500 font "DejaVu Sans,11"
set output output
stats data using 3 nooutput
set yrange [0 : STATS_max * 1.2]
set title "Resident memory, Papirus icons (lower is better)"
set ylabel "MiB"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set xtics nomirror
set grid ytics
set key top left reverse Left box opaque
plot data using 2:xtic(1) lc rgb "#85c1e9" title "just started", \
     data using 3 lc rgb "#2471a3" title "after ten openings", \
     data using ($0 - 1.0 / 6):2:(sprintf("%.1f", $2)) with labels offset 0,0.8 notitle, \
     data using ($0 + 1.0 / 6):3:(sprintf("%.1f", $3)) with labels offset 0,0.8 notitle
