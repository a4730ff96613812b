#pragma once
// GPX 1.0 / 1.1 reader into a VectorLayer.
//
// What the layer holds (the merge and the analysis rely on exactly this):
// - Features are numbered 1, 2, ... (uid) in document order of their start
//   tags, across all kinds:
//     <wpt>           -> a point,  GPXTYPE "wpt";
//     <rte>, <trk>    -> a line,   GPXTYPE "rte" / "trk"; its vertices are the
//                        route / track points in document order, one part per
//                        <trkseg> (a route is one part; an empty <trkseg> is an
//                        empty part);
//     <rtept>,<trkpt> -> a point,  GPXTYPE "wptI", GPXUID = uid of its line,
//                        GPXPART = 0-based index of its <trkseg> (0 for rtept).
//   A line therefore comes before its own points: a track with three points
//   after one waypoint gives wpt=1, trk=2, wptI=3,4,5.
// - Fields: GPXTYPE (text), GPXUID (number 10.0), GPXPART (number 10.0), then
//   one text field per child element with text content, named as in the file
//   without its namespace prefix, in order of first appearance. Children of
//   <extensions> (GPX 1.1) are taken the same way, at any depth (leaf elements
//   with text). Other nested elements (<link><text>) are not fields. Names
//   match without regard to case (the first spelling wins).
//   GPXUID and GPXPART are null on waypoints and lines.
// - Values are the element's text with surrounding white space removed; text
//   of a field repeated on one feature is joined with no separator. Invalid
//   UTF-8 becomes U+FFFD (noted once per file, with its line).
// - Coordinates: x = lon, y = lat (WGS 84 degrees), as written.
// - Layer: named after the file (name with extension), path set, all shape
//   types supported (default type point), code page UTF-8.
//
// The file is parsed as a stream (no copy of it in memory, no recursion over
// its depth). Only regular files are read (links are followed).
//
// Errors before the <gpx> root is known (an unreadable or irregular file,
// malformed XML there, a root other than <gpx>, an unsupported encoding) give
// an error without a layer, its Polish text naming the file, line and column.
// A fault after it (malformed XML, a cut-off file, a point without a numeric
// lat or lon) keeps every complete element read before it: a line open at the
// fault keeps its complete points. The layer is then returned done in part,
// with the error "Plik … uszkodzony w wierszu L, kolumnie C: zachowano N
// punktów. …" (its file and line set too).
#include "gis/Result.h"
#include "gis/VectorLayer.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace gis {

// What a read notes without it being an error.
struct GpxReadNotes {
    QString invalidText;          // non-empty: invalid UTF-8 was replaced
    std::uint32_t pointsKept = 0; // points of a damaged file's kept part
};

// A layer is never null when the result has one.
Result<std::unique_ptr<VectorLayer>> readGpx(const QString& path, GpxReadNotes* notes = nullptr);

} // namespace gis
