#!/usr/bin/env python3
"""Writes a GeoJSON of two controlled plots of VERTICES vertices in all
around the centre CX CY (PL-1992 metres): a wavy disk of 3 km (the tracks
run inside it: covered at once) and a wavy band from 8.5 to 9 km with the
tracks in its hole (near its extent but outside: uncovered, every track
point measured against the band).
Usage: make_plots.py OUT.geojson VERTICES CX CY"""
import json
import math
import sys

out, total, cx, cy = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])


def ring(n, radius, wave, reverse=False):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        r = radius + wave * math.sin(97 * t) + wave / 5 * math.cos(1013 * t)
        pts.append([round(cx + r * math.cos(t), 3), round(cy + r * math.sin(t), 3)])
    if reverse:
        pts.reverse()
    pts.append(pts[0])
    return pts


disk = total // 3
band = total - disk
features = [
    {"type": "Feature", "properties": {"DZIALKA": "tarcza", "ODDZ": 1},
     "geometry": {"type": "Polygon", "coordinates": [ring(disk, 3000, 40)]}},
    {"type": "Feature", "properties": {"DZIALKA": "pierscien", "ODDZ": 2},
     "geometry": {"type": "Polygon",
                  "coordinates": [ring(band - band // 2, 9000, 40), ring(band // 2, 8500, 40, True)]}},
]
with open(out, "w") as f:
    json.dump({"type": "FeatureCollection", "features": features}, f)
