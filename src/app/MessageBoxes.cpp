/*
 * Shows modal message boxes and drives up to two progress bars for code that knows only the gis
 * interfaces. Each box lives on the stack and blocks in exec() until answered. Both classes hold
 * their widgets through QPointer, so a widget destroyed meanwhile reads as null.
 */
#include "app/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <algorithm>

namespace app {

MessageBoxes::MessageBoxes(QWidget* parent, QString title) : mParent(parent), mTitle(std::move(title)) {}

void MessageBoxes::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, mTitle, text, QMessageBox::Ok, mParent);
    box.exec();
}

void MessageBoxes::showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, mTitle, text, QMessageBox::Ok, mParent);
    box.exec();
}

void MessageBoxes::showInformation(const QString& text) {
    QMessageBox box(QMessageBox::Information, mTitle, text, QMessageBox::Ok, mParent);
    box.exec();
}

bool MessageBoxes::askYesNo(const QString& caption, const QString& text) {
    const QString title = caption.isEmpty() ? mTitle : caption;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, mParent);
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box without choosing Yes counts as a refusal.
    return box.exec() == QMessageBox::Yes;
}

GaugeProgress::GaugeProgress(QProgressBar* gauge0, QProgressBar* gauge1) : mGauges{gauge0, gauge1} {}

QProgressBar* GaugeProgress::bar(int gauge) const {
    // An index other than 0 or 1 gives null, like a missing gauge, and the callers then do
    // nothing.
    return (gauge == 0 || gauge == 1) ? mGauges[gauge].data() : nullptr;
}

void GaugeProgress::setMaximum(int gauge, int maximum) {
    if (QProgressBar* b = bar(gauge)) {
        // a range of 0..0 would show Qt's endless "busy" bar
        b->setRange(0, std::max(1, maximum));
        b->setValue(0);
    }
}

void GaugeProgress::setValue(int gauge, int value) {
    if (QProgressBar* b = bar(gauge)) b->setValue(value);
}

void GaugeProgress::advance(int gauge, int by) {
    // QProgressBar ignores values outside its range, so the sum is capped: 95 plus 10 with maximum
    // 100 shows 100 instead of staying at 95.
    if (QProgressBar* b = bar(gauge)) b->setValue(std::min(b->maximum(), b->value() + by));
}

void GaugeProgress::processEvents() {
    QApplication::processEvents();
}

} // namespace app
