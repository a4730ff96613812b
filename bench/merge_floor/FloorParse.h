#pragma once
// The floor's reading of the dumps, shared by merge_floor and merge_parts so
// that both time the very same work: the .gpx files under a source directory
// (outside ___Trans_ output), each read whole and parsed with pugixml, its
// points' lon/lat taken in the order waypoints, track points, route points.
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace floor_parse {

inline std::vector<std::string> dumps(const char* sourceDir) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(sourceDir)) {
        const std::string p = e.path().string();
        if (e.is_regular_file() && e.path().extension() == ".gpx" && p.find("___Trans_") == std::string::npos)
            files.push_back(p);
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline double attr(const pugi::xml_node& n, const char* name) {
    const char* s = n.attribute(name).value();
    double v = 0;
    std::from_chars(s, s + std::strlen(s), v);
    return v;
}

// Reads `path` into `data` and calls point(lon, lat) for each point; false
// when the file does not parse.
template <class F> bool parse(const std::string& path, std::vector<char>& data, F&& point) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    data.resize(std::size_t(in.tellg()));
    in.seekg(0);
    in.read(data.data(), std::streamsize(data.size()));
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(data.data(), data.size(), pugi::parse_default)) return false;
    auto collect = [&](const pugi::xml_node& parent, const char* name) {
        for (pugi::xml_node p = parent.child(name); p; p = p.next_sibling(name))
            point(attr(p, "lon"), attr(p, "lat"));
    };
    const pugi::xml_node gpx = doc.child("gpx");
    collect(gpx, "wpt");
    for (pugi::xml_node trk = gpx.child("trk"); trk; trk = trk.next_sibling("trk"))
        for (pugi::xml_node seg = trk.child("trkseg"); seg; seg = seg.next_sibling("trkseg"))
            collect(seg, "trkpt");
    for (pugi::xml_node rte = gpx.child("rte"); rte; rte = rte.next_sibling("rte"))
        collect(rte, "rtept");
    return true;
}

} // namespace floor_parse
