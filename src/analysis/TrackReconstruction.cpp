/*
 * Turns layers of GPS points into track lines and into segments that carry a duration and a speed,
 * all in temporary map layers. BuildTracks runs the whole path: it empties or creates the target
 * layers, picks the ticked point layers, lets FillTracks write the shapes and then notifies the
 * map. FillTracks takes the groups from GroupTrackPoints and joins the points in the order of the
 * source layer, without sorting them by time. In a group of two or more points an unreadable time
 * throws AnalysisError, and the shapes written until then stay in the targets.
 */
#include "analysis/TrackReconstruction.h"

#include "analysis/AnalysisError.h"
#include "analysis/DaysToHours.h"
#include "gis/CivilDays.h"
#include "gis/ShapeGeometry.h"
#include "gis/UserMessages.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

using namespace gis;

namespace trakvis {

namespace {

// In "2009-05-22T07:31:02Z" position 11 gives 7. A text that is too short or has another character
// there gives -1, which callers test as "not a number".
int twoDigits(const QString& s, int at) {
    if (s.size() < at + 2) return -1;
    const QChar a = s[at], b = s[at + 1];
    // isDigit() also accepts the digits of other scripts. Their codes lie above '9', and
    // subtracting '0' from them would give nonsense.
    if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9') return -1;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}

// Colours are given as the program's settings write them: red in the lowest byte.
QColor bgr(unsigned v) {
    // 65535 is 0x00FFFF: red 255, green 255, blue 0, hence yellow. 32768 is 0x008000, a green of
    // 128.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

const QColor kYellow = bgr(65535);
const QColor kGreen = bgr(32768);
// The usual system highlight colour; logic has no palette of its own.
const QColor kHighlight = QColor(0, 120, 215);

const QString& nameOf(TTempLayer k) {
    switch (k) {
    case TTempLayer::Buffers:
        return kBufferLayerName;
    case TTempLayer::Tracks:
        return kTrackLayerName;
    case TTempLayer::Segments:
        return kSegmentLayerName;
    case TTempLayer::Clipped:
        return kClippedLayerName;
    }
    // Reached only for a value that the switch does not name.
    return kTrackLayerName;
}

// The order is binding: FillTracks addresses these fields by the positions 0 to 5. Buffers and
// Clipped get no fields.
std::vector<Field> fieldsOf(TTempLayer k) {
    std::vector<Field> f;
    if (k == TTempLayer::Tracks || k == TTempLayer::Segments) {
        f.push_back({QStringLiteral("Warstwa"), FieldType::Text, 20, 0});
        f.push_back({QStringLiteral("Grupa"), FieldType::Text, 50, 0});
        f.push_back({QStringLiteral("Pkt_Ile"), FieldType::Number, 9, 0});
        f.push_back({QStringLiteral("TLV_USER"), FieldType::Text, 20, 0});
    }
    if (k == TTempLayer::Segments) {
        // a duration in days; our date fields hold calendar days only
        f.push_back({QStringLiteral("TLV_TIME"), FieldType::Float, 20, 10});
        f.push_back({QStringLiteral("TLV_V"), FieldType::Float, 20, 4});
    }
    return f;
}

// Called only for a newly made layer, so a reused one keeps the look it has. The layer must
// already have a section, as the first one is edited in place.
void applyLook(VectorLayer& l, TTempLayer k) {
    Section& s = l.sections().front();
    s.line.pattern = LinePattern::Solid;
    s.line.width = 2;
    s.line.color = kYellow;
    if (k == TTempLayer::Buffers) {
        l.setDeclaredType(ShapeType::Polygon);
        l.setSupportedTypes(CanPolygon);
        s.area.color = kYellow;
        s.area.pattern = AreaPattern::ForwardDiagonal;
        s.area.outlineColor = kYellow;
        s.area.outlineWidth = 2;
    } else {
        l.setDeclaredType(ShapeType::Line);
        l.setSupportedTypes(CanLine);
    }
    if (k == TTempLayer::Segments) {
        s.line.color = kHighlight;
        s.label.field = QStringLiteral("TLV_V");
        s.label.width = 20;
        s.render.expression = QStringLiteral("TLV_V");
        // Ten zones over 0 to 10 make each zone 1 wide in TLV_V, shading from yellow to green.
        s.render.minValue = 0;
        s.render.maxValue = 10;
        s.render.zones = 10;
        s.render.startColor = kYellow;
        s.render.endColor = kGreen;
        s.render.defaultColor = bgr(0);
    }
    // The section was changed through a reference, so the layer is told once, after the last
    // change.
    l.sectionsChanged();
}

// Objects are numbered from 1 in messages. The index is widened first so that adding 1 cannot wrap
// around.
QString timeError(const VectorLayer& layer, std::uint32_t index, const QString& text) {
    return QStringLiteral("Warstwa „%1”, obiekt %2: wartość pola TIME „%3” nie jest czasem "
                          "(oczekiwano np. 2009-05-22T07:31:02Z). Analizę przerwano.")
        .arg(layer.name())
        .arg(std::int64_t(index) + 1)
        .arg(text);
}

} // namespace

namespace {

// The day of a leading yyyy-mm-dd; nullopt when the text has no valid date there.
template <typename CharAt> std::optional<std::int64_t> leadingDay(std::size_t size, CharAt at) {
    // The length is tested first, so at() is never asked for a position beyond the text. The
    // accessor lets the same code serve UTF-8 bytes and QString characters.
    if (size < 10 || at(4) != '-' || at(7) != '-') return std::nullopt;
    int v[8];
    const int pos[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    for (int k = 0; k < 8; ++k) {
        const char c = at(std::size_t(pos[k]));
        if (c < '0' || c > '9') return std::nullopt;
        v[k] = c - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], m = v[4] * 10 + v[5], d = v[6] * 10 + v[7];
    // February has 29 days here; the leap year test below takes the 29th away where needed.
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return std::nullopt;
    // 2000 is a leap year by the 400 rule, 1900 is not by the 100 rule.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m == 2 && d == 29 && !leap) return std::nullopt;
    return gis::daysFromCivil(y, m, d);
}

// The same on UTF-8 bytes when the first 19 are ASCII (positions agree then).
std::optional<double> timeOfDayUtf8(std::string_view s, bool& decided) {
    // decided tells two kinds of nullopt apart: true means the text holds no valid time, false
    // means that byte positions cannot be relied on and the caller has to use the QString way.
    decided = true;
    // 19 bytes reach just past the seconds, at positions 17 and 18. Later characters play no part
    // in the result.
    for (std::size_t k = 0; k < s.size() && k < 19; ++k)
        if (static_cast<unsigned char>(s[k]) >= 0x80) {
            decided = false;
            return std::nullopt;
        }
    auto two = [&](std::size_t at) {
        if (s.size() < at + 2) return -1;
        const char a = s[at], b = s[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        return (a - '0') * 10 + (b - '0');
    };
    // Only the digits are tested, not the characters between them, so "2009-05-22 07:31:02" reads
    // like the form with T.
    const int h = two(11), m = two(14), sec = two(17);
    if (h < 0 || m < 0 || sec < 0 || h > 23 || m > 59 || sec > 59) return std::nullopt;
    // A fraction of a day: 07:31:02 is 25200 + 1860 + 2 = 27062 seconds, about 0.3132.
    return (h * 3600 + m * 60 + sec) / 86400.0;
}
} // namespace

// Must accept the same texts and give the same values as timeOfDayUtf8, since FillTracks uses
// either one depending on the text.
std::optional<double> TimeOfDay(const QString& stamp) {
    const int h = twoDigits(stamp, 11), m = twoDigits(stamp, 14), s = twoDigits(stamp, 17);
    if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59) return std::nullopt;
    return (h * 3600 + m * 60 + s) / 86400.0;
}

// The time of day is required, the date is not: without a valid date Day stays empty and the stamp
// still counts.
std::optional<TTimeStamp> TimeStampOf(const QString& stamp) {
    const auto tod = TimeOfDay(stamp);
    if (!tod) return std::nullopt;
    const auto at = [&](std::size_t k) {
        const QChar c = stamp[qsizetype(k)];
        // A character outside ASCII becomes '?', which fails the digit and hyphen tests; plain
        // narrowing could turn it into a false digit.
        return c.unicode() < 0x80 ? char(c.unicode()) : '?';
    };
    return TTimeStamp{*tod, leadingDay(std::size_t(stamp.size()), at)};
}

// From 23:59:30 to 00:00:30 on the next day the times differ by -86340 seconds, and the added day
// makes it 60. If either date is missing no day is added, so the same pair gives a negative
// result.
double ElapsedDays(const TTimeStamp& from, const TTimeStamp& to) {
    // same day: exactly the difference of the times of day
    const double days = from.Day && to.Day ? double(*to.Day - *from.Day) : 0.0;
    return (to.TimeOfDay - from.TimeOfDay) + days;
}

// One message for each kind of note, with its count and first example, and none when the count is
// zero.
void TRunNotes::Report(UserMessages& messages) const {
    if (MultiVertexPoints > 0)
        messages.showMessage(
            QStringLiteral("Obiekty punktowe o więcej niż jednym wierzchołku: %1 (pierwszy: %2). "
                           "Do odbudowy tras użyto ich pierwszych wierzchołków.")
                .arg(MultiVertexPoints)
                .arg(MultiVertexExample));
    if (MissingPerformers > 0)
        messages.showMessage(QStringLiteral("Wykonawcy tras nieobecni w statystykach: %1 (pierwszy: %2). "
                                            "Ich wiersze pominięto w arkuszach wykonawców.")
                                 .arg(MissingPerformers)
                                 .arg(MissingPerformerExample));
}

// The key is TLV_UD, "__" and GPXUID, compared without regard to case. Groups stand in the order
// of their first point and keep its spelling: "Ab__1" followed by "AB__1" makes one group named
// "Ab__1". Indices rise within a group. If a layer lacks both fields, all its points share the key
// "__".
std::vector<TTrackGroup> GroupTrackPoints(const VectorLayer& layer) {
    std::vector<TTrackGroup> groups;
    const int fUd = layer.findField(QStringLiteral("TLV_UD"));
    const int fUid = layer.findField(QStringLiteral("GPXUID"));
    auto utf8Of = [&](std::uint32_t i, int f, std::string& out) {
        out.clear();
        // A missing field adds an empty part to the key. The buffer is cleared before this test,
        // or it would still hold the previous point's text.
        if (f < 0) return;
        if (layer.field(f).type == FieldType::Text) {
            out.assign(layer.textUtf8(i, f));
        } else {
            const Value v = layer.value(i, f);
            if (v.isInt())
                out = std::to_string(v.toInt()); // the usual GPXUID: no QString round trip
            else
                out = toText(v).toStdString();
        }
    };
    QHash<QString, std::size_t> byFolded;
    // the raw key repeats for thousands of points: fold each spelling once
    std::unordered_map<std::string, std::size_t> bySpelling;
    std::string ud, uid, key;
    for (std::uint32_t i = 0; i < layer.shapeCount(); ++i) {
        if (layer.isDeleted(i)) continue;
        utf8Of(i, fUd, ud);
        utf8Of(i, fUid, uid);
        key.assign(ud).append("__").append(uid);
        std::size_t g;
        // A spelling seen before leads straight to its group, without conversion or case folding.
        if (auto it = bySpelling.find(key); it != bySpelling.end()) {
            g = it->second;
        } else {
            const QString spelled = QString::fromStdString(key);
            const QString folded = spelled.toCaseFolded();
            auto f = byFolded.constFind(folded);
            if (f == byFolded.constEnd()) {
                g = groups.size();
                groups.push_back({spelled, {}});
                byFolded.insert(folded, g);
            } else {
                g = f.value();
            }
            // Remembers the raw spelling even when its group already existed, so the next point
            // written this way takes the short path.
            bySpelling.emplace(key, g);
        }
        groups[g].Indices.push_back(i);
    }
    return groups;
}

// A layer already in the map is emptied and reused, so it stays the same object; otherwise a new
// one is added. The map owns the layer in both cases.
VectorLayer& PrepareTempLayer(MapModel& map, TTempLayer kind) {
    const QString& name = nameOf(kind);
    VectorLayer* l = map.layer(name);
    if (l) {
        l->clearShapes();
        // our temporary layers are created without fields: every field goes
        l->truncateFields(0);
    } else {
        auto fresh = std::make_unique<VectorLayer>(name);
        applyLook(*fresh, kind);
        l = map.add(std::move(fresh)).take(); // not in the map, so never refused
    }
    for (const Field& f : fieldsOf(kind))
        l->addField(f);
    // a track's segments follow on from each other: one coordinate per fix
    l->setShareSegmentEnds(kind == TTempLayer::Segments);
    return *l;
}

// Empties all three layers if they exist, so earlier results are lost even when the run that
// follows writes nothing.
TTrackLayers PrepareTrackLayers(MapModel& map) {
    TTrackLayers out;
    out.Clipped = &PrepareTempLayer(map, TTempLayer::Clipped);
    out.Tracks = &PrepareTempLayer(map, TTempLayer::Tracks);
    out.Segments = &PrepareTempLayer(map, TTempLayer::Segments);
    return out;
}

// Names that the map does not know are skipped. The targets are left out because FillTracks would
// otherwise read a layer while writing to it; they must therefore be prepared first.
std::vector<VectorLayer*> TrackSourceLayers(const MapModel& map,
                                            const std::vector<TAnalysisLayerItem>& gpsLayers,
                                            const TTrackLayers& targets) {
    std::vector<VectorLayer*> sources;
    for (const auto& item : gpsLayers) {
        if (!item.Checked) continue;
        VectorLayer* src = map.layer(item.Name);
        if (src && src != targets.Tracks && src != targets.Segments && src != targets.Clipped &&
            src->defaultShapeType() == ShapeType::Point)
            sources.push_back(src);
    }
    return sources;
}

// Either output may be null and is then left out. If groups is given, it needs one entry per
// source in the same order, and its indices must belong to that source.
void FillTracks(const std::vector<VectorLayer*>& sources, VectorLayer* tracksOut, VectorLayer* segsOut,
                TRunNotes& notes, const std::function<void()>& afterGroup,
                const std::vector<std::vector<TTrackGroup>>* groups) {
    // Positions in the list made by fieldsOf; the first four are common to both kinds of layer.
    const int tLayer = 0, tGroup = 1, tCount = 2, tUser = 3, sTime = 4, sSpeed = 5;
    const bool withTracks = tracksOut != nullptr;
    const bool withSegments = segsOut != nullptr;
    {
        // at most one segment per point and every point once in a track: room
        // for them all up front spares the layers' arrays their regrowth
        std::uint64_t points = 0;
        for (const VectorLayer* src : sources)
            points += src->shapeCount();
        // Summed in 64 bits, then capped to fit 32. The doubled count below is capped at
        // 0x3FFFFFFF for the same reason: twice that is 0x7FFFFFFE.
        const auto n = std::uint32_t(std::min<std::uint64_t>(points, 0x7FFFFFFFu));
        if (withTracks) tracksOut->reserve(0, n);
        // (a group's segments share their ends: one coordinate per point)
        if (withSegments)
            segsOut->reserve(n,
                             segsOut->sharesSegmentEnds() ? n : 2 * std::min<std::uint32_t>(n, 0x3FFFFFFFu));
    }

    for (std::size_t k = 0; k < sources.size(); ++k) {
        VectorLayer* src = sources[k];
        const int fUser = src->findField(QStringLiteral("TLV_USER"));
        const int fTime = src->findField(QStringLiteral("TIME"));
        const QString layerName = src->name();
        const std::string layerUtf8 = layerName.toStdString();
        const bool userIsText = fUser >= 0 && src->field(fUser).type == FieldType::Text;
        const bool timeIsText = fTime >= 0 && src->field(fTime).type == FieldType::Text;
        // Text fields are read as raw bytes first; a field of another type, or a text that the
        // byte reader leaves undecided, goes through QString.
        auto timeOf = [&](std::uint32_t i) -> std::optional<TTimeStamp> {
            if (timeIsText) {
                bool decided = false;
                // u is only a view, so the text it refers to is held in a local variable while u
                // is in use.
                const gis::Utf8Text text = src->textUtf8(i, fTime);
                const std::string_view u = text;
                const auto t = timeOfDayUtf8(u, decided);
                if (decided) {
                    if (!t) return std::nullopt;
                    return TTimeStamp{*t, leadingDay(u.size(), [&](std::size_t k) { return u[k]; })};
                }
            }
            return TimeStampOf(toText(src->value(i, fTime)));
        };
        auto setUser = [&](VectorLayer& l, std::uint32_t to, std::uint32_t from) {
            if (userIsText) {
                const gis::Utf8Text user = src->textUtf8(from, fUser);
                l.setTextUtf8(to, tUser, user);
            } else
                l.setValue(to, tUser, src->value(from, fUser));
        };

        std::vector<Point> trackPts;
        std::vector<TTrackGroup> own;
        if (!groups) own = GroupTrackPoints(*src);
        for (const TTrackGroup& group : groups ? (*groups)[k] : own) {
            const std::string groupUtf8 = group.Key.toStdString();
            // A lone point forms no pair, so its time is never read and cannot stop the run.
            const bool timed = group.Indices.size() >= 2;
            // Counts all points of the group, also those without a vertex that the loop skips.
            const auto count = std::int64_t(group.Indices.size());
            trackPts.clear();
            if (withTracks) trackPts.reserve(group.Indices.size());
            bool first = true;
            Point segStart{};
            TTimeStamp t0;
            std::uint32_t last = 0;
            bool any = false;
            for (std::size_t k = 0; k < group.Indices.size(); ++k) {
                const std::uint32_t i = group.Indices[k];
                const auto pts = src->points(i);
                // A point without a vertex is passed over with its time unread; the next segment
                // joins its neighbours directly.
                if (pts.empty()) continue;
                if (pts.size() > 1) {
                    // The counter is 0 only at the first hit, so the example names the first such
                    // object.
                    if (notes.MultiVertexPoints++ == 0)
                        notes.MultiVertexExample =
                            QStringLiteral("warstwa „%1”, obiekt %2").arg(layerName).arg(std::int64_t(i) + 1);
                }
                const Point p = pts.front();
                if (withTracks) trackPts.push_back(p);
                last = i;
                any = true;
                if (!timed) continue;
                const auto t = timeOf(i);
                if (!t) throw AnalysisError(timeError(*src, i, toText(src->value(i, fTime))));
                // The first usable point only opens the first segment.
                if (first) {
                    segStart = p;
                    t0 = *t;
                    first = false;
                    continue;
                }
                const double d = ElapsedDays(t0, *t);
                // Without segments the times are still read, so a bad one stops the run here too.
                if (!withSegments) {
                    t0 = *t;
                    continue;
                }
                const Point sp[2] = {segStart, p};
                const double len = std::hypot(p.x - segStart.x, p.y - segStart.y);
                const double hours = DaysToHours(d);
                // no duration: a standstill has speed 0, a jump is implausible
                const bool timeless = hours == 0;
                // Kilometres per hour when coordinates are in metres: 100 m with hours = 0.02
                // gives 0.1 / 0.02 = 5. The test for zero hours avoids a division by zero.
                const double speed = timeless ? 0.0 : (len / 1000.0) / hours;
                // Both limits are inclusive: a speed equal to either one is kept.
                const bool drop =
                    (timeless && len > 0) || speed > kMaxSegmentSpeed || speed < kMinSegmentSpeed;
                // made and then deleted, so that segment uids stay those of every pair
                VectorLayer& segs = *segsOut;
                Shape s = segs.addShape(ShapeType::Line, sp);
                if (drop) {
                    s.remove();
                } else {
                    const std::uint32_t si = s.index();
                    segs.setTextUtf8(si, tLayer, layerUtf8);
                    segs.setTextUtf8(si, tGroup, groupUtf8);
                    segs.setValue(si, tCount, Value(count));
                    // The user comes from the point where the segment ends.
                    setUser(segs, si, i);
                    segs.setValue(si, sTime, Value(d));
                    segs.setValue(si, sSpeed, Value(speed));
                }
                // Moves on after a dropped segment as well, so the next one starts at this point
                // and not at the last one that was kept.
                segStart = p;
                t0 = *t;
            }
            if (withTracks) {
                VectorLayer& tracks = *tracksOut;
                // Written for every group: a single point gives a line of one vertex, and a group
                // without any vertex gives an empty one.
                Shape tr = tracks.addShape(ShapeType::Line, trackPts);
                tracks.setTextUtf8(tr.index(), tLayer, layerUtf8);
                tracks.setTextUtf8(tr.index(), tGroup, groupUtf8);
                tr.setValue(tCount, Value(count));
                // The track takes its user from the last point with a vertex; without such a point
                // the field is left unset.
                if (any) setUser(tracks, tr.index(), last);
            }
            // Called once per group after its shapes are written, so a caller can count progress
            // by groups. It is not reached for a group whose time cannot be read.
            if (afterGroup) afterGroup();
        }
    }
}

// With withSegments false the segment layer is still emptied, but nothing is written to it.
TTrackLayers BuildTracks(MapModel& map, const std::vector<TAnalysisLayerItem>& gpsLayers, TRunNotes& notes,
                         const std::function<void()>& afterGroup, bool withSegments) {
    const TTrackLayers out = PrepareTrackLayers(map);
    // The sources are picked after the targets are prepared, since they are compared with the
    // pointers in out.
    FillTracks(TrackSourceLayers(map, gpsLayers, out), out.Tracks, withSegments ? out.Segments : nullptr,
               notes, afterGroup);
    // One notice per layer after all shapes are in place, also for Clipped, which was only
    // emptied. An exception from FillTracks skips all three.
    map.notifyLayerChanged(out.Tracks);
    map.notifyLayerChanged(out.Segments);
    map.notifyLayerChanged(out.Clipped);
    return out;
}

} // namespace trakvis
