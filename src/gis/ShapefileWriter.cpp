#include "gis/ShapefileWriter.h"

#include "gis/ShapeGeometry.h"
#include "gis/TextEncoding.h"
#include "gis/WorkerTeam.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#ifdef __linux__
#include <fcntl.h>
#endif

namespace gis {

namespace {

enum ShpType : std::int32_t { ShpNull = 0, ShpPoint = 1, ShpPolyLine = 3, ShpPolygon = 5, ShpMultiPoint = 8 };

// Little buffered writer: over a QSaveFile (a temporary file renamed into
// place by commit(), so a failed run leaves no file), or straight into the
// file when the whole directory is committed by the caller.
class Out {
public:
    Out(const QString& path, bool direct) {
        if (direct)
            mFile = std::make_unique<QFile>(path);
        else
            mFile = std::make_unique<QSaveFile>(path);
        mBuf.reserve(kChunk + 4096);
    }
    bool open() { return mFile->open(QIODevice::WriteOnly | QIODevice::Truncate); }
    void bytes(const void* p, std::size_t n) {
        if (n == 0) return; // an empty text has no data pointer
        const char* c = static_cast<const char*>(p);
        mBuf.insert(mBuf.end(), c, c + n);
        if (mBuf.size() >= kChunk) flush();
    }
    void fill(char c, std::size_t n) {
        mBuf.insert(mBuf.end(), n, c);
        if (mBuf.size() >= kChunk) flush();
    }
    void le32(std::int32_t v) { bytes(&v, 4); } // the build targets little-endian machines
    void be32(std::int32_t v) {
        const std::uint32_t u = std::uint32_t(v);
        const unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                                    static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
        bytes(b, 4);
    }
    void le64(double v) { bytes(&v, 8); }
    void flush() {
        if (!mBuf.empty() && !mFailed &&
            mFile->write(mBuf.data(), qint64(mBuf.size())) != qint64(mBuf.size())) {
            mFailed = true;
            mError = mFile->errorString(); // the system's reason (a full disk), before it is cancelled
        }
        mBuf.clear();
    }
    // Everything written and flushed, not yet in place.
    bool finish() {
        flush();
        if (!mFailed && !mFile->flush()) {
            mFailed = true;
            mError = mFile->errorString();
        }
        return !mFailed;
    }
    // Puts the file in place (renames a temporary file over it).
    bool commit() {
        if (!finish()) {
            cancel();
            return false;
        }
        if (auto* save = qobject_cast<QSaveFile*>(mFile.get())) {
            if (!save->commit()) {
                mError = save->errorString();
                return false;
            }
        } else {
#ifdef __linux__
            // the caller syncs the whole directory once at the end: start
            // writing this file out now, so that sync finds little left to do
            if (auto* file = qobject_cast<QFile*>(mFile.get()); file && file->handle() >= 0)
                ::sync_file_range(file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
            mFile->close();
            if (mFile->error() != QFileDevice::NoError) {
                mError = mFile->errorString();
                return false;
            }
        }
        return true;
    }
    void cancel() {
        if (auto* save = qobject_cast<QSaveFile*>(mFile.get()))
            save->cancelWriting();
        else if (auto* file = qobject_cast<QFile*>(mFile.get()); file && file->isOpen()) {
            file->close();
            file->remove();
        }
    }
    QString errorString() const {
        return mError.isEmpty() ? mFile->errorString() : mError;
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    std::unique_ptr<QFileDevice> mFile;
    std::vector<char> mBuf;
    bool mFailed = false;
    QString mError;
};

static_assert(std::endian::native == std::endian::little, "shapefile writer assumes a little-endian machine");

struct DbfField {
    char type = 'C';
    int width = 0;
    int decimals = 0;
    std::string name; // encoded, at most 10 bytes
};

bool accepts(ShapeType file, ShapeType shape) {
    if (file == shape) return true;
    return file == ShapeType::MultiPoint && shape == ShapeType::Point;
}

ShpType shpTypeOf(ShapeType t) {
    switch (t) {
    case ShapeType::Point:
        return ShpPoint;
    case ShapeType::MultiPoint:
        return ShpMultiPoint;
    case ShapeType::Line:
        return ShpPolyLine;
    case ShapeType::Polygon:
        return ShpPolygon;
    default:
        return ShpNull;
    }
}

// Number text of `decimals` digits after the point ("" for a value that is not finite).
int formatNumber(double v, int decimals, char* buf, std::size_t cap) {
    if (!std::isfinite(v)) return 0;
    auto r = std::to_chars(buf, buf + cap, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? int(r.ptr - buf) : 0;
}

// Tables of this many records or more are formatted on all cores.
constexpr std::size_t kParallelRows = 1 << 16;

unsigned teamFor(std::size_t rows, bool parallelOk) {
    return parallelOk && rows >= kParallelRows ? unsigned(workerThreadCount(0)) : 1;
}

// Calls fn(part, begin, end) for `team` consecutive parts of [0, n), each on a thread of its own.
template <class Fn> void forParts(std::size_t n, unsigned team, Fn&& fn) {
    parallelFor(team, int(team), [&](std::size_t t) { fn(unsigned(t), n * t / team, n * (t + 1) / team); });
}

// The geometry of one shape as the shapefile wants it: parts with vertices.
struct Rings {
    std::vector<Point> pts;
    std::vector<std::int32_t> starts;
    Extent box;
};

void buildParts(const VectorLayer& l, std::uint32_t i, ShapeType fileType, Rings& out) {
    out.pts.clear();
    out.starts.clear();
    out.box = Extent();
    const int n = l.partCount(i);
    if (fileType == ShapeType::Polygon) {
        // orientation by nesting: shells clockwise, holes counter-clockwise
        std::vector<std::span<const Point>> rings;
        for (int p = 0; p < n; ++p)
            rings.push_back(l.part(i, p));
        const std::vector<int> shell = ringShells(rings);
        for (int p = 0; p < n; ++p) {
            auto ring = rings[std::size_t(p)];
            if (ring.empty()) continue;
            const bool hole = shell[std::size_t(p)] >= 0;
            const bool ccw = ringSignedArea(ring) > 0;
            out.starts.push_back(std::int32_t(out.pts.size()));
            const std::size_t begin = out.pts.size();
            if (ccw != hole)
                out.pts.insert(out.pts.end(), ring.rbegin(), ring.rend());
            else
                out.pts.insert(out.pts.end(), ring.begin(), ring.end());
            if (!(out.pts[begin] == out.pts.back())) out.pts.push_back(out.pts[begin]);
        }
    } else {
        for (int p = 0; p < n; ++p) {
            auto part = l.part(i, p);
            if (part.empty()) continue;
            out.starts.push_back(std::int32_t(out.pts.size()));
            out.pts.insert(out.pts.end(), part.begin(), part.end());
            // a polyline part needs two points: one vertex is written twice (length 0)
            if (fileType == ShapeType::Line && part.size() == 1) out.pts.push_back(part[0]);
        }
    }
    for (auto p : out.pts)
        out.box.add(p);
}

QString label(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

Result<std::uint32_t> writeShapefile(const VectorLayer& layer, const QString& pathIn,
                                     const ShapefileOptions& options) {
    const QFileInfo fi(pathIn);
    const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
    // companions follow the case of the given extension (Plots.SHP -> Plots.DBF)
    const bool upper = fi.suffix() == QLatin1String("SHP");
    auto ext = [&](const char* e) {
        return base + (upper ? QString::fromLatin1(e).toUpper() : QString::fromLatin1(e));
    };
    const QString shpPath = ext(".shp"), shxPath = ext(".shx"), dbfPath = ext(".dbf"), cpgPath = ext(".cpg");
    if (!options.overwrite)
        for (const QString& p : {shpPath, dbfPath})
            if (QFileInfo::exists(p)) {
                return Error(QStringLiteral("Plik %1 już istnieje.").arg(label(p)), label(p));
            }

    const ShapeType fileType = options.type != ShapeType::Unknown ? options.type : layer.defaultShapeType();
    const ShpType shpType = shpTypeOf(fileType);
    if (shpType == ShpNull) {
        return Error(QStringLiteral("Plik %1: nieznany typ obiektów warstwy.").arg(label(shpPath)),
                     label(shpPath));
    }
    const QString codePage =
        normalizedCodePage(options.codePage.isEmpty() ? layer.codePage() : options.codePage);
    const Utf8Encoder encoder(codePage);
    if (!encoder.isValid()) {
        return Error(
            QStringLiteral("Plik %1: nieobsługiwane kodowanie znaków %2.").arg(label(dbfPath), codePage),
            label(dbfPath));
    }
    const bool utf8 = encoder.isIdentity();
    auto cut = [&](std::string_view s, std::size_t n) {
        return utf8 ? cutUtf8(s, n) : s.substr(0, std::min(n, s.size()));
    };

    // the records to write
    std::vector<std::uint32_t> rows;
    rows.reserve(layer.liveCount());
    for (std::uint32_t i = 0; i < layer.shapeCount(); ++i)
        if (!layer.isDeleted(i) && accepts(fileType, layer.type(i))) rows.push_back(i);

    // encoded texts, once per distinct text (views into the layer's dictionary
    // are stable); a text formatted into `t` itself is encoded into `scratch`
    std::unordered_map<const char*, std::string> encoded;
    auto encodedText = [&](std::uint32_t i, int f, Utf8Text& t, std::string& scratch) -> std::string_view {
        t = layer.textUtf8(i, f);
        const std::string_view s = t;
        if (utf8 || s.empty()) return s;
        if (t.isFormatted()) {
            scratch = encoder.encode(s);
            return scratch;
        }
        auto it = encoded.find(s.data());
        if (it == encoded.end()) it = encoded.emplace(s.data(), encoder.encode(s)).first;
        return it->second;
    };

    // field definitions; widths of texts and numbers are measured over every
    // record, in parts on all cores for a large table (the cache of encoded
    // texts is not shared, so other code pages measure on one thread)
    const unsigned team = teamFor(rows.size(), utf8);
    auto widest = [&](int f, auto&& width) {
        std::vector<std::size_t> w(team, 0);
        forParts(rows.size(), team, [&](unsigned t, std::size_t b, std::size_t e) {
            std::size_t m = 0;
            for (std::size_t r = b; r < e; ++r)
                m = std::max(m, width(rows[r], f));
            w[t] = m;
        });
        return *std::max_element(w.begin(), w.end());
    };
    std::vector<DbfField> defs;
    for (int f = 0; f < layer.fieldCount(); ++f) {
        const Field& fd = layer.field(f);
        DbfField d;
        switch (fd.type) {
        case FieldType::Text: {
            d.type = 'C';
            std::size_t w = std::size_t(std::max(fd.width, 0));
            w = std::max(w, widest(f, [&](std::uint32_t i, int g) {
                             Utf8Text t;
                             std::string scratch;
                             return encodedText(i, g, t, scratch).size();
                         }));
            d.width = int(std::clamp<std::size_t>(w, 1, 254));
            break;
        }
        case FieldType::Number:
        case FieldType::Float: {
            d.type = 'N';
            if (fd.type == FieldType::Float && fd.width <= 0) {
                d.width = 24;
                d.decimals = 15;
            } else {
                d.decimals = std::clamp(fd.decimals, 0, 15);
                d.width = fd.width > 0 ? fd.width : (d.decimals > 0 ? 10 + d.decimals : 10);
            }
            const int decimals = d.decimals;
            const std::size_t w = widest(f, [&](std::uint32_t i, int g) {
                char num[400];
                const Value v = layer.value(i, g);
                return v.isNull() ? std::size_t(0)
                                  : std::size_t(formatNumber(v.toDouble(), decimals, num, sizeof num));
            });
            d.width = std::min(std::max(d.width, int(w)), 254);
            break;
        }
        case FieldType::Logical:
            d.type = 'L';
            d.width = 1;
            break;
        case FieldType::Date:
            d.type = 'D';
            d.width = 8;
            break;
        }
        defs.push_back(d);
    }
    // names: upper case, 10 bytes, unique
    for (std::size_t f = 0; f < defs.size(); ++f) {
        const QByteArray u = layer.field(int(f)).name.toUpper().toUtf8();
        std::string name = encoder.encode(std::string_view(u.constData(), std::size_t(u.size())));
        name = std::string(cut(name, 10));
        auto taken = [&](const std::string& n) {
            for (std::size_t g = 0; g < f; ++g)
                if (defs[g].name == n) return true;
            return false;
        };
        const std::string stem = name;
        for (int k = 1; taken(name) && k < 100000; ++k) {
            char sfx[16];
            std::snprintf(sfx, sizeof sfx, "_%d", k);
            const std::string_view suffix(sfx);
            name = std::string(cut(stem, 10 - suffix.size()));
            name.append(suffix);
        }
        defs[f].name = name;
    }
    int recordLength = 1;
    for (const auto& d : defs)
        recordLength += d.width;
    if (defs.size() > 2046 || recordLength > 65535) {
        return Error(QStringLiteral("Plik %1: zbyt wiele pól lub zbyt długi rekord tabeli atrybutów.")
                         .arg(label(dbfPath)),
                     label(dbfPath));
    }

    const bool direct = options.commit == ShapefileCommit::Direct;
    const QString prjPath = ext(".prj");
    Out shp(shpPath, direct), shx(shxPath, direct), dbf(dbfPath, direct);
    for (auto* o : {&shp, &shx, &dbf})
        if (!o->open()) {
            return Error(QStringLiteral("Nie można zapisać pliku %1: %2.").arg(label(base), o->errorString()),
                         label(base));
        }

    // geometry first pass: sizes and the overall box
    Rings rings;
    Extent total;
    std::int64_t shpWords = 50;
    std::vector<std::int32_t> contentWords(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::uint32_t i = rows[r];
        std::int64_t bytes;
        if (layer.points(i).empty()) {
            bytes = 4;
        } else if (shpType == ShpPoint) {
            bytes = 20;
            total.add(layer.points(i)[0]);
        } else {
            buildParts(layer, i, fileType, rings);
            total.add(rings.box);
            bytes = shpType == ShpMultiPoint
                        ? 40 + 16 * std::int64_t(rings.pts.size())
                        : 44 + 4 * std::int64_t(rings.starts.size()) + 16 * std::int64_t(rings.pts.size());
        }
        contentWords[r] = std::int32_t(bytes / 2);
        shpWords += 4 + bytes / 2;
    }
    if (shpWords > std::int64_t(INT32_MAX)) {
        return Error(QStringLiteral("Plik %1: za dużo danych dla formatu shapefile.").arg(label(shpPath)),
                     label(shpPath));
    }
    auto header = [&](Out& o, std::int32_t words) {
        o.be32(9994);
        o.fill(0, 20);
        o.be32(words);
        o.le32(1000);
        o.le32(shpType);
        if (total.isEmpty()) {
            o.fill(0, 32);
        } else {
            o.le64(total.xmin);
            o.le64(total.ymin);
            o.le64(total.xmax);
            o.le64(total.ymax);
        }
        o.fill(0, 32);
    };
    header(shp, std::int32_t(shpWords));
    header(shx, std::int32_t(50 + 4 * rows.size()));

    std::int32_t offset = 50;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::uint32_t i = rows[r];
        shx.be32(offset);
        shx.be32(contentWords[r]);
        shp.be32(std::int32_t(r + 1));
        shp.be32(contentWords[r]);
        offset += 4 + contentWords[r];
        const auto pts = layer.points(i);
        if (pts.empty()) {
            shp.le32(ShpNull);
        } else if (shpType == ShpPoint) {
            shp.le32(ShpPoint);
            shp.le64(pts[0].x);
            shp.le64(pts[0].y);
        } else {
            buildParts(layer, i, fileType, rings);
            shp.le32(shpType);
            shp.le64(rings.box.xmin);
            shp.le64(rings.box.ymin);
            shp.le64(rings.box.xmax);
            shp.le64(rings.box.ymax);
            if (shpType != ShpMultiPoint) shp.le32(std::int32_t(rings.starts.size()));
            shp.le32(std::int32_t(rings.pts.size()));
            if (shpType != ShpMultiPoint)
                for (auto s : rings.starts)
                    shp.le32(s);
            shp.bytes(rings.pts.data(), rings.pts.size() * sizeof(Point));
        }
    }

    // .dbf
    const QDate today = QDate::currentDate();
    const unsigned char head[12] = {0x03,
                                    static_cast<unsigned char>(today.year() - 1900),
                                    static_cast<unsigned char>(today.month()),
                                    static_cast<unsigned char>(today.day()),
                                    static_cast<unsigned char>(rows.size()),
                                    static_cast<unsigned char>(rows.size() >> 8),
                                    static_cast<unsigned char>(rows.size() >> 16),
                                    static_cast<unsigned char>(rows.size() >> 24),
                                    static_cast<unsigned char>((32 + 32 * defs.size() + 1)),
                                    static_cast<unsigned char>((32 + 32 * defs.size() + 1) >> 8),
                                    static_cast<unsigned char>(recordLength),
                                    static_cast<unsigned char>(recordLength >> 8)};
    dbf.bytes(head, 12);
    dbf.fill(0, 17);
    const unsigned char ldid = dbfLanguageDriver(codePage);
    dbf.bytes(&ldid, 1);
    dbf.fill(0, 2);
    for (const auto& d : defs) {
        char desc[32] = {};
        std::memcpy(desc, d.name.data(), std::min<std::size_t>(d.name.size(), 10));
        desc[11] = d.type;
        desc[16] = char(static_cast<unsigned char>(d.width));
        desc[17] = char(static_cast<unsigned char>(d.decimals));
        dbf.bytes(desc, 32);
    }
    dbf.fill('\x0d', 1);
    // one record into `rec` (recordLength bytes, blank already)
    auto formatRecord = [&](std::uint32_t i, char* rec) {
        char num[400];
        Utf8Text text;
        std::string scratch;
        std::size_t at = 1;
        for (int f = 0; f < int(defs.size()); ++f) {
            const DbfField& d = defs[std::size_t(f)];
            char* cell = rec + at;
            switch (d.type) {
            case 'C': {
                const std::string_view s = cut(encodedText(i, f, text, scratch), std::size_t(d.width));
                if (!s.empty()) std::memcpy(cell, s.data(), s.size()); // an empty text may have no data
                break;
            }
            case 'N': {
                const Value v = layer.value(i, f);
                const int n = v.isNull() ? 0 : formatNumber(v.toDouble(), d.decimals, num, sizeof num);
                if (n == 0 || n > d.width)
                    std::memset(cell, '*', std::size_t(d.width));
                else
                    std::memcpy(cell + (d.width - n), num, std::size_t(n));
                break;
            }
            case 'L': {
                const Value v = layer.value(i, f);
                *cell = v.isNull() ? '?' : (v.toBool() ? 'T' : 'F');
                break;
            }
            case 'D': {
                const QDate date = layer.value(i, f).date();
                int y = 0, m = 0, dd = 0;
                date.getDate(&y, &m, &dd); // one calendar conversion, not three
                if (date.isValid() && y > 0 && y <= 9999) {
                    int ymd = y * 10000 + m * 100 + dd;
                    for (int k = 7; k >= 0; --k, ymd /= 10)
                        cell[k] = char('0' + ymd % 10);
                }
                break;
            }
            }
            at += std::size_t(d.width);
        }
    };
    // records formatted in waves of one block per core, written in order
    const std::size_t recLen = std::size_t(recordLength);
    const std::size_t block = 16384;
    std::vector<std::string> parts(team);
    for (std::size_t wave = 0; wave < rows.size(); wave += block * team) {
        const std::size_t waveEnd = std::min(rows.size(), wave + block * team);
        const std::size_t blocks = (waveEnd - wave + block - 1) / block;
        forParts(blocks, unsigned(blocks), [&](unsigned t, std::size_t, std::size_t) {
            const std::size_t b = wave + t * block, e = std::min(waveEnd, b + block);
            std::string& out = parts[t];
            out.assign((e - b) * recLen, ' ');
            for (std::size_t r = b; r < e; ++r)
                formatRecord(rows[r], out.data() + (r - b) * recLen);
        });
        for (std::size_t t = 0; t < blocks; ++t)
            dbf.bytes(parts[t].data(), parts[t].size());
    }
    dbf.fill('\x1a', 1);

    // The .shp is put in place last, after every companion, so that a set
    // cut short by a crash never reads as complete (a set without its .cpg
    // would be read in the wrong code page).
    for (auto* o : {&shp, &shx, &dbf})
        if (!o->finish()) {
            const Error failure(
                QStringLiteral("Nie można zapisać pliku %1: %2.").arg(label(base), o->errorString()),
                label(base));
            for (auto* c : {&shp, &shx, &dbf})
                c->cancel();
            return failure;
        }
    Out cpg(cpgPath, direct);
    std::unique_ptr<Out> prj;
    if (options.projection) prj = std::make_unique<Out>(prjPath, direct);
    std::vector<Out*> small = {&cpg};
    if (prj) small.push_back(prj.get());
    Out* bad = nullptr;
    const QByteArray cpgBytes = cpgText(codePage).toLatin1();
    for (Out* o : small) {
        const QByteArray& text = o == &cpg ? cpgBytes : *options.projection;
        if (!o->open()) {
            bad = o;
            break;
        }
        o->bytes(text.constData(), std::size_t(text.size()));
        if (!o->finish()) {
            bad = o;
            break;
        }
    }
    if (bad) {
        const Error failure(QStringLiteral("Nie można zapisać pliku %1: %2.")
                                .arg(label(bad == &cpg ? cpgPath : prjPath), bad->errorString()),
                            label(bad == &cpg ? cpgPath : prjPath));
        for (auto* c : {&shp, &shx, &dbf})
            c->cancel();
        for (auto* c : small)
            c->cancel();
        return failure;
    }
    // an older .shp goes first, so that no moment shows it beside new companions
    if (options.overwrite && QFileInfo::exists(shpPath)) QFile::remove(shpPath);
    for (Out* o : {&shx, &dbf, &cpg, prj.get(), &shp}) {
        if (!o) continue;
        if (!o->commit()) {
            const Error failure(
                QStringLiteral("Nie można zapisać pliku %1: %2.").arg(label(base), o->errorString()),
                label(base));
            for (auto* c : {&shp, &shx, &dbf})
                c->cancel();
            for (auto* c : small)
                c->cancel();
            return failure;
        }
    }
    return std::uint32_t(rows.size());
}

} // namespace gis
