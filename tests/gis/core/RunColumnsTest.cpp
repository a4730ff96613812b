// Attribute columns kept as runs of one value read, search, edit, copy and
// write exactly as the same values kept one per row.
#include "gis/Column.h"
#include "gis/ShapefileReader.h"
#include "gis/ShapefileWriter.h"
#include "gis/VectorLayer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace gis;

namespace {

// ---- the run store against a plain vector, over a table of edit sequences

struct Op {
    enum Kind { Set, Fill, Resize, Copy } kind;
    std::uint32_t a, b;   // Set: row; Fill: [a, b); Resize: a; Copy: the source's rows [a, b)
    double v;             // Copy: the source (0: runs, 1: spread)
    std::uint32_t at = 0; // Copy: the first row copied to
};

// The sources of Copy: one value per 100 rows, with a null stretch; and a
// value per row.
constexpr std::uint32_t kSourceRows = 10000;
double sourceValue(int source, std::uint32_t i) {
    if (source == 1) return double(i);
    return i >= 4000 && i < 4500 ? std::numeric_limits<double>::quiet_NaN() : double(i / 100);
}
RunValues<double> makeSource(int source) {
    RunValues<double> r(std::numeric_limits<double>::quiet_NaN());
    r.resize(kSourceRows);
    for (std::uint32_t i = 0; i < kSourceRows; ++i)
        r.set(i, sourceValue(source, i));
    return r;
}

struct StoreCase {
    const char* what;
    std::uint32_t rows;
    std::vector<Op> ops;
    bool spread; // expected to end up one entry per row
};

std::vector<StoreCase> storeCases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<StoreCase> c;
    // a reader: every row set in order after a resize
    {
        StoreCase s{"one value set row by row", 100000, {}, false};
        for (std::uint32_t i = 0; i < 100000; ++i)
            s.ops.push_back({Op::Set, i, 0, 7.5});
        c.push_back(s);
    }
    {
        StoreCase s{"a value per thousand rows, nulls between", 100000, {}, false};
        for (std::uint32_t i = 0; i < 100000; ++i)
            if (i % 1000 != 999) s.ops.push_back({Op::Set, i, 0, double(i / 1000)});
        c.push_back(s);
    }
    {
        StoreCase s{"a value per row", 10000, {}, true};
        for (std::uint32_t i = 0; i < 10000; ++i)
            s.ops.push_back({Op::Set, i, 0, double(i)});
        c.push_back(s);
    }
    // shapes appended one at a time, as a track's segments are
    {
        StoreCase s{"rows appended, a value per track", 0, {}, false};
        for (std::uint32_t i = 0; i < 50000; ++i) {
            s.ops.push_back({Op::Resize, i + 1, 0, 0});
            if (i % 97 != 5) s.ops.push_back({Op::Set, i, 0, double(i / 500)});
        }
        c.push_back(s);
    }
    // edits out of order: splits, joins, a run of one row
    c.push_back({"splits and joins",
                 1000,
                 {{Op::Fill, 0, 1000, 1},
                  {Op::Set, 500, 0, 2},
                  {Op::Set, 501, 0, 2},
                  {Op::Set, 499, 0, 2},
                  {Op::Set, 500, 0, 1},
                  {Op::Set, 500, 0, 2},
                  {Op::Set, 0, 0, 3},
                  {Op::Set, 999, 0, 4},
                  {Op::Set, 998, 0, 4},
                  {Op::Set, 999, 0, 1},
                  {Op::Set, 1, 0, 3},
                  {Op::Set, 0, 0, 1},
                  {Op::Set, 0, 0, 3},
                  {Op::Fill, 400, 600, 5},
                  {Op::Fill, 450, 460, 1}},
                 false});
    c.push_back({"shrunk into a run, grown again",
                 1000,
                 {{Op::Fill, 0, 300, 1},
                  {Op::Fill, 300, 700, 2},
                  {Op::Resize, 500, 0, 0},
                  {Op::Resize, 300, 0, 0},
                  {Op::Resize, 299, 0, 0},
                  {Op::Resize, 2000, 0, 0},
                  {Op::Set, 1999, 0, 2}},
                 false});
    // fills inside one run: the tail after an append, a head, a middle, a
    // whole run, each joining a neighbour of the same value or not
    c.push_back({"fills inside one run",
                 0,
                 {{Op::Resize, 100, 0, 0}, {Op::Fill, 1, 100, 1},   {Op::Resize, 250, 0, 0},
                  {Op::Fill, 100, 250, 2}, {Op::Resize, 300, 0, 0}, {Op::Fill, 250, 300, 2},
                  {Op::Fill, 120, 130, 3}, {Op::Fill, 130, 140, 3}, {Op::Fill, 100, 110, 1},
                  {Op::Fill, 110, 120, 4}, {Op::Fill, 110, 120, 1}, {Op::Fill, 140, 300, 3},
                  {Op::Fill, 0, 1, 5},     {Op::Fill, 0, 1, 1},     {Op::Fill, 20, 30, 1},
                  {Op::Fill, 50, 60, 6},   {Op::Fill, 200, 210, 7}, {Op::Fill, 190, 200, 7},
                  {Op::Fill, 180, 190, 8}, {Op::Fill, 180, 190, 3}, {Op::Fill, 210, 220, 7},
                  {Op::Fill, 170, 175, 9}, {Op::Fill, 170, 175, 3}, {Op::Fill, 150, 155, 5},
                  {Op::Fill, 155, 160, 6}, {Op::Fill, 150, 155, 6}, {Op::Fill, 150, 160, 10},
                  {Op::Fill, 150, 160, 3}},
                 false});
    {
        StoreCase s{"a fill far before the last run", 4000, {}, true};
        for (std::uint32_t i = 0; i < 4000; i += 10)
            s.ops.push_back({Op::Fill, i, i + 5, double(i % 3)});
        s.ops.push_back({Op::Fill, 1, 3, 9});
        c.push_back(s);
    }
    // equal means the same bits: a negative zero is not a zero, every NaN is one value
    c.push_back({"signed zeros and NaN",
                 100,
                 {{Op::Fill, 0, 100, 0.0},
                  {Op::Set, 50, 0, -0.0},
                  {Op::Set, 51, 0, nan},
                  {Op::Set, 52, 0, -nan},
                  {Op::Set, 60, 0, nan}},
                 false});
    // a merge: each dump's rows appended, then filled with its user and day
    {
        StoreCase s{"rows appended and filled", 0, {}, false};
        for (std::uint32_t d = 0; d < 300; ++d) {
            s.ops.push_back({Op::Resize, (d + 1) * 100, 0, 0});
            s.ops.push_back({Op::Fill, d * 100, (d + 1) * 100, double(d / 3)});
        }
        c.push_back(s);
    }
    c.push_back({"fills inside the last run",
                 1000,
                 {{Op::Fill, 0, 200, 1},
                  {Op::Fill, 500, 600, 2}, // the middle of the last run
                  {Op::Fill, 600, 700, 2}, // joins the run before
                  {Op::Fill, 700, 1000, 0},
                  {Op::Fill, 900, 1000, 0}, // the value already there
                  {Op::Fill, 950, 1000, nan},
                  {Op::Fill, 950, 960, 3},
                  {Op::Fill, 990, 1000, 3}},
                 false});
    // stretches of rows copied from another column, as a dump's rows are
    c.push_back({"runs copied after runs",
                 0,
                 {{Op::Resize, 3000, 0, 0},
                  {Op::Copy, 0, 1, 0, 0},
                  {Op::Copy, 2, 2000, 0, 1},
                  {Op::Copy, 3950, 4950, 0, 1999},
                  {Op::Resize, 5000, 0, 0},
                  {Op::Copy, 150, 250, 0, 2999},
                  {Op::Copy, 7000, 7100, 0, 4500}},
                 false});
    c.push_back({"a value per row copied into runs",
                 0,
                 {{Op::Resize, 2000, 0, 0}, {Op::Copy, 10, 20, 1, 0}, {Op::Copy, 100, 2000, 1, 100}},
                 true});
    c.push_back({"runs and values per row copied into values per row",
                 3000,
                 {{Op::Copy, 0, 1000, 1, 0},
                  {Op::Copy, 3900, 4600, 0, 1000},
                  {Op::Copy, 500, 600, 1, 1700},
                  {Op::Copy, 9000, 10000, 0, 2000}},
                 true});
    {
        StoreCase s{"many random edits", 20000, {{Op::Fill, 0, 20000, 1}}, true};
        std::mt19937 rng(5);
        for (int k = 0; k < 6000; ++k)
            s.ops.push_back({Op::Set, std::uint32_t(rng() % 20000), 0, double(rng() % 3)});
        c.push_back(s);
    }
    return c;
}

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

TEST(RunColumns, RunsReadAsOneValuePerRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RunValues<double> sources[2] = {makeSource(0), makeSource(1)};
    ASSERT_FALSE(sources[0].isSpread());
    ASSERT_TRUE(sources[1].isSpread());
    for (const StoreCase& c : storeCases()) {
        SCOPED_TRACE(c.what);
        RunValues<double> runs(nan);
        std::vector<double> plain;
        runs.resize(c.rows);
        plain.resize(c.rows, nan);
        for (const Op& op : c.ops) {
            switch (op.kind) {
            case Op::Set:
                runs.set(op.a, op.v);
                plain[op.a] = op.v;
                break;
            case Op::Fill:
                runs.fill(op.a, op.b, op.v);
                std::fill(plain.begin() + op.a, plain.begin() + op.b, op.v);
                break;
            case Op::Resize:
                runs.resize(op.a);
                plain.resize(op.a, nan);
                break;
            case Op::Copy:
                runs.copyFrom(sources[int(op.v)], op.a, op.b, op.at);
                for (std::uint32_t i = op.a; i < op.b; ++i)
                    plain[op.at + i - op.a] = sourceValue(int(op.v), i);
                break;
            }
        }
        ASSERT_EQ(runs.size(), plain.size());
        EXPECT_EQ(runs.isSpread(), c.spread);
        // in order, backwards (no help from the last run found) and by runs
        std::size_t wrong = 0;
        for (std::uint32_t i = 0; i < runs.size(); ++i)
            wrong += !sameBits(runs[i], plain[i]);
        for (std::uint32_t i = runs.size(); i-- > 0;)
            wrong += !sameBits(runs[i], plain[i]);
        std::uint32_t next = 0;
        runs.forEachRun([&](std::uint32_t b, std::uint32_t e, double v) {
            wrong += b != next;
            for (std::uint32_t i = b; i < e; ++i)
                wrong += !sameBits(v, plain[i]);
            next = e;
        });
        EXPECT_EQ(next, runs.size());
        EXPECT_EQ(wrong, 0u);
        if (!c.spread) {
            EXPECT_LT(runs.memoryUsage(), plain.size() * sizeof(double) / 2 + 1024);
            // neighbouring runs never hold one value
            double last = 0;
            bool first = true, joined = false;
            runs.forEachRun([&](std::uint32_t, std::uint32_t, double v) {
                if (!first && sameBits(v, last)) joined = true;
                last = v;
                first = false;
            });
            EXPECT_FALSE(joined);
        }
        runs.resize(0); // emptied: runs again
        runs.resize(10);
        EXPECT_FALSE(runs.isSpread());
        EXPECT_TRUE(std::isnan(runs[9]));
    }
}

namespace {

// ---- layers: one filled the way a run and a reader fill them, one whose
// columns were first made to hold a value per row

void addFields(VectorLayer& l) {
    l.addField("WARSTWA", FieldType::Text, 20);
    l.addField("ILE", FieldType::Number, 9);
    l.addField("V", FieldType::Float, 20, 4);
    l.addField("OK", FieldType::Logical);
    l.addField("DATA", FieldType::Date);
    l.addField("TIME", FieldType::Text, 20);
}

Value cell(std::uint32_t i, int f) {
    const std::uint32_t track = i / 700;
    switch (f) {
    case 0:
        return track % 5 == 3 ? Value() : Value(QStringLiteral("Zespół_%1").arg(track % 3));
    case 1:
        return Value(std::int64_t(700 + track));
    case 2:
        return i % 3 == 0 ? Value() : Value(double(i % 17) / 8);
    case 3:
        return Value(track % 2 == 0);
    case 4:
        return Value(QDate(2009, 5, 4).addDays(track / 4));
    default:
        return Value(QStringLiteral("2009-05-04T07:%1:%2Z")
                         .arg(i / 60 % 60, 2, 10, QChar('0'))
                         .arg(i % 60, 2, 10, QChar('0')));
    }
}

constexpr std::uint32_t kRows = 7000;

// Shapes appended one by one, values set as they come.
void fillInOrder(VectorLayer& l) {
    for (std::uint32_t i = 0; i < kRows; ++i) {
        const Point pts[2] = {{double(i), double(i % 50)}, {double(i + 1), double((i + 1) % 50)}};
        l.addShape(ShapeType::Line, pts);
        for (int f = 0; f < l.fieldCount(); ++f)
            l.setValue(i, f, cell(i, f));
    }
}

// The same values, after every column held a different value on each row.
void fillSpread(VectorLayer& l) {
    for (std::uint32_t i = 0; i < kRows; ++i) {
        const Point pts[2] = {{double(i), double(i % 50)}, {double(i + 1), double((i + 1) % 50)}};
        l.addShape(ShapeType::Line, pts);
    }
    for (std::uint32_t i = 0; i < kRows; ++i) {
        l.setValue(i, 0, Value(QString::number(i)));
        l.setValue(i, 1, Value(std::int64_t(i)));
        l.setValue(i, 2, Value(double(i)));
        l.setValue(i, 3, Value(i % 2 == 0));
        l.setValue(i, 4, Value(QDate(2000, 1, 1).addDays(i)));
    }
    for (std::uint32_t i = 0; i < kRows; ++i)
        for (int f = 0; f < l.fieldCount(); ++f)
            l.setValue(i, f, cell(i, f));
}

void expectSameValues(const VectorLayer& a, const VectorLayer& b) {
    ASSERT_EQ(a.shapeCount(), b.shapeCount());
    std::size_t wrong = 0;
    for (std::uint32_t i = 0; i < a.shapeCount(); ++i)
        for (int f = 0; f < a.fieldCount(); ++f) {
            const Value va = a.value(i, f), vb = b.value(i, f);
            const Utf8Text ta = a.textUtf8(i, f), tb = b.textUtf8(i, f);
            wrong += va.isNull() != vb.isNull() || toText(va) != toText(vb) || ta.view() != tb.view();
        }
    EXPECT_EQ(wrong, 0u);
    for (int f = 0; f < a.fieldCount(); ++f)
        EXPECT_EQ(a.maxTextLength(f), b.maxTextLength(f)) << f;
}

QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void expectSameFiles(const VectorLayer& a, const VectorLayer& b, const QString& dir) {
    const QString pa = dir + QStringLiteral("/a.shp"), pb = dir + QStringLiteral("/b.shp");
    ASSERT_TRUE(writeShapefile(a, pa, ShapefileOptions(ShapeType::Line, {}, true)).hasValue());
    ASSERT_TRUE(writeShapefile(b, pb, ShapefileOptions(ShapeType::Line, {}, true)).hasValue());
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        SCOPED_TRACE(ext);
        const QByteArray fa = bytes(dir + QStringLiteral("/a") + QLatin1String(ext));
        EXPECT_FALSE(fa.isEmpty());
        EXPECT_EQ(fa, bytes(dir + QStringLiteral("/b") + QLatin1String(ext)));
    }
}

std::size_t columnBytes(const VectorLayer& l) {
    std::size_t n = 0;
    for (int f = 0; f < l.fieldCount(); ++f)
        n += l.column(f)->memoryUsage();
    return n;
}

} // namespace

TEST(RunColumns, ValuesQueriesAndFilesAsValuesKeptPerRow) {
    VectorLayer runs("runs"), spread("spread");
    addFields(runs);
    addFields(spread);
    fillInOrder(runs);
    fillSpread(spread);
    expectSameValues(runs, spread);
    // the track's fields take a fraction of their room per row (a code, two
    // numbers, a flag, a day and a time stamp: 29 bytes)
    const std::size_t perRow = kRows * 29;
    EXPECT_GE(columnBytes(spread), perRow);
    EXPECT_LT(columnBytes(runs), perRow * 2 / 3);

    for (const char* q : {"WARSTWA = 'Zespół_1'", "ILE >= 705", "V > 1", "OK = TRUE", "DATA > '2009-05-05'",
                          "NOT (WARSTWA = 'Zespół_0') AND OK = FALSE", "TIME = '2009-05-04T07:01:05Z'"}) {
        SCOPED_TRACE(q);
        const auto a = runs.search(Extent::wholePlane(), QString::fromUtf8(q));
        const auto b = spread.search(Extent::wholePlane(), QString::fromUtf8(q));
        ASSERT_TRUE(a.hasValue());
        ASSERT_TRUE(b.hasValue());
        EXPECT_EQ(a.value(), b.value());
        EXPECT_FALSE(a.value().empty());
    }
    QTemporaryDir dir;
    expectSameFiles(runs, spread, dir.path());

    // read back: the reader's columns hold runs again
    auto back = readShapefile(dir.path() + QStringLiteral("/a.shp"));
    ASSERT_TRUE(back && back->hasValue());
    const VectorLayer& read = *back->value();
    ASSERT_EQ(read.shapeCount(), kRows);
    EXPECT_LT(columnBytes(read), perRow * 2 / 3);
    expectSameFiles(read, spread, dir.path());

    // edits out of row order, fills, removals and copies
    for (VectorLayer* l : {&runs, &spread}) {
        l->setValue(3500, 0, Value(QStringLiteral("inny")));
        l->setValue(10, 1, Value());
        l->fillValue(100, 2100, 3, Value(false));
        l->fillTextUtf8(6000, 6999, 0, "koniec");
        l->setTextUtf8(6999, 0, "!", true);
        l->removeShape(7);
    }
    expectSameValues(runs, spread);
    expectSameFiles(runs, spread, dir.path());
    VectorLayer byShape("s"), inOneGo("g"), fromSpread("f");
    std::vector<std::uint32_t> rows;
    for (std::uint32_t i = 0; i < kRows; i += 3)
        rows.push_back(i);
    for (VectorLayer* l : {&byShape, &inOneGo, &fromSpread})
        addFields(*l);
    for (std::uint32_t i : rows)
        byShape.addShapeCopy(runs.shape(i));
    inOneGo.appendShapes(runs, rows, inOneGo.mapFields(runs));
    fromSpread.appendShapes(spread, rows, fromSpread.mapFields(spread));
    expectSameValues(byShape, fromSpread);
    expectSameValues(inOneGo, fromSpread);
    expectSameFiles(inOneGo, fromSpread, dir.path());

    // read on several threads at once
    std::atomic<std::size_t> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            for (std::uint32_t k = 0; k < kRows; ++k) {
                const std::uint32_t i = (k * 7919u + std::uint32_t(t) * 101u) % kRows;
                for (int f = 0; f < runs.fieldCount(); ++f)
                    if (toText(runs.value(i, f)) != toText(spread.value(i, f))) ++wrong;
            }
        });
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0u);

    // emptied and filled again
    runs.clearShapes();
    spread.clearShapes();
    fillInOrder(runs);
    fillInOrder(spread);
    expectSameValues(runs, spread);
}

// The dictionary's codes over sequences of repeats, returns to an earlier
// text, prefixes and a clear: each text keeps the code it first got, as a
// plain map from text to first position gives.
TEST(TextDictionary, CodesFollowFirstAppearanceWhateverTheOrder) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rounds; // the dictionary is cleared between rounds
    };
    const Case cases[] = {
        {"repeats", {{"150.0", "150.0", "150.1", "150.1", "150.1", "150.2"}}},
        {"back to an earlier text", {{"a", "b", "a", "a", "b", "c", "a"}}},
        {"prefixes and longer texts", {{"15", "150", "15", "1500000000000", "150000000000", "15"}}},
        {"empty texts between", {{"x", "", "x", "", "", "y", "x"}}},
        {"cleared after a repeat", {{"p", "p", "q"}, {"q", "p", "q"}, {"q"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextDictionary dict;
        for (const auto& round : c.rounds) {
            dict.clear();
            std::vector<std::string> seen;
            for (const std::string& s : round) {
                std::uint32_t want = 0;
                if (!s.empty()) {
                    auto it = std::find(seen.begin(), seen.end(), s);
                    if (it == seen.end()) it = seen.insert(seen.end(), s);
                    want = std::uint32_t(it - seen.begin()) + 1;
                }
                const std::uint32_t got = dict.intern(s);
                ASSERT_EQ(got, want) << s;
                if (got != 0) {
                    EXPECT_EQ(dict.utf8(got), s);
                }
            }
            EXPECT_EQ(dict.size(), seen.size());
        }
    }
}
