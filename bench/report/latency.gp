# Trigger to first frame against the number of windows, from latency.dat
# (windows, then rondure, Gnome-Pie, the floor client and the same map and
# put timed from the map request, in ms).
#   gnuplot -e "data='latency.dat'; output='latency.png'" latency.gp
set terminal pngcairo size 800,500 font "DejaVu Sans,11"
set output output
# Room below the lowest point for its label, and above the highest for
# its label and the key.
stats data using 2:3 nooutput prefix "A"
stats data using 4 nooutput prefix "B"
stats data using 5 nooutput prefix "C"
low = A_min_x < B_min ? A_min_x : B_min
low = low < C_min ? low : C_min
set yrange [low / 3 : A_max_y * 40]
set title "Trigger to first frame (median; lower is better)"
set xlabel "client windows on the desktop"
set ylabel "milliseconds"
set logscale xy
set xrange [14:1400]
set xtics ("20" 20, "200" 200, "1000" 1000) nomirror
set format y "%g"
set grid ytics mytics xtics
set key top left reverse Left box opaque
# As the table writes them, each in its line's colour: where lines cross,
# a label may stand nearer another line.
ms(x) = x < 10 ? sprintf("%.2f", x) : x < 100 ? sprintf("%.1f", x) : sprintf("%.0f", x)
plot data using 1:3 with linespoints lw 2 pt 7 ps 1.2 lc rgb "#c0392b" title "Gnome-Pie", \
     data using 1:2 with linespoints lw 2 pt 5 ps 1.2 lc rgb "#2471a3" title "rondure", \
     data using 1:4 with linespoints lw 2 pt 9 ps 1.2 dt 2 lc rgb "#7f8c8d" title "floor client (woken by the key: map + one image)", \
     data using 1:5 with linespoints lw 1 pt 6 ps 1 dt 3 lc rgb "#95a5a6" title "map + one image, from the map request", \
     data using 1:3:(ms($3)) with labels offset 0,1 tc rgb "#c0392b" notitle, \
     data using 1:2:(ms($2)) with labels offset 0,1 tc rgb "#2471a3" notitle, \
     data using 1:4:(ms($4)) with labels offset 0,-1 tc rgb "#5d6d7e" notitle, \
     data using 1:5:(ms($5)) with labels offset 0,-1 tc rgb "#95a5a6" notitle
