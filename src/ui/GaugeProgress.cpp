/*
 * Passes progress calls on to up to two progress bars, looked up by number through bar(), so a
 * call for an unknown, null or freed gauge does nothing.
 */
#include "ui/GaugeProgress.h"

#include <QApplication>
#include <algorithm>

namespace trakvis {

GaugeProgress::GaugeProgress(QProgressBar* gauge0, QProgressBar* gauge1) : mGauges{gauge0, gauge1} {}

QProgressBar* GaugeProgress::bar(int gauge) const {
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
    // QProgressBar ignores values beyond its range: at 95 of 100, advancing by 10 would leave it
    // at 95 without the min.
    if (QProgressBar* b = bar(gauge)) b->setValue(std::min(b->maximum(), b->value() + by));
}

void GaugeProgress::processEvents() {
    QApplication::processEvents();
}

} // namespace trakvis
