// trakvis-cli merge SOURCE_DIR [options]: the merge run of the dialog from a shell.
#include "Commands.h"

#include "merge/CoordinateSystems.h"
#include "merge/DumpListing.h"
#include "merge/MergeRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#ifdef __GLIBC__
#endif

namespace trakvis {

namespace {

const char* const kUsage = "Użycie: trakvis-cli merge KATALOG_ŹRÓDŁOWY [opcje]\n";
const char* const kHelp =
    "Scala dzienne zrzuty GPX wykonawców w warstwy punktów i linii SHP, jak okno scalania.\n"
    "  --performers separate|together   wykonawcy oddzielnie (domyślnie) lub łącznie\n"
    "  --dates separate|together        daty plików oddzielnie (domyślnie) lub łącznie\n"
    "  --crs INDEKS|none                układ wynikowy 0..15 (domyślnie 15, \"1992\"); "
    "none: bez zmiany odwzorowania\n"
    "  --with-sp                        także pliki rrrr_mm_dd_SP.gpx\n"
    "  --from RRRR-MM-DD --to RRRR-MM-DD  tylko zrzuty z tego zakresu dat\n"
    "  --only NAZWA                     tylko ten podkatalog wykonawcy (można powtarzać)\n"
    "KATALOG_ŹRÓDŁOWY ma po podkatalogu na wykonawcę ze zrzutami rrrrmmdd.gpx; wynik trafia do\n"
    "nowego katalogu ___Trans_<data>_<czas> w nim, którego ścieżkę polecenie wypisuje.\n";

// Carriage returns are dropped from CRLF line ends, so a message of several lines prints with
// plain newlines. The argument is const, hence the copy.
void printErr(const QString& s) {
    QString t = s;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "%s\n", t.toUtf8().constData());
}

// Returns the exit code for bad arguments, so that the checks in runMergeCommand can print and
// leave in one statement.
int fail(const QString& s) {
    printErr(QStringLiteral("trakvis-cli merge: ") + s);
    std::fputs(kUsage, stderr);
    std::fputs(kHelp, stderr);
    return 2;
}

// One status line on stderr, refreshed a few times a second.
class StderrProgress final : public gis::Progress {
public:
    // The timer starts here because show() reads the elapsed time on its first call. A run that
    // reports early therefore stays quiet for the first 200 ms, unless it is already complete.
    StderrProgress() { mTimer.start(); }
    ~StderrProgress() override { endLine(); }
    // Ends the status line, so that a message starts on a line of its own.
    void endLine() {
        if (mShown) std::fputc('\n', stderr);
        mShown = false;
    }
    // Index 0 holds the groups and 1 the files. The mask keeps the index inside the two-element
    // arrays whatever number is passed.
    void setMaximum(int g, int m) override { mMax[g & 1] = m; }
    void setValue(int g, int v) override {
        mVal[g & 1] = v;
        show();
    }
    void advance(int g, int by) override {
        mVal[g & 1] += by;
        show();
    }

private:
    void show() {
        // Complete means that both counters have reached their maximum: groups 3/3 with files
        // 39/40 is not the last state, 3/3 with 40/40 is.
        const bool last = mVal[0] >= mMax[0] && mVal[1] >= mMax[1];
        // Updates within 200 ms of the last printed one are dropped, but the complete state
        // passes, or the line could stop short of the full count.
        if (!last && mTimer.elapsed() < 200) return;
        // The complete state is printed once. mFinal becomes false again when an incomplete state
        // is printed, for instance after a maximum was raised, and the next completion then shows.
        if (last && mFinal) return;
        mFinal = last;
        mTimer.restart();
        // The carriage return goes back to the start of the line to overwrite the previous counts.
        // No newline is written, so mShown has to record that the cursor still stands on a status
        // line.
        std::fprintf(stderr, "\rGrupy: %d/%d, pliki: %d/%d", mVal[0], mMax[0], mVal[1], mMax[1]);
        std::fflush(stderr);
        mShown = true;
    }
    int mMax[2] = {0, 0}, mVal[2] = {0, 0};
    bool mShown = false, mFinal = false;
    QElapsedTimer mTimer;
};

// Prints messages between updates of the status line. It keeps a reference to the progress object,
// which must outlive it.
class StderrMessages final : public gis::UserMessages {
public:
    explicit StderrMessages(StderrProgress& progress) : mProgress(progress) {}
    void showMessage(const QString& text) override {
        mProgress.endLine();
        printErr(text);
    }
    // Answers no without printing the question or waiting for input, so a batch run cannot hang on
    // a prompt.
    bool askYesNo(const QString&, const QString&) override { return false; }

private:
    StderrProgress& mProgress;
};

// Leaves `out` untouched when the word is not recognised.
bool parseSplit(const QString& v, MergeSplit& out) {
    if (v == QLatin1String("separate")) {
        out = MergeSplit::Separate;
        return true;
    }
    if (v == QLatin1String("together")) {
        out = MergeSplit::Together;
        return true;
    }
    return false;
}

} // namespace

int runMergeCommand(const QStringList& args) {
    MergeOptions o;
    QString source;
    bool withSp = false;
    QDate from, to;
    QStringList only;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Captures i by reference and steps it past the value. The next argument is taken as it
        // stands, even when it looks like an option. `a` still refers to the option's own text
        // afterwards, so messages can name it.
        auto value = [&](QString& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--performers") || a == QLatin1String("--dates")) {
            MergeSplit& target = a == QLatin1String("--performers") ? o.performers : o.dates;
            if (!value(v) || !parseSplit(v, target))
                return fail(QStringLiteral("%1 wymaga wartości separate lub together").arg(a));
        } else if (a == QLatin1String("--crs")) {
            if (!value(v)) return fail(QStringLiteral("--crs wymaga indeksu 0..15 lub none"));
            if (v == QLatin1String("none")) {
                // Only the switch changes here. A later --crs with an index turns reprojection
                // back on, which is why that branch sets it to true explicitly.
                o.reproject = false;
            } else {
                bool ok = false;
                const int idx = v.toInt(&ok);
                if (!ok || !IsCatalogueIndex(idx))
                    return fail(QStringLiteral("nieprawidłowy układ: %1 (dozwolone 0..15 lub none)").arg(v));
                o.reproject = true;
                o.targetSystem = idx;
            }
        } else if (a == QLatin1String("--with-sp")) {
            withSp = true;
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            if (!value(v)) return fail(QStringLiteral("%1 wymaga daty RRRR-MM-DD").arg(a));
            const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
            // A day that does not exist, such as 2023-02-30, also parses to an invalid QDate and
            // is refused here.
            if (!d.isValid()) return fail(QStringLiteral("nieprawidłowa data %1: %2").arg(a, v));
            (a == QLatin1String("--from") ? from : to) = d;
        } else if (a == QLatin1String("--only")) {
            if (!value(v) || v.isEmpty()) return fail(QStringLiteral("--only wymaga nazwy podkatalogu"));
            only << v;
        } else if (a.startsWith(QLatin1String("--"))) {
            return fail(QStringLiteral("nieznana opcja %1").arg(a));
        } else if (source.isEmpty()) {
            source = a;
        } else {
            return fail(QStringLiteral("nadmiarowy argument %1").arg(a));
        }
    }
    if (source.isEmpty()) return fail(QStringLiteral("brak katalogu źródłowego"));
    // A date that was not given is a default QDate and thus invalid, so the two validities differ
    // exactly when one end of the range is missing. Equal dates pass the next check and give a
    // range of one day.
    if (from.isValid() != to.isValid()) return fail(QStringLiteral("--from i --to podaje się razem"));
    if (from.isValid() && from > to) return fail(QStringLiteral("data --from jest późniejsza niż --to"));
    if (!QFileInfo(source).isDir())
        return fail(
            QStringLiteral("katalog źródłowy nie istnieje: %1").arg(QDir::toNativeSeparators(source)));
    source = WithTrailingSeparator(source);

    QStringList subdirs = ListSubdirectories(source);
    if (!only.isEmpty()) {
        QStringList chosen;
        for (const QString& name : only) {
            // Names must match the listing exactly, including case. An unknown name stops the
            // command before anything is merged, instead of being left out unnoticed.
            if (!subdirs.contains(name))
                return fail(QStringLiteral("brak podkatalogu wykonawcy %1 w %2")
                                .arg(name, QDir::toNativeSeparators(source)));
            // Repeated names count once. With subfolders A, B, C and "--only B --only A --only B",
            // `chosen` is B, A and the loop below turns it into A, B.
            if (!chosen.contains(name)) chosen << name;
        }
        // keep the listing's order, as the dialog does
        QStringList ordered;
        for (const QString& s : subdirs)
            if (chosen.contains(s)) ordered << s;
        subdirs = ordered;
    }
    DumpListOptions lo;
    lo.sourceDir = source;
    lo.subdirs = subdirs;
    lo.dailySp = withSp;
    // Testing one end is enough, because a range with a single end was refused above.
    lo.limitToRange = from.isValid();
    lo.from = from;
    lo.to = to;
    const DumpList list = ListDumpFiles(lo);
    if (list.entries.isEmpty()) {
        // No merge run follows in this branch, so the unreadable folders have to be reported here.
        for (const QString& u : list.unreadable)
            printErr(u);
        printErr(QStringLiteral("trakvis-cli merge: nie znaleziono plików do scalenia w %1")
                     .arg(QDir::toNativeSeparators(source)));
        return 2;
    }
    o.sourceDir = source;
    o.entries = list.entries;
    o.unreadableDirs = list.unreadable; // reported by the run, which then counts as done in part
    // without a range the period is that of the dumps found, as in the dialog
    o.from = from.isValid() ? from : list.earliest;
    o.to = to.isValid() ? to : list.latest;

    KeepFreedMemoryInProcess();
    MergeResult r;
    {
        StderrProgress progress;
        // Declared after `progress`, which it refers to, and so destroyed before it. The end of
        // the block destroys `progress` as well, which ends the status line before the summary is
        // printed.
        StderrMessages messages(progress);
        r = MergeRun(o, messages, progress);
    }
    // A run that did not take place gives 2 with no summary and no path on stdout.
    if (!r.ran) return 2;
    printErr(QStringLiteral("Grupy: %1, pliki: %2 z %3, punkty: %4, linie: %5, wierzchołki linii: %6")
                 .arg(r.groupCount)
                 .arg(r.dumpsRead)
                 .arg(o.entries.size())
                 .arg(r.pointShapes)
                 .arg(r.lineShapes)
                 .arg(r.vertices));
    QString dir = QDir::toNativeSeparators(r.outputDir);
    if (dir.endsWith(QDir::separator())) dir.chop(1);
    // The output folder is the only thing written to stdout, while progress, messages and the
    // summary go to stderr. A script can therefore capture the path directly.
    std::printf("%s\n", dir.toUtf8().constData());
    std::fflush(stdout);
    return r.complete() ? 0 : 1;
}

const CliCommand kMergeCommand = {"merge",
                                  "scalanie dziennych zrzutów GPX wykonawców w warstwy punktów i linii SHP",
                                  kUsage, kHelp, runMergeCommand};

} // namespace trakvis
