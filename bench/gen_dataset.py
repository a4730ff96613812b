#!/usr/bin/env python3
"""Field-work data for the benchmarks: performers' GPX dumps and a plots layer.

Under OUT it writes
  05_Z_GPSa/<performer>/<yyyymmdd>.gpx    one dump per performer and day, and
                                          now and then <yyyy_mm_dd>_SP.gpx
  plots/plots.shp (.shx .dbf .prj .cpg)   polygons in PL-1992 (EPSG:2180)
  manifest.json                           the options, the seed and the counts

Sizes: --performers, --days, --points (track points per dump); --scale F
multiplies the number of days (a longer season for the same crew), so
`--preset S` is 6 performers x 10 days x 8,000 points, and `--preset M4` /
`--preset M10` are 4 and 10 times that. The same options and seed give the
same bytes. Python's standard library only.

A day is a walk at 0.5-1.5 m/s through the plots area with a fix every few
seconds; some days have a drive (fast segments), lost signal (a new
segment), GPS spikes, a few waypoints, or a start abroad.
"""
import argparse, cmath, json, math, multiprocessing, os, random, shutil, struct, sys
from datetime import datetime, timedelta, timezone

PRESETS = {"S": 1, "M4": 4, "M10": 10}

# --- PL-1992: transverse Mercator on GRS80 (k0 0.9993, central meridian 19,
# false easting 500 km, false northing -5300 km). Only the inverse is needed:
# tracks are made in metres and written in degrees. Karney's n-series to n^4,
# far below a millimetre over Poland.
_A, _F = 6378137.0, 1 / 298.257222101
_N = _F / (2 - _F)
_E = math.sqrt(_F * (2 - _F))
_RECT = _A / (1 + _N) * (1 + _N ** 2 / 4 + _N ** 4 / 64)
_BETA = (
    _N / 2 - 2 * _N ** 2 / 3 + 37 * _N ** 3 / 96 - _N ** 4 / 360,
    _N ** 2 / 48 + _N ** 3 / 15 - 437 * _N ** 4 / 1440,
    17 * _N ** 3 / 480 - 37 * _N ** 4 / 840,
    4397 * _N ** 4 / 161280,
)
_K0, _LON0, _FE, _FN = 0.9993, 19.0, 500000.0, -5300000.0


def pl1992_to_lonlat(x, y):
    # zeta' = zeta - sum beta_j sin(2 j zeta), zeta = xi + i eta
    zeta = complex((y - _FN) / (_K0 * _RECT), (x - _FE) / (_K0 * _RECT))
    zp = zeta - sum(b * cmath.sin(2 * j * zeta) for j, b in enumerate(_BETA, 1))
    xp, ep = zp.real, zp.imag
    tau_p = math.sin(xp) / math.hypot(math.sinh(ep), math.cos(xp))
    lam = math.atan2(math.sinh(ep), math.cos(xp))
    # conformal -> geodetic latitude by Newton's method on tau = tan(phi)
    tau = tau_p
    for _ in range(5):
        sig = math.sinh(_E * math.atanh(_E * tau / math.sqrt(1 + tau * tau)))
        tp = tau * math.sqrt(1 + sig * sig) - sig * math.sqrt(1 + tau * tau)
        d = (tau_p - tp) / math.sqrt(1 + tp * tp) * (1 + (1 - _E * _E) * tau * tau) / (
            (1 - _E * _E) * math.sqrt(1 + tau * tau))
        tau += d
        if abs(d) < 1e-14:
            break
    return _LON0 + math.degrees(lam), math.degrees(math.atan(tau))


PRJ_1992 = ('PROJCS["ETRS_1989_Poland_CS92",GEOGCS["GCS_ETRS_1989",DATUM["D_ETRS_1989",'
            'SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],'
            'UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],'
            'PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",-5300000.0],'
            'PARAMETER["Central_Meridian",19.0],PARAMETER["Scale_Factor",0.9993],'
            'PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]]')

# --- plots ------------------------------------------------------------------
SPECIES = ["SO", "SO", "SO", "DB", "BK", "BRZ", "OL", "SW", "MD"]


def make_plots(rng, x0, y0, n, cell):
    """An n x n grid of cells with shaken inner corners; about 7% left out."""
    shake = cell * 0.2
    corner = {}
    for i in range(n + 1):
        for j in range(n + 1):
            inner = 0 < i < n and 0 < j < n
            dx = rng.uniform(-shake, shake) if inner else 0.0
            dy = rng.uniform(-shake, shake) if inner else 0.0
            corner[i, j] = (round(x0 + i * cell + dx, 2), round(y0 + j * cell + dy, 2))
    plots = []
    per_row = n // 4 + 1
    for i in range(n):
        for j in range(n):
            if rng.random() < 0.07:
                continue
            # clockwise outer ring, closed, as shapefiles want it
            ring = [corner[i, j], corner[i, j + 1], corner[i + 1, j + 1], corner[i + 1, j], corner[i, j]]
            area = 0.5 * abs(sum(ring[k][0] * ring[k + 1][1] - ring[k + 1][0] * ring[k][1] for k in range(4)))
            oddz = 1 + (i // 4) * per_row + j // 4
            wydz = "abcdefghijklmnop"[(i % 4) * 4 + j % 4]
            plots.append({
                "ring": ring,
                "ADR_LES": "12-07-2-04-%d-%s-00" % (oddz, wydz),
                "ADR_ADM": "Lesn_%02d" % (1 + (i * 4) // n + 4 * ((j * 4) // n)),
                "DZIALKA": "%d/%d" % (200 + oddz, 1 + (i * n + j) % 7),
                "ODDZ": oddz,
                "POW_HA": round(area / 10000.0, 4),
                "GAT_PANUJ": rng.choice(SPECIES),
                "WIEK": rng.randint(5, 140),
            })
    return plots


# (name, dBASE type, width, decimals)
PLOT_FIELDS = [("ADR_LES", "C", 25, 0), ("ADR_ADM", "C", 10, 0), ("DZIALKA", "C", 12, 0),
               ("ODDZ", "N", 6, 0), ("POW_HA", "N", 12, 4), ("GAT_PANUJ", "C", 6, 0), ("WIEK", "N", 4, 0)]


def write_polygon_shapefile(base, plots):
    """plots -> base.shp/.shx/.dbf/.prj/.cpg (shape type 5, one ring each)."""
    records = []
    for p in plots:
        ring = p["ring"]
        xs, ys = [c[0] for c in ring], [c[1] for c in ring]
        body = struct.pack("<i4dii", 5, min(xs), min(ys), max(xs), max(ys), 1, len(ring))
        body += struct.pack("<i", 0) + b"".join(struct.pack("<2d", *c) for c in ring)
        records.append(body)
    allx = [c[0] for p in plots for c in p["ring"]]
    ally = [c[1] for p in plots for c in p["ring"]]
    box = (min(allx), min(ally), max(allx), max(ally)) if plots else (0.0, 0.0, 0.0, 0.0)

    def header(length_words):
        return struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_words) + struct.pack("<2i4d4d", 1000, 5, *box, 0, 0, 0, 0)

    shp = bytearray()
    shx = bytearray()
    offset = 50
    for k, body in enumerate(records, 1):
        shx += struct.pack(">2i", offset, len(body) // 2)
        shp += struct.pack(">2i", k, len(body) // 2) + body
        offset += 4 + len(body) // 2
    with open(base + ".shp", "wb") as f:
        f.write(header(50 + len(shp) // 2) + shp)
    with open(base + ".shx", "wb") as f:
        f.write(header(50 + len(shx) // 2) + shx)

    rec_len = 1 + sum(w for _, _, w, _ in PLOT_FIELDS)
    dbf = bytearray(struct.pack("<B3BIHH20x", 3, 109, 5, 1, len(plots), 32 + 32 * len(PLOT_FIELDS) + 1, rec_len))
    for name, kind, width, dec in PLOT_FIELDS:
        dbf += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, dec)
    dbf += b"\r"
    for p in plots:
        dbf += b" "
        for name, kind, width, dec in PLOT_FIELDS:
            v = p[name]
            if kind == "C":
                dbf += v.encode("utf-8")[:width].ljust(width)
            else:
                dbf += ("%*.*f" % (width, dec, v)).encode()
    dbf += b"\x1a"
    with open(base + ".dbf", "wb") as f:
        f.write(dbf)
    with open(base + ".prj", "w") as f:
        f.write(PRJ_1992)
    with open(base + ".cpg", "w") as f:
        f.write("UTF-8")


# --- dumps ------------------------------------------------------------------
def walk(rng, x, y, t, npts, box, step):
    """One day: a list of segments, each a list of (lon, lat, ele, time)."""
    heading = rng.uniform(0.0, 2 * math.pi)
    segments, seg = [], []
    driving = 0
    for k in range(npts):
        if not driving and rng.random() < 0.0008:
            driving = rng.randint(30, 120)
        speed = rng.uniform(8.0, 16.0) if driving else rng.uniform(0.5, 1.5)
        driving = max(0, driving - 1)
        heading += rng.gauss(0.0, 0.3)
        dt = step + rng.choice((0, 0, 0, 0, 1, 2))
        x += math.cos(heading) * speed * dt
        y += math.sin(heading) * speed * dt
        if not (box[0] < x < box[2] and box[1] < y < box[3]):
            heading += math.pi  # turn back at the edge of the area
            x = min(max(x, box[0] + 1.0), box[2] - 1.0)
            y = min(max(y, box[1] + 1.0), box[3] - 1.0)
        t += timedelta(seconds=dt)
        px, py = x, y
        if rng.random() < 0.0012:  # a multipath spike
            px += rng.uniform(-350.0, 350.0)
            py += rng.uniform(-350.0, 350.0)
        lon, lat = pl1992_to_lonlat(px, py)
        seg.append((lon, lat, 150.0 + 25.0 * math.sin(k / 400.0), t))
        if len(seg) > 10 and rng.random() < 0.0006:  # signal lost for a while
            segments.append(seg)
            seg = []
            t += timedelta(minutes=rng.randint(2, 12))
    if seg:
        segments.append(seg)
    return segments


def stamp(t):
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")


def gpx(segments, waypoints, title):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<gpx version="1.1" creator="trakvis bench" xmlns="http://www.topografix.com/GPX/1/1">',
             ' <metadata><name>%s</name></metadata>' % title]
    for lon, lat, t, name in waypoints:
        lines.append(' <wpt lat="%.7f" lon="%.7f"><time>%s</time><name>%s</name><sym>Flag</sym></wpt>'
                     % (lat, lon, stamp(t), name))
    lines.append(' <trk><name>%s</name>' % title)
    for seg in segments:
        lines.append('  <trkseg>')
        lines.extend('   <trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele><time>%s</time></trkpt>'
                     % (lat, lon, ele, stamp(t)) for lon, lat, ele, t in seg)
        lines.append('  </trkseg>')
    lines.append(' </trk>')
    lines.append('</gpx>')
    return "\n".join(lines) + "\n"


def write_dump(job):
    src, seed, p, d, points, box, step = job
    rng = random.Random("%d/%d/%d" % (seed, p, d))
    who = performer_name(p)
    first = datetime(2009, 5, 4, 6, 0, tzinfo=timezone.utc)  # a Monday
    day = first + timedelta(days=d + (d // 5) * 2)  # weekends off
    start = day + timedelta(minutes=rng.randint(0, 90))
    segments = walk(rng, rng.uniform(box[0], box[2]), rng.uniform(box[1], box[3]), start, points, box, step)
    if (p + d) % 8 == 5:  # receiver switched on abroad on the way
        segments.insert(0, [(16.9 + k * 2e-4, 47.9, 420.0, start - timedelta(hours=3) + timedelta(seconds=4 * k))
                            for k in range(25)])
    waypoints = []
    for k in range(rng.randint(0, 4)):
        lon, lat, _, t = rng.choice(rng.choice(segments))
        waypoints.append((lon, lat, t, "PKT%d" % (k + 1)))
    name = day.strftime("%Y_%m_%d_SP.gpx") if (p * 3 + d) % 11 == 7 else day.strftime("%Y%m%d.gpx")
    with open(os.path.join(src, who, name), "w", encoding="utf-8", newline="\n") as f:
        f.write(gpx(segments, waypoints, "%s %s" % (who, day.date().isoformat())))
    return sum(len(s) for s in segments)


def performer_name(i):
    return "Zespol_" + chr(ord("A") + i) if i < 26 else "Zespol_%03d" % i


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out", help="output directory (its 05_Z_GPSa and plots are replaced)")
    ap.add_argument("--preset", choices=sorted(PRESETS), help="S = 6 x 10 x 8000; M4, M10 = S with 4x, 10x the days")
    ap.add_argument("--performers", type=int, default=3)
    ap.add_argument("--days", type=int, default=3, help="working days per performer (weekends skipped)")
    ap.add_argument("--points", type=int, default=3000, help="track points per dump")
    ap.add_argument("--scale", type=float, default=1.0, help="multiplies the number of days")
    ap.add_argument("--grid", type=int, default=30, help="the plots grid is GRID x GRID cells")
    ap.add_argument("--cell", type=float, default=200.0, help="cell size in metres")
    ap.add_argument("--step", type=int, default=3, help="seconds between fixes")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1), help="processes writing dumps")
    ap.add_argument("--no-plots", action="store_true", help="write the dumps only")
    a = ap.parse_args()
    if a.preset:
        a.performers, a.days, a.points, a.grid = 6, 10, 8000, 60
        a.scale *= PRESETS[a.preset]
    days = max(1, round(a.days * a.scale))
    if a.performers < 1 or a.points < 2 or a.grid < 1 or a.cell <= 0 or a.step < 1:
        ap.error("performers >= 1, points >= 2, grid >= 1, cell > 0, step >= 1")

    rng = random.Random(a.seed)
    x0, y0 = 572000.0, 262000.0  # southern Poland
    size = a.grid * a.cell
    box = (x0 - 120.0, y0 - 120.0, x0 + size + 120.0, y0 + size + 120.0)
    plots = make_plots(rng, x0, y0, a.grid, a.cell)
    if not a.no_plots:
        os.makedirs(os.path.join(a.out, "plots"), exist_ok=True)
        write_polygon_shapefile(os.path.join(a.out, "plots", "plots"), plots)

    src = os.path.join(a.out, "05_Z_GPSa")
    if os.path.isdir(src):
        shutil.rmtree(src)
    for p in range(a.performers):
        os.makedirs(os.path.join(src, performer_name(p)))
    # each dump has its own generator seeded by (seed, performer, day), so
    # the files do not depend on how many processes write them
    jobs = [(src, a.seed, p, d, a.points, box, a.step) for p in range(a.performers) for d in range(days)]
    workers = max(1, min(a.jobs, len(jobs)))
    if workers == 1:
        counts = [write_dump(j) for j in jobs]
    else:
        with multiprocessing.Pool(workers) as pool:
            counts = pool.map(write_dump, jobs, chunksize=1)
    track_points, dumps = sum(counts), len(counts)

    manifest = {"generator": "trakvis bench/gen_dataset.py 1", "seed": a.seed, "performers": a.performers,
                "days": days, "points_per_dump": a.points, "grid": a.grid, "cell_m": a.cell, "step_s": a.step,
                "dumps": dumps, "track_points": track_points, "plots": 0 if a.no_plots else len(plots),
                "crs_of_plots": "EPSG:2180"}
    with open(os.path.join(a.out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)
        f.write("\n")
    print("plots %d, dumps %d, track points %d" % (manifest["plots"], dumps, track_points))


if __name__ == "__main__":
    sys.exit(main())
