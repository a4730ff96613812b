// trakvis-cli merge: exit codes, messages and the output directory line.
#include "common/TestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using CliRun = testutil::ProcessResult;

// The calls below list just what follows the subcommand, so "merge" is put in front here.
CliRun runCli(const QStringList& args) {
    return testutil::runProcess(TRAKVIS_CLI, QStringList{"merge"} + args);
}

// One track with two points, so a dump gives one point file and one line file.
const char* kGpx = R"(<?xml version="1.0"?><gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1">
<trk><trkseg><trkpt lat="52.0" lon="19.0"/><trkpt lat="52.1" lon="19.1"/></trkseg></trk></gpx>)";

} // namespace

TEST(MergeCli, ExitCodesAndOutputDirectory) {
    QTemporaryDir tmp;
    const QString src = tmp.path();
    testutil::writeFile(src + "/Zarav/20090522.gpx", kGpx);
    testutil::writeFile(src + "/Zarav/2009_05_23_SP.gpx", kGpx);
    testutil::writeFile(src + "/Adam/20090522.gpx", kGpx);

    struct Bad {
        QStringList args;
        const char* says;
    };
    // A --from without --to must name the missing partner, and a date with month 13 must come back
    // as it was typed.
    const Bad bad[] = {
        {{}, "brak katalogu"},
        {{src + "/nie_ma"}, "nie istnieje"},
        {{src, "--crs", "16"}, "16"},
        {{src, "--performers", "both"}, "--performers"},
        {{src, "--from", "2009-05-01"}, "--to"},
        {{src, "--from", "2009-13-01", "--to", "2009-05-31"}, "2009-13-01"},
        {{src, "--only", "Nikt"}, "Nikt"},
        {{src, "--bogus"}, "--bogus"},
    };
    for (const auto& b : bad) {
        const CliRun r = runCli(b.args);
        EXPECT_EQ(r.code, 2) << b.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(b.says)) << r.err.toStdString();
        // A script that takes the directory from stdout must get nothing from a refused call.
        EXPECT_TRUE(r.out.isEmpty());
    }

    // everything merged: 0, the output directory last on stdout
    CliRun r = runCli({src, "--only", "Zarav", "--with-sp", "--crs", "none"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // trimmed() removes the closing newline, which would otherwise make an empty last element.
    // With no output the list still holds one empty string, so last() stays valid and the
    // directory check fails.
    const QString dir = r.out.trimmed().split('\n').last();
    EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_TRUE(QFileInfo(dir).fileName().startsWith("___Trans_"));
    // Two dumps with a point and a line file each: 2 x 2 = 4. The _SP dump counts because of
    // --with-sp.
    EXPECT_EQ(QDir(dir).entryList({"*.shp"}).size(), 4); // Zarav's two dumps; not Adam's
    EXPECT_TRUE(QDir(dir).entryList({"*.prj"}).isEmpty());

    // a dump that cannot be read: 1, named on stderr, the rest written
    testutil::writeFile(src + "/Adam/20090523.gpx", "<gpx><trk>");
    // With both options on together, the file name is built from --from and --to, not from one
    // dump's date.
    r = runCli({src, "--performers", "together", "--dates", "together", "--from", "2009-05-22", "--to",
                "2009-05-23"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("20090523.gpx")) << r.err.toStdString();
    const QString dir2 = r.out.trimmed().split('\n').last();
    EXPECT_NE(dir2, dir);
    EXPECT_TRUE(QFileInfo::exists(dir2 + "/20090522_20090523_pkt.shp"));
    EXPECT_TRUE(QFileInfo::exists(dir2 + "/20090522_20090523_pkt.prj"));
}
