#pragma once
// The measuring read-out window "Pomiary: długość, powierzchnia": a tool
// window on top of the others at the screen's right edge, with the length in
// metres and the area in ares of the shape being measured. It frees itself
// when closed (close box or "OK") and reports closed() first.
#include "ui/TFormPosition.h"

class QLineEdit;
class QPushButton;

namespace trakvis {

class TdlgAreaDistance : public TFormPosition {
    Q_OBJECT
public:
    explicit TdlgAreaDistance(QWidget* parent = nullptr);

    // Length in metres, area in square metres (shown in ares); "%.4f" with the
    // locale's decimal separator; the area box is enabled only for an area other than 0.
    void setReadouts(double length, double area);

    QLineEdit* distanceBox() const { return mEdDistance; }
    QLineEdit* areaBox() const { return mEdArea; }
    QPushButton* okButton() const { return mOk; }

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* mEdDistance = nullptr;
    QLineEdit* mEdArea = nullptr;
    QPushButton* mOk = nullptr;
};

} // namespace trakvis
