#pragma once
// "Podgląd wydruku": the print preview window over the main window's map
// viewer and legend (neither owned). It holds the page's settings (its
// controls), shows the page in Qt's print preview widget, prints it, and
// moves or zooms the main window's map. Opened by execute(), which restores
// the map's view after the window closes; every opening starts from the
// initial settings, while the print modes and the title font stay with the
// viewer.
//
// The preview's map is drawn into an image on a worker thread, so a refresh
// never holds up the window for the drawing of many layers; the page around
// it is drawn when the image is ready. A print job runs on a worker thread
// too. While either runs the window cannot be closed; a refresh asked for
// meanwhile is done right after.
#include "gis/Geometry.h"
#include "gisui/MapPrinter.h"
#include "printing/PrintPageSettings.h"
#include "ui/RunGuard.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace gis {
class Legend;
class MapViewer;
class UserMessages;
} // namespace gis

namespace trakvis {

class Tfrm_wydruk : public QDialog {
    Q_OBJECT
public:
    // The action "Podgląd wydruku ...": remembers the map's view, opens the
    // window modally and maximised at the map's scale, and restores the view
    // (and repaints) when it closes. `printer` is the current printer.
    static void execute(gis::MapViewer& viewer, gis::Legend& legend, QPrinter& printer,
                        gis::UserMessages& messages, QWidget* parent = nullptr);

    Tfrm_wydruk(gis::MapViewer& viewer, gis::Legend& legend, QPrinter& printer, gis::UserMessages& messages,
                QWidget* parent = nullptr);
    ~Tfrm_wydruk() override;

    // The print scale as a fraction (1:25000 is 0.00004).
    double PrintScale() const { return mPrintScale; }
    void setPrintScale(double s) { mPrintScale = s; }
    bool isPrinting() const { return mPrintRun.has_value(); }
    bool isRedrawing() const { return mRedrawing; }

    // Puts the text into the scale box and refreshes the preview.
    void SetScaleText(const QString& text);
    // Draws page 1 of the preview again (see the class comment).
    void RefreshPreview();
    // Moves the map window's centre by (dx, dy) map units, then refreshes.
    void PanView(int dx, int dy);
    // The scale button: the map window at 1:N of the scale box, then refresh.
    void applyScale();
    // The print button: the print dialog, then one page on the printer.
    void print();

    // The page's settings as the controls hold them.
    PrintPageSettings pageSettings() const;
    QPrintPreviewWidget* preview() const { return mPreview; }
    // Preview pages drawn so far (each refresh that finishes draws one).
    int previewPaints() const { return mPreviewPaints; }

signals:
    void printingChanged(bool printing);
    void previewRefreshed();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct PreviewMap {
        QImage image;
        double usedScale = 0;
        QRect target;
        gis::Extent extent;
        double scale = 0;
        gis::PrintModes modes;
    };
    class PreviewSource;

    QWidget* buildPanel();
    bool canClose() const { return !isPrinting() && !mRedrawing; }
    void setPrinting(bool on);
    void paintPreview(QPrinter* printer);
    void previewMapReady();
    void printFinished();

    gis::MapViewer& mViewer;
    gis::Legend& mLegend;
    QPrinter& mPrinter;
    gis::UserMessages& mMessages;
    double mPrintScale = 0;
    bool mRedrawing = false, mRefreshPending = false;
    RunGuard* mGuard = nullptr;               // the print buttons and "Skala mapy" off while printing
    std::optional<RunGuard::Scope> mPrintRun; // while a print job runs
    int mPreviewPaints = 0;
    PreviewMap mPreviewMap;
    QFutureWatcher<PreviewMap> mPreviewJob;
    struct PrintOutcome {
        bool ok = false;
        double usedScale = 0;
        QStringList errors;
    };
    QFutureWatcher<PrintOutcome> mPrintJob;

    QPrintPreviewWidget* mPreview = nullptr;
    QToolButton *btnPrint = nullptr, *btnPrintPrev = nullptr, *ToolButton2 = nullptr;
    QComboBox* cbScala = nullptr;
    QPushButton *btnSetScale = nullptr, *btnLegendUpdate = nullptr;
    QCheckBox *cbTytul = nullptr, *cbSkala = nullptr, *chbData = nullptr, *cbRamkaMapy = nullptr;
    QLineEdit* Edit8 = nullptr;
    QDateEdit* dtpData = nullptr;
    QSpinBox *seMapT = nullptr, *seMapB = nullptr, *seMapL = nullptr, *seMapR = nullptr;
    QCheckBox* cb1Legenda = nullptr;
    QSpinBox *seLegendT = nullptr, *seLegendL = nullptr, *seLegendW = nullptr, *seLegendH = nullptr;
    QToolButton *btnUp = nullptr, *btnDown = nullptr, *btnLeft = nullptr, *btnRight = nullptr;
    QSpinBox* SpinEdit4 = nullptr;
    QCheckBox *chbDraft = nullptr, *chbForceBitmap = nullptr;
};

} // namespace trakvis
