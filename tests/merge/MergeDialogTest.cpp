// The merge dialog driven with Qt Test: settings per key, the lists and
// pickers filled from the dumps, the run and its closing question.
#include "merge/TfrmScalanieGpx.h"

#include "common/TestUtil.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace, where
// QString lives. Failed comparisons then show readable text instead of a container of characters.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace trakvis;

namespace {

// Keeps the settings in memory and logs the writes, so a test can check which keys the dialog
// stores and in what order. Values a dialog is to read at creation must be set before it is
// constructed.
class FakeSettings final : public SettingsAccess {
public:
    QMap<QString, QString> values; // "Section/Key" -> value
    QStringList writes;            // "Key=value", in order
    QString readString(const QString& s, const QString& k, const QString& def) const override {
        return values.value(s + "/" + k, def);
    }
    // A missing key gives a null string, which toInt() rejects, so the default comes back; text
    // that is no number ends the same way. "-1" is a valid number and is returned as -1.
    int readInt(const QString& s, const QString& k, int def) const override {
        bool ok = false;
        const int v = values.value(s + "/" + k).toInt(&ok);
        return ok ? v : def;
    }
    // The log leaves the section out: a write to App/DirPath appears as "DirPath=...". A repeated
    // write replaces the value but adds a second log entry.
    void writeString(const QString& s, const QString& k, const QString& v) override {
        values[s + "/" + k] = v;
        writes << k + "=" + v;
    }
    // Going through writeString keeps numbers and texts in one ordered log.
    void writeInt(const QString& s, const QString& k, int v) override {
        writeString(s, k, QString::number(v));
    }
};

// Takes the place of modal boxes, so a run started by click() goes through to its end without a
// user.
class Answers final : public gis::UserMessages {
public:
    bool answer = false;
    QStringList texts, questions;
    // Called from inside showMessage, which gives a test a look at the dialog while the run is
    // still going on. It may be empty.
    std::function<void()> onMessage;
    void showMessage(const QString& t) override {
        texts << t;
        if (onMessage) onMessage();
    }
    bool askYesNo(const QString& caption, const QString& t) override {
        questions << caption + "|" + t;
        return answer;
    }
};

const char* kGpx = R"(<?xml version="1.0"?><gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1">
<trk><trkseg><trkpt lat="52.0" lon="19.0"/><trkpt lat="52.1" lon="19.1"/></trkseg></trk></gpx>)";

// Texts in row order, so comparing the result checks the sorting of the list as well as its
// contents.
QStringList texts(const QListWidget* l) {
    QStringList s;
    for (int i = 0; i < l->count(); ++i)
        s << l->item(i)->text();
    return s;
}

class MergeDialog : public ::testing::Test {
protected:
    // notes.gpx has no date in its name and must not be listed as a dump. The old ___Trans_
    // directory must stay out of the subdirectory list, and it counts as one when the tests count
    // output directories.
    void SetUp() override {
        root = QDir::toNativeSeparators(tmp.path()) + QDir::separator();
        for (const char* f :
             {"Zarav/20090522.gpx", "Zarav/2009_05_23_SP.gpx", "Zarav/notes.gpx", "Adam/20090520.gpx"})
            testutil::writeFile(tmp.path() + "/" + f, kGpx);
        QDir().mkpath(tmp.path() + "/___Trans_20090101_000000");
        settings.values["App/DirPath"] = root;
    }
    QTemporaryDir tmp;
    QString root;
    FakeSettings settings;
    Answers answers;
};

} // namespace

TEST_F(MergeDialog, CreationReadsEveryKeyAndFillsTheLists) {
    settings.values["App/DirColCount"] = "14"; // clamped
    settings.values["App/FileColCount"] = "3";
    settings.values["App/ScalUser"] = "5";  // above 1: "Łącznie"
    settings.values["App/ScalData"] = "-1"; // no selection
    settings.values["App/UkladIndex"] = "7";
    TfrmScalanieGpx dlg(settings, {}, "/app", &answers);
    EXPECT_EQ(dlg.windowTitle(), "Scalanie plików .gpx");
    EXPECT_EQ(dlg.pageTabs()->currentIndex(), 0);
    EXPECT_EQ(dlg.pageTabs()->tabText(0), " Dane źródłowe ");
    EXPECT_EQ(dlg.pageTabs()->tabText(1), " Opcje scalania ");
    EXPECT_EQ(texts(dlg.subdirectoryList()), (QStringList{"Adam", "Zarav"}));
    for (int i = 0; i < dlg.subdirectoryList()->count(); ++i)
        EXPECT_EQ(dlg.subdirectoryList()->item(i)->checkState(), Qt::Checked);
    const QString sep = QDir::separator();
    // The _SP dump is absent because the box for that name form starts unticked.
    EXPECT_EQ(texts(dlg.dumpFileList()),
              (QStringList{"Adam" + sep + "20090520.gpx", "Zarav" + sep + "20090522.gpx"}));
    // pickers from the dumps, every recognised one counted
    EXPECT_EQ(dlg.fromDateEdit()->date(), QDate(2009, 5, 20));
    // 23 May comes from the _SP dump, which the list above leaves out: the pickers also count
    // dumps whose name form is not ticked.
    EXPECT_EQ(dlg.toDateEdit()->date(), QDate(2009, 5, 23));
    EXPECT_FALSE(dlg.fromDateEdit()->isEnabled());
    EXPECT_EQ(dlg.subdirectoryColumnsBox()->value(), 10);
    EXPECT_EQ(dlg.fileColumnsBox()->value(), 3);
    EXPECT_EQ(dlg.performerGroup()->checkedId(), 1);
    EXPECT_EQ(dlg.fileDateGroup()->checkedId(), -1);
    EXPECT_EQ(dlg.resultSystemBox()->count(), 16);
    EXPECT_EQ(dlg.resultSystemBox()->currentIndex(), 7);
    EXPECT_EQ(dlg.resultSystemBox()->currentText(), "2000_21");
    EXPECT_TRUE(dlg.transformBox()->isChecked());
    EXPECT_TRUE(dlg.dateNameFormBox()->isChecked());
    EXPECT_FALSE(dlg.dateNameFormBox()->isEnabled());
    // written at creation: the listed directory and both column counts
    EXPECT_EQ(settings.writes, (QStringList{"DirPath=" + root, "DirColCount=10", "FileColCount=3"}));
}

TEST_F(MergeDialog, EachControlStoresItsKey) {
    TfrmScalanieGpx dlg(settings, {}, "/app", &answers);
    // Drops what creation wrote, so the log below holds just the effects of the controls.
    settings.writes.clear();
    dlg.subdirectoryColumnsBox()->setValue(4);
    dlg.fileColumnsBox()->setValue(2);
    qobject_cast<QRadioButton*>(dlg.performerGroup()->button(1))->click();
    qobject_cast<QRadioButton*>(dlg.fileDateGroup()->button(1))->click();
    dlg.resultSystemBox()->setCurrentIndex(9);
    EXPECT_EQ(settings.writes,
              (QStringList{"DirColCount=4", "FileColCount=2", "ScalUser=1", "ScalData=1", "UkladIndex=9"}));
    // One column fewer is shown than the stored value says: 2 gives 1 here, and 3 gives two
    // columns.
    EXPECT_EQ(dlg.dumpFileList()->property("columns").toInt(), 1);
}

TEST_F(MergeDialog, ListsFollowTheControls) {
    TfrmScalanieGpx dlg(settings, {}, "/app", &answers);
    const QString sep = QDir::separator();
    QTest::mouseClick(dlg.dateSpNameFormBox(), Qt::LeftButton);
    EXPECT_EQ(dlg.dumpFileList()->count(), 3);
    dlg.subdirectoryList()->item(0)->setCheckState(Qt::Unchecked); // Adam
    EXPECT_EQ(texts(dlg.dumpFileList()),
              (QStringList{"Zarav" + sep + "20090522.gpx", "Zarav" + sep + "2009_05_23_SP.gpx"}));
    // The pickers follow the ticked directories: without the dump of 20 May the earliest date is
    // the 22nd.
    EXPECT_EQ(dlg.fromDateEdit()->date(), QDate(2009, 5, 22));
    dlg.invertCheckButton()->click();
    EXPECT_EQ(texts(dlg.dumpFileList()), (QStringList{"Adam" + sep + "20090520.gpx"}));
    dlg.uncheckAllButton()->click();
    EXPECT_TRUE(texts(dlg.dumpFileList()).isEmpty());
    EXPECT_EQ(dlg.fromDateEdit()->date(), QDate::currentDate()); // no dump: today
    dlg.checkAllButton()->click();
    // SetUp writes four files, and notes.gpx is not a dump: 4 - 1 = 3.
    EXPECT_EQ(dlg.dumpFileList()->count(), 4 - 1);

    // the range, by calendar day, both ends included
    dlg.dateRangeBox()->setChecked(true);
    EXPECT_TRUE(dlg.fromDateEdit()->isEnabled());
    dlg.fromDateEdit()->setDate(QDate(2009, 5, 22));
    dlg.toDateEdit()->setDate(QDate(2009, 5, 23));
    EXPECT_EQ(texts(dlg.dumpFileList()),
              (QStringList{"Zarav" + sep + "20090522.gpx", "Zarav" + sep + "2009_05_23_SP.gpx"}));

    // a typed directory without a separator works; emptying it empties both lists
    dlg.sourceDirectoryEdit()->setText(QDir::toNativeSeparators(tmp.path()));
    EXPECT_EQ(dlg.subdirectoryList()->count(), 2);
    // The typed path had no closing separator, yet the stored one must end with it.
    EXPECT_EQ(settings.values["App/DirPath"], root);
    dlg.sourceDirectoryEdit()->clear();
    EXPECT_EQ(dlg.subdirectoryList()->count(), 0);
    EXPECT_EQ(dlg.dumpFileList()->count(), 0);
}

TEST_F(MergeDialog, RunAsksTheClosingQuestion) {
    // Besides testing the skipping, this dump makes the run show a message, and that is the moment
    // onMessage needs to look at the buttons.
    testutil::writeFile(tmp.path() + "/Adam/20090521.gpx", "<gpx"); // unreadable
    QStringList opened;
    TfrmScalanieGpx dlg(
        settings, [&](const QStringList& p) { opened = p; }, "/app", &answers);
    dlg.show();
    bool disabledDuringRun = false;
    answers.onMessage = [&] {
        disabledDuringRun =
            !dlg.runButton()->isEnabled() && !dlg.closeButton()->isEnabled() && dlg.isRunning();
    };
    answers.answer = false;
    dlg.runButton()->click();
    EXPECT_TRUE(disabledDuringRun);
    ASSERT_EQ(answers.texts.size(), 1); // the skipped dump
    EXPECT_TRUE(answers.texts[0].contains("20090521.gpx"));
    EXPECT_EQ(answers.questions,
              QStringList{"Informacja|Zakończono scalanie warstw.\r\nCzy chcesz otworzyć warstwy wynikowe?"});
    // No: the dialog stays, the results stay on disk
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.runButton()->isEnabled());
    EXPECT_TRUE(opened.isEmpty());
    const QStringList dirs = QDir(tmp.path()).entryList({"___Trans_*"}, QDir::Dirs);
    // The directory from SetUp and the one this run made.
    EXPECT_EQ(dirs.size(), 2);
    // the dialog names the directory the results went to
    const QString newest = QDir(tmp.path()).entryList({"___Trans_*"}, QDir::Dirs, QDir::Name).last();
    EXPECT_EQ(dlg.resultLabel()->text(),
              "Katalog wynikowy: " + QDir::toNativeSeparators(tmp.path() + "/" + newest));

    // Yes: a second directory, the results handed to the map, the dialog closed
    answers.answer = true;
    dlg.runButton()->click();
    EXPECT_EQ(QDir(tmp.path()).entryList({"___Trans_*"}, QDir::Dirs).size(), 3);
    // The unreadable dump of 21 May still has its own group with both files, so 3 x 2 = 6 paths
    // are handed over.
    ASSERT_EQ(opened.size(), 6); // three groups, point and line file each
    EXPECT_TRUE(opened[0].endsWith("Adam_20090520_pkt.shp"));
    EXPECT_TRUE(opened[1].endsWith("Adam_20090520_lin.shp"));
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(MergeDialog, EmptyFileList) {
    TfrmScalanieGpx dlg(settings, {}, "/app", &answers);
    dlg.uncheckAllButton()->click();
    dlg.runButton()->click();
    EXPECT_EQ(answers.texts, QStringList{"Nie wybrano żadnych plików !"});
    EXPECT_TRUE(answers.questions.isEmpty());
}

TEST_F(MergeDialog, ColumnsShareTheShownListsWidth) {
    settings.values["App/FileColCount"] = "3"; // two columns in view
    TfrmScalanieGpx dlg(settings, {}, "/app", &answers);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const int viewport = dlg.dumpFileList()->viewport()->width();
    // Rules out a width of 0, with which the next check would pass as 0 == 0.
    EXPECT_GT(viewport, 200);
    // Integer division: a viewport of 401 pixels gives cells of 200, so two always fit side by
    // side without wrapping to one.
    EXPECT_EQ(dlg.dumpFileList()->gridSize().width(), viewport / 2);
    EXPECT_FALSE(dlg.subdirectoryList()->isWrapping()); // one column: an ordinary list
}
