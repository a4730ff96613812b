// trakvis-cli print: the page of the print preview window, composed as a print
// job composes it, into a PDF, for the full extent of the layers given (or of
// a project's layers).
#include "Commands.h"

#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/ProjectFile.h"
#include "gis/UserMessages.h"
#include "gisui/MapPrinter.h"
#include "gisui/Renderer.h"
#include "printing/GisPrintPage.h"
#include "printing/ModelPrintSource.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cpl_conv.h>
#include <cstdio>
#include <thread>

using namespace gis;
using namespace trakvis;

namespace {

// The named byte array keeps the UTF-8 text alive while fprintf reads it.
void err(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fprintf(stderr, "%s\n", b.constData());
}

const char* kUsage = "Użycie: trakvis-cli print (PROJEKT.ttkgp | WARSTWA ...) --out STRONA.pdf [--scale N]\n"
                     "        [--title TEKST | --no-title] [--no-scale] [--date RRRR-MM-DD | --no-date]\n"
                     "        [--no-frame] [--no-legend] [--margins GÓRA,DÓŁ,LEWY,PRAWY]\n"
                     "        [--legend LEWY,GÓRA,SZEROKOŚĆ,WYSOKOŚĆ] [--paper A4|A3|...] [--landscape]\n";

const char* kHelp = "Strona podglądu wydruku do pliku PDF (600 dpi), złożona jak przy drukowaniu.\n"
                    "Widok: cały zasięg warstw (lub warstw projektu).\n"
                    "  --out PLIK        plik PDF strony (zapisywany w całości albo wcale)\n"
                    "  --scale N         skala 1 : N (domyślnie: zasięg mieszczący się w oknie mapy)\n"
                    "  --title TEKST     tytuł mapy (domyślnie \" Trakvis\"); --no-title: bez tytułu\n"
                    "  --no-scale        bez skali w nagłówku\n"
                    "  --date RRRR-MM-DD data na wydruku (domyślnie dzisiejsza); --no-date: bez daty\n"
                    "  --no-frame        bez ramek\n"
                    "  --no-legend       bez legendy\n"
                    "  --margins G,D,L,P marginesy w mm (góra, dół 0-900; lewy, prawy 0-300; domyślnie 0)\n"
                    "  --legend L,G,S,W  legenda w mm: od lewej, od góry (0-900), szerokość, wysokość\n"
                    "                    (1-300); domyślnie 1,1,30,70\n"
                    "  --paper NAZWA     format papieru (A4, A3, A5, Letter, ...; domyślnie A4)\n"
                    "  --landscape       orientacja pozioma\n"
                    "Kody wyjścia: 0 gotowe, 1 warstwa nieczytelna lub PDF niezapisany, 2 złe argumenty.\n";

// Device units per inch of the page: the 210 mm width of A4 is 210 / 25.4 * 600, about 4961 units.
constexpr int kPdfDpi = 600;

// Takes the messages raised while the page is drawn. `failed` is set by an error and not reset,
// and runPrintCommand reads it after drawing to decide whether the PDF is kept. Plain messages and
// questions do not set it.
class CliMessages final : public UserMessages {
public:
    bool failed = false;
    void showMessage(const QString& text) override { err(text); }
    void showError(const QString& text) override {
        failed = true;
        err(text);
    }
    bool askYesNo(const QString&, const QString& text) override {
        // The question is printed together with the answer given for the user, so the log shows
        // what was decided.
        err(text + QStringLiteral(" [Nie]"));
        return false;
    }
};

// Filled by parse(). runPrintCommand later replaces a zero scale with the fitted one and completes
// `page` with the scale text and the printing flag.
struct Options {
    QStringList inputs;
    QString out;
    qint64 scale = 0; // 0: fitted
    PrintPageSettings page;
    QPageSize paper = QPageSize(QPageSize::A4);
    bool landscape = false;
};

// "a,b,c,d" as four whole numbers within the ranges given.
bool parseFour(const QString& option, const QString& text, int* out, const int (&min)[4],
               const int (&max)[4]) {
    // Empty parts are kept by split: "1,,2,3" has four parts and fails at the conversion of the
    // second, while "1,2,3" fails at this count.
    const QStringList parts = text.split(u',');
    if (parts.size() != 4) {
        err(QStringLiteral("Opcja %1 wymaga czterech liczb całkowitych oddzielonych przecinkami: %2")
                .arg(option, text));
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok);
        // Both bounds are allowed values. On a failure the earlier numbers are already in `out`,
        // so a caller must not use it after false.
        if (!ok || v < min[i] || v > max[i]) {
            err(QStringLiteral("Wartość %1 opcji %2 jest spoza zakresu %3-%4.")
                    .arg(parts[i].trimmed(), option)
                    .arg(min[i])
                    .arg(max[i]));
            return false;
        }
        out[i] = v;
    }
    return true;
}

bool parsePaper(const QString& name, QPageSize* out) {
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto pid = QPageSize::PageSizeId(id);
        // Custom has no fixed dimensions, so it cannot be chosen by name.
        if (pid == QPageSize::Custom) continue;
        // The short key and the readable name are both compared without regard to case, so "a4"
        // finds A4. The first matching id wins.
        if (QPageSize::key(pid).compare(name, Qt::CaseInsensitive) == 0 ||
            QPageSize::name(pid).compare(name, Qt::CaseInsensitive) == 0) {
            *out = QPageSize(pid);
            return true;
        }
    }
    err(QStringLiteral("Nieznany format papieru: %1").arg(name));
    return false;
}

// 0: go on; otherwise the exit code (help: 0 after printing it).
int parse(const QStringList& args, Options& o) {
    // These remember that --title or --date was given, which the page settings alone cannot tell.
    // With them the conflict is found in either order: "--no-title --title X" fails because
    // page.title is already false, "--title X --no-title" because titleSet is true.
    bool titleSet = false, dateSet = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& v) { return takeOptionValue(args, i, v); };
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            // A negative value, since 0 already means go on; runPrintCommand turns it into exit
            // code 0.
            return -1;
        } else if (a == QLatin1String("--out")) {
            if (!value(o.out)) return 2;
        } else if (a == QLatin1String("--scale")) {
            if (!value(v)) return 2;
            o.scale = parseScaleDenominator(v);
            // Refusing zero here also keeps it free to mean "fitted" in Options.
            if (o.scale <= 0) {
                err(QStringLiteral("Skala „%1” nie jest dodatnią liczbą całkowitą.").arg(v));
                return 2;
            }
        } else if (a == QLatin1String("--title")) {
            if (!value(o.page.titleText)) return 2;
            if (!o.page.title) {
                err(QStringLiteral("Opcje --title i --no-title wykluczają się."));
                return 2;
            }
            titleSet = true;
        } else if (a == QLatin1String("--no-title")) {
            if (titleSet) {
                err(QStringLiteral("Opcje --title i --no-title wykluczają się."));
                return 2;
            }
            o.page.title = false;
        } else if (a == QLatin1String("--no-scale")) {
            o.page.scale = false;
        } else if (a == QLatin1String("--date")) {
            if (!value(v)) return 2;
            o.page.dateValue = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
            // Checked at once, so an invalid date never reaches the page.
            if (!o.page.dateValue.isValid()) {
                err(QStringLiteral("Nieprawidłowa data (RRRR-MM-DD): %1").arg(v));
                return 2;
            }
            if (!o.page.date) {
                err(QStringLiteral("Opcje --date i --no-date wykluczają się."));
                return 2;
            }
            dateSet = true;
        } else if (a == QLatin1String("--no-date")) {
            if (dateSet) {
                err(QStringLiteral("Opcje --date i --no-date wykluczają się."));
                return 2;
            }
            o.page.date = false;
        } else if (a == QLatin1String("--no-frame")) {
            o.page.frame = false;
        } else if (a == QLatin1String("--no-legend")) {
            o.page.legend = false;
        } else if (a == QLatin1String("--margins")) {
            if (!value(v)) return 2;
            int m[4];
            // The order is top, bottom, left, right, with a limit of 900 for the first two and 300
            // for the others: "10,10,20,20" passes, "10,10,301,20" is refused.
            if (!parseFour(a, v, m, {0, 0, 0, 0}, {900, 900, 300, 300})) return 2;
            o.page.margins = {m[0], m[1], m[2], m[3]};
        } else if (a == QLatin1String("--legend")) {
            if (!value(v)) return 2;
            int m[4];
            // The width and height start at 1, so "1,1,0,70" is refused: a legend without width
            // cannot be asked for, and --no-legend removes it.
            if (!parseFour(a, v, m, {0, 0, 1, 1}, {900, 900, 300, 300})) return 2;
            o.page.legendBox = {m[0], m[1], m[2], m[3]};
        } else if (a == QLatin1String("--paper")) {
            if (!value(v) || !parsePaper(v, &o.paper)) return 2;
        } else if (a == QLatin1String("--landscape")) {
            o.landscape = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            err(QStringLiteral("Nieznana opcja: %1").arg(a));
            return 2;
        } else {
            o.inputs << a;
        }
    }
    if (o.out.isEmpty()) {
        err(QStringLiteral("Nie podano pliku PDF (--out)."));
        return 2;
    }
    if (o.inputs.isEmpty()) {
        err(QStringLiteral("Nie podano projektu ani warstw do wydruku."));
        return 2;
    }
    // A project must stand alone. One project with a layer, or two projects, gives a count above
    // zero with more than one input and is refused.
    const auto projects = std::count_if(o.inputs.begin(), o.inputs.end(), isMapProjectFile);
    if (projects > 0 && o.inputs.size() > 1) {
        err(QStringLiteral("Podaj jeden projekt mapy albo same warstwy."));
        return 2;
    }
    // The kinds of file are checked before any is opened, so a wrong argument ends with 2 and no
    // time spent on reading.
    for (const QString& in : o.inputs)
        if (!isMapProjectFile(in) && !isLayerFile(in)) {
            err(QStringLiteral("Nieznany rodzaj pliku: %1").arg(QDir::toNativeSeparators(in)));
            return 2;
        }
    return 0;
}

// Reads the layers side by side and adds those read, in the order given;
// false when one could not be read (named on stderr).
bool readLayers(const QStringList& inputs, MapModel& map) {
    QStringList paths;
    for (const QString& p : inputs)
        paths << QFileInfo(p).absoluteFilePath();
    // One slot for each path in both vectors, sized before the threads start. Each index is
    // written by one thread only, so no lock is needed, and the order of the arguments is kept
    // whichever layer finishes first.
    std::vector<std::unique_ptr<VectorLayer>> read(std::size_t(paths.size()));
    std::vector<QString> errors(std::size_t(paths.size()));
    // fetch_add returns the value before the increment, so no two threads get the same index. With
    // three paths the indexes 0, 1 and 2 are handed out, and a thread that gets 3 or more stops.
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < paths.size();) {
            LayerResult r = openLayerFile(paths[i]);
            errors[std::size_t(i)] = r.message();
            read[std::size_t(i)] = r.take();
            // The index is built in the worker too, so that this work also runs side by side.
            if (read[std::size_t(i)]) read[std::size_t(i)]->buildIndex();
        }
    };
    // hardware_concurrency() may return 0, which becomes 1. Five layers on eight cores give 5
    // threads, forty layers on 32 cores give 16. The list must not be empty, or the upper bound
    // would fall below the lower one; parse() has made sure of that.
    const int n = std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(16, int(paths.size())));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does a share of the work itself: n = 4 starts three
    // threads.
    for (int t = 1; t < n; ++t)
        pool.emplace_back(work);
    work();
    // All threads must be joined before the slots are read, and a std::thread destroyed while
    // still joinable would end the program.
    for (auto& t : pool)
        t.join();
    bool all = true;
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (!errors[i].isEmpty()) err(errors[i]); // a broken settings file keeps the layer
        // An unreadable layer is noted and the rest are still added, so the page can be drawn from
        // what was read.
        if (!read[i]) {
            all = false;
            continue;
        }
        // Adding happens on the calling thread in the order of the arguments. The move hands the
        // layer to the map and leaves the slot empty.
        if (const Result<VectorLayer*> added = map.add(std::move(read[i])); !added.hasValue()) {
            err(added.message());
            all = false;
        }
    }
    return all;
}

} // namespace

namespace trakvis {

int runPrintCommand(const QStringList& args) {
    Options o;
    // Any non-zero result ends the command: help gives 0, and bad arguments add the usage text to
    // the message that parse() has printed.
    if (const int code = parse(args, o)) {
        if (code < 0) return 0;
        std::fputs(kUsage, stderr);
        return code;
    }
    // projection files are not needed to draw
    CPLSetConfigOption("USE_OSR_FIND_MATCHES", "NO");
    MapModel map;
    bool complete = true;
    // Looking at the first input is enough, since parse() lets a project through only as the sole
    // input.
    if (isMapProjectFile(o.inputs.front())) {
        const Result<void> project = openProjectInto(QFileInfo(o.inputs.front()).absoluteFilePath(), map);
        // A failure here does not end the command. If the map still holds something to draw, the
        // page is made and `complete` turns the final exit code into 1.
        complete = project.ok();
        if (!complete) err(project.message());
    } else {
        complete = readLayers(o.inputs, map);
    }
    // Checked before the output file is opened, and needed by the fitting below, which has no
    // scale to find for an empty extent.
    if (map.isEmpty() || map.fullExtent().isEmpty()) {
        err(QStringLiteral("Brak warstw z obiektami do wydruku; nie zapisano %1.")
                .arg(QDir::toNativeSeparators(o.out)));
        return 1;
    }

    const QString outPath = QFileInfo(o.out).absoluteFilePath();
    // QSaveFile writes to a temporary file and replaces the target in commit(), so an existing PDF
    // stays as it was if anything fails before that.
    QSaveFile file(outPath);
    if (!file.open(QIODevice::WriteOnly)) {
        err(QStringLiteral("Nie można zapisać pliku %1: %2")
                .arg(QDir::toNativeSeparators(outPath), file.errorString()));
        return 1;
    }
    CliMessages messages;
    // The scale as a ratio: 1 : 5000 is 0.0002. Zero means that it is still to be fitted.
    double printScale = o.scale > 0 ? 1.0 / double(o.scale) : 0.0;
    {
        // The writer lives in this block so that it is gone before commit() closes the file it
        // writes to.
        QPdfWriter pdf(&file);
        pdf.setResolution(kPdfDpi);
        pdf.setCreator(QStringLiteral("Trakvis"));
        pdf.setTitle(o.page.title ? o.page.titleText.trimmed() : QStringLiteral("Trakvis"));
        // a PDF has no unprintable border: the page is the printable area
        pdf.setPageLayout(QPageLayout(o.paper, o.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
        // Taken after the resolution and the page layout are set, because it describes the writer
        // as it is at this moment.
        const PageDevice device = pageDeviceOf(pdf);
        o.page.printing = true;
        const Extent view = map.fullExtent();
        if (o.scale <= 0) {
            // the scale that fits the full extent into the map rectangle, whole N
            const PageLayout lay = layoutPage(o.page, device);
            const MapTransform t = printTransform(view, QRectF(lay.map.toQRect()), 0, device.dpiX);
            const double fitted = Renderer::scaleOf(t.zoom(), device.dpiX);
            // The negated comparison also catches NaN, which `fitted <= 0` would let through, and
            // isfinite() catches infinity.
            if (!(fitted > 0) || !std::isfinite(fitted)) {
                err(QStringLiteral("Okno mapy na stronie jest puste (marginesy?); nie zapisano %1.")
                        .arg(QDir::toNativeSeparators(outPath)));
                // The temporary file is dropped and the target left alone. The code is 2 because
                // the margins given on the command line can leave no room for the map.
                file.cancelWriting();
                return 2;
            }
            // N is rounded for the text only, while the map is drawn with the exact ratio so that
            // the extent still fits: a ratio of 0.00012345 gives 8100.4, shown as 1 : 8100. The
            // lower limit keeps the text from reading 1 : 0.
            o.scale = std::max<qint64>(1, std::llround(1.0 / fitted));
            printScale = fitted;
        }
        // Set for a given scale and a fitted one alike, so it has to follow the fitting and come
        // before the page is drawn.
        o.page.scaleText = QString::number(o.scale);
        ModelPrintSource source(map, view);
        printPageOn(pdf, o.page, printScale, source, messages);
    }
    // An error during drawing is known only through this flag, and it must be read before commit()
    // or an incomplete page would replace the old file.
    if (messages.failed) {
        file.cancelWriting();
        err(QStringLiteral("Nie zapisano %1.").arg(QDir::toNativeSeparators(outPath)));
        return 1;
    }
    if (!file.commit()) {
        err(QStringLiteral("Nie można zapisać pliku %1: %2")
                .arg(QDir::toNativeSeparators(outPath), file.errorString()));
        return 1;
    }
    // Rounding takes out the floating-point error of inverting the ratio, so --scale 5000 prints
    // 5000 again. The cast matches the %lld format.
    std::printf("%s\nskala 1 : %lld\n", QDir::toNativeSeparators(outPath).toUtf8().constData(),
                (long long)std::llround(1.0 / printScale));
    // The PDF exists in both cases; 1 tells the caller that a layer or part of the project is not
    // on it.
    return complete ? 0 : 1;
}

// The final true sets drawsPages, which the entries of the merge, select and colour commands leave
// at false.
const CliCommand kPrintCommand = {
    "print", "strona podglądu wydruku mapy do pliku PDF", kUsage, kHelp, runPrintCommand, true};

} // namespace trakvis
