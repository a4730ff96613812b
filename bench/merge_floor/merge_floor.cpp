// The floor under the merge: a plain parallel pass over the same dumps that
// does only what any merge must do (read each file, parse its XML with
// pugixml, take every point's coordinates, convert them WGS 84 -> PL-1992
// with PROJ), on N threads taking files in turn. Nothing is written.
// Usage: merge_floor SOURCE_DIR [THREADS]   prints key=value lines.
#include "FloorParse.h"

#include <proj.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Totals {
    std::size_t points = 0, bytes = 0;
    double check = 0; // keeps the conversion from being optimised away
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: merge_floor SOURCE_DIR [THREADS]\n");
        return 2;
    }
    const unsigned threads = argc > 2 ? unsigned(std::max(1, std::atoi(argv[2])))
                                      : std::max(1u, std::thread::hardware_concurrency());
    const std::vector<std::string> files = floor_parse::dumps(argv[1]);

    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::size_t> next{0};
    std::vector<Totals> totals(threads);
    std::vector<std::thread> team;
    for (unsigned t = 0; t < threads; ++t)
        team.emplace_back([&, t] {
            PJ_CONTEXT* ctx = proj_context_create();
            PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:2180", nullptr);
            PJ* op = proj_normalize_for_visualization(ctx, raw);
            proj_destroy(raw);
            std::vector<PJ_COORD> coords;
            std::vector<char> data;
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                coords.clear();
                if (!floor_parse::parse(files[i], data, [&](double lon, double lat) {
                        coords.push_back(proj_coord(lon, lat, 0, 0));
                    }))
                    continue;
                proj_trans_array(op, PJ_FWD, coords.size(), coords.data());
                Totals& s = totals[t];
                s.points += coords.size();
                s.bytes += data.size();
                for (const PJ_COORD& c : coords)
                    s.check += c.xy.x + c.xy.y;
            }
            proj_destroy(op);
            proj_context_destroy(ctx);
        });
    for (auto& th : team)
        th.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Totals all;
    for (const Totals& s : totals) {
        all.points += s.points;
        all.bytes += s.bytes;
        all.check += s.check;
    }
    std::printf("files=%zu\nthreads=%u\npoints=%zu\nmb=%.1f\nseconds=%.3f\ncheck=%.0f\n", files.size(),
                threads, all.points, double(all.bytes) / 1e6, seconds, all.check);
    return all.points > 0 ? 0 : 1;
}
