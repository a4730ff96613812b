// trakvis-cli colour --by performer|date|both LAYER...: the thematic colouring
// of the map window followed by "Zapisz ustawienia warstwy", for each layer in
// the order given, so that merged layers open coloured.
#include "Commands.h"

#include "app/ProjectSaving.h"
#include "app/ThematicColouring.h"
#include "gis/LayerFactory.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <optional>

using namespace trakvis;

namespace {

const char* kUsage = "Użycie: trakvis-cli colour --by performer|date|both WARSTWA...\n"
                     "  --by performer   kolorystyka wg. wykonawców (pole TLV_USER)\n"
                     "  --by date        kolorystyka wg. daty (pole TLV_DATA)\n"
                     "  --by both        kolorystyka wg. wykonawców i daty (pole TLV_UD)\n"
                     "Każda warstwa dostaje sekcje kolorystyki zapisane w pliku ustawień obok niej\n"
                     "(WARSTWA.ini); warstwa bez pola zostaje bez zmian. Wypisuje \"WARSTWA: N values\".\n";

// The temporary byte array from toUtf8() lives until the end of the full expression, so the
// pointer stays valid for the whole fprintf call.
void printErr(const QString& s) {
    std::fprintf(stderr, "%s\n", s.toUtf8().constData());
}

int usageError(const QString& s) {
    printErr(QStringLiteral("trakvis-cli colour: ") + s);
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

// Reads all arguments before opening a layer, so a bad option returns 2 with no settings file
// written. Layers are then handled one at a time, and a failure sets the code to 1 and moves on to
// the next, so one unreadable layer does not cost the others their colours.
int trakvis::runColourCommand(const QStringList& args) {
    std::optional<ColourBy> by;
    QStringList layers;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--help" || a == u"-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Both spellings are taken: in "--by=date" the first five characters are cut off and
        // "date" remains. "--by=" leaves an empty value, which is refused as unknown. When the
        // option is repeated, the last one counts.
        if (a == u"--by" || a.startsWith(QLatin1String("--by="))) {
            QString v;
            if (a == u"--by") {
                if (i + 1 >= args.size()) return usageError(QStringLiteral("brak wartości opcji --by."));
                // Stepping i here keeps the value from being read as a layer on the next pass.
                v = args[++i];
            } else {
                v = a.mid(5);
            }
            if (v == u"performer")
                by = ColourBy::Performer;
            else if (v == u"date")
                by = ColourBy::Date;
            else if (v == u"both")
                by = ColourBy::PerformerAndDate;
            else
                return usageError(QStringLiteral("nieznana wartość opcji --by: %1.").arg(v));
            continue;
        }
        // Only a double dash marks an unknown option; an argument such as "-x" is taken as a layer
        // path.
        if (a.startsWith(QLatin1String("--"))) return usageError(QStringLiteral("nieznana opcja %1.").arg(a));
        layers << a;
    }
    if (!by) return usageError(QStringLiteral("brak opcji --by."));
    if (layers.isEmpty()) return usageError(QStringLiteral("nie podano żadnej warstwy."));

    const QString field = colourFieldName(*by);
    // Declared outside the loop, so one generator serves the whole run and is not restarted for
    // each layer.
    RandomColour colours; // seed 0 for the run, as at the program's start
    int code = 0;
    for (const QString& arg : layers) {
        const QString path = QDir::toNativeSeparators(QFileInfo(arg).absoluteFilePath());
        gis::LayerResult read = gis::openLayerFile(path);
        // The message is read before take() and means two things: without a layer it is the reason
        // for the failure, with one it is only a warning.
        QString error = read.message();
        std::unique_ptr<gis::VectorLayer> layer = read.take();
        if (!layer) {
            printErr(error.isEmpty() ? QStringLiteral("Nie można otworzyć pliku %1").arg(path) : error);
            code = 1;
            continue;
        }
        if (!error.isEmpty()) printErr(error); // its old settings file was not understood
        // A layer without the field is skipped before anything is changed or saved, and the exit
        // code stays as it was, since this is not counted as a failure.
        if (layer->findField(field) < 0) {
            printErr(QStringLiteral("%1: brak pola %2, warstwa pozostaje bez zmian.").arg(arg, field));
            continue;
        }
        const int n = colourLayer(*layer, field, colours);
        // When saving fails the layer gets no count line on stdout, so the lines there name just
        // the layers whose settings were written.
        if (const gis::Result<void> saved = writeLayerConfiguration(*layer); !saved.ok()) {
            printErr(saved.message());
            code = 1;
            continue;
        }
        std::fprintf(stdout, "%s: %d values\n", arg.toUtf8().constData(), n);
        // Flushed for each layer, so that a reader on a pipe sees a layer as soon as it is done.
        std::fflush(stdout);
    }
    return code;
}

namespace trakvis {
// A const object at namespace scope has internal linkage unless it was declared extern first; the
// declaration in Commands.h is what lets the command table link to it. The help text is empty
// because kUsage already holds the options.
const CliCommand kColourCommand = {
    "colour", "kolorystyka warstw według wykonawców lub dat, zapisana w plikach ustawień", kUsage, "",
    runColourCommand};
} // namespace trakvis
