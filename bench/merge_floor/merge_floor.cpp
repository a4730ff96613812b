// The floor under the merge: a plain parallel pass over the same dumps that
// does only what any merge must do (read each file, parse its XML with
// pugixml, take every point's coordinates, convert them WGS 84 -> PL-1992
// with PROJ), on N threads taking files in turn. Nothing is written.
// Usage: merge_floor SOURCE_DIR [THREADS]   prints key=value lines.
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
#include <string>
#include <thread>
#include <vector>

namespace {

double attr(const pugi::xml_node& n, const char* name) {
    const char* s = n.attribute(name).value();
    double v = 0;
    std::from_chars(s, s + std::strlen(s), v);
    return v;
}

struct Totals {
    std::size_t points = 0, bytes = 0;
    double check = 0; // keeps the conversion from being optimised away
};

void collect(const pugi::xml_node& parent, const char* name, std::vector<PJ_COORD>& out) {
    for (pugi::xml_node p = parent.child(name); p; p = p.next_sibling(name))
        out.push_back(proj_coord(attr(p, "lon"), attr(p, "lat"), 0, 0));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: merge_floor SOURCE_DIR [THREADS]\n");
        return 2;
    }
    const unsigned threads = argc > 2 ? unsigned(std::max(1, std::atoi(argv[2])))
                                      : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(argv[1])) {
        const std::string p = e.path().string();
        if (e.is_regular_file() && e.path().extension() == ".gpx" && p.find("___Trans_") == std::string::npos)
            files.push_back(p);
    }
    std::sort(files.begin(), files.end());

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
                std::ifstream in(files[i], std::ios::binary);
                in.seekg(0, std::ios::end);
                data.resize(std::size_t(in.tellg()));
                in.seekg(0);
                in.read(data.data(), std::streamsize(data.size()));
                pugi::xml_document doc;
                if (!doc.load_buffer_inplace(data.data(), data.size(), pugi::parse_default)) continue;
                coords.clear();
                const pugi::xml_node gpx = doc.child("gpx");
                collect(gpx, "wpt", coords);
                for (pugi::xml_node trk = gpx.child("trk"); trk; trk = trk.next_sibling("trk"))
                    for (pugi::xml_node seg = trk.child("trkseg"); seg; seg = seg.next_sibling("trkseg"))
                        collect(seg, "trkpt", coords);
                for (pugi::xml_node rte = gpx.child("rte"); rte; rte = rte.next_sibling("rte"))
                    collect(rte, "rtept", coords);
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
