#!/bin/sh
# Renders the plug-in's built-in test chart through every film stock and print LUT with the
# rest of the look at its defaults (halation and grain included).
#   render_charts.sh <lumbra-render> <output folder>
set -eu
render=$1
out=$2
mkdir -p "$out"
for stock in 0 1 2; do
  for print in 0 1 2 3 4 5 6 7 8 9 10 11; do
    "$render" --chart --size 640x360 --set filmStockLut=$stock --set printLut=$print \
      "$out/chart_s${stock}_p${print}.png"
  done
done
"$render" --chart --size 640x360 --set enableFilmStock=0 --set enablePrintOdt=0 "$out/chart_log.png"
