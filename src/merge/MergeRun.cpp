#include "merge/MergeRun.h"

#include "gis/WorkerTeam.h"

#include "merge/CoordinateSystems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace trakvis {

MergeSplit SplitFromRadio(int index) {
    return index == 1 ? MergeSplit::Together : MergeSplit::Separate;
}

gis::Extent MergeSearchBox() {
    return gis::Extent::of(13.5, 48.0, 25.5, 55.0);
}

QString PeriodText(DumpForm form, const QDate& from, const QDate& to) {
    if (form == DumpForm::DailySp)
        return from.toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral("_SP_") +
               to.toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral("_SP");
    return from.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
           to.toString(QStringLiteral("yyyyMMdd"));
}

QString GroupKey(MergeSplit performers, MergeSplit dates, const QString& performer, const QString& baseName,
                 const QString& periodText) {
    const QString datePart = dates == MergeSplit::Separate ? baseName : periodText;
    return performers == MergeSplit::Separate ? performer + QLatin1Char('_') + datePart : datePart;
}

std::vector<MergeGroup> BuildGroups(const MergeOptions& o) {
    std::vector<MergeGroup> groups;
    QHash<QString, std::size_t> byKey; // case-folded key -> group
    const QString base = WithTrailingSeparator(o.sourceDir);
    const QString period1 = PeriodText(DumpForm::Daily, o.from, o.to);
    const QString period2 = PeriodText(DumpForm::DailySp, o.from, o.to);
    for (const QString& entry : o.entries) {
        const QString e = QDir::fromNativeSeparators(entry);
        const int slash = e.lastIndexOf(QLatin1Char('/'));
        const QString performer = slash < 0 ? QString() : e.left(slash);
        const QString fileName = e.mid(slash + 1);
        const QString baseName = QFileInfo(fileName).completeBaseName();
        const DumpName dn = ParseDumpName(baseName);
        if (dn.form == DumpForm::None) continue;
        MergeMember m;
        m.path = base + entry;
        m.performer = performer;
        m.baseName = baseName;
        m.date = dn.date;
        m.dateText = dn.date.toString(QStringLiteral("yyyy-MM-dd"));
        const QString key = GroupKey(o.performers, o.dates, performer, baseName,
                                     dn.form == DumpForm::DailySp ? period2 : period1);
        const QString folded = key.toCaseFolded();
        auto it = byKey.find(folded);
        if (it == byKey.end()) {
            it = byKey.insert(folded, groups.size());
            groups.push_back(MergeGroup{key, {}});
        }
        groups[*it].members.push_back(std::move(m));
    }
    return groups;
}

QString CreateOutputDirectory(const QString& sourceDir, const QDateTime& time, QString* error) {
    const QString prefix =
        WithTrailingSeparator(sourceDir) + kTransPrefix + time.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QDir parent(WithTrailingSeparator(sourceDir));
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? prefix : prefix + QStringLiteral("_%1").arg(n);
        if (QFileInfo::exists(candidate)) continue;
        if (QDir().mkdir(candidate)) return candidate + QDir::separator();
        if (!QFileInfo::exists(candidate)) break; // not a name clash: the directory cannot be made
    }
    if (error)
        *error =
            QStringLiteral("Nie można utworzyć katalogu wynikowego %1").arg(QDir::toNativeSeparators(prefix));
    return {};
}

QString MergeClosingQuestion() {
    return QStringLiteral("Zakończono scalanie warstw.\r\nCzy chcesz otworzyć warstwy wynikowe?");
}

QString SkippedDumpsMessage(const std::vector<SkippedDump>& skipped) {
    if (skipped.empty()) return {};
    QString s = QStringLiteral("Pominięto pliki, których nie można odczytać:");
    for (const auto& d : skipped) {
        const QString file = QDir::toNativeSeparators(d.path);
        const QString name = QFileInfo(d.path).fileName();
        // the reader's reasons usually name the file already
        s += QStringLiteral("\r\n") +
             (d.reason.contains(name) ? d.reason : file + QStringLiteral(": ") + d.reason);
    }
    return s;
}

namespace {

// Collects messages shown on a worker thread; the run shows them later.
class CollectingMessages final : public gis::UserMessages {
public:
    QStringList texts;
    void showMessage(const QString& text) override { texts << text; }
    bool askYesNo(const QString&, const QString&) override { return false; }
};

struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<int> groupsDone{0};
    std::atomic<std::int64_t> dumpsRead{0};
    void poke() { cv.notify_all(); }
};

struct GroupOutcome {
    QStringList paths;
    std::vector<SkippedDump> skipped;
    QStringList failures;
    std::int64_t dumps = 0, points = 0, lines = 0, vertices = 0;
};

const QStringList kShapefileParts = {QStringLiteral(".shp"), QStringLiteral(".shx"), QStringLiteral(".dbf"),
                                     QStringLiteral(".cpg"), QStringLiteral(".prj")};

QString withSuffix(const QString& shpPath, const QString& suffix) {
    return shpPath.left(shpPath.size() - 4) + suffix;
}

bool anyPartExists(const QString& shpPath) {
    return std::any_of(kShapefileParts.begin(), kShapefileParts.end(),
                       [&](const QString& s) { return QFileInfo::exists(withSuffix(shpPath, s)); });
}

void removeParts(const QString& shpPath) {
    for (const auto& s : kShapefileParts)
        QFile::remove(withSuffix(shpPath, s));
}

struct TlvFields {
    int user = -1, data = -1, ud = -1;
};

TlvFields ensureTlvFields(gis::VectorLayer& l) {
    TlvFields t;
    t.user = l.addField(QStringLiteral("TLV_User"), gis::FieldType::Text, 20);
    t.data = l.addField(QStringLiteral("TLV_Data"), gis::FieldType::Date, 10);
    t.ud = l.addField(QStringLiteral("TLV_UD"), gis::FieldType::Text, 31);
    return t;
}

// Reads the dumps of a group with `helpers` threads; results in member order.
std::vector<std::unique_ptr<gis::VectorLayer>> readMembers(const MergeGroup& g, const MergeIo& io,
                                                           int helpers, std::vector<QString>& errors,
                                                           Shared& shared) {
    const std::size_t n = g.members.size();
    std::vector<std::unique_ptr<gis::VectorLayer>> layers(n);
    errors.assign(n, QString());
    gis::parallelFor(n, helpers, [&](std::size_t i) {
        QString err;
        try {
            layers[i] = io.readDump(g.members[i].path, &err);
        } catch (const std::exception& e) {
            layers[i].reset();
            err = QString::fromLocal8Bit(e.what());
        }
        if (!layers[i]) errors[i] = err.isEmpty() ? QStringLiteral("nie można odczytać pliku") : err;
        shared.dumpsRead.fetch_add(1);
        shared.poke();
    });
    return layers;
}

struct RunContext {
    const MergeOptions& options;
    const MergeIo& io;
    QString outputDir;
    bool reproject = false; // convert coordinates
    bool writePrj = false;  // write projection files
    int target = kNoSystemIndex;
    const Reprojector* prototype = nullptr; // prepared once; each thread copies it
};

// Writes one layer of a group (reprojected first when asked); false: not written.
bool finishLayer(gis::VectorLayer& layer, gis::ShapeType type, const QString& path, const RunContext& ctx,
                 std::unique_ptr<Reprojector>& reprojector, GroupOutcome& out) {
    const QString nativePath = QDir::toNativeSeparators(path);
    if (ctx.reproject) {
        if (!reprojector) reprojector = ctx.prototype->cloneForThread();
        CollectingMessages msgs;
        if (!ReprojectLayer(layer, *reprojector, msgs)) {
            // the layer is not saved half-converted
            out.failures << msgs.texts.value(0, QStringLiteral("Błąd konwersji układu współrzędnych !")) +
                                QStringLiteral("\r\nWarstwa: ") + nativePath;
            return false;
        }
    }
    if (anyPartExists(path)) {
        out.failures << QStringLiteral("Plik już istnieje, nie został nadpisany: ") + nativePath;
        return false;
    }
    QString err;
    bool ok = false;
    try {
        ok = ctx.io.writeShapefile(layer, type, path, &err);
    } catch (const std::exception& e) {
        err = QString::fromLocal8Bit(e.what());
    }
    if (ok && ctx.writePrj) {
        CollectingMessages ignored; // "Nieobsługiwany układ" is shown once by the run
        ok = WriteProjectionFile(path, ctx.target, ignored, &err);
    }
    if (!ok) {
        removeParts(path);
        out.failures << QStringLiteral("Nie można zapisać warstwy %1: %2").arg(nativePath, err);
        return false;
    }
    return true;
}

// Each worker keeps one prepared conversion per file kind across its groups.
struct WorkerReprojectors {
    std::unique_ptr<Reprojector> points, lines;
};

GroupOutcome processGroup(const MergeGroup& g, const RunContext& ctx, int helpers,
                          WorkerReprojectors& reprojectors, Shared& shared) {
    GroupOutcome out;
    std::vector<QString> errors;
    auto dumps = readMembers(g, ctx.io, helpers, errors, shared);

    gis::VectorLayer pkt(g.key + QStringLiteral("_pkt.shp")), lin(g.key + QStringLiteral("_lin.shp"));
    pkt.setDeclaredType(gis::ShapeType::Point);
    lin.setDeclaredType(gis::ShapeType::Line);
    { // room for every shape at once: growing by doubling costs more than the copying
        std::uint64_t points = 0, lines = 0, vertices = 0;
        for (const auto& d : dumps) {
            if (!d) continue;
            for (std::uint32_t k = 0; k < d->shapeCount(); ++k) {
                if (d->type(k) == gis::ShapeType::Point)
                    ++points;
                else if (d->type(k) == gis::ShapeType::Line) {
                    ++lines;
                    vertices += d->points(k).size();
                }
            }
        }
        pkt.reserve(std::uint32_t(points), std::uint32_t(points));
        lin.reserve(std::uint32_t(lines), std::uint32_t(vertices));
    }
    const gis::Extent box = MergeSearchBox();
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        const MergeMember& m = g.members[i];
        if (!dumps[i]) {
            out.skipped.push_back({m.path, errors[i]});
            continue;
        }
        ++out.dumps;
        gis::VectorLayer& src = *dumps[i];
        pkt.importStructure(src);
        const TlvFields tp = ensureTlvFields(pkt);
        lin.importStructure(src);
        const TlvFields tl = ensureTlvFields(lin);
        const auto mapP = pkt.mapFields(src), mapL = lin.mapFields(src);
        const std::string user = m.performer.toStdString();
        const std::string ud = (m.performer + QLatin1Char('_') + m.dateText).toStdString();
        const gis::Value date(m.date);
        // a dump's own text field of that name keeps it a text field: it then
        // gets the date as written, "yyyy-mm-dd"
        const std::string dateText = m.dateText.toStdString();
        const bool pktDate = pkt.field(tp.data).type == gis::FieldType::Date;
        const bool linDate = lin.field(tl.data).type == gis::FieldType::Date;
        for (std::uint32_t idx : src.search(box)) {
            const gis::ShapeType t = src.type(idx);
            gis::VectorLayer* dst = nullptr;
            const TlvFields* tf = nullptr;
            const std::vector<int>* map = nullptr;
            if (t == gis::ShapeType::Point) {
                dst = &pkt;
                tf = &tp;
                map = &mapP;
                ++out.points;
            } else if (t == gis::ShapeType::Line) {
                dst = &lin;
                tf = &tl;
                map = &mapL;
                ++out.lines;
            } else {
                continue;
            }
            const gis::Shape s = dst->addShapeCopy(src.shape(idx), *map);
            dst->setTextUtf8(s.index(), tf->user, user);
            if (dst == &pkt ? pktDate : linDate)
                dst->setValue(s.index(), tf->data, date);
            else
                dst->setTextUtf8(s.index(), tf->data, dateText);
            dst->setTextUtf8(s.index(), tf->ud, ud);
            if (dst == &lin) out.vertices += s.pointCount();
        }
        dumps[i].reset(); // free the dump as soon as it is copied
    }
    if (out.dumps == 0) { // every dump unreadable: the layers still get the program's fields
        ensureTlvFields(pkt);
        ensureTlvFields(lin);
    }
    const QString pktPath = ctx.outputDir + g.key + QStringLiteral("_pkt.shp");
    const QString linPath = ctx.outputDir + g.key + QStringLiteral("_lin.shp");
    // the two files of a group are independent: the line file on a thread of its own
    GroupOutcome linOut;
    bool linOk = false;
    {
        std::jthread linThread([&] {
            linOk = finishLayer(lin, gis::ShapeType::Line, linPath, ctx, reprojectors.lines, linOut);
        });
        if (finishLayer(pkt, gis::ShapeType::Point, pktPath, ctx, reprojectors.points, out))
            out.paths << pktPath;
    }
    if (linOk) out.paths << linPath;
    out.failures << linOut.failures;
    return out;
}

} // namespace

MergeResult MergeRun(const MergeOptions& options, gis::UserMessages& messages, gis::Progress& progress) {
    MergeResult result;
    if (options.entries.isEmpty()) {
        messages.showMessage(QStringLiteral("Nie wybrano żadnych plików !"));
        return result;
    }
    const std::vector<MergeGroup> groups = BuildGroups(options);
    if (groups.empty()) {
        messages.showMessage(QStringLiteral("Nie wybrano żadnych plików !"));
        return result;
    }
    const std::shared_ptr<const MergeIo> io =
        options.io ? options.io : std::make_shared<const MergeIo>(DefaultMergeIo());

    RunContext ctx{options, *io, QString()};
    std::unique_ptr<Reprojector> prototype;
    ctx.target = options.targetSystem;
    if (options.reproject) {
        ctx.writePrj = true;
        if (IsCatalogueIndex(options.targetSystem)) {
            ctx.reproject = true; // into WGS 84 too: the rounding applies
            // the conversion is prepared once here, so a PROJ set-up fault stops
            // the run before anything is written
            prototype = std::make_unique<Reprojector>(kWgs84Index, ctx.target);
            if (!prototype->isValid()) {
                messages.showMessage(QStringLiteral("Błąd konwersji układu współrzędnych !\r\n") +
                                     prototype->errorText());
                return result;
            }
            ctx.prototype = prototype.get();
        } else {
            // shown once, not per layer; the layers stay in WGS 84
            messages.showMessage(QStringLiteral("Nieprawidłowy układ wyjściowy !"));
            messages.showMessage(QStringLiteral("Nieobsługiwany układ: %1").arg(options.targetSystem));
        }
    }

    QString err;
    const QDateTime start = options.startTime.isValid() ? options.startTime : QDateTime::currentDateTime();
    const QString outDir = CreateOutputDirectory(options.sourceDir, start, &err);
    if (outDir.isEmpty()) {
        messages.showMessage(err);
        return result;
    }
    ctx.outputDir = outDir;
    result.ran = true;
    result.outputDir = outDir;
    result.groupCount = int(groups.size());

    std::int64_t totalDumps = 0;
    for (const auto& g : groups)
        totalDumps += std::int64_t(g.members.size());
    progress.setMaximum(0, int(groups.size()));
    progress.setValue(0, 0);
    progress.setMaximum(1, int(totalDumps));
    progress.setValue(1, 0);
    progress.processEvents();

    const int threads = gis::workerThreadCount(options.threads);
    const int workers = std::min<int>(threads, int(groups.size()));
    const int helpers = std::max(1, threads / std::max(1, workers));

    std::vector<GroupOutcome> outcomes(groups.size());
    Shared shared;
    std::atomic<std::size_t> next{0};
    std::atomic<int> running{workers};
    {
        std::jthread team([&] {
            gis::parallelFor<WorkerReprojectors>( // PROJ contexts are per thread
                groups.size(), workers, [&](WorkerReprojectors& reprojectors, std::size_t i) {
                    try {
                        outcomes[i] = processGroup(groups[i], ctx, helpers, reprojectors, shared);
                    } catch (const std::exception& e) {
                        outcomes[i].failures << QStringLiteral("Błąd grupy %1: %2")
                                                    .arg(groups[i].key, QString::fromLocal8Bit(e.what()));
                    }
                    shared.groupsDone.fetch_add(1);
                    shared.poke();
                });
            running.store(0);
            shared.poke();
        });
        // the calling thread keeps the gauges moving and the window alive
        std::unique_lock lock(shared.mutex);
        while (running.load() > 0) {
            shared.cv.wait_for(lock, std::chrono::milliseconds(30));
            lock.unlock();
            progress.setValue(0, shared.groupsDone.load());
            progress.setValue(1, int(shared.dumpsRead.load()));
            progress.processEvents();
            lock.lock();
        }
    }
    progress.setValue(0, int(groups.size()));
    progress.setValue(1, int(totalDumps));

    for (auto& o : outcomes) {
        result.resultPaths << o.paths;
        for (auto& s : o.skipped)
            result.skipped.push_back(std::move(s));
        result.failures << o.failures;
        result.dumpsRead += o.dumps;
        result.pointShapes += o.points;
        result.lineShapes += o.lines;
        result.vertices += o.vertices;
    }
    for (const QString& f : result.failures)
        messages.showMessage(f);
    if (!result.skipped.empty()) messages.showMessage(SkippedDumpsMessage(result.skipped));
    return result;
}

} // namespace trakvis
