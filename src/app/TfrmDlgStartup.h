#pragma once
// The start-up tool chooser: merge dumps, open layers, or close and keep the
// empty map. Runs the main window's actions; frees itself on closing.
#include <QDialog>
#include <QPointer>

class QAction;
class QPushButton;

namespace trakvis {

class TfrmDlgStartup : public QDialog {
    Q_OBJECT
public:
    // The actions stay the main window's; the chooser only triggers them.
    TfrmDlgStartup(QAction* acScalaj, QAction* acOpen, QWidget* parent = nullptr);

    QPushButton* btnScalaj() const { return mScalaj; }
    QPushButton* btnOpen() const { return mOpen; }
    QPushButton* btnClose() const { return mClose; }

private:
    void runAndClose(QAction* action);

    QPointer<QAction> mAcScalaj, mAcOpen;
    QPushButton* mScalaj = nullptr;
    QPushButton* mOpen = nullptr;
    QPushButton* mClose = nullptr;
};

} // namespace trakvis
