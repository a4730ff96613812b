// The merge's reading and conversion beside the floor's, on the same dumps
// and the same number of threads taking files in turn:
//   (a) the floor's parse: read, pugixml parse, every point's coordinates;
//   (b) our readGpx producing the layer;
//   (c) PROJ as the floor calls it: a per-thread context and crs_to_crs
//       operation, one proj_trans_array per dump;
//   (d) our conversion as the merge calls it: a Reprojector cloned once per
//       thread from a prototype, transformEach on each dump's coordinates.
// Each is timed three times in turns (a b c d, a b c d, ...); medians and the
// ratios b/a and d/c are printed as key=value lines.
// Usage: merge_parts SOURCE_DIR [THREADS [MODES]]   MODES: letters of the
// parts to time (default abcd), e.g. "b" to profile our reader alone.
#include "../common/Median.h"
#include "FloorParse.h"
#include "gis/GpxReader.h"
#include "merge/CoordinateSystems.h"

#include <QCoreApplication>
#include <QString>
#include <proj.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The floor's parse of one file: its points' lon/lat in document order of kinds.
std::size_t floorParse(const std::string& path, std::vector<char>& data, std::vector<gis::Point>& out) {
    out.clear();
    if (!floor_parse::parse(path, data, [&](double lon, double lat) { out.push_back({lon, lat}); })) return 0;
    return out.size();
}

// Runs `job(thread, file)` over every file on `threads` threads; seconds.
double timed(std::size_t files, unsigned threads, const std::function<void(unsigned, std::size_t)>& job) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> team;
    for (unsigned t = 0; t < threads; ++t)
        team.emplace_back([&, t] {
            for (std::size_t i; (i = next.fetch_add(1)) < files;)
                job(t, i);
        });
    for (auto& th : team)
        th.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct ProjThread {
    PJ_CONTEXT* ctx = nullptr;
    PJ* op = nullptr;
    std::vector<PJ_COORD> coords;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: merge_parts SOURCE_DIR [THREADS]\n");
        return 2;
    }
    const unsigned threads = argc > 2 ? unsigned(std::max(1, std::atoi(argv[2])))
                                      : std::max(1u, std::thread::hardware_concurrency());
    const std::vector<std::string> files = floor_parse::dumps(argv[1]);
    const std::size_t n = files.size();
    const std::string modes = argc > 3 ? argv[3] : "abcd";
    auto on = [&](char m) { return modes.find(m) != std::string::npos; };
    const auto none = [](unsigned, std::size_t) {};

    // each dump's coordinates, the input of (c) and (d)
    std::vector<std::vector<gis::Point>> points(n);
    std::vector<std::vector<char>> buffers(threads);
    std::vector<std::size_t> bytes(n);
    timed(n, threads, [&](unsigned t, std::size_t i) {
        floorParse(files[i], buffers[t], points[i]);
        bytes[i] = buffers[t].size();
    });
    std::size_t total = 0, totalBytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total += points[i].size();
        totalBytes += bytes[i];
    }

    std::vector<std::vector<gis::Point>> scratch(threads);
    std::vector<std::size_t> counted(threads);
    auto resetCounts = [&] { std::fill(counted.begin(), counted.end(), 0); };
    auto sum = [&] {
        std::size_t s = 0;
        for (std::size_t c : counted)
            s += c;
        return s;
    };

    std::vector<ProjThread> proj(threads);
    for (auto& p : proj) {
        p.ctx = proj_context_create();
        PJ* raw = proj_create_crs_to_crs(p.ctx, "EPSG:4326", "EPSG:2180", nullptr);
        p.op = proj_normalize_for_visualization(p.ctx, raw);
        proj_destroy(raw);
    }
    const trakvis::Reprojector prototype(trakvis::kWgs84Index, trakvis::kDefaultSystemIndex);
    if (!prototype.isValid()) {
        std::fprintf(stderr, "merge_parts: no conversion to PL-1992\n");
        return 1;
    }
    std::vector<std::unique_ptr<trakvis::Reprojector>> ours(threads);
    std::vector<std::vector<std::uint8_t>> bad(threads);

    std::vector<double> ta, tb, tc, td;
    std::size_t readPoints = 0, failedOurs = 0;
    double check = 0;
    for (int rep = 0; rep < 3; ++rep) {
        resetCounts();
        ta.push_back(timed(n, threads,
                           on('a')
                               ? std::function<void(unsigned, std::size_t)>([&](unsigned t, std::size_t i) {
                                     counted[t] += floorParse(files[i], buffers[t], scratch[t]);
                                 })
                               : none));
        if (on('a') && sum() != total) std::fprintf(stderr, "merge_parts: (a) counted %zu points\n", sum());

        resetCounts();
        tb.push_back(timed(n, threads, [&](unsigned t, std::size_t i) {
            if (!on('b')) return;
            auto r = gis::readGpx(QString::fromStdString(files[i]));
            if (r.hasValue()) counted[t] += r.value()->coordinates().size();
        }));
        readPoints = sum();

        tc.push_back(timed(n, threads, [&](unsigned t, std::size_t i) {
            if (!on('c')) return;
            auto& c = proj[t].coords;
            c.clear();
            for (const gis::Point& p : points[i])
                c.push_back(proj_coord(p.x, p.y, 0, 0));
            proj_trans_array(proj[t].op, PJ_FWD, c.size(), c.data());
            if (t == 0 && !c.empty()) check += c[0].xy.x;
        }));

        std::vector<std::size_t> failed(threads, 0);
        td.push_back(timed(n, threads, [&](unsigned t, std::size_t i) {
            if (!on('d')) return;
            if (!ours[t]) ours[t] = prototype.cloneForThread(); // once per thread, as the merge does
            auto& s = scratch[t];
            s.assign(points[i].begin(), points[i].end());
            failed[t] += ours[t]->transformEach(s, bad[t], 1);
            if (t == 0 && !s.empty()) check += s[0].x;
        }));
        failedOurs = 0;
        for (std::size_t f : failed)
            failedOurs += f;
    }
    for (auto& p : proj) {
        proj_destroy(p.op);
        proj_context_destroy(p.ctx);
    }
    const double a = median(ta), b = median(tb), c = median(tc), d = median(td);
    std::printf("files=%zu\nthreads=%u\npoints=%zu\nmb=%.1f\n", n, threads, total, double(totalBytes) / 1e6);
    std::printf("layer_coordinates=%zu\nfailed_conversions=%zu\n", readPoints, failedOurs);
    std::printf("parse_pugixml=%.4f\nparse_ours=%.4f\nparse_ratio=%.2f\n", a, b, b / a);
    std::printf("proj_floor=%.4f\nproj_ours=%.4f\nproj_ratio=%.2f\ncheck=%.0f\n", c, d, d / c, check);
    return total > 0 ? 0 : 1;
}
