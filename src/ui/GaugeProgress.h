#pragma once
// Progress shown on the two gauges of a dialog.
#include "gis/UserMessages.h"

#include <QPointer>
#include <QProgressBar>

namespace trakvis {

// Either gauge may be null; a gauge freed under the run is skipped.
class GaugeProgress final : public gis::Progress {
public:
    GaugeProgress(QProgressBar* gauge0, QProgressBar* gauge1);
    // Also sets the gauge back to 0.
    void setMaximum(int gauge, int maximum) override;
    void setValue(int gauge, int value) override;
    // Stops at the maximum.
    void advance(int gauge, int by = 1) override;
    void processEvents() override;
    bool cancelled() const override { return mCancelled; }
    void cancel() { mCancelled = true; }

private:
    QProgressBar* bar(int gauge) const;
    QPointer<QProgressBar> mGauges[2];
    bool mCancelled = false;
};

} // namespace trakvis
