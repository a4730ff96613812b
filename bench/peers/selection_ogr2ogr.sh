#!/bin/bash
# The selection job with GDAL's command-line tools: the objects of a layer
# meeting an attribute condition listed (ogrinfo -where, attributes only) and
# saved as a new shapefile (ogr2ogr -where).
# Usage: selection_ogr2ogr.sh LAYER.shp WHERE OUT.shp LIST.txt
set -e
layer=$1; where=$2; out=$3; list=$4
ogrinfo -ro -q -al -geom=NO -where "$where" "$layer" >"$list"
ogr2ogr -q -f "ESRI Shapefile" -where "$where" "$out" "$layer"
