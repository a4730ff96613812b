// What users type first: --help, --version, a command's --help, a wrong
// option; and the manual page that is made from the same texts.
#include "common/TestUtil.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using testutil::ProcessResult;

ProcessResult cli(const QStringList& args) {
    return testutil::runProcess(TRAKVIS_CLI, args);
}

// The help test compares the length of this list with the number of commands printed, so a command
// added to the program must be added here too.
const QStringList kCommands = {"merge", "analyze", "select", "print", "colour"};

} // namespace

TEST(CommandLine, HelpListsEveryCommandOnOneLine) {
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const ProcessResult r = cli({help});
        EXPECT_EQ(r.code, 0) << help.toStdString();
        for (const QString& c : kCommands) {
            // Matches two spaces, the name, at least one more space and the start of a
            // description. The multiline option lets ^ and $ match at each line, so a command
            // listed twice gives a count of 2 and fails.
            const QRegularExpression line(QStringLiteral("^  %1 +\\S.*$").arg(c),
                                          QRegularExpression::MultilineOption);
            EXPECT_EQ(r.out.count(line), 1) << c.toStdString() << "\n" << r.out.toStdString();
        }
        // the list holds the commands and nothing else
        const qsizetype start = r.out.indexOf(QStringLiteral("Polecenia:\n"));
        ASSERT_GE(start, 0);
        // Takes the text from the heading up to the first blank line. The last line has lost its
        // line break by then, so the heading and five commands hold five breaks, one for each
        // command.
        const QString list = r.out.mid(start).section(QStringLiteral("\n\n"), 0, 0);
        EXPECT_EQ(list.count(QLatin1Char('\n')), kCommands.size()) << list.toStdString();
    }
    // without any argument the same overview goes to stderr as a usage error
    const ProcessResult none = cli({});
    EXPECT_EQ(none.code, 2);
    EXPECT_TRUE(none.err.contains(QStringLiteral("Polecenia:")));
}

TEST(CommandLine, EachCommandHasItsHelpAndTheVersion) {
    for (const QString& c : kCommands) {
        const ProcessResult r = cli({c, QStringLiteral("--help")});
        EXPECT_EQ(r.code, 0) << c.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Użycie: trakvis-cli %1 ").arg(c)))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("  --"))) << c.toStdString() << ": no option described";
    }
    const QString version = QStringLiteral("trakvis-cli %1\n").arg(QStringLiteral(TRAKVIS_VERSION));
    EXPECT_EQ(cli({"--version"}).out, version);
    // The version option also works after a command, with the same text and without the command's
    // usual arguments.
    EXPECT_EQ(cli({"merge", "--version"}).out, version);
}

TEST(CommandLine, AWrongOptionOrCommandIsNamed) {
    QTemporaryDir dir;
    // Each entry pairs the arguments with the word that the error must repeat. The input files are
    // never created, so a message that spoke only of a missing file would not pass.
    const struct {
        QStringList args;
        const char* named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"nosuch"}, "nosuch"},
        {{"merge", dir.path(), "--bogus"}, "--bogus"},
        {{"analyze", "--controlled", "a.shp", "--bogus"}, "--bogus"},
        {{"print", "a.shp", "--out", dir.filePath("a.pdf"), "--bogus"}, "--bogus"},
        {{"select", dir.filePath("a.shp"), "--field", "A", "--value", "1", "--bogus"}, "--bogus"},
        {{"colour", "--by", "date", dir.filePath("a.shp"), "--bogus"}, "--bogus"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = cli(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.named))) << r.err.toStdString();
    }
    // The print case names a.pdf in this directory as its output, so an empty directory shows that
    // the wrong option stopped the run before any file was made.
    EXPECT_TRUE(QDir(dir.path()).isEmpty()); // nothing written
}

TEST(CommandLine, ManualPageCarriesEveryHelpText) {
    QString page = QString::fromUtf8(testutil::readFile(QStringLiteral(TRAKVIS_CLI_MANUAL)));
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(page.startsWith(QStringLiteral(".TH TRAKVIS\\-CLI 1 ")));
    // Undoes the roff escapes so that the page can be searched for help lines as printed: \-\-help
    // becomes --help. The title line is checked before this, while its hyphen is still escaped.
    page.replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .replace(QStringLiteral("\\e"), QStringLiteral("\\"));
    for (const QString& c : kCommands) {
        EXPECT_TRUE(page.contains(QStringLiteral(".SS %1\n").arg(c))) << c.toStdString();
        // Help texts are compared line by line, because the page puts its own requests between
        // them. Blank lines are dropped, as an empty string is found in any page.
        for (const QString& line :
             cli({c, QStringLiteral("--help")}).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            EXPECT_TRUE(page.contains(line)) << c.toStdString() << ": " << line.toStdString();
    }
    // no line of a help text is taken by roff for a request
    for (const QString& line : page.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1Char('.')))
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.(TH|SH|SS|PP|nf|fi|TP|B|I|br)( |$)"))
                            .match(line)
                            .hasMatch())
                << line.toStdString();
}

TEST(CommandLine, TheProgramAnswersHelpAndVersionWithoutADisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The main function of the tests sets QT_QPA_PLATFORM to offscreen when it is empty, and a
    // child process would inherit that. With all three variables removed, the program must answer
    // before it needs a display.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    for (const QString& option : {QStringLiteral("--version"), QStringLiteral("--help")}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TRAKVIS_APP), {option});
        // The exit code and the output mean something only once the process has ended, so a
        // program still running after 30 seconds ends the test here.
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << option.toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (option == QLatin1String("--version"))
            EXPECT_EQ(out, QStringLiteral("trakvis %1\n").arg(QStringLiteral(TRAKVIS_VERSION)));
        else
            EXPECT_TRUE(out.startsWith(QStringLiteral("Użycie: trakvis "))) << out.toStdString();
    }
}
