#pragma once
// Rebuilding the performers' tracks from the track points of the merged
// point layers: whole tracks into "_Trasa_Temp", point-to-point segments with
// duration and speed into "_Trasa_segmenty_Temp". The temporary layers are
// in-memory layers of the map; a later run empties and refills them.
//
// Times of day and durations are doubles in days; lengths map units (metres).
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace gis {
class UserMessages;
}

namespace trakvis {

inline const QString kBufferLayerName = QStringLiteral("_Bufor_Temp");
inline const QString kTrackLayerName = QStringLiteral("_Trasa_Temp");
inline const QString kSegmentLayerName = QStringLiteral("_Trasa_segmenty_Temp");
inline const QString kClippedLayerName = QStringLiteral("_Trasa_przycieta_Temp");

// Speeds (km/h) outside this range mark a segment as implausible; it is deleted.
constexpr double kMaxSegmentSpeed = 130.0;
constexpr double kMinSegmentSpeed = -10.0;

// One GPS layer item of the analysis dialog's list.
struct TAnalysisLayerItem {
    QString Name;
    bool Checked = false;
};

// Oddities met during a run that the user hears about once, with a count,
// when the run reports them (instead of one box per object).
struct TRunNotes {
    int MultiVertexPoints = 0;  // point objects of more than one vertex (first vertex used)
    QString MultiVertexExample; // "layer, object uid" of the first
    int MissingPerformers = 0;  // performers of a track absent from the statistics
    QString MissingPerformerExample;
    // Shows one message per kind that occurred.
    void Report(gis::UserMessages& messages) const;
};

struct TTrackGroup {
    QString Key;                        // TLV_UD + "__" + GPXUID, first spelling
    std::vector<std::uint32_t> Indices; // shape indices in layer order
};

// Time of day of characters 12-13, 15-16 and 18-19 of an ISO 8601 stamp
// (2009-05-22T07:31:02Z gives 07:31:02) in days; nullopt when they are not
// two-digit numbers of a valid time of day.
std::optional<double> TimeOfDay(const QString& stamp);

// A TIME text as an instant: its time of day (days) and, when the text starts
// with a calendar date yyyy-mm-dd, that day's number (days since 1970-01-01).
struct TTimeStamp {
    double TimeOfDay = 0;
    std::optional<std::int64_t> Day;
};
// nullopt when characters 12-19 are not a time of day (as TimeOfDay).
std::optional<TTimeStamp> TimeStampOf(const QString& stamp);
// to - from in days: across days when both carry a date (so a walk over
// midnight lasts its real minutes), otherwise between the times of day.
double ElapsedDays(const TTimeStamp& from, const TTimeStamp& to);

// Track groups of a point layer: key TLV_UD + "__" + GPXUID, compared without
// regard to case, in order of first appearance; live shapes in layer order.
std::vector<TTrackGroup> GroupTrackPoints(const gis::VectorLayer& layer);

// Which temporary layer to prepare (each has its own look and fields).
enum class TTempLayer { Buffers, Tracks, Segments, Clipped };

// Empties the map's layer of that kind (shapes and every field it was given)
// or creates it with its look and adds it on top; then adds its fields.
gis::VectorLayer& PrepareTempLayer(gis::MapModel& map, TTempLayer kind);

struct TTrackLayers {
    gis::VectorLayer* Tracks = nullptr;
    gis::VectorLayer* Segments = nullptr;
    gis::VectorLayer* Clipped = nullptr;
};

// Prepares "_Trasa_przycieta_Temp", "_Trasa_Temp" and "_Trasa_segmenty_Temp",
// in that order.
TTrackLayers PrepareTrackLayers(gis::MapModel& map);

// The layers the tracks are rebuilt from: the checked items naming a point
// layer of the map, in list order (the three track layers never count).
std::vector<gis::VectorLayer*> TrackSourceLayers(const gis::MapModel& map,
                                                 const std::vector<TAnalysisLayerItem>& gpsLayers,
                                                 const TTrackLayers& targets);

// The filling of BuildTracks without the map: whole tracks into `tracks` and
// segments into `segments` (either may be null: that part is skipped, the
// times are checked all the same), layers with the fields of "_Trasa_Temp" /
// "_Trasa_segmenty_Temp". It only reads the sources, so it may run on any
// thread while nothing changes them or the layers it fills; two passes over
// the same sources stop at the same object when a TIME is not a time.
// `groups` (if any): GroupTrackPoints of each source, worked out beforehand.
void FillTracks(const std::vector<gis::VectorLayer*>& sources, gis::VectorLayer* tracks,
                gis::VectorLayer* segments, TRunNotes& notes, const std::function<void()>& afterGroup = {},
                const std::vector<std::vector<TTrackGroup>>* groups = nullptr);

// Prepares "_Trasa_przycieta_Temp", "_Trasa_Temp" and "_Trasa_segmenty_Temp"
// and fills the first two from every checked item naming a point layer, in
// list order. Throws AnalysisError (message naming the layer, the object and
// the text) when a TIME needed for a segment is not a time of day.
//
// A segment whose two points carry the same time of day has no speed: with a
// length of 0 it gets the speed 0 and is kept, with a positive length it is
// dropped as implausible (an infinite speed, like those above 130 km/h).
// `afterGroup` (if any) is called after each track, with the layers whole:
// a window lets its events through there. Without `withSegments` the
// segment layer stays empty (its times are checked all the same).
TTrackLayers BuildTracks(gis::MapModel& map, const std::vector<TAnalysisLayerItem>& gpsLayers,
                         TRunNotes& notes, const std::function<void()>& afterGroup = {},
                         bool withSegments = true);

} // namespace trakvis
