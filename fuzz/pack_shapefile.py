#!/usr/bin/env python3
"""Packs a shapefile (.shp, .dbf, .cpg if any) into one input of fuzz_shapefile:
"<shp size>\\n<dbf size>\\n" + shp + dbf + cpg.
Usage: pack_shapefile.py FILE.shp OUT"""
import os, sys

base = os.path.splitext(sys.argv[1])[0]
parts = []
for ext in (".shp", ".dbf", ".cpg"):
    path = base + ext
    parts.append(open(path, "rb").read() if os.path.exists(path) else b"")
with open(sys.argv[2], "wb") as f:
    f.write(b"%d\n%d\n" % (len(parts[0]), len(parts[1])) + b"".join(parts))
