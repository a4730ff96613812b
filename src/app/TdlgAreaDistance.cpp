/*
 * Shows two read-only numbers, a length and an area, in a small fixed-size tool window. The
 * constructor builds both boxes and fills them with zeros; after that setReadouts converts and
 * writes new values. Showing the window shifts it sideways to the screen edge, and closing it by
 * the button or the close box goes through closeEvent.
 */
#include "app/TdlgAreaDistance.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace trakvis {

namespace {

// Follows the default locale: 12.5 reads 12,5000 in Polish and 12.5000 in English.
QString fourDecimals(double v) {
    return QLocale().toString(v, 'f', 4);
}

} // namespace

TdlgAreaDistance::TdlgAreaDistance(QWidget* parent)
    : TFormPosition(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("dlgAreaDistance"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Pomiary: długość, powierzchnia"));

    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(3);
    grid->setColumnStretch(1, 1);
    mEdDistance = new QLineEdit(box);
    mEdDistance->setObjectName(QStringLiteral("edDistance"));
    mEdDistance->setReadOnly(true);
    mEdDistance->setToolTip(QStringLiteral("Długość całkowita (razem z ostatnim elementem)"));
    mEdDistance->setAlignment(Qt::AlignRight);
    mEdArea = new QLineEdit(box);
    mEdArea->setObjectName(QStringLiteral("edArea"));
    mEdArea->setReadOnly(true);
    mEdArea->setAlignment(Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("Długość całość:"), box), 0, 0);
    grid->addWidget(mEdDistance, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("[m]"), box), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Powierzchnia:"), box), 1, 0);
    grid->addWidget(mEdArea, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("[ar]"), box), 1, 2);

    auto* esc = new QLabel(QStringLiteral("Esc - zakończenie pomiaru"), this);
    esc->setMinimumWidth(esc->sizeHint().width());
    mOk = new QPushButton(QStringLiteral("OK"), this);
    mOk->setObjectName(QStringLiteral("OKBtn"));
    mOk->setDefault(true);
    mOk->setFixedWidth(40);
    connect(mOk, &QPushButton::clicked, this, &QWidget::close);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(esc, 1);
    bottom->addWidget(mOk);
    bottom->setSpacing(3);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(3, 2, 3, 3);
    lay->setSpacing(2);
    lay->addWidget(box);
    lay->addLayout(bottom);
    setFixedSize(203, 89);
    // Both boxes must exist by now; the zero area leaves the area box disabled.
    setReadouts(0, 0);
}

void TdlgAreaDistance::setReadouts(double length, double area) {
    mEdDistance->setText(fourDecimals(length));
    // One are is 100 square metres, so 2550 is shown as 25.5000.
    mEdArea->setText(fourDecimals(area / 100.0));
    // Tests the unrounded area: 0.004 square metres reads 0.0000, yet the box stays enabled.
    mEdArea->setEnabled(area != 0);
}

void TdlgAreaDistance::showEvent(QShowEvent* event) {
    TFormPosition::showEvent(event);
    // right edge on the screen's right edge
    if (QScreen* s = screen()) {
        const QRect sg = s->geometry();
        // Adding left() matters on a second screen: left 1920, width 1280 and a frame of 209 give
        // x = 2991. The base handler has already run, so this x wins.
        move(sg.left() + sg.width() - frameGeometry().width(), y());
    }
}

void TdlgAreaDistance::closeEvent(QCloseEvent* event) {
    // Deletion comes only after this handler, so a connected slot can still read the boxes.
    emit closed();
    TFormPosition::closeEvent(event);
}

} // namespace trakvis
