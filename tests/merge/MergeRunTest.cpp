// Grouping, output directories and whole merges read back by GDAL.
#include "merge/MergeRun.h"

#include "common/TestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trakvis;

TEST(MergeGrouping, KeysForTheFourOptionPairs) {
    const QString sep = QDir::separator();
    MergeOptions o;
    o.sourceDir = "/src/";
    o.entries = {"Zarav" + sep + "20090522.gpx", "Zarav" + sep + "20090523.gpx", "Adam" + sep + "20090522.gpx",
                 "Zarav" + sep + "2009_05_22_SP.gpx", "zarav" + sep + "20090522.gpx"};
    o.from = QDate(2009, 5, 1);
    o.to = QDate(2009, 5, 31);
    using S = MergeSplit;
    struct Case {
        S performers, dates;
        std::vector<std::pair<QString, int>> groups;  // key, member count
    };
    const Case cases[] = {
        {S::Separate, S::Separate,
         {{"Zarav_20090522", 2}, {"Zarav_20090523", 1}, {"Adam_20090522", 1}, {"Zarav_2009_05_22_SP", 1}}},
        {S::Separate, S::Together,
         {{"Zarav_20090501_20090531", 3}, {"Adam_20090501_20090531", 1}, {"Zarav_2009_05_01_SP_2009_05_31_SP", 1}}},
        {S::Together, S::Separate, {{"20090522", 3}, {"20090523", 1}, {"2009_05_22_SP", 1}}},
        {S::Together, S::Together, {{"20090501_20090531", 4}, {"2009_05_01_SP_2009_05_31_SP", 1}}},
    };
    for (const auto& c : cases) {
        o.performers = c.performers;
        o.dates = c.dates;
        const auto groups = BuildGroups(o);
        ASSERT_EQ(groups.size(), c.groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].key, c.groups[i].first);
            EXPECT_EQ(int(groups[i].members.size()), c.groups[i].second) << groups[i].key.toStdString();
        }
    }
    // members keep their own performer and date; "zarav" joined "Zarav" (case-blind keys)
    o.performers = S::Separate;
    o.dates = S::Separate;
    const auto g = BuildGroups(o);
    ASSERT_EQ(g[0].members.size(), 2u);
    EXPECT_EQ(g[0].members[1].performer, "zarav");
    EXPECT_EQ(g[0].members[1].path, "/src/zarav" + sep + "20090522.gpx");
    EXPECT_EQ(g[0].members[0].dateText, "2009-05-22");
    EXPECT_EQ(SplitFromRadio(-1), S::Separate);
    EXPECT_EQ(SplitFromRadio(0), S::Separate);
    EXPECT_EQ(SplitFromRadio(1), S::Together);
}

TEST(MergeGrouping, OutputDirectoryNeverReused) {
    QTemporaryDir tmp;
    const QDateTime t(QDate(2009, 6, 1), QTime(10, 15, 0));
    const QString sep = QDir::separator();
    const QString base = tmp.path() + sep + "___Trans_20090601_101500";
    EXPECT_EQ(CreateOutputDirectory(tmp.path(), t, nullptr), base + sep);
    EXPECT_EQ(CreateOutputDirectory(tmp.path(), t, nullptr), base + "_2" + sep);
    testutil::writeFile(base + "_3", "a file in the way");
    EXPECT_EQ(CreateOutputDirectory(tmp.path(), t, nullptr), base + "_4" + sep);
    QString err;
    EXPECT_TRUE(CreateOutputDirectory(tmp.path() + "/nie/ma", t, &err).isEmpty());
    EXPECT_FALSE(err.isEmpty());
}
