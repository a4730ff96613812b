// Opening a document with the desktop's program: the outcome codes and their
// messages, with the XDG environment pointed at directories the test fills.
#include "app/DocumentOpener.h"
#include "XdgSandbox.h"
#include "common/TestUtil.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using trakvis::DocumentOpener;

namespace {

// Checks how a document path becomes either a started program or an outcome code with its Polish
// message. The opener gets a launcher function from the test, so no real viewer runs: the function
// counts or records what it is asked to start. Which program is chosen depends on the desktop
// entries and lists written into an XdgSandbox, so those files must be in place before open is
// called. The last test leaves the opener aside and reads the built PDF with the poppler tools.
struct Launch {
    QString program;
    QStringList args;
};

} // namespace

TEST(DocumentOpener, MissingFileAndMissingDirectory) {
    QTemporaryDir dir;
    int launches = 0;
    // The comma operator counts the call and then returns true, so a launch made by mistake would
    // look like a success; the count of 0 at the end is what rules it out.
    DocumentOpener opener([&](const QString&, const QStringList&) { return ++launches, true; });
    const QString missing = dir.filePath("Historia_zmian.pdf");
    EXPECT_EQ(opener.open(missing), DocumentOpener::FileNotFound);
    EXPECT_EQ(DocumentOpener::messageFor(2, missing), "Nie znaleziono pliku!  - " + missing);
    // Here the folder is missing as well, which gives another code than a missing file in a folder
    // that exists.
    EXPECT_EQ(opener.open(dir.filePath("nie/ma/x.pdf")), DocumentOpener::PathNotFound);
    EXPECT_EQ(DocumentOpener::messageFor(3, "p"), "Zła ścieżka!  - p");
    EXPECT_EQ(opener.open(QString()), DocumentOpener::Opened); // nothing to do, nothing shown
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(DocumentOpener::messageFor(11, "p"), "Zły format!");
    EXPECT_EQ(DocumentOpener::messageFor(0, "p"), "Błąd nr: 0  - p");
    EXPECT_EQ(DocumentOpener::messageFor(5, "p"), "Błąd nr: 5  - p");
    // A code without a message gives an empty text, whereas 0 and 5 above fall back to the
    // numbered one.
    EXPECT_TRUE(DocumentOpener::messageFor(33, "p").isEmpty());
}

TEST(DocumentOpener, NoProgramInAnEmptyXdgEnvironment) {
    XdgSandbox xdg;
    const QString pdf = xdg.path("Historia_zmian.pdf");
    testutil::writeFile(pdf, "%PDF-1.4\n%%EOF\n");
    int launches = 0;
    DocumentOpener opener([&](const QString&, const QStringList&) { return ++launches, true; });
    EXPECT_EQ(opener.open(pdf), DocumentOpener::NoAssociation);
    EXPECT_EQ(DocumentOpener::messageFor(DocumentOpener::NoAssociation, pdf),
              "Brak przypisanego programu do rozszerzenia!");
    EXPECT_EQ(launches, 0);

    // An entry that exists but is hidden, or named by a list only as removed, is no program.
    testutil::writeFile(xdg.path("usr-share/applications/hidden.desktop"),
                        "[Desktop Entry]\nType=Application\nExec=hidden %f\nHidden=true\n");
    testutil::writeFile(xdg.path("usr-share/applications/gone.desktop"),
                        "[Desktop Entry]\nType=Application\nExec=gone %f\n");
    // The cache offers both entries for PDF, so each has to be turned down for its own reason: one
    // by its Hidden key, the other by the user's list.
    testutil::writeFile(xdg.path("usr-share/applications/mimeinfo.cache"),
                        "[MIME Cache]\napplication/pdf=hidden.desktop;gone.desktop;\n");
    testutil::writeFile(xdg.path("config/mimeapps.list"),
                        "[Removed Associations]\napplication/pdf=gone.desktop;\n");
    EXPECT_EQ(opener.open(pdf), DocumentOpener::NoAssociation);
}

TEST(DocumentOpener, DefaultProgramIsStartedWithTheFile) {
    XdgSandbox xdg;
    const QString pdf = xdg.path("docs/Historia zmian.pdf");
    testutil::writeFile(pdf, "%PDF-1.4\n%%EOF\n");
    // The quoted Exec path holds a space and must stay one program name. The document's name holds
    // one too and must arrive as a single argument in place of %U.
    testutil::writeFile(
        xdg.path("usr-share/applications/viewer.desktop"),
        "[Desktop Entry]\nType=Application\nName=V\nExec=\"/opt/my viewer/bin/v\" --page=1 %U\n");
    testutil::writeFile(xdg.path("data/applications/other.desktop"),
                        "[Desktop Entry]\nType=Application\nExec=other --open %f %i %c\n");
    testutil::writeFile(xdg.path("usr-share/applications/mimeinfo.cache"),
                        "[MIME Cache]\napplication/pdf=other.desktop;\n");
    // The user's default wins over the cache.
    testutil::writeFile(xdg.path("config/mimeapps.list"),
                        "[Default Applications]\napplication/pdf=missing.desktop;viewer.desktop\n");

    std::vector<Launch> launches;
    bool starts = true;
    // Captures by reference, so changing starts later makes the same opener meet a launch that
    // fails.
    DocumentOpener opener([&](const QString& p, const QStringList& a) {
        launches.push_back({p, a});
        return starts;
    });
    // The list names missing.desktop first, but no such entry exists, so the choice moves on to
    // viewer.desktop.
    EXPECT_EQ(DocumentOpener::defaultApplicationFor("application/pdf"),
              xdg.path("usr-share/applications/viewer.desktop"));
    EXPECT_EQ(opener.open(pdf), DocumentOpener::Opened);
    // Stops the test here if nothing was launched, as the next lines index the vector.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, "/opt/my viewer/bin/v");
    EXPECT_EQ(launches[0].args, (QStringList{"--page=1", pdf}));

    // Without the user's list, the cache names the program; unknown field codes drop out.
    QFile::remove(xdg.path("config/mimeapps.list"));
    EXPECT_EQ(opener.open(pdf), DocumentOpener::Opened);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1].program, "other");
    // Of the three codes in the Exec line, %f becomes the path, while %i and %c leave no empty
    // arguments behind.
    EXPECT_EQ(launches[1].args, (QStringList{"--open", pdf}));

    // A program that does not start.
    starts = false;
    EXPECT_EQ(opener.open(pdf), DocumentOpener::Failed);
    EXPECT_EQ(DocumentOpener::messageFor(DocumentOpener::Failed, pdf), "Błąd nr: 0  - " + pdf);
}

TEST(ChangeHistory, TheBuildPutsARealPdfBesideTheProgram) {
    // Read back with poppler: the pages carry the text of resources/Historia_zmian.md.
    const QString pdf = QStringLiteral(TRAKVIS_CHANGE_HISTORY_PDF);
    ASSERT_TRUE(QFileInfo::exists(pdf)) << pdf.toStdString();
    // The final dash sends the text to standard output, where runProcess collects it.
    const auto text = testutil::runProcess("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    ASSERT_EQ(text.code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains("Trakvis – historia zmian"));
    EXPECT_TRUE(text.out.contains("Wersja 1.0.9"));
    EXPECT_TRUE(text.out.contains("Kolorystyka warstw wg. wykonawców"));
    EXPECT_TRUE(text.out.contains(".~ttkgp")); // a tilde is text, not markup
    const auto info = testutil::runProcess("pdfinfo", {pdf});
    EXPECT_TRUE(info.out.contains("Historia zmian")) << info.out.toStdString();
}
