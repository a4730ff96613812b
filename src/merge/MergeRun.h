#pragma once
// The merge run: groups the chosen dumps by performer and date, copies their
// points and tracks inside the search box into one point and one line layer
// per group, adds the performer and date fields, reprojects them and writes
// them as shapefiles (with projection files) into a fresh output directory.
//
// The run reads the dumps and builds its layers on its own; it never touches
// a map. Groups are processed on worker threads (and a group's dumps read and
// converted in parallel, each by the thread that read it), but the files,
// their contents and the messages are the same as a one-by-one run in group
// order. Peak memory is bounded by the groups in
// flight (at most one per worker), not by the whole run.
#include "gis/Geometry.h"
#include "gis/GpxReader.h"
#include "gis/Result.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"
#include "gis/WriteBehind.h"
#include "merge/DumpListing.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace trakvis {

enum class MergeSplit { Separate, Together }; // "Oddzielnie", "Łącznie"

// Maps a radio group's index (-1 when nothing is selected) to the split; no
// selection counts as "Oddzielnie".
MergeSplit SplitFromRadio(int index);

// Longitude 13.5..25.5, latitude 48..55 (WGS 84), edges included.
gis::Extent MergeSearchBox();

// How the run reads a dump and writes a layer (the GIS layer's GPX reader
// and shapefile writer by default; replaceable in tests).
struct MergeIo {
    // The dump's features as the GPX reader numbers them, or an error; a
    // damaged dump's kept part comes done in part (the layer and its error).
    std::function<gis::Result<std::unique_ptr<gis::VectorLayer>>(const QString& path,
                                                                 gis::GpxReadNotes* notes)>
        readDump;
    // Writes an ESRI shapefile (.shp/.shx/.dbf/.cpg, and the .prj when
    // `projection` is given) of the given shape type at `path`, straight into
    // the run's working directory, handing what it writes to `writeBehind`
    // (when given); must not overwrite.
    std::function<gis::Result<void>(const gis::VectorLayer& layer, gis::ShapeType type, const QString& path,
                                    const QByteArray* projection, gis::WriteBehind* writeBehind)>
        writeShapefile;
};
MergeIo DefaultMergeIo();

struct MergeOptions {
    QString sourceDir;                            // the source directory text; a missing separator is added
    QStringList entries;                          // the file list: "<performer><separator><file name>"
    QDate from, to;                               // the From and To pickers (the period texts of the keys)
    MergeSplit performers = MergeSplit::Separate; // "Wykonawcy"
    MergeSplit dates = MergeSplit::Separate;      // "Daty plików"
    bool reproject = true;                        // "Zmiana odwzorowania"
    int targetSystem = 15;                        // catalogue index; 255 = no selection
    QDateTime startTime;                          // names the output directory; null: now
    QStringList unreadableDirs;        // the listing's messages for performer directories it could not read
    int threads = 0;                   // 0: all cores
    std::shared_ptr<const MergeIo> io; // null: DefaultMergeIo()
};

struct MergeMember {
    QString path;      // full path of the dump
    QString performer; // the sub-directory name
    QString baseName;  // file name without extension
    QDate date;
    QString dateText; // "yyyy-mm-dd"
};

struct MergeGroup {
    QString key; // as first spelled; keys are compared without regard to case
    std::vector<MergeMember> members;
};

// "yyyymmdd_yyyymmdd" for daily dumps, "yyyy_mm_dd_SP_yyyy_mm_dd_SP" for _SP ones.
QString PeriodText(DumpForm form, const QDate& from, const QDate& to);
QString GroupKey(MergeSplit performers, MergeSplit dates, const QString& performer, const QString& baseName,
                 const QString& periodText);
// Groups in the order their keys first appear; entries that are not dump
// names are left out.
std::vector<MergeGroup> BuildGroups(const MergeOptions& options);

// Creates prefix, else prefix + "_2", "_3", … — the first name that does not
// exist yet (creation is the test, so two runs never share a directory).
// Returns the directory with a trailing separator, or an error naming it.
gis::Result<QString> CreateOutputDirectory(const QString& sourceDir, const QDateTime& time);

struct SkippedDump {
    QString path;
    QString reason;
};

struct MergeResult {
    bool ran = false;                 // false: nothing chosen, or no output directory
    QString outputDir;                // with a trailing separator
    QStringList resultPaths;          // point file, line file, point file, … in group order
    std::vector<SkippedDump> skipped; // dumps that could not be read
    std::vector<SkippedDump> damaged; // dumps read only up to a fault (reason: the reader's text)
    QStringList leftOut;              // objects left out: PROJ could not convert them
    QStringList failures;             // layers not written (reprojection or writing failed)
    QStringList notes;                // replaced text, vertices outside the system's area of use
    QStringList unreadableDirs;       // performer directories that could not be read (from the options)
    int groupCount = 0;
    std::int64_t dumpsRead = 0;
    std::int64_t pointShapes = 0, lineShapes = 0, vertices = 0; // vertices: of the lines
    bool complete() const {
        return ran && skipped.empty() && damaged.empty() && leftOut.empty() && failures.empty() &&
               unreadableDirs.empty();
    }
};

// "Zakończono scalanie warstw.\r\nCzy chcesz otworzyć warstwy wynikowe?"
QString MergeClosingQuestion();
// One message naming every skipped dump with its reason (empty if none).
QString SkippedDumpsMessage(const std::vector<SkippedDump>& skipped);

// Runs the merge. The output directory is written under a working name and
// renamed into place at the end (see MergeOutput). Messages shown through `messages`: "Nie wybrano żadnych
// plików !" for an empty list; a failure to create the output directory;
// "Nieprawidłowy układ wyjściowy !" and "Nieobsługiwany układ: N" (once) for
// a target outside the catalogue, the layers then staying in WGS 84; each
// layer that could not be written; the objects left out because PROJ could
// not convert them, each named by dump and object; the damaged dumps; the
// list of skipped dumps; and, last, the notes (replaced text, vertices
// outside the target system's area of use, per dump). The closing question is the caller's. Progress: gauge 0
// = groups done, gauge 1 = dumps read; events are let through meanwhile.
MergeResult MergeRun(const MergeOptions& options, gis::UserMessages& messages, gis::Progress& progress);

// Tells the C library to keep freed memory in the process instead of handing
// large blocks back to the system (glibc; elsewhere nothing). Called once by
// each program at its start, before any thread.
void KeepFreedMemoryInProcess();

} // namespace trakvis
