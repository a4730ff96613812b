#include "merge/MergeRun.h"

#include "gis/WorkerTeam.h"

#include "merge/CoordinateSystems.h"
#include "merge/MergeOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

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

gis::Result<QString> CreateOutputDirectory(const QString& sourceDir, const QDateTime& time) {
    const QString prefix =
        WithTrailingSeparator(sourceDir) + kTransPrefix + time.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QDir parent(WithTrailingSeparator(sourceDir));
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? prefix : prefix + QStringLiteral("_%1").arg(n);
        if (QFileInfo::exists(candidate)) continue;
        if (QDir().mkdir(candidate)) return QString(candidate + QDir::separator());
        if (!QFileInfo::exists(candidate)) break; // not a name clash: the directory cannot be made
    }
    const QString dir = QDir::toNativeSeparators(prefix);
    return gis::Error{QStringLiteral("Nie można utworzyć katalogu wynikowego %1").arg(dir), dir};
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

struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<int> groupsDone{0};
    std::atomic<std::int64_t> dumpsRead{0};
    void poke() { cv.notify_all(); }
};

struct GroupOutcome {
    QStringList paths;
    std::vector<SkippedDump> skipped, damaged;
    QStringList leftOut, failures, notes;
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

// One dump as read: the layer, or the reason it has none; with a layer, a
// non-empty error says the dump was damaged and only its kept part is here.
struct DumpRead {
    std::unique_ptr<gis::VectorLayer> layer;
    QString error;
    gis::GpxReadNotes notes;
    // worked out by the reader, off the in-order taking: the shapes a search
    // of the box finds (live ones whose extent meets it, in order), the lines'
    // vertices and the vertices outside the target system's area of use
    std::vector<std::uint32_t> pktRows, linRows;
    std::int64_t linVertices = 0, outside = 0;
    // converted already (when the run converts): per shape of linRows, then
    // of pktRows, whether a vertex could not be converted
    std::vector<std::uint8_t> shapeBad;
    // what `prepare` threw on the reading thread, thrown again where the dump
    // is taken, so that the group reports it as it would any other failure
    std::exception_ptr failed;
};

// Reads the dumps of a group with `helpers` threads, has `prepare` look at
// each one read on the thread that read it, and hands each one (or its error)
// to `take` on the calling thread in member order, as soon as it and every one
// before it are read. Readers run at most a few dumps ahead of the one taken,
// so only those few are held at once.
// `prepare` gets the reading thread's own conversion too (made when first
// needed; `callers` serves when the calling thread reads alone).
template <class Prepare, class Take>
void readMembersInOrder(const MergeGroup& g, const MergeIo& io, int helpers, Shared& shared,
                        std::unique_ptr<Reprojector>& callers, Prepare&& prepare, Take&& take) {
    const std::size_t n = g.members.size();
    auto readOne = [&](std::size_t i, std::unique_ptr<Reprojector>& reprojector) {
        DumpRead d;
        try {
            auto r = io.readDump(g.members[i].path, &d.notes);
            d.error = r.message();
            d.layer = r.take();
        } catch (const std::exception& e) {
            d.layer.reset();
            d.error = QString::fromLocal8Bit(e.what());
        }
        if (!d.layer && d.error.isEmpty()) d.error = QStringLiteral("nie można odczytać pliku");
        if (d.layer) {
            try {
                prepare(d, reprojector);
            } catch (...) {
                d.failed = std::current_exception();
            }
        }
        shared.dumpsRead.fetch_add(1);
        shared.poke();
        return d;
    };
    const int readers = int(std::min<std::size_t>(std::size_t(std::max(helpers, 1)), n));
    if (readers <= 1) {
        for (std::size_t i = 0; i < n; ++i) {
            DumpRead d = readOne(i, callers);
            if (d.failed) std::rethrow_exception(d.failed);
            take(i, std::move(d));
        }
        return;
    }
    // The hand-off goes through atomics, not one mutex: under load a reader
    // preempted while holding a shared lock held up the in-order taking.
    std::vector<DumpRead> reads(n);
    const auto ready = std::make_unique<std::atomic<std::uint8_t>[]>(n);
    constexpr std::size_t kStopped = std::numeric_limits<std::size_t>::max() / 2;
    std::atomic<std::size_t> taken{0}; // kStopped: stop
    const std::size_t window = std::size_t(2 * readers);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        std::unique_ptr<Reprojector> own;
        for (std::size_t i; (i = next.fetch_add(1)) < n;) {
            for (std::size_t t = taken.load(); i >= t + window; t = taken.load())
                taken.wait(t);
            if (taken.load() >= kStopped) return;
            reads[i] = readOne(i, own);
            ready[i].store(1, std::memory_order_release);
            ready[i].notify_one();
        }
    };
    std::vector<std::jthread> team;
    for (int t = 0; t < readers; ++t)
        team.emplace_back(work);
    try {
        for (std::size_t i = 0; i < n; ++i) {
            ready[i].wait(0, std::memory_order_acquire);
            if (reads[i].failed) std::rethrow_exception(reads[i].failed);
            take(i, std::move(reads[i]));
            taken.fetch_add(1);
            taken.notify_all();
        }
    } catch (...) {
        taken.store(kStopped);
        taken.notify_all();
        throw;
    }
}

struct RunContext {
    const MergeOptions& options;
    const MergeIo& io;
    QString outputDir;      // the working directory
    bool reproject = false; // convert coordinates
    bool writePrj = false;  // write projection files
    int target = kNoSystemIndex;
    const Reprojector* prototype = nullptr; // prepared once; each thread copies it
    MergeOutput* output = nullptr;          // the working directory
};

// A shape of a merged layer whose conversion failed, and where it came from, to name it.
struct LeftOut {
    std::uint32_t shape, member, uid; // member: the dump's index; uid: as the dump's reader numbered it
};

QString objectKind(const gis::VectorLayer& l, std::uint32_t i) {
    const gis::Utf8Text t = l.textUtf8(i, 0);
    if (t == "trk") return QStringLiteral("ślad");
    if (t == "rte") return QStringLiteral("trasa");
    return QStringLiteral("punkt");
}

// Converts the shapes of `rows` of a dump read, in place, on the calling
// thread, each stored coordinate once. A track's own points repeat its
// vertices: the point with uid u after the track with uid t is vertex
// u - t - 1 of it, and where the coordinates are the same bit for bit it takes
// that vertex's conversion instead of a second one (the same input gives the
// same conversion, whatever the batch). Returns, per shape of `rows` (lines
// first), whether a vertex could not be converted (it then stays as it was).
std::vector<std::uint8_t> convertDump(gis::VectorLayer& dump, const std::vector<std::uint32_t>& linRows,
                                      const std::vector<std::uint32_t>& pktRows,
                                      const Reprojector& reprojector) {
    const std::span<gis::Point> all = dump.coordinates();
    auto entry = [&](const gis::Point& p) { return std::size_t(&p - all.data()); };
    constexpr std::uint32_t kNone = UINT32_MAX;
    // per stored coordinate: kNone, not converted yet; else the place in
    // `order` of the coordinate whose conversion it takes
    std::vector<std::uint32_t> from(all.size(), kNone);
    std::vector<std::size_t> order;
    auto take = [&](std::span<const gis::Point> pts) {
        for (const gis::Point& p : pts)
            if (std::uint32_t& f = from[entry(p)]; f == kNone) {
                f = std::uint32_t(order.size());
                order.push_back(entry(p));
            }
    };
    for (std::uint32_t l : linRows)
        take(dump.points(l));
    for (std::uint32_t i : pktRows) {
        const auto p = dump.points(i);
        // the last track before the point, in row order
        const auto it = std::lower_bound(linRows.begin(), linRows.end(), i);
        if (it != linRows.begin() && p.size() == 1 && from[entry(p[0])] == kNone) {
            const std::uint32_t l = *(it - 1);
            const std::uint32_t k = i - l - 1;
            const auto v = dump.points(l);
            if (k < v.size() && std::memcmp(&p[0], &v[k], sizeof(gis::Point)) == 0) {
                from[entry(p[0])] = from[entry(v[k])];
                continue;
            }
        }
        take(p);
    }
    std::vector<gis::Point> work(order.size());
    for (std::size_t j = 0; j < order.size(); ++j)
        work[j] = all[order[j]];
    std::vector<std::uint8_t> bad;
    const std::size_t failed = reprojector.transformEach(work, bad, 1);
    for (std::size_t e = 0; e < all.size(); ++e)
        if (from[e] != kNone) all[e] = work[from[e]];
    std::vector<std::uint8_t> shapeBad(linRows.size() + pktRows.size(), 0);
    if (failed > 0) {
        std::size_t k = 0;
        for (const auto* rows : {&linRows, &pktRows})
            for (std::uint32_t r : *rows) {
                const auto pts = dump.points(r);
                shapeBad[k++] = std::any_of(pts.begin(), pts.end(),
                                            [&](const gis::Point& p) { return bad[from[entry(p)]] != 0; });
            }
    }
    return shapeBad;
}

// Leaves out (removes) each shape of a converted layer listed in `bad`
// (ascending), naming it, so the layer never holds two systems.
void leaveOut(gis::VectorLayer& layer, const std::vector<LeftOut>& bad, const MergeGroup& g,
              GroupOutcome& out) {
    const int nameField = layer.findField(QStringLiteral("name"));
    for (const auto [i, member, uid] : bad) {
        QString what = QStringLiteral("%1: %2 nr %3")
                           .arg(QDir::toNativeSeparators(g.members[member].path), objectKind(layer, i))
                           .arg(uid);
        if (nameField >= 0 && !layer.textUtf8(i, nameField).empty()) {
            const auto n = layer.textUtf8(i, nameField);
            what += QStringLiteral(" \u201e%1\u201d").arg(QString::fromUtf8(n.data(), qsizetype(n.size())));
        }
        out.leftOut << what;
        layer.removeShape(i);
    }
    layer.recomputeExtents();
}

// Writes one layer of a group (converted before, when asked); false: not written.
bool finishLayer(gis::VectorLayer& layer, gis::ShapeType type, const QString& path, const RunContext& ctx,
                 GroupOutcome& out) {
    const QString nativePath = QDir::toNativeSeparators(path);
    if (ctx.output ? !ctx.output->claim(path) : anyPartExists(path)) {
        out.failures << QStringLiteral("Plik już istnieje, nie został nadpisany: ") + nativePath;
        return false;
    }
    QString err;
    bool ok = false;
    // "Nieobsługiwany układ" is shown once by the run; its .prj stays empty
    const QByteArray prj = ProjectionText(ctx.target).toLatin1();
    try {
        const gis::Result<void> written =
            ctx.io.writeShapefile(layer, type, path, ctx.writePrj ? &prj : nullptr,
                                  ctx.output ? ctx.output->writeBehind() : nullptr);
        ok = written.ok();
        err = written.message();
    } catch (const std::exception& e) {
        err = QString::fromLocal8Bit(e.what());
    }
    if (!ok) {
        removeParts(path);
        out.failures << QStringLiteral("Nie można zapisać warstwy %1: %2").arg(nativePath, err);
        return false;
    }
    return true;
}

// Each worker keeps its prepared conversion across its groups, and one
// thread that writes its groups' line files.
struct WorkerState {
    std::unique_ptr<Reprojector> conversion;
    gis::SideThread lineWriter;
};

GroupOutcome processGroup(const MergeGroup& g, const RunContext& ctx, int helpers, WorkerState& worker,
                          Shared& shared) {
    GroupOutcome out;
    gis::VectorLayer pkt(g.key + QStringLiteral("_pkt.shp")), lin(g.key + QStringLiteral("_lin.shp"));
    pkt.setDeclaredType(gis::ShapeType::Point);
    lin.setDeclaredType(gis::ShapeType::Line);
    const gis::Extent box = MergeSearchBox();
    const gis::Extent area = ctx.reproject ? ctx.prototype->areaOfUse() : gis::Extent();
    bool reserved = false;
    double groupBytes = 0;
    if (g.members.size() > 1)
        for (const MergeMember& m : g.members)
            groupBytes += double(QFileInfo(m.path).size());
    auto prepare = [&](DumpRead& d, std::unique_ptr<Reprojector>& reprojector) {
        gis::VectorLayer& src = *d.layer;
        for (std::uint32_t idx = 0; idx < src.shapeCount(); ++idx) {
            if (src.isDeleted(idx) || !src.shapeExtent(idx).intersects(box)) continue;
            if (src.type(idx) == gis::ShapeType::Point)
                d.pktRows.push_back(idx);
            else if (src.type(idx) == gis::ShapeType::Line)
                d.linRows.push_back(idx);
        }
        for (std::uint32_t idx : d.linRows)
            d.linVertices += std::int64_t(src.points(idx).size());
        if (!area.isEmpty()) // strays are counted before the conversion
            for (const auto* rows : {&d.pktRows, &d.linRows})
                for (std::uint32_t idx : *rows)
                    for (const gis::Point& p : src.points(idx))
                        d.outside += area.contains(p) ? 0 : 1;
        if (ctx.reproject) {
            if (!reprojector) reprojector = ctx.prototype->cloneForThread();
            d.shapeBad = convertDump(src, d.linRows, d.pktRows, *reprojector);
        }
    };
    // each dump is appended whole as soon as it is read, in member order
    std::vector<LeftOut> pktBad, linBad;                          // shapes whose conversion failed
    std::unique_ptr<Reprojector>& conversion = worker.conversion; // when this thread reads alone
    readMembersInOrder(g, ctx.io, helpers, shared, conversion, prepare, [&](std::size_t i, DumpRead read) {
        const MergeMember& m = g.members[i];
        if (!read.layer) {
            out.skipped.push_back({m.path, read.error});
            return;
        }
        ++out.dumps;
        if (!read.error.isEmpty()) out.damaged.push_back({m.path, read.error});
        if (!read.notes.invalidText.isEmpty()) out.notes << read.notes.invalidText;
        gis::VectorLayer& src = *read.layer;
        pkt.importStructure(src);
        const TlvFields tp = ensureTlvFields(pkt);
        lin.importStructure(src);
        const TlvFields tl = ensureTlvFields(lin);
        const std::vector<std::uint32_t>& pktRows = read.pktRows;
        const std::vector<std::uint32_t>& linRows = read.linRows;
        if (!reserved && g.members.size() > 1) {
            // room for the whole group, judged by this dump's share of the
            // group's bytes: no copying of ever larger arrays meanwhile
            reserved = true;
            const double own = double(std::max<qint64>(QFileInfo(m.path).size(), 1));
            const double scale = std::min(1.1 * groupBytes / own, 1e4);
            auto room = [&](std::size_t k) { return std::uint32_t(std::min(double(k) * scale, 2e9)); };
            pkt.reserve(room(pktRows.size()), room(pktRows.size()));
            lin.reserve(room(linRows.size()), room(std::size_t(read.linVertices)));
        }
        const std::string user = m.performer.toStdString();
        const std::string ud = (m.performer + QLatin1Char('_') + m.dateText).toStdString();
        const gis::Value date(m.date);
        // a dump's own text field of that name keeps it a text field: it then
        // gets the date as written, "yyyy-mm-dd"
        const std::string dateText = m.dateText.toStdString();
        auto append = [&](gis::VectorLayer& dst, const TlvFields& tf, const std::vector<std::uint32_t>& rows,
                          const std::uint8_t* rowBad, std::vector<LeftOut>& dstBad) {
            const std::uint32_t first = dst.appendShapes(src, rows, dst.mapFields(src));
            if (rowBad)
                for (std::uint32_t k = 0; k < rows.size(); ++k)
                    if (rowBad[k]) dstBad.push_back({first + k, std::uint32_t(i), rows[k] + 1});
            const std::uint32_t end = dst.shapeCount();
            dst.fillTextUtf8(first, end, tf.user, user);
            if (dst.field(tf.data).type == gis::FieldType::Date)
                dst.fillValue(first, end, tf.data, date);
            else
                dst.fillTextUtf8(first, end, tf.data, dateText);
            dst.fillTextUtf8(first, end, tf.ud, ud);
        };
        const bool converted = read.shapeBad.size() == linRows.size() + pktRows.size();
        append(pkt, tp, pktRows, converted ? read.shapeBad.data() + linRows.size() : nullptr, pktBad);
        append(lin, tl, linRows, converted ? read.shapeBad.data() : nullptr, linBad);
        if (read.outside > 0)
            out.notes << QStringLiteral("Plik %1: wierzchołki poza obszarem stosowania układu "
                                        "wynikowego: %2 (zapisano je bez zmian).")
                             .arg(QDir::toNativeSeparators(m.path))
                             .arg(read.outside);
        out.points += std::int64_t(pktRows.size());
        out.lines += std::int64_t(linRows.size());
        out.vertices += read.linVertices;
    });
    if (out.dumps == 0) { // every dump unreadable: the layers still get the program's fields
        ensureTlvFields(pkt);
        ensureTlvFields(lin);
    }
    const QString pktPath = ctx.outputDir + g.key + QStringLiteral("_pkt.shp");
    const QString linPath = ctx.outputDir + g.key + QStringLiteral("_lin.shp");
    GroupOutcome linOut;
    if (ctx.reproject) { // converted as read: what failed is left out
        leaveOut(pkt, pktBad, g, out);
        leaveOut(lin, linBad, g, linOut);
    }
    // the two files of a group are independent: the line file on the worker's second thread
    bool linOk = false;
    {
        worker.lineWriter.start(
            [&] { linOk = finishLayer(lin, gis::ShapeType::Line, linPath, ctx, linOut); });
        struct Joined {
            gis::SideThread& t;
            ~Joined() { t.wait(); } // also when the point file throws: the job uses this frame
        } joined{worker.lineWriter};
        if (finishLayer(pkt, gis::ShapeType::Point, pktPath, ctx, out)) out.paths << pktPath;
    }
    if (linOk) out.paths << linPath;
    out.failures << linOut.failures;
    out.leftOut << linOut.leftOut;
    return out;
}

} // namespace

MergeResult MergeRun(const MergeOptions& options, gis::UserMessages& messages, gis::Progress& progress) {
    MergeResult result;
    result.unreadableDirs = options.unreadableDirs;
    // named first: whatever else happens, the user learns what was not looked at
    if (!options.unreadableDirs.isEmpty())
        messages.showMessage(options.unreadableDirs.join(QStringLiteral("\r\n")));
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

    const QDateTime start = options.startTime.isValid() ? options.startTime : QDateTime::currentDateTime();
    MergeOutput output;
    if (const gis::Result<void> begun = output.begin(options.sourceDir, start); !begun.ok()) {
        messages.showMessage(begun.message());
        return result;
    }
    ctx.outputDir = output.workDir();
    ctx.output = &output;
    result.ran = true;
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
    const int helpers = std::min(threads, std::max(1, 2 * threads / std::max(1, workers)));

    std::vector<GroupOutcome> outcomes(groups.size());
    Shared shared;
    std::atomic<std::size_t> next{0};
    std::atomic<int> running{workers};
    {
        std::jthread team([&] {
            gis::parallelFor<WorkerState>( // PROJ contexts are per thread
                groups.size(), workers, [&](WorkerState& worker, std::size_t i) {
                    try {
                        outcomes[i] = processGroup(groups[i], ctx, helpers, worker, shared);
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
        for (auto& s : o.damaged)
            result.damaged.push_back(std::move(s));
        result.leftOut << o.leftOut;
        result.notes << o.notes;
        result.failures << o.failures;
        result.dumpsRead += o.dumps;
        result.pointShapes += o.points;
        result.lineShapes += o.lines;
        result.vertices += o.vertices;
    }
    // one sync and one rename put the whole directory in place
    gis::Result<QString> committed = output.commit();
    const QString err = committed.message();
    const QString finalDir = committed.take();
    result.outputDir = finalDir.isEmpty() ? ctx.outputDir : finalDir;
    if (!finalDir.isEmpty() && finalDir != ctx.outputDir) {
        const QString nativeWork = QDir::toNativeSeparators(ctx.outputDir);
        const QString nativeFinal = QDir::toNativeSeparators(finalDir);
        for (QString& p : result.resultPaths)
            p.replace(0, ctx.outputDir.size(), finalDir);
        for (QString& f : result.failures)
            f.replace(nativeWork, nativeFinal);
    }
    if (finalDir.isEmpty()) result.failures << err;
    for (const QString& f : result.failures)
        messages.showMessage(f);
    if (!result.leftOut.isEmpty())
        messages.showMessage(
            QStringLiteral(
                "Pominięto obiekty, których współrzędnych nie można przeliczyć do układu wynikowego:\r\n") +
            result.leftOut.join(QStringLiteral("\r\n")));
    for (const auto& d : result.damaged)
        messages.showMessage(d.reason);
    if (!result.skipped.empty()) messages.showMessage(SkippedDumpsMessage(result.skipped));
    if (!result.notes.isEmpty()) messages.showMessage(result.notes.join(QStringLiteral("\r\n")));
    return result;
}

void KeepFreedMemoryInProcess() {
#ifdef __GLIBC__
    // A merge builds and frees a layer per group on every worker; glibc would
    // hand each block of 128 KB or more back to the kernel and fault it in
    // again, which cost half the run's kernel time. Kept instead (peak memory
    // grows by about a fifth).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // Each worker's arena grew a little at a time, a system call each time
    // (about 850 in a district's merge); grown in larger steps instead. Pages
    // not yet touched cost no memory.
    mallopt(M_TOP_PAD, 32 << 20);
#endif
}

} // namespace trakvis
