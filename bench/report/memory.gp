# Resident memory, from memory.dat (program, then in MiB: just started, after
# ten openings, and after ten openings as the first program on a new X server).
#   gnuplot -e "data='memory.dat'; output='memory.png'" memory.gp
set terminal pngcairo size 800,500 font "DejaVu Sans,11"
set output output
stats data using 4 nooutput
set yrange [0 : STATS_max * 1.25]
set title "Resident memory, Papirus icons (lower is better)"
set ylabel "MiB"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set xtics nomirror
set grid ytics
set key top left reverse Left box opaque
# Three bars a cluster, a gap of one: each bar a quarter of the cluster's unit.
plot data using 2:xtic(1) lc rgb "#aed6f1" title "just started", \
     data using 3 lc rgb "#2471a3" title "after ten openings", \
     data using 4 lc rgb "#1b2631" title "after ten openings, the first program on a new X server", \
     data using ($0 - 0.25):2:(sprintf("%.1f", $2)) with labels offset 0,0.8 notitle, \
     data using ($0):3:(sprintf("%.1f", $3)) with labels offset 0,0.8 notitle, \
     data using ($0 + 0.25):4:(sprintf("%.1f", $4)) with labels offset 0,0.8 notitle
