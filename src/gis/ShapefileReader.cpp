/*
 * Turns a .shp with its .dbf, and a .cpg where there is one, into a finished VectorLayer, or
 * declines so that OGR can take over. The table header, the encoding and the shape header are
 * checked first; a doubt there ends the attempt before a layer exists. Shapes are then read one
 * after another, in step with the table rows, and a list from shape index to table row is kept.
 * That list lets the attribute columns be filled later, independently and in parallel, while the
 * spatial index is built. Cell texts stay views into the mapped table until they are stored.
 */
#include "gis/ShapefileReader.h"

#include "gis/Column.h"
#include "gis/OgrLayerIo.h"
#include "gis/TextEncoding.h"
#include "gis/WorkerTeam.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace gis {

namespace {

// A file mapped into memory (or read, where mapping is not possible).
class MappedFile {
public:
    // An empty file opens successfully with a null data pointer and size 0, so callers must test
    // the size before touching the bytes. If mapping fails, the whole file is read into mCopy and
    // the pointer goes there. Either way the pointer lasts only as long as this object.
    bool open(const QString& path) {
        mFile.setFileName(path);
        if (!mFile.open(QIODevice::ReadOnly)) return false;
        mSize = std::size_t(mFile.size());
        if (mSize == 0) return true;
        mData = reinterpret_cast<const char*>(mFile.map(0, qint64(mSize)));
        if (!mData) {
            mCopy = mFile.readAll();
            mData = mCopy.constData();
            mSize = std::size_t(mCopy.size());
        }
        return true;
    }
    const char* data() const { return mData; }
    std::size_t size() const { return mSize; }

private:
    QFile mFile;
    QByteArray mCopy;
    const char* mData = nullptr;
    std::size_t mSize = 0;
};

// Goes through unsigned bytes so that a byte of 0x80 or more is not sign-extended into the higher
// ones. Bytes 00 00 27 0A give 9994, the value expected at the start of a .shp.
std::int32_t be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::int32_t(std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 |
                        u[3]);
}
// Copied with memcpy because the numbers in these files need not be aligned in memory. The bytes
// are taken in the machine's own order, which must therefore be little-endian; le64() relies on
// the same.
std::int32_t le32(const char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
double le64(const char* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// The companion file with this extension in either letter case.
QString companion(const QString& base, const char* ext) {
    // Only the extension changes case, the base name stays as given. The lower-case file wins when
    // both exist, and an empty string means neither was found.
    const QString lower = base + QLatin1String(ext);
    if (QFileInfo::exists(lower)) return lower;
    const QString upper = base + QString::fromLatin1(ext).toUpper();
    return QFileInfo::exists(upper) ? upper : QString();
}

// Returns a view into the same bytes, without a copy. A cell of blanks or zero bytes comes out
// empty, which the column fillers take as no value.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The codes 10 and 20 higher are the Z and M variants. They keep x and y at the same offsets as
// the plain shape, so one branch of the reader serves all three. Both the null shape (0) and an
// unsupported code give Unknown, so callers look at the number itself to tell them apart.
ShapeType typeOfShp(std::int32_t t) {
    switch (t) {
    case 1:
    case 11:
    case 21:
        return ShapeType::Point;
    case 3:
    case 13:
    case 23:
        return ShapeType::Line;
    case 5:
    case 15:
    case 25:
        return ShapeType::Polygon;
    case 8:
    case 18:
    case 28:
        return ShapeType::MultiPoint;
    default:
        return ShapeType::Unknown;
    }
}

// The offset counts from the start of a record, whose byte 0 is the deletion mark. Fields 10 and 8
// wide therefore stand at 1 and 11, in records of 19 bytes.
struct DbfColumn {
    char type;
    std::size_t offset, width;
    int decimals;
};

} // namespace

// There are three outcomes: no value (OGR should try), a Result holding an error (the file was
// taken but is damaged), or a Result holding the layer. Both mapped files live to the end of the
// function, and the lambdas and text views below depend on that.
std::optional<Result<std::unique_ptr<VectorLayer>>> readShapefile(const QString& path) {
    const QFileInfo fi(path);
    const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
    const QString dbfPath = companion(base, ".dbf");
    if (!fi.exists() || dbfPath.isEmpty()) return std::nullopt;
    MappedFile shp, dbf;
    if (!shp.open(path) || !dbf.open(dbfPath)) return std::nullopt;

    // --- the table's header
    const char* d = dbf.data();
    // 33 bytes is the smallest header: 32 fixed bytes and the terminator. The size is tested first
    // because an empty file has no data to look at.
    if (dbf.size() < 33 || static_cast<unsigned char>(d[0]) != 0x03) return std::nullopt;
    const auto rows = std::uint32_t(le32(d + 4));
    const std::size_t headerLen =
        std::uint16_t(static_cast<unsigned char>(d[8]) | static_cast<unsigned char>(d[9]) << 8);
    const std::size_t recordLen =
        std::uint16_t(static_cast<unsigned char>(d[10]) | static_cast<unsigned char>(d[11]) << 8);
    // Once the header and rows * recordLen are known to fit in the file, cells can be read further
    // down without a bounds check. Extra bytes after the last record are accepted.
    if (headerLen < 33 || headerLen > dbf.size() || recordLen == 0 ||
        headerLen + std::size_t(rows) * recordLen > dbf.size())
        return std::nullopt;
    std::vector<DbfColumn> cols;
    std::vector<Field> fields;
    std::size_t at = 1;
    // Descriptors are 32 bytes each, following the fixed part, up to the 0x0D terminator or the
    // end of the header, whichever comes first.
    for (std::size_t p = 32; p + 32 <= headerLen && d[p] != '\x0d'; p += 32) {
        const char type = d[p + 11];
        const std::size_t width = static_cast<unsigned char>(d[p + 16]);
        const int decimals = static_cast<unsigned char>(d[p + 17]);
        // A name may fill its 11 bytes without a terminating zero, so the search for one is
        // bounded.
        const std::size_t nameLen = strnlen(d + p, 11);
        Field f{QString(), FieldType::Text, int(width), 0};
        switch (type) {
        case 'C':
            break;
        case 'N':
        case 'F':
            f.type = FieldType::Number;
            f.decimals = decimals;
            break;
        case 'L':
            f.type = FieldType::Logical;
            break;
        case 'D':
            f.type = FieldType::Date;
            break;
        default:
            return std::nullopt; // memo and the like: OGR's business
        }
        cols.push_back({type, at, width, decimals});
        fields.push_back(f);
        fields.back().name = QString::fromLatin1(d + p, qsizetype(nameLen)); // decoded below
        at += width;
    }
    // The deletion mark and the field widths must add up to the record length exactly. Otherwise
    // the offsets just computed would cut cells in the wrong places.
    if (at != recordLen) return std::nullopt;

    // --- the encoding
    QString codePage;
    const QString cpgPath = companion(base, ".cpg");
    if (!cpgPath.isEmpty()) {
        QFile cpg(cpgPath);
        if (!cpg.open(QIODevice::ReadOnly)) return std::nullopt;
        const QString text = QString::fromLatin1(cpg.readAll()).trimmed();
        codePage = normalizedCodePage(text);
        // A bare number lacks the prefix that the encoding name needs: "8859-2" becomes
        // "ISO-8859-2". This replaces whatever normalizedCodePage() made of it.
        if (text.startsWith(QLatin1String("8859"))) codePage = QStringLiteral("ISO-") + text;
    } else {
        // The language byte counts only when there is no .cpg; a .cpg that exists but cannot be
        // opened hands the file to OGR instead.
        switch (static_cast<unsigned char>(d[29])) {
        case 0:
        case 0xC8:
            codePage = QStringLiteral("CP1250");
            break;
        case 0x57:
            codePage = QStringLiteral("ISO-8859-1");
            break;
        default:
            return std::nullopt; // GDAL knows the other language bytes
        }
    }
    const Utf8Decoder decoder(codePage);
    if (!decoder.isValid()) return std::nullopt;
    const bool utf8 = decoder.isIdentity();
    for (std::size_t c = 0; c < cols.size(); ++c) {
        // Latin-1 maps a byte to one character and back, so this recovers the name's raw bytes
        // unchanged. Decoding had to wait until the code page was known.
        const QByteArray raw = fields[c].name.toLatin1();
        const std::string name = decoder.decode(std::string_view(raw.constData(), std::size_t(raw.size())));
        fields[c].name = QString::fromUtf8(name.data(), qsizetype(name.size()));
    }

    // --- the shapes' header
    const char* s = shp.data();
    if (shp.size() < 100 || be32(s) != 9994) return std::nullopt;
    const ShapeType declared = typeOfShp(le32(s + 32));
    // Type 0 in the header is accepted although it maps to Unknown: the layer then supports all
    // shape types. Any other unknown code is left to OGR.
    if (declared == ShapeType::Unknown && le32(s + 32) != 0) return std::nullopt;

    // from here on the file is ours: a fault is an error, not a fallback
    const QString file = QDir::toNativeSeparators(path);
    // Wraps the message and the file's name into a Result, so the caller sees an outcome and does
    // not go on to OGR.
    auto fail = [&](const QString& what) -> std::optional<Result<std::unique_ptr<VectorLayer>>> {
        return Result<std::unique_ptr<VectorLayer>>(
            Error(QStringLiteral("Błąd odczytu pliku %1: %2.").arg(file, what), file));
    };
    auto layer = std::make_unique<VectorLayer>(fi.fileName(), path);
    layer->setDeclaredType(declared);
    switch (declared) {
    case ShapeType::Point:
        layer->setSupportedTypes(CanPoint);
        break;
    case ShapeType::MultiPoint:
        layer->setSupportedTypes(CanMultiPoint);
        break;
    case ShapeType::Line:
        layer->setSupportedTypes(CanLine);
        break;
    case ShapeType::Polygon:
        layer->setSupportedTypes(CanPolygon);
        break;
    default:
        layer->setSupportedTypes(CanAll);
        break;
    }
    layer->setCodePage(codePage);

    // --- the shapes first (so that no column grows shape by shape), keeping
    // each shape's table row
    const std::size_t shpEnd =
        std::min<std::size_t>(shp.size(), std::size_t(std::uint32_t(be32(s + 24))) * 2);
    // Lengths in the .shp count 16-bit words, hence the doubling above, and reading stops at the
    // shorter of the real and the declared size. A point file needs at most one vertex per row.
    // Elsewhere a vertex takes 16 bytes, so a file of 1,600,000 bytes cannot hold more than
    // 100,000.
    layer->reserve(rows, declared == ShapeType::Point
                             ? rows
                             : std::uint32_t(std::min<std::size_t>(shpEnd / 16, 1u << 31)));
    // Indexed by shape, gives the table row. With rows 0, 1 and 2 and row 1 deleted it holds 0 and
    // 2, so shape 1 takes its attributes from row 2.
    std::vector<std::uint32_t> rowOf;
    rowOf.reserve(rows);
    std::vector<Point> pts;
    std::vector<std::uint32_t> starts;
    std::size_t pos = 100;
    for (std::uint32_t r = 0; r < rows; ++r) {
        // A record needs at least its 8-byte header and a 4-byte type. The table decides how many
        // records are read, so shapes beyond the last row are ignored.
        if (pos + 12 > shpEnd) return fail(QStringLiteral("mniej obiektów niż rekordów tabeli"));
        const std::size_t len = std::size_t(std::uint32_t(be32(s + pos + 4))) * 2;
        const char* rec = s + pos + 8;
        if (pos + 8 + len > shpEnd || len < 4) return fail(QStringLiteral("uszkodzony rekord %1").arg(r + 1));
        // The position moves on before the deletion test, because a deleted row still has its
        // shape in the .shp. Skipping the row alone would pair the later rows with the wrong
        // shapes.
        pos += 8 + len;
        if (d[headerLen + std::size_t(r) * recordLen] == '*') continue; // a deleted record

        const std::int32_t t = le32(rec);
        const ShapeType type = typeOfShp(t);
        pts.clear();
        starts.clear();
        if (type == ShapeType::Point) {
            if (len < 20) return fail(QStringLiteral("uszkodzony rekord %1").arg(r + 1));
            pts.push_back({le64(rec + 4), le64(rec + 12)});
        } else if (type == ShapeType::MultiPoint) {
            // The points start at byte 40, after the type (4), the box (32) and the count (4), so
            // three points need 88 bytes. A record too short to hold the count gets -1 and fails
            // the same test.
            const std::int32_t n = len >= 40 ? le32(rec + 36) : -1;
            if (n < 0 || 40 + std::size_t(n) * 16 > len)
                return fail(QStringLiteral("uszkodzony rekord %1").arg(r + 1));
            for (std::size_t k = 0; k < std::size_t(n); ++k)
                pts.push_back({le64(rec + 40 + 16 * k), le64(rec + 48 + 16 * k)});
        } else if (type == ShapeType::Line || type == ShapeType::Polygon) {
            const std::int32_t np = len >= 44 ? le32(rec + 36) : -1, n = len >= 44 ? le32(rec + 40) : -1;
            if (np < 0 || n < 0 || 44 + std::size_t(np) * 4 + std::size_t(n) * 16 > len)
                return fail(QStringLiteral("uszkodzony rekord %1").arg(r + 1));
            const char* xy = rec + 44 + 4 * std::size_t(np);
            // a first part that does not start at the first vertex is read as GDAL reads it
            if (np > 0 && le32(rec + 44) != 0) {
                return std::nullopt;
            }
            for (std::size_t k = 0; k < std::size_t(np); ++k) {
                const std::int32_t st = le32(rec + 44 + 4 * k);
                // Part starts may repeat, or equal the vertex count, but must not go backwards or
                // past the end, so that the spans cut from them stay within the vertices.
                if (st < 0 || st > n || (!starts.empty() && std::uint32_t(st) < starts.back()))
                    return fail(QStringLiteral("uszkodzony rekord %1").arg(r + 1));
                starts.push_back(std::uint32_t(st));
            }
            pts.resize(std::size_t(n));
            for (std::size_t k = 0; k < std::size_t(n); ++k)
                pts[k] = {le64(xy + 16 * k), le64(xy + 8 + 16 * k)};
        } else if (t != 0) {
            return fail(QStringLiteral("nieobsługiwany typ obiektu %1 w rekordzie %2").arg(t).arg(r + 1));
        }
        // A shape of one part is passed with an empty list of starts, just like points and null
        // shapes.
        std::span<const std::uint32_t> partStarts;
        if (starts.size() > 1) partStarts = starts;
        // A null shape is added too, without vertices and with the file's type. Its row keeps its
        // attributes, and shape indexes stay in step with rowOf.
        layer->addShape(t == 0 ? declared : type, pts, partStarts);
        rowOf.push_back(r);
    }

    // --- the attributes: the columns are independent, so each is filled on a
    // worker of its own, row by row (a text column's codes in the same order)
    for (auto& f : fields) {
        // The suffix is added to the name as it stands after the previous try. Of three fields
        // called A, the second becomes A_2; the third tries A_2, finds it taken and ends as A_2_3.
        for (int k = 2; layer->findField(f.name) >= 0; ++k)
            f.name = QStringLiteral("%1_%2").arg(f.name).arg(k);
        layer->addField(f);
    }
    // The column pointers are collected here on one thread, after the last field is added, so that
    // the workers only write into columns of their own.
    std::vector<Column*> targets(cols.size());
    for (std::size_t c = 0; c < cols.size(); ++c)
        targets[c] = layer->columnForWriting(int(c));
    const char* table = d + headerLen;
    auto fill = [&](std::size_t c) {
        const DbfColumn& col = cols[c];
        Column& target = *targets[c];
        auto cell = [&](std::uint32_t i) {
            return trimmed(
                std::string_view(table + std::size_t(rowOf[i]) * recordLen + col.offset, col.width));
        };
        const auto n = std::uint32_t(rowOf.size());
        switch (col.type) {
        case 'C': {
            const Utf8Decoder own(codePage);                           // iconv's state is per thread
            std::unordered_map<std::string_view, std::string> decoded; // per distinct raw text
            auto utf8Of = [&](std::string_view v) -> std::string_view {
                if (utf8 || isAscii(v)) return v;
                // The keys are views into the mapped table, which outlives this map. The returned
                // view stays good while the map grows, since its entries do not move.
                auto it = decoded.find(v);
                if (it == decoded.end()) it = decoded.emplace(v, own.decode(v)).first;
                return it->second;
            };
            if (target.kind() == Column::Kind::TimeText) {
                auto& times = static_cast<TimeTextColumn&>(target);
                for (std::uint32_t i = 0; i < n; ++i)
                    if (const std::string_view v = cell(i); !v.empty()) times.setUtf8(i, utf8Of(v));
            } else {
                auto& text = static_cast<TextColumn&>(target);
                for (std::uint32_t i = 0; i < n; ++i)
                    if (const std::string_view v = cell(i); !v.empty())
                        text.setCode(i, text.intern(utf8Of(v)));
            }
            break;
        }
        case 'N':
        case 'F':
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::string_view v = cell(i);
                // Asterisks fill a numeric cell that has no number to show; such a cell is left
                // unset, as a blank one is.
                if (v.empty() || v.front() == '*') continue;
                double x = 0;
                const char* b = v.data();
                // std::from_chars does not accept a leading plus sign, so "+12.5" is read from the
                // 1.
                if (*b == '+') ++b;
                auto res = std::from_chars(b, v.data() + v.size(), x);
                // std::from_chars also understands "inf" and "nan", and those are dropped here.
                // Text after a number is ignored: "12abc" gives 12.
                if (res.ec == std::errc() && std::isfinite(x)) target.set(i, Value(x));
            }
            break;
        case 'L':
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::string_view v = cell(i);
                if (v.empty()) continue;
                const char l = v.front();
                if (l == 'T' || l == 't' || l == 'Y' || l == 'y')
                    target.set(i, Value(true));
                else if (l == 'F' || l == 'f' || l == 'N' || l == 'n')
                    target.set(i, Value(false));
            }
            break;
        case 'D':
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::string_view v = cell(i);
                int y = 0, m = 0, dd = 0;
                // Exactly eight characters are split 4-2-2, so "20240315" gives 2024, 3 and 15. An
                // impossible day such as 20240230 passes the parsing but fails the validity test
                // below, and the cell stays unset.
                if (v.size() == 8 && std::from_chars(v.data(), v.data() + 4, y).ec == std::errc() &&
                    std::from_chars(v.data() + 4, v.data() + 6, m).ec == std::errc() &&
                    std::from_chars(v.data() + 6, v.data() + 8, dd).ec == std::errc()) {
                    const QDate date(y, m, dd);
                    if (date.isValid()) target.set(i, Value(date));
                }
            }
            break;
        }
    };
    // the spatial index needs only the shapes: it is built meanwhile (every
    // use of a layer read from a file searches it soon)
    parallelFor(cols.size() + 1, rowOf.size() < 20000 ? 1 : workerThreadCount(0), [&](std::size_t k) {
        // Task 0 is the index and task k is column k - 1, hence one task more than columns. Below
        // 20,000 shapes they run on a single worker.
        if (k == 0)
            layer->buildIndex();
        else
            fill(k - 1);
    });
    // Done after the last column is filled, so that a layer just loaded does not count as edited.
    layer->setDirty(false);
    return Result<std::unique_ptr<VectorLayer>>(std::move(layer));
}

// A damaged file also counts as a result, so its error is returned and OGR is not asked to try
// again.
Result<std::unique_ptr<VectorLayer>> readShapefileOrOgr(const QString& path) {
    if (auto ours = readShapefile(path)) return std::move(*ours);
    return readOgrLayer(path);
}

} // namespace gis
