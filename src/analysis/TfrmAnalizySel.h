#pragma once
// The analysis dialog: the controlled layer, the GPS layers, the buffer width,
// the selection and extent flags and the report fields; "Wykonaj" checks the
// choice and starts the run. Freed on closing (Qt::WA_DeleteOnClose).
#include "analysis/AnalysisReport.h"
#include "ui/AppSettings.h"
#include "ui/RunGuard.h"
#include "ui/TFormPosition.h"

#include <QPointer>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace gis {
class MapModel;
class VectorLayer;
class UserMessages;
} // namespace gis

namespace trakvis {

class TfrmAnalizySel : public TFormPosition {
    Q_OBJECT
public:
    // `configPath`: the settings file ("Config.ini" in the program's directory).
    explicit TfrmAnalizySel(const QString& configPath, QWidget* parent = nullptr);
    ~TfrmAnalizySel() override;

    // Creates the dialog, fills its lists from `map` and shows it modally.
    static void Open(gis::MapModel& map, const QString& configPath, QWidget* parent = nullptr);

    void FillLayerLists(gis::MapModel* map);
    void cbLayer1Change();
    void chlbLayersClickCheck();
    void bbtnRunClick();
    void bbtCloseClick() { close(); }

    // What the run takes from the dialog.
    QString ControlledLayer() const;
    int BufferWidth() const;
    bool OnlySelected() const;
    bool ExtentOnly() const;
    std::vector<ReportField> CheckedReportFields() const;
    bool IsRunning() const { return mRunGuard->isRunning(); }
    // Where messages go (default: message boxes); not owned.
    void setMessages(gis::UserMessages* messages);
    // Asks for the workbook's path (default: the save dialog "Zapisz plik jako").
    void setReportPathChooser(ReportPathChooser chooser) { mChooser = std::move(chooser); }

    // The controls a user works with, for tests and benchmarks that drive the dialog.
    QComboBox* controlledLayerBox() const { return cbLayer1; }
    QListWidget* gpsLayerList() const { return chlbLayers; }
    QCheckBox* useBufferBox() const { return chbBufor2; }
    QSpinBox* bufferWidthBox() const { return seBufor; }
    QCheckBox* onlySelectedBox() const { return chbSel; }
    QCheckBox* extentOnlyBox() const { return chbBuforExt; }
    QListWidget* reportFieldList() const { return chlbRaportFields; }
    QProgressBar* bufferProgress() const { return bufferGauge; }
    QProgressBar* objectProgress() const { return objectGauge; }
    QPushButton* runButton() const { return bbtnRun; }
    QPushButton* closeButton() const { return bbtClose; }

protected:
    void reject() override;

private:
    // Controls, named as the form names them.
    QComboBox* cbLayer1 = nullptr;
    QListWidget* chlbLayers = nullptr;
    QCheckBox* chbBufor2 = nullptr;
    QSpinBox* seBufor = nullptr;
    QCheckBox* chbSel = nullptr;
    QCheckBox* chbBuforExt = nullptr;
    QListWidget* chlbRaportFields = nullptr;
    QProgressBar* bufferGauge = nullptr;
    QProgressBar* objectGauge = nullptr;
    QPushButton* bbtnRun = nullptr;
    QPushButton* bbtClose = nullptr;

    void FormCreate();
    void chbBuforExtClick();
    void seBuforChange();
    void runAnalysis();
    void showMessage(const QString& text);
    QString askReportPath(const QString& proposedName);

    QLabel* mControlledCaption = nullptr;
    QLabel* mGpsLayersCaption = nullptr;
    QLabel* mReportFieldsCaption = nullptr;
    trakvis::AppSettings mSettings;
    std::unique_ptr<gis::UserMessages> mBoxes;
    gis::UserMessages* mMessages = nullptr;
    ReportPathChooser mChooser;
    QPointer<gis::MapModel> mMap;
    int mSelectedCount = 0;
    RunGuard* mRunGuard; // owned by the dialog
    bool mChangeHandled = false;
};

} // namespace trakvis
