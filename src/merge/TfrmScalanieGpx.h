#pragma once
// The GPX merge dialog "Scalanie plików .gpx": the choice of performers and
// dumps (tab " Dane źródłowe "), the merge options (tab " Opcje scalania "),
// and the run with its two gauges. Settings are read and written key by key
// through SettingsAccess; messages go through gis::UserMessages (message
// boxes unless a test hands in its own).
#include "gis/UserMessages.h"
#include "merge/MergeRun.h"
#include "merge/MergeSettings.h"
#include "ui/RunGuard.h"
#include "ui/SettingsAccess.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace trakvis {

class TfrmScalanieGpx : public QDialog {
    Q_OBJECT
public:
    // Called with the result files (point, line, …) when the user agrees to
    // open them; the main window adds them to the map and shows everything.
    using OpenResults = std::function<void(const QStringList& paths)>;

    // `settings` and `messages` must outlive the dialog; messages may be null
    // (message boxes). `appDir` is the default source directory.
    TfrmScalanieGpx(SettingsAccess& settings, OpenResults openResults, const QString& appDir,
                    gis::UserMessages* messages = nullptr, QWidget* parent = nullptr);
    ~TfrmScalanieGpx() override;

    // Creates the one dialog (freed on closing) and shows it modally;
    // messages null: message boxes.
    static void execute(QWidget* parent, SettingsAccess& settings, OpenResults openResults,
                        const QString& appDir, gis::UserMessages* messages = nullptr);

    // Replaces the run's reader and writer (tests).
    void setMergeIo(std::shared_ptr<const MergeIo> io) { mIo = std::move(io); }
    bool isRunning() const { return mRunGuard->isRunning(); }

    // The source directory text with a trailing separator ("" if empty).
    QString sourceDirectory() const;
    // Lists the performer sub-directories of the directory text (all checked) and their dumps.
    void ListSubdirectories();
    // Lists the dumps of the checked sub-directories by name form and date range.
    void ListDumpFiles();
    // "Uruchom".
    void bbtnRunClick();

    // The controls a user works with, for tests and benchmarks that drive the dialog.
    QTabWidget* pageTabs() const { return tabs; }
    QLineEdit* sourceDirectoryEdit() const { return deKatalog; }
    QListWidget* subdirectoryList() const { return chlbPodkatalogi; }
    QPushButton* checkAllButton() const { return btnSelZaznacz; }
    QPushButton* uncheckAllButton() const { return btnSelOdznacz; }
    QPushButton* invertCheckButton() const { return btnSelOdwroc; }
    QSpinBox* subdirectoryColumnsBox() const { return seDirCol; }
    QCheckBox* dateNameFormBox() const { return cbxTyp1; }
    QCheckBox* dateSpNameFormBox() const { return cbxTyp2; }
    QDateEdit* fromDateEdit() const { return dtpOd; }
    QDateEdit* toDateEdit() const { return dtpDo; }
    QCheckBox* dateRangeBox() const { return chbData; }
    QListWidget* dumpFileList() const { return lbPliki; }
    QSpinBox* fileColumnsBox() const { return seFileCol; }
    QButtonGroup* performerGroup() const { return rgUser; }
    QButtonGroup* fileDateGroup() const { return rgData; }
    QCheckBox* transformBox() const { return chbTransform; }
    QComboBox* resultSystemBox() const { return cbUkladResult; }
    QPushButton* runButton() const { return bbtnRun; }
    QPushButton* closeButton() const { return bbtnClose; }
    QLabel* resultLabel() const { return lbWynik; }

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Controls, named as the form names them.
    QTabWidget* tabs = nullptr;
    QLineEdit* deKatalog = nullptr;
    QToolButton* deKatalogBrowse = nullptr;
    QListWidget* chlbPodkatalogi = nullptr;
    QPushButton* btnSelZaznacz = nullptr;
    QPushButton* btnSelOdznacz = nullptr;
    QPushButton* btnSelOdwroc = nullptr;
    QSpinBox* seDirCol = nullptr;
    QCheckBox* cbxTyp1 = nullptr;
    QCheckBox* cbxTyp2 = nullptr;
    QDateEdit* dtpOd = nullptr;
    QDateEdit* dtpDo = nullptr;
    QCheckBox* chbData = nullptr;
    QListWidget* lbPliki = nullptr;
    QSpinBox* seFileCol = nullptr;
    QButtonGroup* rgUser = nullptr;
    QButtonGroup* rgData = nullptr;
    QCheckBox* chbTransform = nullptr;
    QComboBox* cbUkladResult = nullptr;
    QPushButton* bbtnRun = nullptr;
    QPushButton* bbtnClose = nullptr;
    QProgressBar* groupGauge = nullptr;
    QProgressBar* dumpGauge = nullptr;
    QLabel* lbWynik = nullptr; // the last run's output directory

    void buildForm();
    void setAllChecked(Qt::CheckState state, bool invert = false);
    void applyColumns(QListWidget* list, int value);
    static void setRadio(QButtonGroup* group, int index);
    void browseDirectory();

    SettingsAccess& mSettings;
    OpenResults mOpenResults;
    QString mAppDir;
    gis::UserMessages* mMessages;
    std::unique_ptr<gis::UserMessages> mOwnMessages;
    std::shared_ptr<const MergeIo> mIo;
    RunGuard* mRunGuard;     // owned by the dialog
    bool mFilling = false;   // the sub-directory list is being filled
    QStringList mUnreadable; // the last listing's unreadable performer directories
};

} // namespace trakvis
