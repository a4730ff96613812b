// trakvis-cli select: the attribute search with "Nowy zestaw", the selection
// manager's list and sums, and "Zapisz selekcję jako" in batch.
#include "Commands.h"

#include "gis/LayerFactory.h"
#include "gis/VectorLayer.h"
#include "selection/AttributeSearch.h"
#include "selection/SelectionListing.h"
#include "selection/SelectionSaver.h"

#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <optional>

using namespace gis;
using namespace trakvis;

namespace {

void err(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fprintf(stderr, "%s\n", b.constData());
}

const char* kUsage =
    "Użycie: trakvis-cli select WARSTWA --field POLE [--op OPERATOR] --value WARTOŚĆ\n"
    "        [--extent XMIN,YMIN,XMAX,YMAX] [--list POLE] [--save PLIK.shp|PLIK.mif|PLIK.dxf]\n"
    "\n"
    "Zaznacza obiekty warstwy, których pole spełnia warunek (nowy zestaw), wypisuje\n"
    "je (uid albo uid=wartość pola z --list), na końcu wiersz\n"
    "\"selected N, area A ar, length L m\", a z --save zapisuje selekcję do pliku.\n"
    "  --op      = <> > >= < <= (domyślnie =; pola tekstowe, logiczne i daty: = <>)\n"
    "  --extent  tylko obiekty, których zasięg sięga prostokąta (zasięg okna mapy)\n"
    "Kod wyjścia: 0 gotowe, 1 pliku nie można odczytać lub zapisać, 2 złe argumenty\n"
    "lub warunek (nic nie zapisano).\n";

// By default the search covers the whole plane and compares with "=". valueGiven tells a missing
// --value from an empty one, so that each gets its own message.
struct Options {
    QString layer, field, op = QStringLiteral("="), value, listField, save;
    Extent extent = Extent::wholePlane();
    bool valueGiven = false;
};

std::optional<Extent> parseExtent(const QString& text) {
    const QStringList p = text.split(QLatin1Char(','));
    if (p.size() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = p[i].trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    }
    // Equal bounds are allowed: "5,5,5,5" is a single point.
    if (v[0] > v[2] || v[1] > v[3]) return std::nullopt;
    return Extent{v[0], v[1], v[2], v[3]};
}

// 0 when parsed, else the exit code (help: -1).
int parseArgs(const QStringList& args, Options& o) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) return -1;
        auto next = [&](QString* out) { return takeOptionValue(args, i, *out); };
        QString extent;
        // Collects the result of next() for all branches, so the single check after them ends the
        // parsing when a value is missing. takeOptionValue() has printed the message by then.
        bool ok = true;
        if (a == QLatin1String("--field"))
            ok = next(&o.field);
        else if (a == QLatin1String("--op"))
            ok = next(&o.op);
        else if (a == QLatin1String("--value"))
            ok = o.valueGiven = next(&o.value);
        else if (a == QLatin1String("--list"))
            ok = next(&o.listField);
        else if (a == QLatin1String("--save"))
            ok = next(&o.save);
        else if (a == QLatin1String("--extent")) {
            ok = next(&extent);
            if (ok) {
                const auto e = parseExtent(extent);
                if (!e) {
                    err(QStringLiteral("Nieprawidłowy zasięg: %1 (oczekiwano XMIN,YMIN,XMAX,YMAX).")
                            .arg(extent));
                    return 2;
                }
                o.extent = *e;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            err(QStringLiteral("Nieznana opcja: %1").arg(a));
            return 2;
        } else if (o.layer.isEmpty())
            o.layer = a;
        else {
            err(QStringLiteral("Nadmiarowy argument: %1").arg(a));
            return 2;
        }
        if (!ok) return 2;
    }
    if (o.layer.isEmpty() || o.field.isEmpty() || !o.valueGiven) {
        err(QStringLiteral("Podaj warstwę, --field i --value."));
        return 2;
    }
    if (o.value.isEmpty()) {
        err(QStringLiteral("Pusta wartość (--value)."));
        return 2;
    }
    return 0;
}

} // namespace

// Checks the arguments and the target file first, then opens the layer, runs the search on it,
// lists the selection on stdout and saves it last. Whatever returns 2 before the search therefore
// leaves no list behind, and the list is printed even when the saving fails afterwards.
int trakvis::runSelectCommand(const QStringList& args) {
    Options o;
    const int parsed = parseArgs(args, o);
    if (parsed < 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parsed > 0) {
        std::fputs(kUsage, stderr);
        return parsed;
    }
    std::optional<VectorFormat> format;
    if (!o.save.isEmpty()) {
        // Worked out before the layer is read, so a wrong extension costs no waiting. Later an
        // empty `format` also means that --save was not given.
        format = formatOfPath(o.save);
        if (!format) {
            err(QStringLiteral("Nieobsługiwany format pliku %1 (.shp, .mif, .dxf).").arg(o.save));
            return 2;
        }
        // An existing file is not overwritten.
        if (QFileInfo::exists(o.save)) {
            err(existingFileMessage() + QStringLiteral(" (") + o.save + QLatin1Char(')'));
            return 2;
        }
    }

    LayerResult read = openLayerFile(o.layer);
    // Read before take(); what it means depends on whether a layer comes with it.
    QString error = read.message();
    std::unique_ptr<VectorLayer> layer = read.take();
    if (!layer) {
        err(error);
        return 1;
    }
    if (!error.isEmpty()) err(error); // broken settings file: the layer is still usable

    // A negative index stands for no field, and the listing then shows the uid alone.
    int listField = -1;
    if (!o.listField.isEmpty()) {
        listField = layer->findField(o.listField);
        if (listField < 0) {
            err(QStringLiteral("Warstwa %1 nie ma pola %2.").arg(layer->name(), o.listField));
            return 2;
        }
    }

    SearchRequest request;
    request.field = o.field;
    request.op = o.op;
    request.value = o.value;
    request.extent = o.extent;
    request.type = SelectionType::NewSet;
    const gis::Result<SearchOutcome> found = runAttributeSearch(*layer, request);
    // A search that did not run counts as a bad condition just like one that failed, hence 2 and
    // not 1.
    if (!found.ok() || !found.value().ran) {
        err(found.message());
        return 2;
    }

    // Built after the search, because it lists and sums the selection that the search made in the
    // layer.
    const SelectionListing listing(*layer, listField);
    QByteArray out;
    out.reserve(1 << 16);
    for (int r = 0; r < listing.count(); ++r) {
        out += listing.line(r).toUtf8();
        out += '\n';
        // Lines are gathered and written once the buffer passes 65024 bytes (65536 less 512). A
        // large selection thus needs neither a write for each line nor memory for the whole list.
        if (out.size() > (1 << 16) - 512) {
            std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
            out.clear();
        }
    }
    // An are is 100 square metres, so an area sum of 12345 is shown as 123.45. The count fills %1
    // first, then the two strings fill %2 and %3 together.
    out += QStringLiteral("selected %1, area %2 ar, length %3 m\n")
               .arg(listing.count())
               .arg(formatTwoDecimals(listing.areaSum() / 100, QLatin1Char('.')),
                    formatTwoDecimals(listing.lengthSum(), QLatin1Char('.')))
               .toUtf8();
    // Writes what is left in the buffer along with the summary. The flush puts the list out before
    // the messages about saving appear on stderr.
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fflush(stdout);

    if (!format) return 0;
    // Selecting nothing is an error only when a file was asked for; without --save the command has
    // already returned 0.
    if (listing.count() == 0) {
        err(noSelectionMessage(*layer));
        return 1;
    }
    const gis::Result<SavedSelection> result = saveSelection(*layer, o.save, *format);
    if (!result.ok()) {
        err(result.message());
        // The file may have appeared since the check above. That case is recognised by its message
        // text and gets the same code 2; other failures give 1.
        return result.message() == existingFileMessage() ? 2 : 1;
    }
    const SavedSelection& saved = result.value();
    // Goes to stderr, so that stdout holds nothing but the list and its summary line.
    err(savedMessage(saved.written));
    // Objects of another type are reported but do not change the exit code.
    if (saved.skipped > 0)
        err(QStringLiteral("Pominięto obiektów innego typu niż typ pliku: %1.").arg(saved.skipped));
    return 0;
}

namespace trakvis {
const CliCommand kSelectCommand = {"select",
                                   "selekcja obiektów warstwy według wartości pola, z zapisem do pliku",
                                   kUsage, "", runSelectCommand};
} // namespace trakvis
