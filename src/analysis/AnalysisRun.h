#pragma once
// The coverage analysis run on a map, without windows: buffers around the
// GPS objects into "_Bufor_Temp", the rebuilt tracks, the statistics, the
// judging of every controlled object (uncovered ones end up selected), the
// track pieces inside covered objects into "_Trasa_przycieta_Temp", and the
// workbook. Messages and the two gauges go through UserMessages / Progress
// (gauge 0: buffers, gauge 1: controlled objects).
//
// Coverage: an object is covered exactly when the buffer (3 segments per
// quarter circle) of some counted GPS object meets it. For a positive width
// this is decided by distance: at most width * cos 15 deg is covered (the
// buffer polygon holds that disc), beyond the width (plus the buffer's
// input-simplification allowance) is not, and only the band between is
// tested against the real buffer polygon. Width 0: the GPS object itself
// must meet the object; a negative width: only area objects count, buffered
// by the absolute width.
//
// The heavy kernels (buffers, coverage, clipping) run on worker threads;
// what changes layers or the workbook happens in the sequential order, on the
// calling thread (the statistics and the workbook head on one side thread
// while the tracks are built: the two share nothing), so results do not
// depend on the threads.
#include "analysis/AnalysisReport.h"
#include "analysis/TrackReconstruction.h"
#include "gis/MapModel.h"
#include "gis/Result.h"
#include "gis/UserMessages.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace trakvis {

struct TAnalysisSettings {
    QString ControlledLayer;                   // cbLayer1
    std::vector<TAnalysisLayerItem> GpsLayers; // chlbLayers, list order
    int BufferWidth = 20;                      // metres (map units)
    bool OnlySelection = false;                // chbSel
    bool ExtentOnly = true;                    // chbBuforExt
    std::vector<ReportField> ReportFields;     // checked items of chlbRaportFields
    int Threads = 0;                           // worker threads; 0: one per core
    // Fill "_Bufor_Temp" with the buffer polygons (for the map). Off (batch
    // mode without a map) leaves that layer empty; every other result is the
    // same, since coverage is judged from the GPS objects themselves.
    bool BuildBufferLayer = true;
    // Fill "_Trasa_segmenty_Temp" and "_Trasa_przycieta_Temp" and index the
    // result layers (for the map or for saving them). Off (batch mode that
    // keeps no layers) leaves those two empty and the workbook, the selection
    // and the tracks the same: nothing in the run reads them (unless they are
    // among the run's own inputs, which then refill them as usual).
    bool BuildResultLayers = true;
};

struct TAnalysisOutcome {
    bool Finished = false; // false: the checks failed or the run was abandoned (message shown)
    bool Saved = false;    // a workbook was written
    QString ReportPath;
    int Objects = 0;
    int Covered = 0;
    int Uncovered = 0;
    std::vector<std::int64_t> UncoveredUids; // ascending
    // The filled workbook of a finished run (saved or not), for callers that
    // look at it; empty when the run was abandoned.
    std::unique_ptr<AnalysisReport> Report;
};

// The checks of "Wykonaj", in order: an error with the first failing message.
gis::Result<void> CheckAnalysisSettings(const TAnalysisSettings& settings);

// The extent test made when a controlled layer is chosen: an error (its
// object: the layer) when the layer's largest x is at most 100 (probably
// WGS 84).
gis::Result<void> CheckControlledExtent(const gis::VectorLayer& layer);

// The whole run (after CheckAnalysisSettings passes; it is checked again and
// its message shown if not). `choosePath` is asked for the workbook's file
// with the proposed name; empty means cancelled (nothing written). Ends with
// "Analiza zakończona." unless abandoned.
TAnalysisOutcome RunAnalysis(gis::MapModel& map, const TAnalysisSettings& settings,
                             gis::UserMessages& messages, gis::Progress& progress,
                             const ReportPathChooser& choosePath);

} // namespace trakvis
