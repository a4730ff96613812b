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
        QString err;
        Query parsed = Query::parse(q, &err);
        if (!parsed.isValid()) return std::string("error: ").append(err.toStdString());
        BoundQuery b = parsed.bind(layer);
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
    for (const auto& c : cases)
        EXPECT_EQ(f.run(QString::fromUtf8(c.query)), c.uids) << c.query;
}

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
        QString err;
        Query q = Query::parse(QString::fromUtf8(c.query), &err);
        EXPECT_FALSE(q.isValid()) << c.query;
        EXPECT_FALSE(q.matchesAll()) << c.query;
        EXPECT_EQ(err.toStdString(), c.error);
        EXPECT_EQ(q.errorText(), err);
        VectorLayer l;
        l.addPoint({0, 0});
        EXPECT_FALSE(q.bind(l).matches(0)) << "an invalid query matches nothing";
    }
    // deep nesting is refused, not a stack overflow
    const QString deep =
        QString(100000, QLatin1Char('(')) + QStringLiteral("N=1") + QString(100000, QLatin1Char(')'));
    QString err;
    EXPECT_FALSE(Query::parse(deep, &err).isValid());
    EXPECT_TRUE(err.contains(QStringLiteral("zbyt głębokie zagnieżdżenie warunku")));
    QString nots;
    for (int i = 0; i < 10000; ++i)
        nots += QStringLiteral("NOT ");
    EXPECT_FALSE(Query::parse(nots + QStringLiteral("N=1")).isValid());
    // a long flat chain is evaluated without deep recursion
    QStringList terms;
    for (int i = 0; i < 100000; ++i)
        terms << QStringLiteral("N=%1").arg(i);
    for (const char* op : {" OR ", " AND "}) {
        Query chain = Query::parse(terms.join(QLatin1String(op)));
        ASSERT_TRUE(chain.isValid());
        VectorLayer l;
        l.addField("N", FieldType::Number, 10);
        l.addPoint({0, 0}).setValue("N", Value(99999));
        EXPECT_EQ(chain.bind(l).matches(0), std::string(op) == " OR ") << op;
    }
}

TEST(Query, QuoteLiteralRoundTripsThroughTheParser) {
    Fixture f;
    const QString v = QStringLiteral("O'Brien");
    EXPECT_EQ(quoteLiteral(v), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(f.run(QStringLiteral("NAME = ") + quoteLiteral(v)), "3");
    EXPECT_TRUE(Query::parse(QStringLiteral("GIS_SELECTED = TRUE")).usesSelection());
    EXPECT_FALSE(Query::parse(QStringLiteral("N = 1")).usesSelection());
}

TEST(Query, ColouringQueriesOnDatesAndSectionCacheFollowTheSelection) {
    Fixture f;
    // what the thematic colouring writes for a date: the value's own toText
    const QString q = QStringLiteral("D = ") + quoteLiteral(toText(Value(QDate(2024, 1, 6))));
    EXPECT_EQ(f.run(q), "2");

    auto& secs = f.layer.sections();
    secs.resize(2);
    secs[1].query = QStringLiteral("GIS_SELECTED = TRUE");
    f.layer.sectionsChanged();
    const auto* m = f.layer.sectionMembers(1);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (std::vector<bool>{false, false, false, true}));
    f.layer.setSelected(0, true);
    m = f.layer.sectionMembers(1);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (std::vector<bool>{true, false, false, true}));
    // a text added after binding still evaluates correctly
    BoundQuery b = Query::parse(QStringLiteral("NAME = 'nowak'")).bind(f.layer);
    f.layer.shape(3).setValue("NAME", Value("Nowak"));
    EXPECT_TRUE(b.matches(3));
    EXPECT_FALSE(b.matches(0));
    secs[1].query = QStringLiteral("NAME = ");
    f.layer.sectionsChanged();
    EXPECT_EQ(f.layer.sectionMembers(1), nullptr);
}
