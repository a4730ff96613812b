#include "gis/ShapefileWriter.h"

#include "gis/Column.h"

#include "gis/ShapeGeometry.h"
#include "gis/TextEncoding.h"
#include "gis/WorkerTeam.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef __linux__
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gis {

namespace {

enum ShpType : std::int32_t { ShpNull = 0, ShpPoint = 1, ShpPolyLine = 3, ShpPolygon = 5, ShpMultiPoint = 8 };

// Little buffered writer: over a QSaveFile (a temporary file renamed into
// place by commit(), so a failed run leaves no file), or straight into the
// file when the whole directory is committed by the caller.
class Out {
public:
    // `room`: the buffer's size, at most a chunk (a small file needs no more
    // than its own bytes).
    // `handOff`: the data goes to `writeBehind` as it is written (else only its
    // lock on creation is taken).
    Out(const QString& path, bool direct, WriteBehind* writeBehind = nullptr, std::size_t room = kChunk,
        bool handOff = true)
        : mRoom(std::clamp<std::size_t>(room, 1, kChunk)),
          mWriteBehind(direct && handOff ? writeBehind : nullptr),
          mCreateLock(direct && writeBehind ? &writeBehind->createLock() : nullptr) {
        mBuf = mRoom == kChunk ? takeChunk() : std::make_unique<char[]>(mRoom);
        if (direct)
            mFile = std::make_unique<QFile>(path);
        else
            mFile = std::make_unique<QSaveFile>(path);
    }
    ~Out() {
        if (mRoom == kChunk) giveChunk(std::move(mBuf));
    }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    // `newOnly`: fails when the file exists (a plain file only). `locked`: the
    // caller holds createLock() already (for several files at once).
    bool open(bool newOnly = false, bool locked = false) {
        // a plain file takes our chunks as they are, without a second buffer
        // (a save file cannot be opened unbuffered)
        const bool direct = qobject_cast<QSaveFile*>(mFile.get()) == nullptr;
        const auto mode = QIODevice::WriteOnly | QIODevice::Truncate |
                          (direct ? QIODevice::Unbuffered : QIODevice::NotOpen) |
                          (direct && newOnly ? QIODevice::NewOnly : QIODevice::NotOpen);
        if (!mCreateLock || locked) return mFile->open(mode);
        const std::lock_guard creating(*mCreateLock);
        return mFile->open(mode);
    }
    // The lock held while files are created in a directory committed as a
    // whole, or nullptr.
    std::unique_lock<std::mutex> lockCreation() const {
        return mCreateLock ? std::unique_lock(*mCreateLock) : std::unique_lock<std::mutex>();
    }
    void bytes(const void* p, std::size_t n) {
        if (n == 0) return; // an empty text has no data pointer
        const char* c = static_cast<const char*>(p);
        while (n > 0) {
            if (mSize == mRoom) flush();
            const std::size_t k = std::min(n, mRoom - mSize);
            std::memcpy(mBuf.get() + mSize, c, k);
            mSize += k;
            c += k;
            n -= k;
        }
    }
    void fill(char c, std::size_t n) {
        while (n > 0) {
            if (mSize == mRoom) flush();
            const std::size_t k = std::min(n, mRoom - mSize);
            std::memset(mBuf.get() + mSize, c, k);
            mSize += k;
            n -= k;
        }
    }
    // Room for n bytes (at most the buffer's size) that the caller fills in place.
    char* take(std::size_t n) {
        if (mRoom - mSize < n) flush();
        char* p = mBuf.get() + mSize;
        mSize += n;
        return p;
    }
    static constexpr std::size_t kChunk = 1 << 20;
    void le32(std::int32_t v) { bytes(&v, 4); } // the build targets little-endian machines
    void be32(std::int32_t v) {
        const std::uint32_t u = std::uint32_t(v);
        const unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                                    static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
        bytes(b, 4);
    }
    void le64(double v) { bytes(&v, 8); }
    void flush() {
        // A short write says nothing of why: the rest is tried again, and the
        // call that fails gives the system's reason (a full disk, a size limit),
        // kept before the file is cancelled.
        for (qint64 done = 0; mSize > 0 && !mFailed && done < qint64(mSize);) {
            const qint64 w = mFile->write(mBuf.get() + done, qint64(mSize) - done);
            if (w <= 0) {
                mFailed = true;
                mError = mFile->errorString();
            }
            done += std::max<qint64>(w, 0);
        }
        mWritten += mSize;
        mSize = 0;
        // a large file goes to the disk while the rest is still being formatted
        if (mWriteBehind && !mFailed && mWritten - mHanded >= kHandOff) {
            mWriteBehind->add(mFile->fileName(), mHanded, mWritten - mHanded);
            mHanded = mWritten;
        }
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
            if (mWriteBehind) mWriteBehind->add(mFile->fileName(), mHanded, 0);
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
    QString errorString() const { return mError.isEmpty() ? mFile->errorString() : mError; }

    enum class Laid { Unsupported, Done, Failed };
    // Lays `records` records of `recLen` bytes at the current end, formatted
    // by fill(begin, end, out) in blocks of `block` records on `team` threads,
    // each thread writing its own blocks at their places (the records have a
    // fixed size). One writer would set up every fresh page of a large table
    // in the page cache after the formatting; here that overlaps the
    // formatting of the next blocks. Unsupported (nothing written) when the
    // file is not a plain one: the caller writes in order then.
    template <class Fill>
    Laid laid(std::size_t records, std::size_t recLen, std::size_t block, unsigned team, Fill&& fill) {
#ifdef __linux__
        if (qobject_cast<QSaveFile*>(mFile.get()) || records == 0 || mFailed) return Laid::Unsupported;
        const int fd = mFile->handle();
        if (fd < 0) return Laid::Unsupported;
        flush();
        if (mFailed) return Laid::Failed;
        const std::int64_t start = mWritten;
        const std::int64_t end = start + std::int64_t(records * recLen);
        const std::size_t blocks = (records + block - 1) / block;
        std::mutex writeLock; // held while a block is written
        std::mutex lock;      // guards the fields below
        std::vector<char> done(blocks, 0);
        std::size_t doneInOrder = 0;
        int error = 0;
        parallelFor<std::string>(blocks, int(team), [&](std::string& buf, std::size_t k) {
            const std::size_t b = k * block, e = std::min(records, b + block);
            const std::int64_t off = start + std::int64_t(b * recLen);
            const std::size_t len = (e - b) * recLen;
            buf.resize(len);
            fill(b, e, buf.data());
            int failure = 0;
            // the file system takes one write into a file at a time: waiting
            // here rather than spinning in the kernel leaves the cores free
            std::unique_lock writing(writeLock);
            for (std::size_t put = 0; put < len && failure == 0;) {
                const ssize_t n = ::pwrite(fd, buf.data() + put, len - put, off + std::int64_t(put));
                if (n > 0)
                    put += std::size_t(n);
                else if (n == 0)
                    failure = EIO;
                else if (errno != EINTR)
                    failure = errno;
            }
            writing.unlock();
            const std::lock_guard guard(lock);
            if (failure != 0 && error == 0) error = failure;
            done[k] = 1;
            while (doneInOrder < blocks && done[doneInOrder])
                ++doneInOrder;
            // what is laid in order goes to the disk while the rest is formatted
            const std::int64_t ready = start + std::int64_t(std::min(records, doneInOrder * block) * recLen);
            if (mWriteBehind && error == 0 && ready - mHanded >= kHandOff) {
                mWriteBehind->add(mFile->fileName(), mHanded, ready - mHanded);
                mHanded = ready;
            }
        });
        mWritten = end;
        if (error != 0) {
            mFailed = true;
            mError = QString::fromLocal8Bit(std::strerror(error));
            return Laid::Failed;
        }
        if (!mFile->seek(end)) {
            mFailed = true;
            mError = mFile->errorString();
            return Laid::Failed;
        }
        return Laid::Done;
#else
        (void)records, (void)recLen, (void)block, (void)team, (void)fill;
        return Laid::Unsupported;
#endif
    }

private:
    // Chunk buffers kept per thread for the next files: a fresh megabyte per
    // file came from pages the kernel had to fault in and clear each time.
    static std::vector<std::unique_ptr<char[]>>& spareChunks() {
        thread_local std::vector<std::unique_ptr<char[]>> spare;
        return spare;
    }
    static std::unique_ptr<char[]> takeChunk() {
        auto& spare = spareChunks();
        if (spare.empty()) return std::make_unique_for_overwrite<char[]>(kChunk);
        std::unique_ptr<char[]> b = std::move(spare.back());
        spare.pop_back();
        return b;
    }
    static void giveChunk(std::unique_ptr<char[]> b) {
        auto& spare = spareChunks();
        if (b && spare.size() < 3) spare.push_back(std::move(b)); // one set of .shp, .shx and .dbf
    }

    std::unique_ptr<QFileDevice> mFile;
    static constexpr std::int64_t kHandOff = 8 << 20;
    std::size_t mRoom;
    std::unique_ptr<char[]> mBuf;
    std::size_t mSize = 0;
    WriteBehind* mWriteBehind;
    std::mutex* mCreateLock;
    std::int64_t mWritten = 0, mHanded = 0; // bytes written / handed to mWriteBehind
    bool mFailed = false;
    QString mError;
};

// Out::le32(), Out::le64(), putLe32() and the block copy of vertices all put the machine's own
// bytes into the file.
static_assert(std::endian::native == std::endian::little, "shapefile writer assumes a little-endian machine");

// Takes 0 to 99 and writes exactly two characters, without a terminator: 7 gives "07".
void putTwoDigits(char* p, std::uint32_t v) {
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

void putLe32(char* p, std::int32_t v) {
    std::memcpy(p, &v, 4);
}
// The same byte order as Out::be32(), but into memory obtained from take().
void putBe32(char* p, std::int32_t v) {
    const std::uint32_t u = std::uint32_t(v);
    p[0] = char(u >> 24);
    p[1] = char(u >> 16);
    p[2] = char(u >> 8);
    p[3] = char(u);
}

// Width and decimals end up in one byte each in the .dbf header, which is why the code that fills
// them keeps widths at 254 or less.
struct DbfField {
    char type = 'C';
    int width = 0;
    int decimals = 0;
    std::string name; // encoded, at most 10 bytes
};

// A single point may go into a multipoint file, where it becomes a record of one vertex. Shapes of
// other types are left out of the file without an error; the returned count shows how many were
// written.
bool accepts(ShapeType file, ShapeType shape) {
    if (file == shape) return true;
    return file == ShapeType::MultiPoint && shape == ShapeType::Point;
}

// ShpNull stands for a type that cannot be written, and writeShapefile() turns it into an error.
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
    // A length of 0 means no text. The code that fills cells then writes asterisks, so a missing
    // number differs from a zero.
    if (!std::isfinite(v)) return 0;
    // whole numbers without decimals print as integers do, only faster
    // (a negative zero keeps its sign: "-0")
    if (decimals == 0 && std::fabs(v) < 1e15 && v == std::trunc(v) && !(v == 0 && std::signbit(v))) {
        // The limit of 1e15 keeps the value well inside 64 bits, so the cast is exact.
        auto r = std::to_chars(buf, buf + cap, std::int64_t(v));
        return r.ec == std::errc() ? int(r.ptr - buf) : 0;
    }
    // Rounds to the digits asked for: 3.14159 with two decimals gives "3.14". The longest finite
    // double with 15 decimals takes 326 characters, so the callers' 400 bytes are enough.
    auto r = std::to_chars(buf, buf + cap, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? int(r.ptr - buf) : 0;
}

// Where the cells of one .dbf field come from.
struct CellSource {
    // The kind selects a loop that reads the concrete column class directly. Generic works with
    // any column, at the price of building a Value or a text for each cell.
    enum Kind { Generic, Text, Time, Number, Logical, Date } kind = Generic;
    const Column* column = nullptr;
    std::vector<std::string_view> codes; // Text: per dictionary code in use, its bytes as written
    std::vector<std::string> codeBytes;  // Text in another code page: the encoded texts behind `codes`
};

// Tables of this many records or more are formatted on all cores.
constexpr std::size_t kParallelRows = 1 << 16;

// `parallelOk` is false when texts need encoding, since the encoder and its cache belong to one
// thread.
unsigned teamFor(std::size_t rows, bool parallelOk) {
    return parallelOk && rows >= kParallelRows ? unsigned(workerThreadCount(0)) : 1;
}

// Calls fn(part, begin, end) for `team` consecutive parts of [0, n), each on a thread of its own.
template <class Fn> void forParts(std::size_t n, unsigned team, Fn&& fn) {
    // The multiplication comes before the division, so the parts cover the range without gaps: 10
    // items over a team of 3 give 0-3, 3-6 and 6-10.
    parallelFor(team, int(team), [&](std::size_t t) { fn(unsigned(t), n * t / team, n * (t + 1) / team); });
}

// fn(begin, end) over `team` consecutive parts of [0, n), each on a thread of
// its own, folded by join(acc, part) in the parts' order.
template <class T, class Fn, class Join>
T foldParts(std::size_t n, unsigned team, T acc, Fn&& fn, Join&& join) {
    if (team <= 1) return join(acc, fn(std::size_t(0), n));
    std::vector<T> part(team, acc);
    forParts(n, team, [&](unsigned t, std::size_t b, std::size_t e) { part[t] = fn(b, e); });
    for (const T& p : part)
        acc = join(acc, p);
    return acc;
}

// The geometry of one shape as the shapefile wants it: parts with vertices.
struct Rings {
    // One object is reused for shape after shape, so its vectors keep their memory. The starts are
    // indexes into pts.
    std::vector<Point> pts;
    std::vector<std::int32_t> starts;
    Extent box;
};

// Called in both geometry passes, and must give the same vertices and parts each time. The record
// lengths come from the first pass and the data from the second; a difference would shift the
// records that follow.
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
            // Taken before the vertices are appended, so it is the index of the part's first
            // vertex. Empty parts were skipped, so no two starts are equal.
            out.starts.push_back(std::int32_t(out.pts.size()));
            const std::size_t begin = out.pts.size();
            // A ring is reversed when its direction does not suit its role. A counter-clockwise
            // shell and a clockwise hole are turned round; the other two cases are copied as they
            // are.
            if (ccw != hole)
                out.pts.insert(out.pts.end(), ring.rbegin(), ring.rend());
            else
                out.pts.insert(out.pts.end(), ring.begin(), ring.end());
            // The format wants a ring to end where it began, so an open triangle of 3 vertices is
            // written with 4.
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
    // The box covers the vertices that will be written.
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
    const bool direct = options.commit == ShapefileCommit::Direct;
    // a direct commit opens the .shp and .dbf as new files instead: one call
    // per file rather than a look first, in a directory of thousands
    if (!options.overwrite && !direct)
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
    // are stable); the encoder is not shared between threads, so a table in
    // another code page is formatted on one
    std::unordered_map<const char*, std::string> encoded;
    auto encodedOf = [&](std::string_view s) -> std::string_view {
        if (utf8 || s.empty()) return s;
        auto it = encoded.find(s.data());
        if (it == encoded.end()) it = encoded.emplace(s.data(), encoder.encode(s)).first;
        return it->second;
    };
    auto encodedText = [&](std::uint32_t i, int f, Utf8Text& t, std::string& scratch) -> std::string_view {
        t = layer.textUtf8(i, f);
        const std::string_view s = t;
        if (utf8 || s.empty()) return s;
        if (t.isFormatted()) {
            scratch = encoder.encode(s);
            return scratch;
        }
        return encodedOf(s);
    };

    // Where each field's cells come from: its column read directly by kind,
    // or (a column of another kind) through Values.
    std::vector<CellSource> sources(std::size_t(layer.fieldCount()));
    for (int f = 0; f < layer.fieldCount(); ++f) {
        CellSource& s = sources[std::size_t(f)];
        s.column = layer.column(f);
        const Column::Kind k = s.column->kind();
        switch (layer.field(f).type) {
        case FieldType::Text:
            s.kind = k == Column::Kind::Text       ? CellSource::Text
                     : k == Column::Kind::TimeText ? CellSource::Time
                                                   : CellSource::Generic;
            break;
        case FieldType::Number:
        case FieldType::Float:
            s.kind = k == Column::Kind::Double ? CellSource::Number : CellSource::Generic;
            break;
        case FieldType::Logical:
            s.kind = k == Column::Kind::Bool ? CellSource::Logical : CellSource::Generic;
            break;
        case FieldType::Date:
            s.kind = k == Column::Kind::Date ? CellSource::Date : CellSource::Generic;
            break;
        }
    }

    // field definitions; widths of texts and numbers are measured over every
    // record (on all cores for a large table)
    const unsigned team = teamFor(rows.size(), utf8);
    auto widestOf = [&](auto&& width) {
        return foldParts(
            rows.size(), team, std::size_t(0),
            [&](std::size_t b, std::size_t e) {
                std::size_t m = 0;
                for (std::size_t r = b; r < e; ++r)
                    m = std::max(m, width(rows[r]));
                return m;
            },
            [](std::size_t a, std::size_t b) { return std::max(a, b); });
    };
    auto widest = [&](int f, auto&& width) { return widestOf([&](std::uint32_t i) { return width(i, f); }); };
    std::vector<DbfField> defs;
    for (int f = 0; f < layer.fieldCount(); ++f) {
        const Field& fd = layer.field(f);
        CellSource& src = sources[std::size_t(f)];
        DbfField d;
        switch (fd.type) {
        case FieldType::Text: {
            d.type = 'C';
            std::size_t w = std::size_t(std::max(fd.width, 0));
            if (src.kind == CellSource::Text) {
                // the codes in use, then each of their texts once
                const auto& tc = static_cast<const TextColumn&>(*src.column);
                std::vector<std::uint8_t> used(std::size_t(tc.dictionarySize()) + 1, 0);
                forParts(rows.size(), team, [&](unsigned, std::size_t b, std::size_t e) {
                    for (std::size_t r = b; r < e; ++r) {
                        // marked once: the few codes of a column read by every thread stay shared
                        const std::atomic_ref<std::uint8_t> mark(used[tc.code(rows[r])]);
                        if (mark.load(std::memory_order_relaxed) == 0)
                            mark.store(1, std::memory_order_relaxed);
                    }
                });
                src.codes.assign(used.size(), std::string_view());
                if (!utf8) src.codeBytes.resize(used.size());
                for (std::uint32_t c = 1; c < used.size(); ++c) {
                    if (!used[c]) continue;
                    std::string_view s = tc.utf8(c);
                    if (!utf8) {
                        src.codeBytes[c] = encoder.encode(s);
                        s = src.codeBytes[c];
                    }
                    src.codes[c] = s;
                    w = std::max(w, s.size());
                }
            } else if (src.kind == CellSource::Time) {
                const auto& tt = static_cast<const TimeTextColumn&>(*src.column);
                w = std::max(w, widestOf([&](std::uint32_t i) -> std::size_t {
                                 if (tt.isNull(i)) return 0;
                                 const Utf8Text t = tt.text(i);
                                 if (tt.isInstant(i)) return utf8 ? t.size() : encoder.encode(t).size();
                                 return encodedOf(t).size();
                             }));
            } else {
                w = std::max(w, widest(f, [&](std::uint32_t i, int g) {
                                 Utf8Text t;
                                 std::string scratch;
                                 return encodedText(i, g, t, scratch).size();
                             }));
            }
            d.width = int(std::clamp<std::size_t>(w, 1, 254));
            if (src.kind == CellSource::Text)
                for (std::string_view& s : src.codes)
                    s = cut(s, std::size_t(d.width));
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
            std::size_t w = 0;
            char num[400];
            if (src.kind == CellSource::Number) {
                // a text grows with the magnitude: the largest value and the
                // most negative one (a negative zero too) are the widest
                const auto& dc = static_cast<const DoubleColumn&>(*src.column);
                const bool integers = dc.holdsIntegers();
                using Span = std::pair<double, double>; // the most, the least negative; NaN: none
                const double none = std::numeric_limits<double>::quiet_NaN();
                auto widen = [](Span s, double v) {
                    if (std::signbit(v)) {
                        if (std::isnan(s.second) || v < s.second) s.second = v;
                    } else if (std::isnan(s.first) || v > s.first) {
                        s.first = v;
                    }
                    return s;
                };
                const auto [most, least] = foldParts(
                    rows.size(), team, Span(none, none),
                    [&](std::size_t b, std::size_t e) {
                        Span s(none, none);
                        for (std::size_t r = b; r < e; ++r) {
                            double v = dc.raw(rows[r]);
                            if (!std::isfinite(v)) continue;
                            if (integers && v == 0) v = 0;
                            s = widen(s, v);
                        }
                        return s;
                    },
                    [&](Span a, Span b) {
                        for (double v : {b.first, b.second})
                            if (!std::isnan(v)) a = widen(a, v);
                        return a;
                    });
                for (double v : {most, least})
                    w = std::max(w, std::size_t(formatNumber(v, decimals, num, sizeof num)));
            } else {
                w = widest(f, [&](std::uint32_t i, int g) {
                    const Value v = layer.value(i, g);
                    char digits[400]; // one per call: the rows are measured on several threads
                    return v.isNull()
                               ? std::size_t(0)
                               : std::size_t(formatNumber(v.toDouble(), decimals, digits, sizeof digits));
                });
            }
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

    const QString prjPath = ext(".prj");
    Out shp(shpPath, direct, options.writeBehind), shx(shxPath, direct, options.writeBehind),
        dbf(dbfPath, direct, options.writeBehind);
    const bool newOnly = direct && !options.overwrite;
    // the two that must be new first, so that nothing is touched when one
    // exists; all three under one hold of the directory's lock
    std::unique_lock creating = shp.lockCreation();
    for (auto* o : {&shp, &dbf, &shx}) {
        const bool mustBeNew = newOnly && o != &shx;
        if (o->open(mustBeNew, true)) continue;
        if (creating) creating.unlock();
        for (auto* c : {&shp, &dbf, &shx}) {
            if (c == o) break;
            c->cancel(); // only what this call made
        }
        const QString p = o == &shp ? shpPath : o == &dbf ? dbfPath : shxPath;
        if (mustBeNew && QFileInfo::exists(p))
            return Error(QStringLiteral("Plik %1 już istnieje.").arg(label(p)), label(p));
        return Error(QStringLiteral("Nie można zapisać pliku %1: %2.").arg(label(base), o->errorString()),
                     label(base));
    }
    if (creating) creating.unlock();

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

    // the records of the .shp and .shx are written on a thread of their own
    // while the table is formatted and written: three files take their pages
    // from the system side by side instead of one after another
    auto geometry = [&, shpType] {
        std::int32_t offset = 50;
        for (std::size_t r = 0; r < rows.size() && shpType == ShpPoint; ++r) {
            // a point record in place: number, length, type, x, y (or a null shape)
            const auto pts = layer.points(rows[r]);
            char* x = shx.take(8);
            putBe32(x, offset);
            putBe32(x + 4, contentWords[r]);
            offset += 4 + contentWords[r];
            char* p = shp.take(pts.empty() ? 12 : 28);
            putBe32(p, std::int32_t(r + 1));
            putBe32(p + 4, contentWords[r]);
            if (pts.empty()) {
                putLe32(p + 8, ShpNull);
            } else {
                putLe32(p + 8, ShpPoint);
                std::memcpy(p + 12, &pts[0].x, 8);
                std::memcpy(p + 20, &pts[0].y, 8);
            }
        }
        for (std::size_t r = 0; r < rows.size() && shpType != ShpPoint; ++r) {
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
    };
    std::optional<std::jthread> geometryThread;
    if (rows.size() >= kParallelRows)
        geometryThread.emplace(geometry);
    else
        geometry();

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
    // one cell of a column of another kind, through its Value (`cell` blank already)
    auto formatCell = [&](std::uint32_t i, int f, const DbfField& d, char* cell) {
        switch (d.type) {
        case 'C': {
            Utf8Text text;
            std::string scratch;
            const std::string_view s = cut(encodedText(i, f, text, scratch), std::size_t(d.width));
            if (!s.empty()) std::memcpy(cell, s.data(), s.size());
            break;
        }
        case 'N': {
            char num[400];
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
            date.getDate(&y, &m, &dd);
            if (date.isValid() && y > 0 && y <= 9999) {
                int ymd = y * 10000 + m * 100 + dd;
                for (int k = 7; k >= 0; --k, ymd /= 10)
                    cell[k] = char('0' + ymd % 10);
            }
            break;
        }
        }
    };
    // The records of rows [b, e) into `out` (blank already), field by field,
    // each column read as its kind keeps it.
    const std::size_t recLen = std::size_t(recordLength);
    auto formatRecords = [&](std::size_t b, std::size_t e, char* out) {
        std::size_t at = 1;
        for (int f = 0; f < int(defs.size()); ++f) {
            const DbfField& d = defs[std::size_t(f)];
            const CellSource& src = sources[std::size_t(f)];
            const std::size_t w = std::size_t(d.width);
            char* cell = out + at;
            at += w;
            switch (src.kind) {
            case CellSource::Text: {
                const auto& tc = static_cast<const TextColumn&>(*src.column);
                for (std::size_t r = b; r < e; ++r, cell += recLen) {
                    const std::string_view s = src.codes[tc.code(rows[r])];
                    if (!s.empty()) std::memcpy(cell, s.data(), s.size()); // an empty text may have no data
                }
                break;
            }
            case CellSource::Time: {
                const auto& tt = static_cast<const TimeTextColumn&>(*src.column);
                std::string scratch;
                std::uint32_t lastDay = UINT32_MAX;
                char stamp[24];
                for (std::size_t r = b; r < e; ++r, cell += recLen) {
                    const std::uint32_t i = rows[r];
                    if (tt.isNull(i)) continue;
                    if (utf8 && w >= 20 && tt.isInstant(i)) {
                        // the date part formatted once per day, the time of day from digits
                        const std::uint32_t seconds = tt.instant(i), day = seconds / 86400;
                        if (day != lastDay) {
                            TimeTextColumn::formatInstant(day * 86400, stamp);
                            lastDay = day;
                        }
                        const std::uint32_t t = seconds % 86400;
                        putTwoDigits(stamp + 11, t / 3600);
                        putTwoDigits(stamp + 14, t / 60 % 60);
                        putTwoDigits(stamp + 17, t % 60);
                        std::memcpy(cell, stamp, 20);
                        continue;
                    }
                    const Utf8Text t = tt.text(i);
                    std::string_view s = t;
                    if (!utf8) {
                        if (t.isFormatted()) {
                            scratch = encoder.encode(s);
                            s = scratch;
                        } else {
                            s = encodedOf(s);
                        }
                    }
                    s = cut(s, w);
                    if (!s.empty()) std::memcpy(cell, s.data(), s.size());
                }
                break;
            }
            case CellSource::Number: {
                const auto& dc = static_cast<const DoubleColumn&>(*src.column);
                const bool integers = dc.holdsIntegers();
                char num[400];
                for (std::size_t r = b; r < e; ++r, cell += recLen) {
                    double v = dc.raw(rows[r]);    // null: NaN, no text
                    if (integers && v == 0) v = 0; // read as the integer 0, without a sign
                    const int n = formatNumber(v, d.decimals, num, sizeof num);
                    if (n == 0 || std::size_t(n) > w)
                        std::memset(cell, '*', w);
                    else
                        std::memcpy(cell + (w - std::size_t(n)), num, std::size_t(n));
                }
                break;
            }
            case CellSource::Logical: {
                const auto& bc = static_cast<const BoolColumn&>(*src.column);
                for (std::size_t r = b; r < e; ++r, cell += recLen) {
                    const std::int8_t v = bc.raw(rows[r]);
                    *cell = v < 0 ? '?' : (v != 0 ? 'T' : 'F');
                }
                break;
            }
            case CellSource::Date: {
                const auto& dc = static_cast<const DateColumn&>(*src.column);
                std::int32_t lastDay = std::numeric_limits<std::int32_t>::min();
                char text[8];
                bool blank = true;
                for (std::size_t r = b; r < e; ++r, cell += recLen) {
                    const std::int32_t day = dc.julianDay(rows[r]);
                    if (day == std::numeric_limits<std::int32_t>::min()) continue; // null
                    if (day != lastDay) { // one calendar conversion per run of one date
                        lastDay = day;
                        const QDate date = QDate::fromJulianDay(day);
                        int y = 0, m = 0, dd = 0;
                        date.getDate(&y, &m, &dd);
                        blank = !(date.isValid() && y > 0 && y <= 9999);
                        int ymd = y * 10000 + m * 100 + dd;
                        for (int k = 7; k >= 0 && !blank; --k, ymd /= 10)
                            text[k] = char('0' + ymd % 10);
                    }
                    if (!blank) std::memcpy(cell, text, 8);
                }
                break;
            }
            case CellSource::Generic:
                for (std::size_t r = b; r < e; ++r, cell += recLen)
                    formatCell(rows[r], f, d, cell);
                break;
            }
        }
    };
    // records formatted in short runs (a run's cells stay in the cache while
    // each field is filled), in waves of one block per core for a large table,
    // written in order
    const std::size_t kRun = std::clamp<std::size_t>(Out::kChunk / recLen, 1, 256);
    auto formatRuns = [&](std::size_t b, std::size_t e, auto&& room) {
        for (std::size_t r = b; r < e; r += kRun) {
            const std::size_t end = std::min(e, r + kRun);
            char* out = room((end - r) * recLen);
            std::memset(out, ' ', (end - r) * recLen);
            formatRecords(r, end, out);
        }
    };
    // a large table written at its places from every core
    auto runsInto = [&](std::size_t b, std::size_t e, char* out) {
        formatRuns(b, e, [&](std::size_t n) {
            char* p = out;
            out += n;
            return p;
        });
    };
    const Out::Laid laid =
        team > 1 && direct ? dbf.laid(rows.size(), recLen, 16384, team, runsInto) : Out::Laid::Unsupported;
    if (laid != Out::Laid::Unsupported) {
        // laid (or failed: reported by finish() below)
    } else if (team <= 1) {
        formatRuns(0, rows.size(), [&](std::size_t n) { return dbf.take(n); });
    } else {
        // one wave is written while the next is formatted
        const std::size_t block = 16384;
        std::vector<std::string> parts[2] = {std::vector<std::string>(team), std::vector<std::string>(team)};
        std::jthread writing;
        int current = 0;
        for (std::size_t wave = 0; wave < rows.size(); wave += block * team, current ^= 1) {
            const std::size_t waveEnd = std::min(rows.size(), wave + block * team);
            const std::size_t blocks = (waveEnd - wave + block - 1) / block;
            std::vector<std::string>& wavesParts = parts[current];
            forParts(blocks, unsigned(blocks), [&](unsigned t, std::size_t, std::size_t) {
                const std::size_t b = wave + t * block, e = std::min(waveEnd, b + block);
                std::string& out = wavesParts[t];
                out.resize((e - b) * recLen);
                std::size_t used = 0;
                formatRuns(b, e, [&](std::size_t n) {
                    char* p = out.data() + used;
                    used += n;
                    return p;
                });
            });
            if (writing.joinable()) writing.join();
            writing = std::jthread([&dbf, &wavesParts, blocks] {
                for (std::size_t t = 0; t < blocks; ++t)
                    dbf.bytes(wavesParts[t].data(), wavesParts[t].size());
            });
        }
    }
    dbf.fill('\x1a', 1);
    geometryThread.reset(); // joined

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
    const QByteArray cpgBytes = cpgText(codePage).toLatin1();
    Out cpg(cpgPath, direct, options.writeBehind, std::size_t(cpgBytes.size()), false);
    std::unique_ptr<Out> prj;
    if (options.projection)
        prj = std::make_unique<Out>(prjPath, direct, options.writeBehind,
                                    std::size_t(options.projection->size()), false);
    std::vector<Out*> small = {&cpg};
    if (prj) small.push_back(prj.get());
    Out* bad = nullptr;
    {
        const std::unique_lock creatingSmall = cpg.lockCreation(); // both under one hold
        for (Out* o : small)
            if (!o->open(false, true)) {
                bad = o;
                break;
            }
    }
    for (Out* o : small) {
        if (bad) break;
        const QByteArray& text = o == &cpg ? cpgBytes : *options.projection;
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
