// bench/gen_dataset.py: the same options give the same files however many
// processes write them; what it writes is what the merge and the analysis read.
#include "gis/GpxReader.h"
#include "gis/ShapefileReader.h"

#include "common/TestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The options other than the output directory and the number of jobs are fixed, so two runs may
// differ only through how the work is split. Two performers over six days give the 2 * 6 = 12
// dumps that the tests count.
testutil::ProcessResult generate(const QString& out, const QString& jobs) {
    return testutil::runProcess(QStringLiteral("python3"),
                                {testutil::sourceDir() + "/bench/gen_dataset.py", out, "--performers", "2",
                                 "--days", "6", "--points", "300", "--grid", "4", "--seed", "7", "--jobs",
                                 jobs});
}

// relative path -> bytes of every file under dir
QMap<QString, QByteArray> files(const QString& dir) {
    // Keys are relative to the given root, so trees made in different places compare equal when
    // their names and bytes agree. Empty directories leave no entry and are not compared.
    QMap<QString, QByteArray> m;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        m.insert(QDir(dir).relativeFilePath(p), testutil::readFile(p));
    }
    return m;
}

} // namespace

TEST(BenchData, GeneratedSetIsDeterministicAndReadable) {
    QTemporaryDir tmp;
    const QString a = tmp.filePath("a"), b = tmp.filePath("b");
    ASSERT_EQ(generate(a, "1").code, 0);
    // Three processes against one: a result that depended on the order in which they finish, or on
    // random numbers shared between them, would show as a difference below.
    ASSERT_EQ(generate(b, "3").code, 0);
    const auto fa = files(a);
    EXPECT_EQ(fa, files(b));

    const QJsonObject manifest = QJsonDocument::fromJson(fa.value("manifest.json")).object();
    EXPECT_EQ(manifest.value("dumps").toInt(), 12);
    // one working week and a day: the sixth day is the next Monday
    EXPECT_TRUE(fa.contains("05_Z_GPSa/Zespol_B/20090511.gpx") ||
                fa.contains("05_Z_GPSa/Zespol_B/2009_05_11_SP.gpx"));
    int dumps = 0, sp = 0;
    qint64 trackPoints = 0;
    for (auto it = fa.begin(); it != fa.end(); ++it) {
        if (!it.key().endsWith(".gpx")) continue;
        ++dumps;
        // The comparison adds 0 or 1. Names ending in _SP.gpx also end in .gpx, so these dumps are
        // part of the 12 and not an extra group.
        sp += it.key().endsWith("_SP.gpx");
        auto read = gis::readGpx(a + "/" + it.key());
        ASSERT_TRUE(read.hasValue()) << read.message().toStdString();
        const auto l = read.take();
        // Field 0 holds the kind of each shape. Only those reading wptI count as track points, and
        // their sum over all dumps must equal the total in the manifest.
        for (std::uint32_t i = 0; i < l->shapeCount(); ++i)
            trackPoints += gis::toText(l->value(i, 0)) == QLatin1String("wptI");
    }
    EXPECT_EQ(dumps, 12);
    EXPECT_GT(sp, 0);
    EXPECT_EQ(trackPoints, manifest.value("track_points").toInteger());

    auto plotsRead = gis::readShapefile(a + "/plots/plots.shp");
    // The outer value may be empty and the result inside it may be an error. The outer one is
    // tested first, both here and before its message is read.
    ASSERT_TRUE(plotsRead && plotsRead->hasValue()) << (plotsRead ? plotsRead->message().toStdString() : "");
    const auto plots = plotsRead->take();
    EXPECT_EQ(qint64(plots->shapeCount()), manifest.value("plots").toInteger());
    EXPECT_GE(plots->shapeCount(), 12u);
    for (const char* f : {"ADR_LES", "ADR_ADM", "DZIALKA", "ODDZ", "POW_HA"})
        EXPECT_GE(plots->findField(QString::fromLatin1(f)), 0) << f;
    EXPECT_TRUE(fa.value("plots/plots.prj").startsWith("PROJCS[\"ETRS_1989_Poland_CS92\""));
    double hectares = 0;
    for (std::uint32_t i = 0; i < plots->shapeCount(); ++i)
        hectares += plots->value(i, plots->findField("POW_HA")).toDouble();
    // A cell of 200 m by 200 m is 40,000 square metres, or 4 ha. The tolerance grows with the
    // number of plots: 16 of them should give 64 ha, give or take 8.
    EXPECT_NEAR(hectares, plots->shapeCount() * 4.0,
                plots->shapeCount() * 0.5); // 200 m cells, shaken corners
}

TEST(BenchData, GeneratedSetMergesAndAnalyses) {
    QTemporaryDir tmp;
    const QString d = tmp.filePath("d");
    ASSERT_EQ(generate(d, "2").code, 0);
    const auto merge = testutil::runProcess(TRAKVIS_CLI, {"merge", d + "/05_Z_GPSa", "--with-sp"});
    ASSERT_EQ(merge.code, 0) << merge.err.toStdString();
    // The merge prints its output directory on the last line. Trimming comes first, since a final
    // line break would leave an empty last element after the split.
    const QString out = merge.out.trimmed().split('\n').last();
    const QStringList shp = QDir(out).entryList({"*.shp"});
    EXPECT_EQ(shp.size(), 24) << out.toStdString(); // points and lines of each of the 12 dumps
    QStringList args = {"analyze", "--controlled", d + "/plots/plots.shp", "--report",
                        tmp.filePath("r.xlsx")};
    for (const QString& f : shp)
        args << "--gps" << out + "/" + f;
    const auto analyze = testutil::runProcess(TRAKVIS_CLI, args);
    ASSERT_EQ(analyze.code, 0) << analyze.err.toStdString();
    // The covered count must start with a digit from 1 to 9, so a run in which no object is met
    // fails. The other two counts may be zero.
    EXPECT_TRUE(analyze.out.contains(QRegularExpression("objects \\d+, covered [1-9]\\d*, uncovered \\d+")))
        << analyze.out.toStdString();
}
