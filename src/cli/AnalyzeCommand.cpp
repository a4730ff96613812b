// trakvis-cli analyze: the coverage analysis of the dialog "Trakvis ..." in
// batch, on layers read from files.
#include "Commands.h"

#include "analysis/AnalysisRun.h"
#include "analysis/AnalysisSelection.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/ShapefileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cpl_conv.h>
#include <cstdio>
#include <iterator>
#include <optional>
#include <thread>

using namespace gis;

namespace trakvis {

namespace {

void err(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fprintf(stderr, "%s\n", b.constData());
}

// The manual page joins this text and the help with no separator, so both must end with a line
// break.
const char* const kUsage =
    "Użycie: trakvis-cli analyze --controlled PLIK --gps PLIK [--gps PLIK ...] --report WYNIK.xlsx [opcje]\n";
const char* const kHelp =
    "Analiza pokrycia jak w oknie analizy: które obiekty kontrolowane bufory obiektów GPS pokrywają;\n"
    "niepokryte są wybierane, statystyki i szczegóły trafiają do raportu .xlsx.\n"
    "  --controlled PLIK       warstwa obiektów kontrolowanych (działek)\n"
    "  --gps PLIK              warstwa GPS (punkty lub linie), można powtarzać\n"
    "  --report WYNIK.xlsx     raport\n"
    "  --buffer M              szerokość bufora w metrach (domyślnie 20)\n"
    "  --whole-plane           obiekty GPS z całej płaszczyzny, nie tylko z zasięgu obiektów kontrolowanych\n"
    "  --only-selected         tylko wybrane obiekty GPS\n"
    "  --field NAZWA           pole warstwy kontrolowanej w raporcie (można powtarzać; domyślnie pola,\n"
    "                          które zaznacza okno dialogowe; ADR_LES zawsze)\n"
    "  --uncovered-list PLIK   numery (uid) niepokrytych obiektów, po jednym w wierszu\n"
    "  --keep-layers KATALOG   zapisuje warstwy bufora i śladów jako pliki SHP\n"
    "  --threads N             wątki robocze (domyślnie rdzenie komputera, najwyżej 16)\n"
    "Wypisuje \"objects N, covered N, uncovered N\".\n";

// Serves RunAnalysis() both as its message sink and as its progress display, all on stderr.
// Progress has two gauges, 0 and 1, which share one terminal line. mLine tells whether that line
// is still open, and each message closes it first.
class CliFeedback final : public UserMessages, public Progress {
public:
    bool failed = false;
    // a message ends the progress line first, so it starts a line of its own
    void showMessage(const QString& text) override {
        finish();
        err(text);
    }
    void showError(const QString& text) override {
        failed = true;
        finish();
        err(text);
    }
    // Nobody can answer in a batch run, so the question is printed together with the answer No,
    // and No is returned.
    bool askYesNo(const QString&, const QString& text) override {
        finish();
        err(text + QStringLiteral(" [Nie]"));
        return false;
    }
    void setMaximum(int g, int m) override {
        mMax[g & 1] = m;
        // -1 matches no percentage, so the next value is drawn even when it is 0 %.
        mShown[g & 1] = -1;
    }
    void setValue(int g, int v) override {
        mValue[g & 1] = v;
        show(g & 1);
    }
    void advance(int g, int by) override {
        mValue[g & 1] += by;
        show(g & 1);
    }
    // Calling it again is harmless: the line break is written only while a progress line is open.
    void finish() {
        if (mLine) std::fprintf(stderr, "\n");
        mLine = false;
    }

private:
    // one progress line on stderr, redrawn in steps of 5 %
    void show(int g) {
        // A maximum of 0, as before setMaximum(), would otherwise divide by zero.
        const int max = std::max(1, mMax[g]);
        // Whole-number division rounds down to a step of 5: 37 of 150 gives 24, shown as 20.
        // Updates within the same step print nothing.
        const int pct = std::clamp(mValue[g] * 100 / max, 0, 100) / 5 * 5;
        if (pct == mShown[g]) return;
        mShown[g] = pct;
        std::fprintf(stderr, "\r%s %3d%%", g == 0 ? "bufory " : "obiekty", pct);
        mLine = true;
    }
    int mMax[2] = {0, 0}, mValue[2] = {0, 0}, mShown[2] = {-1, -1};
    bool mLine = false;
};

struct Options {
    QString controlled, report, uncoveredList, keepLayers;
    QStringList gps, fields;
    int buffer = 20;
    // 0 means that the option was not given; it is passed on to the settings unchanged.
    int threads = 0;
    bool onlySelected = false, wholePlane = false;
};

// Prints its own message before returning false. Only the report path is required here; the layers
// are left to CheckAnalysisSettings(). When an option is repeated the last value wins, except that
// --gps and --field collect theirs.
bool parse(const QStringList& args, Options& o) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Moves i on to the value it takes, so the loop does not read that value as an option.
        auto value = [&](QString& v) { return takeOptionValue(args, i, v); };
        QString v;
        if (a == QLatin1String("--controlled")) {
            if (!value(o.controlled)) return false;
        } else if (a == QLatin1String("--gps")) {
            if (!value(v)) return false;
            o.gps << v;
        } else if (a == QLatin1String("--field")) {
            if (!value(v)) return false;
            o.fields << v;
        } else if (a == QLatin1String("--report")) {
            if (!value(o.report)) return false;
        } else if (a == QLatin1String("--uncovered-list")) {
            if (!value(o.uncoveredList)) return false;
        } else if (a == QLatin1String("--keep-layers")) {
            if (!value(o.keepLayers)) return false;
        } else if (a == QLatin1String("--buffer") || a == QLatin1String("--threads")) {
            if (!value(v)) return false;
            bool ok = false;
            const int n = v.toInt(&ok);
            // The whole text must be a number: "20" passes, "20m" is refused.
            if (!ok) {
                err(QStringLiteral("Wartość opcji %1 nie jest liczbą całkowitą: %2").arg(a, v));
                return false;
            }
            (a == QLatin1String("--buffer") ? o.buffer : o.threads) = n;
        } else if (a == QLatin1String("--only-selected"))
            o.onlySelected = true;
        else if (a == QLatin1String("--whole-plane"))
            o.wholePlane = true;
        else {
            err(QStringLiteral("Nieznana opcja: %1").arg(a));
            return false;
        }
    }
    if (o.report.isEmpty()) {
        err(QStringLiteral("Nie podano pliku raportu (--report)."));
        return false;
    }
    return true;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves an earlier list intact. Errors while writing also make commit() fail, which is why the
// single writes are not checked.
bool writeUncovered(const QString& path, const std::vector<std::int64_t>& uids) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        err(QStringLiteral("Nie można zapisać listy obiektów %1: %2").arg(path, f.errorString()));
        return false;
    }
    for (auto uid : uids)
        f.write(QByteArray::number(qlonglong(uid)) + '\n');
    if (!f.commit()) {
        err(QStringLiteral("Nie można zapisać listy obiektów %1: %2").arg(path, f.errorString()));
        return false;
    }
    return true;
}

// Layers that the map does not hold are skipped without a message. One failed file does not stop
// the others, but makes the result false.
bool keepLayers(const MapModel& map, const QString& dir) {
    if (!QDir().mkpath(dir)) {
        err(QStringLiteral("Nie można utworzyć katalogu %1.").arg(dir));
        return false;
    }
    // the layers are written side by side; their messages come in this order
    const QString names[] = {kBufferLayerName, kTrackLayerName, kClippedLayerName, kSegmentLayerName};
    // One slot per name, made before the threads start, so each writer fills only its own and no
    // lock is needed. An empty slot means there was no such layer.
    std::vector<std::optional<Result<std::uint32_t>>> results(std::size(names));
    std::vector<std::thread> writers;
    for (std::size_t k = 0; k < std::size(names); ++k)
        if (const VectorLayer* l = map.layer(names[k]))
            writers.emplace_back([&results, &names, &dir, l, k] {
                results[k] = writeShapefile(*l, QDir(dir).filePath(names[k] + QStringLiteral(".shp")));
            });
    // The results may be read only after every writer has ended; the threads also refer to local
    // variables of this function.
    for (auto& t : writers)
        t.join();
    bool ok = true;
    for (const auto& r : results)
        if (r && !r->ok()) {
            err(r->message());
            ok = false;
        }
    return ok;
}

} // namespace

// Checks the settings, reads the files, checks what needs their data, runs the analysis and then
// writes the optional list and layers. Returns 2 when the input is refused or the run does not
// finish, 1 when a file was read only in part or an output could not be saved, and 0 otherwise.
int runAnalyzeCommand(const QStringList& args) {
    Options o;
    if (!parse(args, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    MapModel map;
    TAnalysisSettings s;
    CliFeedback feedback;

    // the dialog's checks come first, before any file is read
    s.ControlledLayer = o.controlled.isEmpty() ? QString() : QFileInfo(o.controlled).fileName();
    // Layers go by file name without the folder: /dane/slady.gpx becomes slady.gpx. The selection
    // count below looks them up in the map by the same name.
    for (const QString& g : o.gps)
        s.GpsLayers.push_back({QFileInfo(g).fileName(), true});
    if (const gis::Result<void> checked = CheckAnalysisSettings(s); !checked.ok()) {
        err(checked.message());
        return 2;
    }

    // Projection files are never read back to compute (layers are in the
    // map's system already); GDAL's matching of each .prj against the PROJ
    // database would cost far more than reading the data itself.
    CPLSetConfigOption("USE_OSR_FIND_MATCHES", "NO");
    // the files are read side by side (each with its own reader), then put
    // into the map in the order given
    QStringList paths; // absolute, as the report names them
    // The controlled layer comes first, so index 0 means that layer in all the loops below.
    for (const QString& p : QStringList{o.controlled} + o.gps)
        paths << QFileInfo(p).absoluteFilePath();
    // Both lists have one slot per path, and a thread touches only the slots of the indexes it
    // drew, so they need no lock.
    std::vector<std::unique_ptr<VectorLayer>> read(std::size_t(paths.size()));
    std::vector<QString> errors(std::size_t(paths.size()));
    {
        std::atomic<int> next{0};
        auto work = [&] {
            // fetch_add hands each index to one thread only; a thread stops once it draws an index
            // past the end.
            for (int i; (i = next.fetch_add(1)) < paths.size();) {
                LayerResult r = openLayerFile(paths[i]);
                // The message is kept even when a layer was read too; the two together mark a file
                // read in part.
                errors[std::size_t(i)] = r.message();
                read[std::size_t(i)] = r.take();
                // the run searches every layer: its index is built here, side by side
                if (read[std::size_t(i)]) read[std::size_t(i)]->buildIndex();
            }
        };
        // hardware_concurrency() may return 0, which becomes 1. There is at least one path, so the
        // upper bound is never below the lower. With 8 cores and 3 files, n is 3.
        const int n =
            std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(16, int(paths.size())));
        std::vector<std::thread> pool;
        // Counting starts at 1 because the calling thread works as well: n = 3 starts two more.
        for (int t = 1; t < n; ++t)
            pool.emplace_back(work);
        work();
        for (auto& t : pool)
            t.join();
    }
    VectorLayer* controlled = nullptr;
    bool readInPart = false;
    for (std::size_t i = 0; i < read.size(); ++i) {
        // A file that gave no layer ends the command before the analysis, so no report is written.
        if (!read[i]) {
            err(errors[i]);
            return 2;
        }
        // a damaged file gave only what came before its fault, or its settings
        // file is broken: the run goes on and counts as done in part
        if (!errors[i].isEmpty()) {
            err(errors[i]);
            readInPart = true;
        }
        // The layer is moved into the map, which leaves read[i] empty; from here on it is reached
        // through the pointer that add() returns.
        const Result<VectorLayer*> added = map.add(std::move(read[i]));
        if (!added.hasValue()) {
            err(added.message());
            return 2;
        }
        VectorLayer* l = added.value();
        if (i == 0) controlled = l;
    }
    // This check needs the layer's data, so it cannot stand with the earlier settings checks.
    if (const gis::Result<void> checked = CheckControlledExtent(*controlled); !checked.ok()) {
        err(checked.message());
        return 2;
    }
    // Names given with --field that the layer lacks are collected here, and one message lists them
    // all before the run starts.
    QStringList missing;
    s.ReportFields = ReportFieldsFor(*controlled, o.fields, &missing);
    if (!missing.isEmpty()) {
        err(QStringLiteral("Warstwa %1 nie ma pól: %2")
                .arg(controlled->name(), missing.join(QStringLiteral(", "))));
        return 2;
    }
    s.BufferWidth = o.buffer;
    s.ExtentOnly = !o.wholePlane;
    s.Threads = o.threads;
    // without a map to show them in, the buffer polygons are only needed when written
    s.BuildBufferLayer = !o.keepLayers.isEmpty();
    s.BuildResultLayers = !o.keepLayers.isEmpty();
    // The count only serves the message; the restriction is switched on even when it is 0.
    if (o.onlySelected) {
        int selected = 0;
        for (const auto& item : s.GpsLayers)
            if (const VectorLayer* l = map.layer(item.Name)) selected += CountSelectedObjects(*l);
        err(SelectionCaption(selected));
        s.OnlySelection = true;
    }

    // The path is fixed before the run, and the callback returns it whatever it is passed.
    const QString report = QFileInfo(o.report).absoluteFilePath();
    const TAnalysisOutcome out =
        RunAnalysis(map, s, feedback, feedback, [&](const QString&) { return report; });
    feedback.finish();
    // An unfinished run leaves here, so neither the uncovered list nor the layers are written from
    // it.
    if (!out.Finished) return 2;
    // An unsaved report or a partly read file gives 1. The two optional outputs below are still
    // attempted and can only raise 0 to 1.
    int code = out.Saved && !readInPart ? 0 : 1;
    if (!o.uncoveredList.isEmpty() && !writeUncovered(o.uncoveredList, out.UncoveredUids)) code = 1;
    if (!o.keepLayers.isEmpty() && !keepLayers(map, o.keepLayers)) code = 1;
    std::printf("objects %d, covered %d, uncovered %d\n", out.Objects, out.Covered, out.Uncovered);
    return code;
}

// A const object at namespace scope is visible to other sources only if declared extern first, so
// the include of Commands.h must stay for the command table to link.
const CliCommand kAnalyzeCommand = {"analyze",
                                    "analiza pokrycia obiektów kontrolowanych śladami GPS, z raportem .xlsx",
                                    kUsage, kHelp, runAnalyzeCommand};

} // namespace trakvis
