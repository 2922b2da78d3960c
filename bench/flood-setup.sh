# What bench/flood.sh and bench/scaling.sh share (sourced by both, from the
# repository's top): the packages, the Release build in build-bench/, the inputs of
# every size in `sizes`, the peak-memory helper, and on the first size the GDAL-tools
# pipeline a user would script instead of one profile's flood map: the arrays grid,
# rasterize and calc, and `peer`, the three as one command line for hyperfine's shell.
# Set before: sizes (million cells), rows_file (empty: the results file of its own),
# results_name (that file's name, without .jsonl).
# gdal_calc.py needs Debian's numpy; GNU time measures the peak memory.
scripts/install-packages.sh hyperfine time gdal-bin python3-gdal python3-numpy util-linux
if [ ! -x build-bench/bin/vadrel-map ]; then
  scripts/setup.sh build-bench -DCMAKE_BUILD_TYPE=Release -DRIVER_BUILD_BENCH=ON \
    -DRIVER_BUILD_GUI=OFF -DRIVER_BUILD_TESTS=OFF
fi
bin=$PWD/build-bench/bin
data=$PWD/bench/data
results=${rows_file:-$data/$results_name.jsonl}
mkdir -p "$data"
[ -n "$rows_file" ] || python3 bench/results.py "$results" start

for size in "${sizes[@]}"; do
  folder=$data/flood-${size}M
  # Inputs made before the model carried velocities are made again.
  grep -qs '<Velocities>' "$folder/model.xml" ||
    /usr/bin/python3 bench/generate_flood.py "$size" "$folder"
done

source "$PWD/bench/peak.sh"

size=${sizes[0]}
folder=$data/flood-${size}M
read -r width height xmin ymax cell < <(/usr/bin/python3 -c "
from osgeo import gdal
d = gdal.Open('$folder/dem.tif'); t = d.GetGeoTransform()
print(d.RasterXSize, d.RasterYSize, t[0], t[3], t[1])")
xmax=$(python3 -c "print($xmin + $width * $cell)")
ymin=$(python3 -c "print($ymax - $height * $cell)")
tiff=(-co TILED=YES -co COMPRESS=DEFLATE -co PREDICTOR=3)
grid=(gdal_grid -q -a linear:radius=0:nodata=-9999 -zfield wse -l points -txe "$xmin" "$xmax"
  -tye "$ymax" "$ymin" -outsize "$width" "$height" -ot Float32 "${tiff[@]}"
  "$folder/points.gpkg" "$folder/wse.tif")
rasterize=(gdal_rasterize -q -burn 1 -ot Byte -te "$xmin" "$ymin" "$xmax" "$ymax"
  -ts "$width" "$height" -co TILED=YES -co COMPRESS=DEFLATE "$folder/bounds.geojson"
  "$folder/mask.tif")
calc=(gdal_calc.py --quiet -A "$folder/dem.tif" -B "$folder/wse.tif" -C "$folder/mask.tif"
  "--outfile=$folder/depth.tif" "--calc=numpy.where((C==1)*(B>A),B-A,-9999)"
  --NoDataValue=-9999 --type=Float32 --co=TILED=YES --co=COMPRESS=DEFLATE --co=PREDICTOR=3
  --overwrite)
# A command line for hyperfine's shell.
line() { printf '%q ' "$@"; }
peer="rm -f $(line "$folder/mask.tif") && $(line "${grid[@]}") && $(line "${rasterize[@]}") && \
$(line "${calc[@]}")"
