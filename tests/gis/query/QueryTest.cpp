/*
 * Checks how a query text becomes a set of matching shapes: the text is parsed into a Query or an
 * error, the Query is bound to a VectorLayer, and the bound form answers for one shape index at a
 * time. The first tests compare tables of queries with expected uids or messages and try the
 * parser's limits. The later ones turn to layer sections, where a query is written into a section,
 * sectionsChanged is called and the layer is asked for the members. The last test checks those
 * members against the shape-by-shape answer.
 */
#include "gis/Query.h"
#include "gis/VectorLayer.h"

#include <gtest/gtest.h>

using namespace gis;

namespace {

// Four shapes with a text, a number, a float, a logical and a date field.
//   uid  NAME        N    F      OK     D           geometry
//   1    Kowalski    10   2.5    true   2024-01-05  point
//   2    KOWALSKI    9    -1     false  2024-01-06  line of length 5
//   3    O'Brien     (null) 0    (null) (null)      polygon 2x3
//   4    (null)      100  1e6    true   2023-12-31  point, selected
struct Fixture {
    VectorLayer layer{"t"};
    Fixture() {
        layer.addField("NAME", FieldType::Text, 20);
        layer.addField("N", FieldType::Number, 10, 0);
        layer.addField("F", FieldType::Float, 12, 3);
        layer.addField("OK", FieldType::Logical, 1);
        layer.addField("D", FieldType::Date, 8);
        // The field name starts with AND and contains OR, so queries on it fail if the tokenizer
        // cuts keywords out of longer words. Its two values differ only in case, which puts the
        // Polish letters through the same case folding as the plain ones.
        layer.addField("AND_OR", FieldType::Text, 10);
        auto a = layer.addPoint({0, 0});
        a.setValue("NAME", Value("Kowalski"));
        a.setValue("N", Value(10));
        a.setValue("F", Value(2.5));
        a.setValue("OK", Value(true));
        a.setValue("D", Value(QDate(2024, 1, 5)));
        a.setValue("AND_OR", Value("żółw"));
        std::vector<Point> line{{0, 0}, {3, 4}};
        auto b = layer.addShape(ShapeType::Line, line);
        b.setValue("NAME", Value("KOWALSKI"));
        b.setValue("N", Value(9));
        b.setValue("F", Value(-1.0));
        b.setValue("OK", Value(false));
        b.setValue("D", Value(QDate(2024, 1, 6)));
        b.setValue("AND_OR", Value("ŻÓŁW"));
        // The ring is closed by repeating its first point; sides of 2 and 3 give the area 6 that a
        // GIS_AREA query looks for. N, OK and D stay unset here, which makes this shape the null
        // case for them.
        std::vector<Point> poly{{0, 0}, {2, 0}, {2, 3}, {0, 3}, {0, 0}};
        auto c = layer.addShape(ShapeType::Polygon, poly);
        c.setValue("NAME", Value("O'Brien"));
        c.setValue("F", Value(0.0));
        auto d = layer.addPoint({5, 5});
        d.setValue("N", Value(100));
        d.setValue("F", Value(1e6));
        d.setValue("OK", Value(true));
        d.setValue("D", Value(QDate(2023, 12, 31)));
        d.setSelected(true);
    }
    // Uids of the matching shapes, as a text such as "1,3".
    std::string run(const QString& q) {
        // A parse error comes back as text instead of uids, so a broken query shows its message in
        // the failed comparison, and value() is not reached without a query.
        const Result<Query> parsed = Query::parse(q);
        if (!parsed.hasValue()) return std::string("error: ").append(parsed.message().toStdString());
        BoundQuery b = parsed.value().bind(layer);
        std::string out;
        for (std::uint32_t i = 0; i < layer.shapeCount(); ++i)
            if (b.matches(i)) {
                if (!out.empty()) out += ',';
                out += std::to_string(i + 1);
            }
        return out;
    }
};

} // namespace

TEST(Query, EvaluatesByTheFieldsType) {
    Fixture f;
    // Null counts as different from a given number, date or logical, so N <> 10 takes in shape 3,
    // but it fails = and <, so N < 10 gives just shape 2. In text comparisons it acts as '', which
    // is why NAME = '' finds shape 4. N = 10 OR N = 9 AND OK = TRUE gives 1 alone, because AND
    // binds first and shape 2 has OK false.
    const struct {
        const char* query;
        const char* uids;
    } cases[] = {
        {"", "1,2,3,4"},
        {"   ", "1,2,3,4"},
        // text: without regard to case, quotes doubled, null as empty text
        {"NAME = 'kowalski'", "1,2"},
        {"name='KOWALSKI'", "1,2"},
        {"NAME <> 'Kowalski'", "3,4"},
        {"NAME = 'O''Brien'", "3"},
        {"NAME = ''", "4"},
        {"NAME > 'l'", "3"},
        {"AND_OR = 'ŻÓŁW'", "1,2"},
        {"\"AND_OR\" = 'żółw'", "1,2"},
        {"[and_or] <> 'żółw'", "3,4"},
        // numbers: numerically, either separator, null equals nothing
        {"N = 10", "1"},
        {"N > 9", "1,4"},
        {"N >= 9", "1,2,4"},
        {"N < 10", "2"},
        {"N <= 10", "1,2"},
        {"N <> 10", "2,3,4"},
        {"N = '10'", "1"},
        {"F = 2,5", "1"},
        {"F=2.5", "1"},
        {"F >= -1", "1,2,3,4"},
        {"F < -0.5", "2"},
        {"F = 1e6", "4"},
        {"F > 1.5E+5", "4"},
        // dates: the short date of the locale (pl_PL: dd.MM.yyyy), ISO, yyyymmdd
        {"D = '05.01.2024'", "1"},
        {"D = '2024-01-05'", "1"},
        {"D > '2024-01-05'", "2"},
        {"D < '05.01.2024'", "4"},
        {"D <> '05.01.2024'", "2,3,4"},
        {"D = 20240106", "2"},
        // logical
        {"OK = TRUE", "1,4"},
        {"OK = 'True'", "1,4"},
        {"OK = 'False'", "2"},
        {"OK <> TRUE", "2,3"},
        {"OK = 'T'", "1,4"},
        // virtual fields
        {"GIS_UID = 3", "3"},
        {"GIS_UID >= 2 AND GIS_UID < 4", "2,3"},
        {"GIS_SELECTED=TRUE", "4"},
        {"gis_selected = false", "1,2,3"},
        {"GIS_LENGTH = 5", "2"},
        {"GIS_AREA = 6", "3"},
        {"GIS_AREA > 0 OR GIS_LENGTH > 0", "2,3"},
        // precedence: NOT over AND over OR; brackets
        {"N = 10 OR N = 9 AND OK = TRUE", "1"},
        {"(N = 10 OR N = 9) AND OK = FALSE", "2"},
        {"NOT N = 10", "2,3,4"},
        {"NOT (N = 10 OR N = 9)", "3,4"},
        {"NOT NOT N = 10", "1"},
        {"n = 10 and NAME = 'kowalski' or GIS_UID = 4", "1,4"},
        {"((((N = 9))))", "2"},
        // unknown fields are null
        {"NOPE = 'x'", ""},
        {"NOPE = ''", "1,2,3,4"},
        {"NOPE <> 5", "1,2,3,4"},
    };
    // The rows with dd.MM.yyyy dates hold only while the locale in force uses that short date
    // format.
    for (const auto& c : cases)
        EXPECT_EQ(f.run(QString::fromUtf8(c.query)), c.uids) << c.query;
}

// Positions are counted in characters from 1. They point at the opening apostrophe of an unclosed
// text, at the unmatched bracket, or at the letter after the digits in N = 5x (6, not 5). When the
// text ends too early the position is one past it: NAME = has 6 characters and reports 7.
TEST(Query, MalformedQueriesGiveAnErrorNamingTheQueryAndPosition) {
    const struct {
        const char* query;
        const char* error;
    } cases[] = {
        {"NAME = 'abc", "Błąd w zapytaniu „NAME = 'abc”: niezamknięty tekst w apostrofach (znak 8)."},
        {"NAME 'abc'",
         "Błąd w zapytaniu „NAME 'abc'”: oczekiwano operatora porównania (=, <>, >, >=, <, <=) (znak 6)."},
        {"NAME =", "Błąd w zapytaniu „NAME =”: oczekiwano wartości (tekstu w apostrofach, liczby, TRUE lub "
                   "FALSE) (znak 7)."},
        {"= 5", "Błąd w zapytaniu „= 5”: oczekiwano nazwy pola (znak 1)."},
        {"(N = 5", "Błąd w zapytaniu „(N = 5”: brak nawiasu zamykającego (znak 1)."},
        {"N = 5)", "Błąd w zapytaniu „N = 5)”: nawias zamykający bez otwierającego (znak 6)."},
        {"N = 5 N = 6", "Błąd w zapytaniu „N = 5 N = 6”: oczekiwano AND, OR lub końca warunku (znak 7)."},
        {"N = 5 AND", "Błąd w zapytaniu „N = 5 AND”: niepełny warunek: oczekiwano nazwy pola (znak 10)."},
        {"N # 5", "Błąd w zapytaniu „N # 5”: nieoczekiwany znak „#” (znak 3)."},
        {"N = 5x", "Błąd w zapytaniu „N = 5x”: nieprawidłowa liczba (znak 6)."},
        {"N = abc", "Błąd w zapytaniu „N = abc”: oczekiwano wartości (tekstu w apostrofach, liczby, TRUE lub "
                    "FALSE) (znak 5)."},
        {"NOT = 1", "Błąd w zapytaniu „NOT = 1”: oczekiwano nazwy pola (znak 5)."},
        {"\"\" = 1", "Błąd w zapytaniu „\"\" = 1”: pusta nazwa pola (znak 1)."},
        {"N ! 1", "Błąd w zapytaniu „N ! 1”: nieoczekiwany znak „!” (znak 3)."},
    };
    for (const auto& c : cases) {
        // a text that does not parse gives no query at all, so nothing can match by it
        const Result<Query> q = Query::parse(QString::fromUtf8(c.query));
        EXPECT_FALSE(q.hasValue()) << c.query;
        EXPECT_EQ(q.message().toStdString(), c.error);
        EXPECT_EQ(q.error().object, QString::fromUtf8(c.query));
    }
    // deep nesting is refused, not a stack overflow
    const QString deep =
        QString(100000, QLatin1Char('(')) + QStringLiteral("N=1") + QString(100000, QLatin1Char(')'));
    // Without the brackets the text is just N=1, so the nesting alone is the reason for the
    // refusal.
    const Result<Query> tooDeep = Query::parse(deep);
    EXPECT_FALSE(tooDeep.hasValue());
    EXPECT_TRUE(tooDeep.message().contains(QStringLiteral("zbyt głębokie zagnieżdżenie warunku")));
    QString nots;
    for (int i = 0; i < 10000; ++i)
        nots += QStringLiteral("NOT ");
    EXPECT_FALSE(Query::parse(nots + QStringLiteral("N=1")).hasValue());
    // a long flat chain is evaluated without deep recursion
    QStringList terms;
    for (int i = 0; i < 100000; ++i)
        terms << QStringLiteral("N=%1").arg(i);
    for (const char* op : {" OR ", " AND "}) {
        const Result<Query> parsed = Query::parse(terms.join(QLatin1String(op)));
        ASSERT_TRUE(parsed.hasValue());
        const Query& chain = parsed.value();
        // One shape with N = 99999 meets just the last of the terms N=0 to N=99999. Under OR the
        // answer therefore lies at the far end of the chain, while under AND the first term
        // already decides it.
        VectorLayer l;
        l.addField("N", FieldType::Number, 10);
        l.addPoint({0, 0}).setValue("N", Value(99999));
        // std::string is needed here, because comparing op with the literal directly would compare
        // pointers; the expected answer is true for OR and false for AND.
        EXPECT_EQ(chain.bind(l).matches(0), std::string(op) == " OR ") << op;
    }
}

TEST(Query, QuoteLiteralRoundTripsThroughTheParser) {
    Fixture f;
    const QString v = QStringLiteral("O'Brien");
    // The apostrophe inside the value is doubled and the whole is put in apostrophes; left single,
    // it would end the literal after O.
    EXPECT_EQ(quoteLiteral(v), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(f.run(QStringLiteral("NAME = ") + quoteLiteral(v)), "3");
    EXPECT_TRUE(Query::parse(QStringLiteral("GIS_SELECTED = TRUE")).value().usesSelection());
    EXPECT_FALSE(Query::parse(QStringLiteral("N = 1")).value().usesSelection());
}

TEST(Query, ColouringQueriesOnDatesAndSectionCacheFollowTheSelection) {
    Fixture f;
    // what the thematic colouring writes for a date: the value's own toText
    const QString q = QStringLiteral("D = ") + quoteLiteral(toText(Value(QDate(2024, 1, 6))));
    EXPECT_EQ(f.run(q), "2");

    // secs is a reference into the layer, so the layer cannot notice edits made through it;
    // sectionsChanged has to follow them before the members are asked for.
    auto& secs = f.layer.sections();
    secs.resize(2);
    secs[1].query = QStringLiteral("GIS_SELECTED = TRUE");
    f.layer.sectionsChanged();
    const auto* m = f.layer.sectionMembers(1);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (std::vector<bool>{false, false, false, true}));
    // No sectionsChanged here: a change of selection must by itself renew the members of a query
    // on GIS_SELECTED. The pointer is fetched again before it is read.
    f.layer.setSelected(0, true);
    m = f.layer.sectionMembers(1);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (std::vector<bool>{true, false, false, true}));
    // a text added after binding still evaluates correctly
    BoundQuery b = Query::parse(QStringLiteral("NAME = 'nowak'")).value().bind(f.layer);
    // Index 3 is uid 4, whose NAME was null, so no shape held this text when the query was bound.
    f.layer.shape(3).setValue("NAME", Value("Nowak"));
    EXPECT_TRUE(b.matches(3));
    EXPECT_FALSE(b.matches(0));
    secs[1].query = QStringLiteral("NAME = ");
    f.layer.sectionsChanged();
    EXPECT_EQ(f.layer.sectionMembers(1), nullptr);
}

// Sections are resolved together (text comparisons through the dictionary,
// the rest in parallel over ranges of shapes); each must still hold exactly
// the shapes that its own query, evaluated shape by shape, meets.
TEST(Query, SectionMembershipsResolvedTogetherMatchEachQueryAlone) {
    VectorLayer layer{"gen"};
    const int user = layer.addField("TLV_USER", FieldType::Text, 20);
    const int ud = layer.addField("TLV_UD", FieldType::Text, 40);
    const int n = layer.addField("N", FieldType::Number, 10, 0);
    const int d = layer.addField("D", FieldType::Date, 8);
    // NOWAK and nowak are two stored texts that one query has to match together.
    const QStringList people{"Kowalski", "NOWAK", "nowak", "Żółć", "O'Brien"};
    // more shapes than one parallel range, with nulls, deleted shapes and a selection
    const std::uint32_t count = 30011;
    for (std::uint32_t i = 0; i < count; ++i) {
        const double x = double(i % 173), y = double(i / 173);
        // The lines have length √((i % 5)² + 1): a remainder of 1 gives about 1.41 and 2 gives
        // about 2.24, so GIS_LENGTH > 2 splits them.
        Shape s = i % 7 == 3 ? layer.addShape(ShapeType::Line, std::vector<Point>{{x, y}, {x + i % 5, y + 1}})
                             : layer.addPoint({x, y});
        if (i % 11 != 0) {
            // The name changes every 97 shapes and the month in TLV_UD every 1000. Shape 2037, for
            // example, has 2037 / 97 = 21, 21 % 5 = 1 and month 2 + 1, which gives NOWAK_202403.
            const QString who = people[int(i / 97 % people.size())];
            s.setValue(user, Value(who));
            s.setValue(
                ud, Value(who + QStringLiteral("_2024%1").arg(i / 1000 % 12 + 1, 2, 10, QLatin1Char('0'))));
        }
        if (i % 13 != 0) s.setValue(n, Value(int(i % 250)));
        s.setValue(d, Value(QDate(2024, 1, 1).addDays(i % 40)));
        if (i % 17 == 0) s.setSelected(true);
        if (i % 29 == 0) s.remove();
    }
    const QStringList queries{
        QString(),
        QStringLiteral("TLV_USER = 'nowak'"),
        QStringLiteral("TLV_USER = 'Kowalski'"),
        QStringLiteral("TLV_USER = 'Kowalski'"), // the same query twice
        QStringLiteral("tlv_user = 'ŻÓŁĆ'"),
        QStringLiteral("TLV_USER = 'O''Brien'"),
        QStringLiteral("TLV_USER = ''"),
        QStringLiteral("TLV_USER = 'nobody'"),
        QStringLiteral("TLV_USER <> 'NOWAK'"),
        QStringLiteral("TLV_USER > 'M'"),
        QStringLiteral("TLV_UD = 'NOWAK_202403'"),
        QStringLiteral("TLV_UD = 'Kowalski_202411'"),
        QStringLiteral("TLV_UD = 12"),
        QStringLiteral("N >= 100 AND N < 120"),
        QStringLiteral("N = 7 OR TLV_USER = 'Kowalski'"),
        QStringLiteral("NOT (TLV_UD = 'nowak_202401')"),
        QStringLiteral("D = '2024-01-09'"),
        QStringLiteral("GIS_SELECTED = TRUE AND N > 10"),
        QStringLiteral("GIS_UID <= 5000"),
        QStringLiteral("GIS_LENGTH > 2"),
        QStringLiteral("UNKNOWN = 'x'"),
        QStringLiteral("TLV_USER = "), // does not parse
    };
    auto& secs = layer.sections();
    secs.resize(std::size_t(queries.size()));
    for (int s = 0; s < queries.size(); ++s)
        secs[std::size_t(s)].query = queries[s];
    layer.sectionsChanged();

    auto check = [&](const char* when) {
        for (int s = 0; s < queries.size(); ++s) {
            SCOPED_TRACE(testing::Message() << when << ": " << queries[s].toStdString());
            const Result<Query> parsed = Query::parse(queries[s]);
            const auto* bits = layer.sectionMembers(s);
            const auto* list = layer.sectionMemberList(s);
            if (!parsed.hasValue()) {
                EXPECT_EQ(bits, nullptr);
                EXPECT_EQ(list, nullptr);
                continue;
            }
            ASSERT_TRUE(bits && list);
            // The query is parsed and bound afresh at each check, so the reference answer follows
            // the current values and selection.
            const BoundQuery b = parsed.value().bind(layer);
            std::vector<bool> want(layer.shapeCount());
            std::vector<std::uint32_t> wantList;
            for (std::uint32_t i = 0; i < layer.shapeCount(); ++i)
                if ((want[i] = b.matches(i))) wantList.push_back(i);
            EXPECT_EQ(*bits, want);
            EXPECT_EQ(*list, wantList);
        }
    };
    check("first");
    // a change of the selection refreshes only what depends on it; a change
    // of values refreshes everything
    layer.setSelected(34, true);
    // Shape 17 was selected and has N = 17, so the section with GIS_SELECTED = TRUE AND N > 10
    // must lose it.
    layer.setSelected(17, false);
    check("selection");
    layer.shape(1).setValue(user, Value("Kowalski"));
    // Shape 2 held Kowalski; it now leaves the sections for that name and enters TLV_USER > 'M'.
    layer.shape(2).setValue(user, Value("Nowy")); // a text the dictionary did not have
    // The new shape makes 30012, so the bits of each section must grow by one, and it joins the
    // section for NOWAK_202403.
    layer.addPoint({1, 1}).setValue(ud, Value("NOWAK_202403"));
    check("values");
}
