# The cost curve as a picture: for each program, the time of a whole run of
# the floor, ours, ours linked statically and the plain form against the
# size, and below it ours over the floor and over the plain form, each with
# the lowest and highest ratio of its rounds. Both axes are logarithmic; size
# 0 stands at the left edge, where a logarithmic axis has no 0.
#
#     gnuplot -e "data='curve.tsv'; output='cost-curve.svg'; caption='...'" bench/cost_curve.gp
#
# data is what `pipe_bench --curve-data` writes. The background is opaque
# white, so the picture reads the same on a light page and on a dark one.

if (!exists("data") || !exists("output")) {
    print "usage: gnuplot -e \"data='FILE'; output='FILE.svg'; caption='TEXT'\" cost_curve.gp"
    exit status 2
}
if (!exists("caption")) {
    caption = ""
}

set terminal svg size 1000,780 dynamic font "sans,12" background rgb "white"
set output output
set datafile separator "\t"
set datafile columnheaders

zero_at = 0.3
x(size) = size == 0 ? zero_at : size
# The rows of one program, elsewhere nothing.
of(program, value) = strcol(1) eq program ? value : NaN

set logscale x
set xrange [zero_at * 0.8:*]
set xtics ("0" zero_at, "1" 1, "10" 10, "100" 100, "1000" 1000, "10^4" 10000, "10^5" 100000)
set mxtics 10
set grid xtics ytics lc rgb "#d0d0d0"
set border lc rgb "#404040"
set key top left opaque box lc rgb "#d0d0d0"
set style line 1 lc rgb "#606060" lw 2 pt 7 ps 0.7
set style line 2 lc rgb "#1f5fbf" lw 2 pt 5 ps 0.7
set style line 3 lc rgb "#2a9d3a" lw 2 pt 9 ps 0.8
set style line 4 lc rgb "#d1492e" lw 2 pt 13 ps 0.8

set multiplot layout 2,2 title caption font "sans,12" noenhanced
do for [program in "ascend descend"] {
    set title program . ": time of a whole run, from fork to wait"
    set logscale y
    set xlabel "size"
    set ylabel "ms"
    unset arrow
    plot data using (of(program, x($2))):4 with linespoints ls 1 title "floor", \
         data using (of(program, x($2))):5 with linespoints ls 2 title "ours", \
         data using (of(program, x($2))):6 with linespoints ls 3 title "ours static", \
         data using (of(program, x($2))):7 with linespoints ls 4 title "plain"
}
do for [program in "ascend descend"] {
    set title program . ": ratios of whole-run times, lowest to highest round"
    set logscale y
    set ylabel "ratio"
    set arrow 1 from graph 0, first 1 to graph 1, first 1 nohead lc rgb "#202020" lw 1.5 dt 2
    set label 1 "1.0" at graph 1.01, first 1 left tc rgb "#202020"
    set yrange [*<0.5:2<*]
    plot data using (of(program, x($2))):8:9:10 with yerrorlines ls 2 title "ours / floor", \
         data using (of(program, x($2))):14:15:16 with yerrorlines ls 4 title "ours / plain"
    unset label 1
}
unset multiplot
